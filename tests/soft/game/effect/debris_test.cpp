// Debris pieces on a flat fake ground: bounces, the piece coming to rest, a pit, no model.
#include "fx_fixture.h"

namespace {

fx_debris_work *work_of(display_object *o) { return fx_work<fx_debris_work, 0>(o); }

TEST_F(fx_test, ABouncingPieceTurnsAtTheGroundWithThreeTenthsOfItsSpeed) {
  g_fx.ground = 0;
  const vec3 v{0, -0.5f, 0};
  display_object *o = spawn([&v] { fx_spawn_debris(0, 0.2f, 0, &v, 5, 8); });
  fx_debris_work *w = work_of(o);
  EXPECT_EQ(w->vel.y, -0.5f);  // the given velocity replaces the random one
  EXPECT_EQ(w->ground, 0.0f);
  dlist_update();  // falls to -0.3
  EXPECT_NEAR(o->position.y, -0.3f, 1e-6f);
  dlist_update();  // below: back on the ground, turned and damped, then moved
  EXPECT_NEAR(o->position.y, 0.53f * 0.3f, 1e-6f);
  EXPECT_NEAR(w->vel.y, 0.53f * 0.3f - 0.03f, 1e-6f);
}

TEST_F(fx_test, ATumblingPieceLiesStillAfterFrameSixteen) {
  g_fx.ground = 1.0f;
  const vec3 v{0.05f, 0.2f, 0};
  display_object *o = spawn([&v] { fx_spawn_debris(0, 1.5f, 0, &v, 9, 9); });
  EXPECT_EQ(work_of(o)->ground, 1.0f);  // from the probe
  const uint32_t g = o->generation;
  std::vector<vec3> late;
  while (alive(o, g)) {
    dlist_update();
    if (alive(o, g) && o->frame > 30) late.push_back(o->position);
  }
  EXPECT_GT(calls("puff"), 0);  // the landing puffs of the early bounces
  ASSERT_GT(late.size(), 10u);
  for (const vec3 &p : late) {
    EXPECT_EQ(p.x, late[0].x);
    EXPECT_EQ(p.y, late[0].y);
  }
  EXPECT_GE(late[0].y, 1.15f);
  EXPECT_LE(late[0].y, 2.15f);
}

TEST_F(fx_test, ABallisticPieceOverAPitFallsOneUnitBelowItsStart) {
  g_fx.ground_found = 0;
  const vec3 v{0, 0, 0};
  display_object *o = spawn([&v] { fx_spawn_debris(0, 5, 0, &v, -1, 2); });
  const uint32_t g = o->generation;
  float y = 5;
  while (alive(o, g)) {
    y = o->position.y;
    dlist_update();
  }
  EXPECT_GE(y, 4.0f);  // the last update took it below 4
  EXPECT_LE(o->frame, 15);
}

TEST_F(fx_test, AModelPieceWithoutAModelFliesButDrawsNothing) {
  display_object *o = spawn([] { fx_spawn_debris_plain(0, 0, 0, 7); });
  EXPECT_EQ(o->model, mdl_no_model);
  dlist_update();
  o->draw(o);
  EXPECT_TRUE(g_fx.models.empty());
  display_object *m = spawn([] { fx_spawn_debris(0, 0, 0, nullptr, 0x05000003, 7); });
  m->draw(m);
  EXPECT_EQ(g_fx.models, (std::vector<model_handle>{0x05000003}));
  // Quad pieces take the row's cell.
  display_object *leaf = spawn([] { fx_spawn_debris_plain(0, 0, 0, 0); });
  leaf->draw(leaf);
  EXPECT_EQ(g_fx.prims.back().cell, 13);
  EXPECT_EQ(g_fx.prims.back().kind, 'q');
}

TEST_F(fx_test, PieceLivesStayWithinTheirRows) {
  const int min[10] = {30, 14, 10, 12, 60, 20, 15, 50, 20, 50};
  const int max[10] = {50, 20, 15, 17, 75, 35, 23, 60, 30, 60};
  for (int t = 0; t < 10; t++)
    for (int k = 0; k < 20; k++) {
      display_object *o = spawn([t] { fx_spawn_debris_plain(0, 0, 0, t); });
      ASSERT_NE(o, nullptr);
      EXPECT_GE(work_of(o)->life, min[t]);
      EXPECT_LT(work_of(o)->life, max[t]);
      fx_remove(o);
    }
}

}  // namespace

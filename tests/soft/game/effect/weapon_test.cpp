// Muzzle flashes, casings and gunfire: casing types and distances, night flashes, lives, phases.
#include "fx_fixture.h"

namespace {

TEST_F(fx_test, EachFlashRowEjectsItsCasingBehindTheMuzzle) {
  // Indexed by flash type, with -1 for a type that ejects nothing; the distances of those two rows
  // are not checked.
  const int casing[7] = {0, 0, 3, -1, 2, -1, 0};
  const float distance[7] = {0.7f, 0.7f, 1.5f, 0.7f, 1.0f, 0.7f, 0.7f};
  // The direction has length 2 on purpose: the casing must lie at the row's distance whatever that
  // length is. Type 2 gives z = -5 - 1.5 = -6.5.
  const vec3 at{0, 0, -5}, dir{0, 0, 2};
  for (int t = 0; t < 7; t++) {
    SCOPED_TRACE(t);
    fx_all_calls_clear();
    fx_spawn_muzzle_flash(&at, &dir, t);
    const auto c = calls_of("casing");
    if (casing[t] < 0) {
      EXPECT_TRUE(c.empty());
      continue;
    }
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].a[3], casing[t]);
    EXPECT_NEAR(c[0].a[2], -5 - distance[t], 1e-5f);
  }
  fx_all_calls_clear();
  const vec3 zero{0, 0, 0};
  // A zero vector has no direction to step back along, so there is no place for a casing.
  fx_spawn_muzzle_flash(&at, &zero, 0);  // no direction: a flash, no casing
  EXPECT_EQ(calls("casing"), 0);
  EXPECT_EQ(calls("puff"), 1);
}

TEST_F(fx_test, CasingsAreModelsWithinTenUnitsQuadsToTwentyFiveAndNothingBeyond) {
  const vec3 dir{1, 0, 0};
  struct casing_case {
    float d;
    bool made, model;
  };
  // Both limits are tested from each side: 10 itself is already a quad, and 25 itself is still
  // made.
  for (casing_case c : {casing_case{5, true, true}, casing_case{9.99f, true, true}, casing_case{10, true, false},
                        casing_case{25, true, false}, casing_case{25.01f, false, false}}) {
    SCOPED_TRACE(c.d);
    g_fx.models.clear();
    g_fx.prims.clear();
    // The camera stands at z = -10, so the casing is exactly d units in front of it.
    const vec3 at{0, 0, -10 + c.d};
    display_object *o = spawn([&] { fx_spawn_casing(&at, &dir, 0, 2); });
    ASSERT_EQ(o != nullptr, c.made);
    if (!o) continue;
    o->draw(o);
    if (c.model) {
      EXPECT_EQ(g_fx.models, (std::vector<model_handle>{fx_fakes::find_model("CMN", "ZL_YAKKYOU")}));
      EXPECT_EQ(o->scale.x, 3.0f);
    } else {
      EXPECT_EQ(prims('q', 2), 1);
    }
    // The life is random, 14 to 19, so it is read from the work before the updates end the object.
    // The casing then takes two updates more than that, 16 to 21.
    const int life = fx_work<fx_casing_work, 0>(o)->life;
    EXPECT_GE(life, 14);
    EXPECT_LT(life, 20);
    EXPECT_EQ(updates_until_end(o), life + 2);
  }
}

TEST_F(fx_test, FlashesAreDrawnTwiceAndAtNightGreyLargerInCell28) {
  const vec3 at{0, 0, 0}, dir{0, 0, 1};
  for (int night = 0; night < 2; night++) {
    SCOPED_TRACE(night);
    g_fx.scene_mode = night;
    display_object *o = spawn([&] { fx_spawn_muzzle_flash(&at, &dir, 4); }, fx_list_effects);
    // The generation tells whether this very object still lives, even if its slot has been taken
    // again.
    const uint32_t g = o->generation;
    int draws = 0;
    g_fx.prims.clear();
    for (int i = 0; i < 5 && alive(o, g); i++) {
      dlist_update();
      // The flash may end inside the update, so it is checked again before the direct draw call,
      // which would otherwise run on an ended object.
      if (!alive(o, g)) break;
      o->draw(o);
      ++draws;
    }
    EXPECT_EQ(draws, 2);
    // The first primitive of the first draw. The half height is 0.35 * 3 = 1.05 by day and 0.35 *
    // 9 * 2 = 6.3 at night; the alpha is A0 in both.
    const fx_prim &flash = g_fx.prims[0];
    EXPECT_EQ(flash.cell, night ? 28 : 22);
    EXPECT_FLOAT_EQ(flash.hh, night ? 0.35f * 9 * 2 : 0.35f * 3);
    EXPECT_EQ(flash.color, night ? 0xA0FFFFFFu : 0xA0FFBE00u);
  }
}

TEST_F(fx_test, GunfireLivesThreeUpdatesAndStepsTheSharedPhases) {
  // An identity with its translation in row 3, so the object must take its position from that row:
  // x = 4.
  matrix44 m{};
  for (int i = 0; i < 4; i++) m.m[i][i] = 1;
  m.m[3][0] = 4;
  display_object *o = spawn([&m] { fx_spawn_gunfire(&m, 5, 7); });
  EXPECT_EQ(o->position.x, 4.0f);
  EXPECT_FALSE(o->flags & dobj_frustum_test);
  const uint32_t before = fx_gunfire_counter();
  EXPECT_EQ(updates_until_end(o), 3);
  // dlist_update steps once per frame, each living gunfire update once more.
  EXPECT_EQ(fx_gunfire_counter() - before, 3u + 2u);
  // The dust matches the two living updates; the third only ends the object.
  EXPECT_EQ(calls("ground_dust"), 2);
  // The reset puts the phases and the counter back to zero, so the 1 + 1000 steps below give 1001.
  fx_gunfire_phase_reset();
  fx_gunfire_phase_step();
  // Phases that step backwards wrap into 0 to 2 pi: the second goes from 0 to -0.15 and is stored
  // as about 6.133.
  const float step[5] = {0.04f, 6.2831853f - 0.15f, 0.21f, 6.2831853f - 0.35f, 0.92f};
  for (int i = 0; i < 5; i++) EXPECT_NEAR(fx_gunfire_phase(i), step[i], 1e-5f);
  for (int k = 0; k < 1000; k++) fx_gunfire_phase_step();
  for (int i = 0; i < 5; i++) {
    EXPECT_GE(fx_gunfire_phase(i), 0.0f);
    EXPECT_LT(fx_gunfire_phase(i), 6.2831853f);
  }
  EXPECT_EQ(fx_gunfire_counter(), 1001u);
}

TEST_F(fx_test, EveryGunfireRowDrawsRibbonsAndTypeSevenItsGlowOnBothScreens) {
  matrix44 m{};
  for (int i = 0; i < 4; i++) m.m[i][i] = 1;
  for (int t = 0; t < 8; t++) {
    SCOPED_TRACE(t);
    display_object *o = spawn([&m, t] { fx_spawn_gunfire(&m, 1, t); });
    // Cleared before the update, not after it, because the update itself submits one of the glows
    // counted for type 7.
    g_fx.prims.clear();
    dlist_update();
    draw_screen(0);
    draw_screen(1);
    if (t == 7) {
      // The glow the update added and the draw's own, on each screen.
      int glows[2] = {0, 0};
      for (const fx_prim &p : g_fx.prims)
        if (p.kind == 'b' && p.blend == 6 && p.cell == 22) glows[p.screen]++;
      EXPECT_EQ(glows[0], 2);
      EXPECT_EQ(glows[1], 2);
    }
    // A draw has 0 to 7 segments (two ribbons each) by the runtime generator; over 20 draws some.
    for (int k = 0; k < 20; k++) draw_screen(k & 1);
    EXPECT_GT(prims('r', 29, 0), 0);
    EXPECT_GT(prims('r', 29, 1), 0);
    fx_remove(o);
  }
}

}  // namespace

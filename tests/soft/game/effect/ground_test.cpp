// Ground dust, smoke rings, joint sprays and ground decals.
#include "fx_fixture.h"

#include <cmath>

namespace {

// Sets what the faked world reports in g_fx (height, kind and presence of the ground, stage,
// area), spawns a ground effect and reads back what it did. Dust and joint sprays are judged by
// the recorded calls to other spawners; rings and decals are real objects, stepped with
// dlist_update and drawn into the recorded lists. The records pile up until cleared, so each case
// clears them before it spawns.
TEST_F(fx_test, GroundDustFollowsHeightTintAndVariant) {
  struct dust_case {
    float y;
    int kind, tint, variant;
    int rings, puffs, puff_type;
    float size;
    uint32_t alpha;
  };
  // The sizes fit 1 - y / 40, times 1, 1.5, 0.5 or 0.215 for variants 0 to 3: at height 20 variant
  // 1 gives 0.5 * 1.5 = 0.75. Height 40 still makes a ring, of size 0, while 40.5 and -0.5 are out
  // of range and make nothing.
  const dust_case cases[] = {
      {0, 2, 0, 0, 1, 2, 4, 1.0f, 0xC8},      {40, 2, 0, 0, 1, 2, 4, 0.0f, 0xC8},
      {20, 4, 0, 1, 1, 5, 16, 0.75f, 0xC8},   {0, 6, 0, 2, 1, 1, 16, 0.5f, 0xFF},
      {0, 9, 0, 3, 1, 1, 3, 0.215f, 0xC8},    {0, 2, 2, 0, 1, 2, 16, 1.0f, 0xC8},
      {40.5f, 2, 0, 0, 0, 0, 0, 0, 0},        {-0.5f, 2, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const dust_case &c : cases) {
    fx_all_calls_clear();
    g_fx.ground = 0;
    g_fx.ground_kind = c.kind;
    const vec3 p{1, c.y, 2};
    fx_spawn_ground_dust(&p, c.tint, c.variant);
    const std::vector<fx_call> rings = calls_of("smoke_ring"), puffs = calls_of("puff");
    ASSERT_EQ(static_cast<int>(rings.size()), c.rings) << c.y << " " << c.variant;
    ASSERT_EQ(static_cast<int>(puffs.size()), c.puffs);
    // The rows out of range have no ring, so rings[0] below would read an empty vector.
    if (!c.rings) continue;
    EXPECT_NEAR(rings[0].a[2], c.size, 1e-5f);
    EXPECT_EQ(static_cast<uint32_t>(rings[0].a[3]), c.alpha);
    for (const fx_call &q : puffs) EXPECT_EQ(static_cast<int>(q.a[3]), c.puff_type);
  }
  // Over a pit nothing is stirred up.
  fx_all_calls_clear();
  g_fx.ground_found = 0;
  const vec3 p{0, 0, 0};
  fx_spawn_ground_dust(&p, 0, 0);
  EXPECT_EQ(fx_all_call_count(), 1);
  for (int i = 0; i < 40; i++) dlist_update();
  EXPECT_EQ(new_objects(), 0);
}

TEST_F(fx_test, AnOpaqueRingLivesTenFramesFadingByNine) {
  const vec3 p{0, 0, 0};
  display_object *o = spawn([&] { fx_spawn_smoke_ring(&p, 1, 0xFF808080); });
  ASSERT_NE(o, nullptr);
  std::vector<uint32_t> alphas;
  // The generation tells this ring from a later object that reuses the same slot.
  const uint32_t gen = o->generation;
  int draws = 0;
  for (int n = 0; alive(o, gen); n++) {
    g_fx.models.clear();
    o->draw(o);
    draws += !g_fx.models.empty();
    dlist_update();
    if (alive(o, gen)) alphas.push_back(o->color >> 24);
  }
  // Nine updates leave the ring alive, the first at 255 - 9 = 246, and the tenth ends it.
  EXPECT_EQ(alphas.size(), 9u);
  EXPECT_EQ(alphas[0], 246u);
  EXPECT_EQ(draws, 9) << "frames 0-8";
  // Each of the nine visible draws switches culling off and then back to clockwise, 9 * 2 = 18
  // entries.
  ASSERT_EQ(g_fx.cull.size(), 18u);
  EXPECT_EQ(g_fx.cull[0], "none");
  EXPECT_EQ(g_fx.cull[1], "cw");
}

TEST_F(fx_test, JointSprayStylesAndGroundKinds) {
  struct spray_case {
    int kind, style;
    int puffs, debris, puff_type;
  };
  const spray_case cases[] = {{4, 1, 1, 1, 18}, {2, 1, 1, 0, 4}, {4, 2, 1, 1, 18}, {3, 0, 4, 0, 17},
                              {5, 3, 3, 0, 18}, {16, 4, 3, 0, 16}, {7, 2, 1, 0, 16}};
  matrix44 m{};
  for (int i = 0; i < 4; i++) m.m[i][i] = 1;
  for (const spray_case &c : cases) {
    fx_all_calls_clear();
    const vec3 p{0, 0, 5};
    // Style 2 gets no joint matrix and must work without one.
    fx_spawn_joint_spray(&p, nullptr, c.style == 2 ? nullptr : &m, c.kind, c.style);
    const std::vector<fx_call> puffs = calls_of("puff"), debris = calls_of("debris");
    EXPECT_EQ(static_cast<int>(puffs.size()), c.puffs) << c.kind << " " << c.style;
    EXPECT_EQ(static_cast<int>(debris.size()), c.debris);
    for (const fx_call &q : puffs) EXPECT_EQ(static_cast<int>(q.a[3]), c.puff_type);
  }
}

TEST_F(fx_test, DecalsFadeByTypeDriftOnlyWithoutARandomTurnAndClearOnStageSeven) {
  const vec3 p{0, 1, 0};
  for (int type : {0, 4}) {
    // The life varies by one frame from decal to decal, so several are tried and both lengths
    // accepted.
    for (int i = 0; i < 6; i++) {
      display_object *o = spawn([&] { fx_spawn_ground_decal(&p, nullptr, type); });
      ASSERT_NE(o, nullptr);
      EXPECT_FLOAT_EQ(o->position.y, 1.01f);
      const int n = updates_until_end(o);
      if (type == 0) {
        EXPECT_TRUE(n == 15 || n == 16) << n;
      } else {
        EXPECT_TRUE(n == 21 || n == 22) << n;
      }
    }
  }
  // Type 3 drifts 0.12 a frame against its direction; a null direction takes a random turn.
  const vec3 dir{0, 0, 1};
  display_object *wake = spawn([&] { fx_spawn_ground_decal(&p, &dir, 3); });
  display_object *lost = spawn([&] { fx_spawn_ground_decal(&p, nullptr, 3); });
  display_object *still = spawn([&] { fx_spawn_ground_decal(&p, &dir, 1); });
  ASSERT_NE(lost, nullptr);
  for (int i = 0; i < 5; i++) dlist_update();
  EXPECT_NEAR(wake->position.z, -0.6f, 1e-4f);
  EXPECT_NEAR(wake->position.x, 0, 1e-4f);
  // The random direction is unknown, so only the distance is checked: 5 updates * 0.12 = 0.6.
  EXPECT_NEAR(std::hypot(lost->position.x, lost->position.z), 0.6f, 1e-4f);
  EXPECT_FLOAT_EQ(still->position.z, 0);
  g_fx.prims.clear();
  draw_screen(0);
  EXPECT_EQ(prims('q'), 1 + 1 + 2) << "draw B once, draw A twice";
  // Stage 7, area 1, the marker changing: every decal goes.
  g_fx.stage = 7;
  g_fx.area_changed = 1;
  struct area_fake {
    static int one() { return 1; }
  };
  // Starts from the recording links and replaces the area query alone, so the other calls stay
  // recorded.
  fx_links l = fx_recording_links();
  l.cur_area = area_fake::one;
  fx_set_links(&l);
  dlist_update();
  EXPECT_EQ(new_objects(), 0);
}

}  // namespace

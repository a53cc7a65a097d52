// Surface hits: the kind map, the sound throttle, leaves, the stage-7 lift, the halo, the lives,
// the splash column and the water flip-book.
#include "fx_fixture.h"

namespace {

fx_surface_work *work_of(display_object *o) { return fx_work<fx_surface_work, 0>(o); }

TEST_F(fx_test, EverySurfaceKindSelectsItsHitType) {
  // Indexed by the kind in the low bits of the flags. Later tests rely on these entries: kind 2
  // gives 5, 6 gives 11, 12 gives 4, 19 gives 9 and 21 gives 7.
  const int expect[31] = {4, 4, 5, 6, 10, 10, 11, 5, 5, 8, 2, 1, 4, 4, 4, 4, 4, 2, 2, 9, 0, 7, 4, 3, 8, 4, 4, 4, 4, 4, 4};
  for (int kind = 0; kind <= 30; kind++) {
    SCOPED_TRACE(kind);
    display_object *o = spawn([kind] { fx_spawn_surface_hit(0, 0, 0, static_cast<uint32_t>(kind) | 0x10000); }, fx_list_effects);
    ASSERT_NE(work_of(o), nullptr);
    EXPECT_EQ(work_of(o)->hit_type, expect[kind]);
    fx_remove(o);
  }
  EXPECT_TRUE(g_fx.surface_sounds.empty());  // 0x10000: silent, still shown
}

TEST_F(fx_test, TheSurfaceSoundIsThrottledPerFlagsWordForTwoFrames) {
  struct throttle_case {
    std::vector<std::pair<int, uint32_t>> hits;  // frame, flags
    size_t sounds;
  };
  // A repeat after 2 frames is dropped and one after 3 frames sounds. In the third case word 3
  // comes between, so word 6 sounds again at once: only the last word is remembered. In the fourth
  // the silent hit does not replace the remembered word, so frame 102 is still dropped.
  const throttle_case cases[] = {
      {{{100, 6}, {102, 6}}, 1},
      {{{100, 6}, {103, 6}}, 2},
      {{{100, 6}, {101, 3}, {102, 6}}, 3},
      {{{100, 6}, {101, 6 | 0x10000}, {102, 6}}, 1},
      {{{100, 0x20006}, {101, 0x20006}}, 1},  // the whole word goes to the sound
  };
  for (const throttle_case &c : cases) {
    // Each case starts again at frame 100, so the remembered word and frame of the case before
    // must go first.
    fx_surface_feedback_reset();
    g_fx.surface_sounds.clear();
    for (auto [f, flags] : c.hits) {
      g_fx.frame = f;
      fx_spawn_surface_hit(0, 0, 0, flags);
    }
    EXPECT_EQ(g_fx.surface_sounds.size(), c.sounds);
  }
  EXPECT_EQ(g_fx.surface_sounds.back(), 0x20006u);
}

TEST_F(fx_test, PlantsDropFourLeavesAndFlashAsHitTypeSeven) {
  display_object *o = spawn([] { fx_spawn_surface_hit(1, 2, 3, 21); }, fx_list_effects);
  const auto leaves = calls_of("debris");
  ASSERT_EQ(leaves.size(), 4u);
  for (const fx_call &c : leaves) {
    EXPECT_EQ(c.a[3], 0);
    // Leaves start within 0.16 of the hit in x and 0.13 to 0.2 above it: from height 2 that is
    // 2.13 to 2.2.
    EXPECT_NEAR(c.a[0], 1, 0.16f);
    EXPECT_GE(c.a[1], 2.13f);
    EXPECT_LE(c.a[1], 2.2f);
  }
  EXPECT_EQ(work_of(o)->hit_type, 7);
}

TEST_F(fx_test, OnStageSevenTheWaterSplashIsLiftedTowardsTheCamera) {
  struct lift_case {
    int stage;
    uint32_t flags;
    float camera_y;
    vec3 expect;
  };
  // Camera at (0, y, -10); hit at (0, 0, 0).
  const lift_case cases[] = {
      {7, 6, 3.0f, {0, 0.3f, -1.0f}},  {7, 6 | 0x20000, 3.0f, {0, 0.3f, 0}}, {7, 6, 0.0f, {0, 0.3f, 0}},
      {7, 6, -2.0f, {0, 0.3f, 0}},     {7, 6, 0.2f, {0, 0.3f, 0}},           {1, 6, 3.0f, {0, 0, 0}},
  };
  for (const lift_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.stage << " " << c.flags << " " << c.camera_y);
    g_fx.stage = c.stage;
    look(0, {0, c.camera_y, -10}, 0);
    display_object *o = spawn([&c] { fx_spawn_surface_hit(0, 0, 0, c.flags); }, fx_list_effects);
    const vec3 p = o->position;
    EXPECT_NEAR(p.x, c.expect.x, 1e-5f);
    EXPECT_NEAR(p.y, c.expect.y, 1e-5f);
    EXPECT_NEAR(p.z, c.expect.z, 1e-5f);
    fx_remove(o);
  }
}

TEST_F(fx_test, TheHaloFadesOverThreeDrawnFramesAndHitsLiveElevenOrTwentyTwoFrames) {
  display_object *o = spawn([] { fx_spawn_surface_hit(0, 0, 0, 0x10000 | 12); }, fx_list_effects);
  // The halo loses 127 a frame and is still submitted at alpha 0, which is why the third frame
  // also has two primitives.
  const std::vector<uint32_t> halo = {254, 127, 0};
  const int cells[3] = {4, 12, 13};
  for (int n = 0; n < 3; n++) {
    g_fx.prims.clear();
    dlist_update();
    o->draw(o);
    ASSERT_EQ(g_fx.prims.size(), 2u);
    EXPECT_EQ(g_fx.prims[0].cell, cells[n]);
    EXPECT_EQ(g_fx.prims[0].color >> 24, 255u);
    EXPECT_EQ(g_fx.prims[1].cell, 22);
    EXPECT_EQ(g_fx.prims[1].color >> 24, halo[static_cast<size_t>(n)]);
  }
  g_fx.prims.clear();
  dlist_update();
  o->draw(o);
  // The fourth draw is empty although the object lives on; the flash is shorter than the hit's
  // life of 11 updates.
  EXPECT_TRUE(g_fx.prims.empty());
  for (auto [kind, life] : {std::pair{12, 11}, std::pair{19, 22}}) {
    SCOPED_TRACE(kind);
    // The init capture is needed because a structured binding cannot be captured by name before
    // C++20.
    display_object *hit = spawn([kind = kind] { fx_spawn_surface_hit(0, 0, 0, 0x10000 | kind); }, fx_list_effects);
    EXPECT_EQ(updates_until_end(hit), life);
  }
}

TEST_F(fx_test, SplashColumnsGrowWiderAndLowerWithCullingOff) {
  display_object *o = spawn([] { fx_spawn_surface_hit(0, 0, 0, 0x10000 | 2); }, fx_list_effects);  // hit type 5
  EXPECT_EQ(o->model, fx_fakes::find_model("CMN", "ZL_DONUTS"));
  for (int n = 0; n < 7; n++) {
    g_fx.worlds.clear();
    g_fx.cull.clear();
    dlist_update();
    o->draw(o);
    // Six frames are drawn; from the seventh update the column submits nothing.
    if (n == 6) {
      EXPECT_TRUE(g_fx.worlds.empty());
      break;
    }
    ASSERT_EQ(g_fx.worlds.size(), 1u);
    const matrix44 &m = g_fx.worlds[0];
    // The width grows from 0.025 at n = 0 to 0.25 at n = 5, the same in x and z so the column
    // stays round. The height is a random 1.8 to 2.3 times 8 - n: 14.4 to 18.4 at first, 5.4 to
    // 6.9 at the end.
    EXPECT_NEAR(m.m[0][0], 0.025f + 0.045f * n, 1e-6f);
    EXPECT_EQ(m.m[2][2], m.m[0][0]);
    EXPECT_GE(m.m[1][1], 1.8f * (8 - n) - 1e-4f);
    EXPECT_LE(m.m[1][1], 2.3f * (8 - n) + 1e-4f);
    // Culling is switched off for the column and must be put back to cw, or later models would be
    // drawn without it.
    EXPECT_EQ(g_fx.cull, (std::vector<std::string>{"none", "cw"}));
  }
  // The division is done on integers first: 254 / 4 is 63, so the alpha is 63 / 255.
  EXPECT_NEAR(g_fx.tint_alpha[0], (254 / 4) / 255.0f, 1e-6f);
  EXPECT_EQ(calls("debris"), 8);
}

TEST_F(fx_test, TheWaterSplashFlipsThroughCellsFortySixToFiftyTwo) {
  display_object *o = spawn([] { fx_spawn_surface_hit(0, 0, 0, 0x10000 | 6); }, fx_list_effects);
  for (int n = 0; n < 8; n++) {
    g_fx.prims.clear();
    dlist_update();
    o->draw(o);
    if (n == 7) {
      EXPECT_TRUE(g_fx.prims.empty());
      break;
    }
    ASSERT_EQ(g_fx.prims.size(), 1u);
    EXPECT_EQ(g_fx.prims[0].cell, 46 + n);
    // Alpha falls from 160 at cell 46 to 64 at cell 52 while the half width grows from 0.1 to
    // 0.16. The eighth draw is empty.
    EXPECT_EQ(g_fx.prims[0].color >> 24, static_cast<uint32_t>(0xA0 - 0x10 * n));
    EXPECT_NEAR(g_fx.prims[0].hw, 0.1f + 0.01f * n, 1e-6f);
  }
  // The decal is laid once for the whole splash, not once per frame.
  EXPECT_EQ(calls("ground_decal"), 1);
}

}  // namespace

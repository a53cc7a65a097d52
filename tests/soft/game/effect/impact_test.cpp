// Impacts: the shared slots, the fire counts, sounds and lens dust, the splashes on both screens
// and the emitter spray.
#include "fx_fixture.h"

namespace {

// Spawns impacts through fx_spawn_impact and follows them in three places: the work block behind
// each object, the count of shared slots, and the sounds, calls and primitives recorded in g_fx.
// An impact makes its sound and lens dust when spawned, but the slot limit shows only in its first
// update. The tests therefore check sounds at once and step a frame before they look at slots,
// particles or splashes. The last test calls the emitter spray directly, with the frame number as
// an argument.
fx_impact_work *work_of(display_object *o) { return fx_work<fx_impact_work, 0>(o); }

TEST_F(fx_test, TheTwentyFirstImpactSoundsButEndsInItsFirstUpdate) {
  for (int i = 0; i < 21; i++) fx_spawn_impact(0, 0, 20, 0);
  EXPECT_EQ(g_fx.sounds.size(), 21u);
  std::vector<std::pair<display_object *, uint32_t>> spawned;
  // The update below can free objects, so each pointer is kept with its generation to tell
  // afterwards whether it is still the same object.
  for (display_object *o : objects()) spawned.push_back({o, o->generation});
  dlist_update();
  EXPECT_EQ(fx_impact_slots_in_use(), 20);
  int impacts = 0;
  for (auto [o, g] : spawned)
    if (alive(o, g) && o->list_id == fx_list_effects) {
      ++impacts;
      o->draw(o);
    }
  EXPECT_EQ(impacts, 20);
  // 20 impacts of four particles, each a smoke quad.
  EXPECT_EQ(prims('b', 25), 20 * 4);
  // The limit of 100 updates keeps a slot that is never given back from hanging the test; the
  // check after the loop then fails.
  for (int i = 0; i < 100 && fx_impact_slots_in_use() > 0; i++) dlist_update();
  EXPECT_EQ(fx_impact_slots_in_use(), 0);
}

TEST_F(fx_test, FireBurstsCountTheirParticlesUpToEightAndSixThenFade) {
  struct fire_case {
    int type;
    std::vector<int> counts;  // after each update until the fading
    int rings;                // puffs of the three rings
  };
  // Types 8 and 15 grow to 8 particles and throw 18 puffs, six for each of three rings; types 16
  // and 19 stop at 6 and throw none.
  const fire_case cases[] = {{8, {5, 8, 8}, 18}, {15, {5, 8, 8}, 18}, {16, {4, 6, 6}, 0}, {19, {4, 6, 6}, 0}};
  for (const fire_case &c : cases) {
    SCOPED_TRACE(c.type);
    fx_all_calls_clear();
    display_object *o = spawn([&c] { fx_spawn_impact(0, 0, 40, c.type); });
    for (size_t i = 0; i < c.counts.size(); i++) {
      frame(false);
      EXPECT_EQ(work_of(o)->count, c.counts[i]) << "update " << i;
    }
    EXPECT_EQ(calls("streak"), 1);
    EXPECT_EQ(calls("puff"), c.rings);
    int updates = static_cast<int>(c.counts.size());
    // While fading, the count may pass the earlier cap but not 10.
    while (new_objects() > 0 && updates < 200) {
      ASSERT_LE(work_of(o)->count, 10);
      frame(false);
      ++updates;
    }
    EXPECT_GT(updates, 20);
    EXPECT_EQ(fx_impact_slots_in_use(), 0);
  }
}

TEST_F(fx_test, ImpactSoundsAndLensDustFollowTheTypeAndTheDistance) {
  struct sound_case {
    int type;
    bool sounds;
    int dust;  // colour near the camera, -1 none
  };
  const sound_case cases[] = {{0, true, -1},  {8, true, 0},   {16, true, 0}, {9, true, 1},  {17, true, 1},
                              {10, true, 2},  {15, true, 2},  {18, true, 2}, {19, true, 2}, {11, true, -1},
                              {12, true, -1}, {13, false, -1}, {14, false, -1}, {20, false, -1}, {22, false, -1}};
  for (const sound_case &c : cases) {
    SCOPED_TRACE(c.type);
    // The z of -10 + d puts the impact d in front of a camera at z -10. The limit is strict: 5.49
    // gives lens dust, 5.5 gives none.
    for (float d : {5.49f, 5.5f}) {
      g_fx.sounds.clear();
      fx_all_calls_clear();
      fx_spawn_impact(0, 0, -10 + d, c.type);
      EXPECT_EQ(g_fx.sounds.size(), c.sounds ? 1u : 0u);
      const auto dust = calls_of("lens_dust");
      if (c.dust >= 0 && d < 5.5f) {
        ASSERT_EQ(dust.size(), 1u);
        EXPECT_EQ(dust[0].a[0], c.dust);
      } else {
        EXPECT_TRUE(dust.empty());
      }
    }
  }
}

TEST_F(fx_test, GroundSplashesOfTheFirstUpdateAreDrawnOnBothScreens) {
  fx_spawn_impact(0, 0, 0, 0);
  frame();
  for (int s = 0; s < 2; s++) {
    SCOPED_TRACE(s);
    EXPECT_EQ(prims('s', 22, s), 2);
  }
  // The dust puffs' own ground flashes are larger than the 6- and 4-unit splashes.
  auto splashes = [] {
    int n = 0;
    for (const fx_prim &p : g_fx.prims) n += p.kind == 's' && p.hh <= 6.0f;
    return n;
  };
  // Drops the first frame's primitives, so that the count shows whether the second frame makes
  // splashes of its own.
  g_fx.prims.clear();
  frame();
  EXPECT_EQ(splashes(), 0);
  // The burst with chunks makes no splash but one chunk per particle from "GUNS".
  fx_all_calls_clear();
  // Leftovers of the first impact would add their own primitives to the next count.
  for (display_object *o : objects()) fx_remove(o);
  g_fx.prims.clear();
  fx_spawn_impact(0, 0, 0, 3);
  frame();
  EXPECT_EQ(splashes(), 0);
  EXPECT_EQ(calls("debris"), 4);
}

TEST_F(fx_test, TheEmitterSprayPuffsEveryFourthFrameAndDustsEveryFrame) {
  struct spray_case {
    int type, frame;
    int puffs, puff_type, dust, haze;
  };
  // Puffs come on frames 0 and 4 but not on 1, 2, 3 or 6, so an even frame is not enough. Type 2
  // puffs like type 0 but makes neither dust nor haze.
  const spray_case cases[] = {
      {0, 0, 1, 10, 1, 1}, {0, 1, 0, 0, 1, 1}, {0, 3, 0, 0, 1, 1}, {1, 4, 1, 15, 1, 1},
      {1, 2, 0, 0, 1, 1},  {2, 0, 1, 10, 0, 0}, {2, 1, 0, 0, 0, 0}, {2, 6, 0, 0, 0, 0},
  };
  for (const spray_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.frame);
    fx_all_calls_clear();
    fx_emitter_spray(1, 2, 3, c.frame, c.type);
    const auto puffs = calls_of("puff");
    ASSERT_EQ(static_cast<int>(puffs.size()), c.puffs);
    if (c.puffs) {
      EXPECT_EQ(puffs[0].a[3], c.puff_type);
      EXPECT_NEAR(puffs[0].a[0], 1 - 0.6f, 1e-3f);  // half a turn left of the yaw
    }
    EXPECT_EQ(calls("dust_puff"), c.dust);
    EXPECT_EQ(calls("heat_haze"), c.haze);
  }
}

}  // namespace

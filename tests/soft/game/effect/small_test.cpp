// Dust puffs, cloud puffs, light cards, flame pieces and heat haze.
#include "fx_fixture.h"

#include <cmath>

namespace {

TEST_F(fx_test, EachSmallParticleLivesTheFramesItsRowGives) {
  struct row {
    const char *what;
    void (*spawn)();
    int updates;  // the update that ends it
  };
  // Static storage lets the lambdas below name p without a capture; with a capture they would no
  // longer convert to the plain function pointer in row.
  static const vec3 p{0, 0, 0};
  const row rows[] = {
      {"dust 0", [] { fx_spawn_dust_puff(0, 0, 0, 0); }, 16},
      {"dust 1", [] { fx_spawn_dust_puff(0, 0, 0, 1); }, 25},
      {"dust 3", [] { fx_spawn_dust_puff(0, 0, 0, 3); }, 25},
      {"dust 4", [] { fx_spawn_dust_puff(0, 0, 0, 4); }, 12},
      {"dust 5", [] { fx_spawn_dust_puff(0, 0, 0, 5); }, 8},
      {"cloud", [] { fx_spawn_cloud_puff(&p, 0x808080, 1); }, 31},
      {"card 255", [] { fx_spawn_streak(&p, nullptr, 1, 0); }, 7},
      {"card 100", [] { fx_spawn_streak(&p, nullptr, 1, 4); }, 3},
      {"haze 0", [] { fx_spawn_heat_haze(&p, 0); }, 13},
      {"haze 1", [] { fx_spawn_heat_haze(&p, 1); }, 37},
  };
  for (const row &r : rows) {
    // Each particle is run to its end before the next row spawns, so the object count after the
    // loop covers all ten rows at once.
    display_object *o = spawn(r.spawn);
    ASSERT_NE(o, nullptr) << r.what;
    EXPECT_EQ(updates_until_end(o), r.updates) << r.what;
  }
  EXPECT_EQ(new_objects(), 0);
}

TEST_F(fx_test, AFlamePieceStartingAtCellTwoEndsOnePairEarlier) {
  int seen[3] = {0, 0, 0};
  // The same call may start at cell 1 or 2, so eight pieces are spawned and both starts must turn
  // up. Cell 1 gives 20 updates and cell 2 gives 18.
  for (int i = 0; i < 8; i++) {
    display_object *o = spawn([] {
      const vec3 p{0, 0, 0}, v{0, 0.1f, 0};
      fx_spawn_spark_piece(&p, &v, 2);
    });
    ASSERT_NE(o, nullptr);
    // Read before the updates, because the work belongs to an object that has ended once
    // updates_until_end returns.
    const int cell = fx_work<fx_flame_piece_work, 0>(o)->cell;
    EXPECT_EQ(updates_until_end(o), cell == 1 ? 20 : 18) << "cell " << cell;
    seen[cell]++;
  }
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

TEST_F(fx_test, LargeDustFlashesOnTheGroundInItsSecondFrameOnly) {
  g_fx.ground = -2.5f;
  for (int type : {0, 3, 4}) {
    g_fx.prims.clear();
    display_object *o = spawn([type] { fx_spawn_dust_puff(1, 3, 1, type); });
    ASSERT_NE(o, nullptr);
    int flashes_by_frame[4] = {0, 0, 0, 0};
    for (int f = 0; f < 4; f++) {
      // The list grows over the four frames, so the size before the draw marks where this frame's
      // primitives begin. Drawing comes before dlist_update, which makes index 0 the state
      // straight after the spawn.
      const size_t before = g_fx.prims.size();
      draw_screen(0);
      for (size_t i = before; i < g_fx.prims.size(); i++)
        if (g_fx.prims[i].kind == 's') {
          flashes_by_frame[f]++;
          // The puff was spawned at height 3, so -2.5 shows that the flash takes its height from
          // the ground and not from the puff.
          EXPECT_FLOAT_EQ(g_fx.prims[i].p.y, -2.5f);
          EXPECT_EQ(g_fx.prims[i].cell, 22);
        }
      dlist_update();
    }
    EXPECT_EQ(flashes_by_frame[0] + flashes_by_frame[2] + flashes_by_frame[3], 0) << type;
    // Types 0 and 3 flash once in frame 1; type 4 must give zero there as well.
    EXPECT_EQ(flashes_by_frame[1], type <= 3 ? 1 : 0) << type;
    fx_remove(o);
  }
}

TEST_F(fx_test, ALightCardWithoutARotationLiesFlat) {
  display_object *flat = spawn([] {
    const vec3 p{0, 0, 0};
    fx_spawn_streak(&p, nullptr, 2, 3);
  });
  const vec3 rot{0.3f, 0.2f, 0.1f};
  display_object *turned = spawn([&] {
    const vec3 p{0, 0, 0};
    fx_spawn_streak(&p, &rot, 2, 3);
  });
  ASSERT_NE(flat, nullptr);
  ASSERT_NE(turned, nullptr);
  // A null rotation stands for a quarter turn about x, while a given rotation is taken over as it
  // is.
  EXPECT_FLOAT_EQ(flat->rotation.x, -fx_pi / 2);
  EXPECT_FLOAT_EQ(flat->rotation.z, 0);
  EXPECT_FLOAT_EQ(turned->rotation.x, 0.3f);
  frame();
  EXPECT_EQ(prims('q', 20), 4);  // two cards on two screens
  for (const fx_prim &q : g_fx.prims) EXPECT_EQ(q.blend, 2);
}

TEST_F(fx_test, HeatHazeShimmersLessFarAwayAndStaysFiniteAtTheCamera) {
  // Distance zero must not divide through to infinity: the arguments 4 and 0 give 400.
  EXPECT_TRUE(std::isfinite(fx_haze_distortion(4.0f, 0.0f)));
  EXPECT_FLOAT_EQ(fx_haze_distortion(4.0f, 0.0f), 400.0f);
  // Returns the largest absolute inset over ten frames for a haze at depth z. Ten frames stay well
  // inside the 37 updates of type 1, so the work can still be read after each one.
  auto widest = [](float z) {
    g_fx.insets.clear();
    display_object *o = spawn([z] {
      const vec3 p{0, 0, z};
      fx_spawn_heat_haze(&p, 1);
    });
    EXPECT_NE(o, nullptr);
    float most = 0;
    for (int f = 0; f < 10; f++) {
      g_fx.insets.clear();
      frame();
      for (float v : g_fx.insets) most = std::max(most, std::fabs(v));
      float frame_most = 0;
      for (float v : g_fx.insets) frame_most = std::max(frame_most, std::fabs(v));
      // The bound is read from the work again each frame, so a distortion that changes over the
      // haze's life is compared with its current value.
      const float limit = fx_work<fx_haze_work, 0>(o)->distortion + 1e-4f;
      EXPECT_LE(frame_most, limit);
    }
    fx_remove(o);
    return most;
  };
  const float near = widest(-8), far = widest(60);
  EXPECT_GT(near, 2.5f * far);
  EXPECT_GT(far, 0);
}

TEST_F(fx_test, SmallParticlesRefuseTypesOutsideTheirRows) {
#ifndef NDEBUG
  GTEST_SKIP() << "refusals assert in debug builds";
#endif
  // The counter is compared as a difference, so refusals counted earlier do not matter. Each of
  // the eight calls below has a type outside its rows or a null pointer, and must count once and
  // leave no object.
  const int before = fx_bad_argument_count();
  const vec3 p{0, 0, 0};
  fx_spawn_dust_puff(0, 0, 0, 6);
  fx_spawn_dust_puff(0, 0, 0, -1);
  fx_spawn_cloud_puff(&p, 0, 2);
  fx_spawn_streak(&p, nullptr, 1, 8);
  fx_spawn_spark_piece(&p, nullptr, 3);
  fx_spawn_heat_haze(&p, 2);
  fx_spawn_heat_haze_moving(&p, nullptr, 1, 0);
  fx_spawn_cloud_puff(nullptr, 0, 0);
  EXPECT_EQ(fx_bad_argument_count() - before, 8);
  EXPECT_EQ(new_objects(), 0);
}

}  // namespace

// Screen shake and the field-of-view kick: delay and scale by distance, lives, the hook, the fold,
// the kick's afterimage and its restored field of view.
#include "fx_fixture.h"

#include <cmath>

namespace {

float shake(int i) {
  float s[3];
  fx_get_shake(s);
  return s[i];
}

TEST_F(fx_test, AShakeFromTenUnitsStartsSixFramesLateAndFromTwentyDoesNothingVisible) {
  const vec3 ten{0, 0, 0}, twenty{0, 0, 10};
  display_object *o = spawn([&] { fx_shake_screen(&ten, 0, 2.0f); });
  EXPECT_EQ(o->color, 6u);
  EXPECT_FLOAT_EQ(o->scale.x, 1.0f);  // (20 - 10) * 0.05 * 2
  for (int i = 0; i < 6; i++) dlist_update();
  EXPECT_EQ(g_fx.hooks, 0);
  dlist_update();
  EXPECT_EQ(g_fx.hooks, 1);
  fx_remove(o);
  o = spawn([&] { fx_shake_screen(&twenty, 3, 5.0f); });
  EXPECT_EQ(o->scale.x, 0.0f);
  EXPECT_EQ(updates_until_end(o), 60);
  EXPECT_EQ(shake(0), 0.0f);
}

TEST_F(fx_test, ShakesLiveFiftyThirtyAndSixtyFrames) {
  for (auto [mode, life] : {std::pair{0, 50}, std::pair{1, 50}, std::pair{2, 30}, std::pair{3, 60}}) {
    SCOPED_TRACE(mode);
    g_fx.hooks = 0;
    display_object *o = spawn([mode = mode] { fx_shake_screen(nullptr, mode, 1.0f); });
    EXPECT_FALSE(o->flags & dobj_frustum_test);
    EXPECT_EQ(updates_until_end(o), life);
    EXPECT_EQ(g_fx.hooks, life);
  }
}

TEST_F(fx_test, TheHookAddsTheFoldedOffsetsInRadiansAndTheLastShakeWins) {
  // Curve 0 entry 4 is (350.111, 194.124, 3.199): folded 9.889, 14.124, 3.199.
  display_object *o = spawn([] { fx_shake_screen(nullptr, 0, 2.0f); });
  for (int i = 0; i < 5; i++) dlist_update();
  EXPECT_NEAR(shake(0), 2 * 9.889f, 1e-3f);
  EXPECT_NEAR(shake(1), 2 * 14.124f, 1e-3f);
  EXPECT_NEAR(shake(2), 2 * 3.199f, 1e-3f);
  pose p{{0, 0, 0}, {0.1f, 0.2f, 0.3f}};
  ASSERT_NE(g_fx.hook, nullptr);
  g_fx.hook(&p);
  EXPECT_NEAR(p.rot.x, 0.1f + 2 * 9.889f * 3.14159265f / 180, 1e-5f);
  EXPECT_NEAR(p.rot.y, 0.2f + 2 * 14.124f * 3.14159265f / 180, 1e-5f);
  // Entry 1's yaw 169.658 gives a negative offset.
  fx_remove(o);
  o = spawn([] { fx_shake_screen(nullptr, 0, 1.0f); });
  dlist_update();
  dlist_update();
  EXPECT_NEAR(shake(1), 169.658f - 180, 1e-3f);
  // Of two shakes the one updated last in the frame (the older: new objects go first) wins.
  fx_remove(o);
  spawn([] { fx_shake_screen(nullptr, 3, 4.0f); });
  spawn([] { fx_shake_screen(nullptr, 0, 1.0f); });
  dlist_update();
  EXPECT_NEAR(shake(0), 4.0f * 4.0f, 1e-4f);  // a × b with b = a in its first update
  EXPECT_EQ(shake(1), 0.0f);
}

TEST_F(fx_test, TheFieldOfViewKickPumpsBothScreensAndRestoresTheBaseExactly) {
  camera cam;
  gfx_get_camera(&cam, camera_id{0});
  const float base = cam.fov;
  display_object *o = spawn([] { fx_spawn_fov_kick(15, 0); });
  EXPECT_EQ(updates_until_end(o), 36);
  ASSERT_EQ(g_fx.afterimages.size(), 36u);
  EXPECT_EQ(g_fx.afterimages[0], 255u);
  for (int k = 1; k <= 20; k++) EXPECT_EQ(g_fx.afterimages[static_cast<size_t>(k)], 170u) << k;
  for (int k = 21; k < 35; k++)
    EXPECT_EQ(g_fx.afterimages[static_cast<size_t>(k)], static_cast<uint32_t>(170 + 6 * (k - 20))) << k;
  EXPECT_EQ(g_fx.afterimages.back(), 255u);
  ASSERT_GE(g_fx.fovs.size(), 4u);
  EXPECT_NEAR(g_fx.fovs[0].first, base + std::sin(0.2f) * 0.174533f, 1e-6f);
  EXPECT_EQ(g_fx.fovs[0].second, 0);
  EXPECT_EQ(g_fx.fovs[1].second, 1);
  EXPECT_EQ(g_fx.fovs[g_fx.fovs.size() - 1].first, base);
  EXPECT_EQ(g_fx.fovs[g_fx.fovs.size() - 2].first, base);
}

}  // namespace

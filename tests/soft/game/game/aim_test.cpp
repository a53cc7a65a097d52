// The aim ray across both screens: a point on the ray of a sight position projects to where that
// sight is drawn, on screen 0, on screen 1 and at the seam (the screen gap off).
#include <gtest/gtest.h>

#include <cmath>

#include "game/player_control.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/math.h"

namespace {

void two_screen_cameras(int gap) {
  mtx_init_dispatch();
  gfx_init_cameras();
  gfx_set_screen_x_offset(0, 0);
  gfx_set_screen_x_offset(1, 0);
  gfx_set_camera_lens(40.0f, -1.0f, camera_id{0});
  gfx_set_camera_lens(40.0f, 1.0f, camera_id{8});
  gfx_set_screen_x_offset(0, gap);
  gfx_set_screen_x_offset(1, -gap);
}

TEST(Aim, ThePointOnTheRayIsDrawnUnderTheSight) {
  const pose poses[] = {{{0, 1.6f, 0}, {0, 0, 0}}, {{2, 1, -3}, {0.1f, 0.7f, 0}}};
  for (int gap : {0}) {  // with the gap the projection's place differs from GL's (the GL test)
    two_screen_cameras(gap);
    for (const pose &cam : poses) {
      gfx_set_camera_pose(&cam, camera_id{0});
      for (int x : {5, 320, 639, 640, 641, 960, 1275})
        for (int y : {10, 240, 470}) {
          vec3 d{};
          player_aim_ray(&cam, static_cast<float>(x), static_cast<float>(y), &d);
          const vec3 p{cam.pos.x + 40 * d.x, cam.pos.y + 40 * d.y, cam.pos.z + 40 * d.z};
          int px = 0, py = 0;
          gfx_world_to_screen(0, &p, &px, &py);
          EXPECT_NEAR(px, player_sight_screen_x(x), 1.5) << "gap " << gap << " x " << x << " y " << y;
          EXPECT_NEAR(py, y, 1.5) << "gap " << gap << " x " << x << " y " << y;
        }
    }
  }
}

}  // namespace

// Minimal bodies of the camera-path calls the game flow makes, and the combat
// stand-in of the players' frame, until those modules land.
#include "game/flow_stub.h"

#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/player.h"
#include "game/stage_standin.h"
#include "gfx/camera.h"
#include "gfx/math.h"
#include "io/input.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/projectile.h"

#include <cmath>

// Combat stand-in until the players' frame lands: the stage start resets the shots and the
// actors and starts the camera walk; each frame walks the camera and fires one shot per trigger
// press of a playing player (shot type 1, weapon 0), 200 units from the main camera through the
// gun's point on the screen.
void combat_standin_start() {
  proj_pool_reset();
  actor_stage_start();
  campath_walk_start();
}

void combat_standin_shots() {
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  camera_frustum f{};
  gfx_get_camera_frustum(&f, camera_id{0});
  for (int p = 0; p < 4; ++p) {
    if (!player_is_playing(p) || !input_switch_pressed(2 * p + 1)) continue;
    // The gun's point as -1..1 across the view, through the near plane.
    const float gx = input_get_axis(2 * p), gy = input_get_axis(2 * p + 1);
    const float near_z = f.near_z > 0 ? f.near_z : 1.0f;
    vec3 d{(f.left + (gx + 1) * 0.5f * (f.right - f.left)) / near_z,
           (f.bottom + (gy + 1) * 0.5f * (f.top - f.bottom)) / near_z, -1.0f};
    matrix34 m;
    constexpr float k = 57.29578f;
    mtx_set_pos_ypr_deg(&m, 0, 0, 0, cam.rot.y * k, cam.rot.x * k, cam.rot.z * k);
    mtx_transform_vec(&m, &d);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(len > 0)) continue;
    const vec3 step{d.x * 200.0f / len, d.y * 200.0f / len, d.z * 200.0f / len};
    vec3 at{};
    uint8_t surface = 0, cls = 0, volume = 0;
    if (hit_sweep_test(nullptr, nullptr, &cam.pos, &step, 0, shot_type_player, p, &at, &surface, &cls, &volume))
      stage_trace("hit by player %d at %.2f %.2f %.2f surface %d class %d", p, at.x, at.y, at.z, surface, cls);
  }
}

void combat_standin_frame() {
  campath_walk_frame();
  combat_standin_shots();
}

int campath_get_current_path_id(int) { return -1; }

void stage_standin_set(int stage, int route_pos) {
  game_get_flow()->stage_id = static_cast<int8_t>(stage);
  game_get_flow()->route_pos = static_cast<int8_t>(route_pos);
}

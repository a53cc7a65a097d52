// Boss fights on the game-flow rig: the kit written for the rig's game, a game started in the
// rig's EVENT MODE, the boss found among the actors and player 0's gun aimed at one of its joints.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/object.h"
#include "io/io_settings.h"
#include "enemy/stage_script.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "tests/soft/game/game/flow_rig.h"
#include "tools/datakit/campath_kit.h"

namespace boss_rig {

inline std::string tail(const std::vector<std::string> &lines, size_t n = 40) {
  std::string t;
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) t += lines[i] + "\n";
  return t;
}

// The boss: the running enemy object of kind row `row` and MOVE 0 with a model.
inline actor *boss_of(int row) {
  for (int i = 0; i < 128; ++i) {
    actor *a = &actor_pool()[i];
    if (a->used && a->category == cat_eo && a->placement.act_no == row && a->placement.move == 0 &&
        a->state == st_main && a->model)
      return a;
  }
  return nullptr;
}

// Player 0's gun on the screen point of a world position (the sensor's raw 0..255 scale, the
// identity calibration of the rig); false when the point is off the screens.
inline bool aim_at(flow_rig &rig, const vec3 &p) {
  int x = 0, y = 0;
  if (gfx_world_to_screen(0, &p, &x, &y) != 1) return false;
  const int w = io_display_total_width();
  const int gx = x * 255 / w, gy = y * 255 / 480;
  rig.at_frame(rig.frame, "gunpos 0 " + std::to_string(gx) + " " + std::to_string(gy));
  return true;
}

// The trigger pressed every fourth frame; every 60 frames the gun leaves the screen for a frame
// (the reload).
inline void fire_cadence(flow_rig &rig) {
  const int f = rig.frame;
  if (f % 60 == 0) rig.at_frame(f, "gun_offscreen 0 1");
  if (f % 60 == 2) rig.at_frame(f, "gun_offscreen 0 0");
  if (f % 4 == 0) rig.at_frame(f, "press trigger0");
  if (f % 4 == 2) rig.at_frame(f, "release trigger0");
}

// The world position of a model's joint or null; false when the model has neither.
inline bool joint_pos(actor *a, const char *name, vec3 *out) {
  matrix44 m;
  if (!stage_boss_matrix(a->model, name, &m)) return false;
  *out = vec3{m.m[3][0], m.m[3][1], m.m[3][2]};
  return true;
}

// Aims player 0 at the joint and fires on the cadence; false when the joint is not on screen.
inline bool shoot_joint(flow_rig &rig, actor *a, const char *name) {
  vec3 p{};
  if (!a || !joint_pos(a, name, &p) || !aim_at(rig, p)) return false;
  fire_cadence(rig);
  return true;
}

// The scenery's ground under camera 0, counted each frame it is missing (the first gap kept).
struct ground_check {
  int gaps = 0;
  vec3 first{};
  void frame() {
    pose eye;
    gfx_get_camera_pose(&eye, camera_id{0});
    float h = 0;
    if (!hit_ground_probe(nullptr, &eye.pos, &h, nullptr, nullptr, nullptr, nullptr) && gaps++ == 0) first = eye.pos;
  }
  void expect_none() const {
    EXPECT_EQ(gaps, 0) << "no ground under " << first.x << " " << first.y << " " << first.z;
  }
};

// The kit written into the data folder the rig's game reads ("../data"), before the rig starts.
inline void write_kit() {
  const std::string kit = std::string("'") + DATAKIT_BIN + "' --out .. > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
}

// The kit's own paths of stage id 12 or 14 in place of the rig's plain one (file e.g. "S13A_path.pat").
inline void use_last_boss_path(int stage_id, const char *file) {
  kit_campath c;
  ASSERT_TRUE(kit_last_boss_campath(stage_id, &c));
  const std::vector<uint8_t> b = kit_campath_file(c);
  std::ofstream(std::string("../data/path/") + file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// After the boot load, the game of the rig's EVENT MODE with player 0, until the stage is in play.
// path_file: rewritten with the kit's plain route of the stage first (null: left as it is).
inline void start_kit_game(flow_rig &rig, int stage, const char *path_file) {
  ASSERT_TRUE(rig.boot_load());
  if (path_file) flow_rig::use_kit_path(stage, path_file);
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 3000));
  rig.at_frame(rig.frame, "coin 2");
  rig.at_frame(rig.frame + 4, "press start0");
  rig.at_frame(rig.frame + 7, "release start0");
  ASSERT_TRUE(rig.run_until([] { return game_in_play(); }, 3000));
  ASSERT_EQ(game_get_flow()->stage_id, stage);
}

}  // namespace boss_rig

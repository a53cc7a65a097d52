// The stage-12 helicopter and the stage-14 walker on the GL backend (Mesa, headless) on the kit's
// models and broken types: the helicopter in its strafing area, then fallen on the fall path; the
// walker with its rider, then fallen with the walker's death effects on its joints. The pictures
// are written beside the test (last_bosses_gl_*.png).
#include "tests/soft/game/enemy/boss_gl_fixture.h"

#include "enemy/boss14.h"
#include "enemy/enemy.h"
#include "enemy/stage12.h"
#include "enemy/stage14.h"
#include "stage/boss_parts.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace boss_gl_scene;

class last_bosses_gl : public boss_gl_base {
 protected:
  void SetUp() override {
    model_test::SetUp();
    ASSERT_NO_FATAL_FAILURE(start("last_bosses_gl", {"heli12", "Bheli12", "walk14", "Bwalk14", "DEMOMASTER04", "GUNS"},
                                  vec3{0, 4, 14}, vec3{0, 2.5f, 0}));
  }
  // The boss of object row `row` on model type `type` on a route of points toward the camera.
  void spawn(int row, const char *type, uint8_t path_mode) {
    for (size_t i = 0; i < route_.size(); ++i) route_[i].z = -0.02f * static_cast<float>(i);
    boss_gl_base::spawn(row, type, path_mode, &route_);
  }
  std::vector<path_point> route_ = std::vector<path_point>(300);
};

TEST_F(last_bosses_gl, the_helicopter_strafes_then_falls_broken_on_the_fall_path) {
  game_get_flow()->stage_id = 12;
  stage12_init();
  actor_area()->area_marker = 16;
  campath_script_state()->distance = 50.0f;
  spawn(22, "heli12", 1);
  g_boss->on_init(g_boss);
  g_boss->state = st_main;
  for (int f = 1; f <= 20; ++f) {
    campath_set_area_frames(f);
    g_boss->on_main(g_boss);
    pose_boss();
  }
  const std::vector<uint8_t> flying = frame("last_bosses_gl_helicopter.png");
  EXPECT_GT(of_colour(flying, 1), 2000) << "its green body";
  // Placed on the fall path it falls, turns into its broken type and ends the fight.
  actor_reset_all();
  g_boss = nullptr;
  parts_zero_body_hp(stage12_state_get()->boss_parts);
  actor_area()->path_id = 13;
  spawn(22, "heli12", 1);
  g_boss->on_init(g_boss);
  g_boss->state = st_main;
  for (int f = 0; f <= 110; ++f) {
    g_boss->on_main(g_boss);
    pose_boss();
  }
  EXPECT_TRUE(stage12_boss_done());
  EXPECT_TRUE(g_boss->model->flags & obj_b_type);
  frame("last_bosses_gl_helicopter_fallen.png");
}

TEST_F(last_bosses_gl, the_walker_with_its_rider_then_fallen_with_the_death_effects) {
  game_get_flow()->stage_id = 14;
  stage14_init();
  actor_area()->area_marker = 17;
  campath_script_state()->distance = 50.0f;
  spawn(19, "walk14", 0);
  g_boss->on_init(g_boss);
  ASSERT_EQ(g_boss->state, st_wait);
  g_boss->state = st_main;
  for (int f = 1; f <= 30; ++f) {
    campath_set_area_frames(f);
    g_boss->on_main(g_boss);
    pose_boss();
    dlist_update();
  }
  g_eye = vec3{g_boss->base.pos.x, 5, g_boss->base.pos.z + 14}, g_at = vec3{g_boss->base.pos.x, 3, g_boss->base.pos.z};
  const std::vector<uint8_t> standing = frame("last_bosses_gl_walker.png");
  EXPECT_GT(of_colour(standing, 0), 2000) << "its orange body";
  EXPECT_NE(boss14_work_of(g_boss)->rider, nullptr) << "its rider on the seat";
  // Beaten: the fall, the dead frames with the walker's death effect script, the broken type.
  parts_zero_body_hp(stage14_state_get()->boss_parts);
  actor_set_state(g_boss, st_dead);
  int impacts[13] = {}, bursts = 0, dust = 0;  // by kind, counted frame by frame (the record is short)
  for (int f = 0; f <= 120; ++f) {
    fx_calls_clear();
    g_boss->on_dead(g_boss);
    for (int k : {0, 4, 5, 11, 12}) impacts[k] += count_fx("impact", static_cast<float>(k));
    bursts += count_fx("debris_burst", 1);
    dust += count_fx("dust_puff", 2);
    pose_boss();
  }
  EXPECT_TRUE(stage14_boss_done());
  EXPECT_TRUE(g_boss->model->flags & obj_b_type);
  // The script's one-frame rows: impacts 0 (frames 10, 65 at "N_foot", 75), 11 (16), 4 (28), 12
  // (35), 5 (45, 55, 105); "N_foot" is not a joint of the walker, so frame 65 shows nothing.
  EXPECT_EQ(impacts[0], 2);
  EXPECT_EQ(impacts[11], 1);
  EXPECT_EQ(impacts[4], 1);
  EXPECT_EQ(impacts[12], 1);
  EXPECT_EQ(impacts[5], 3);
  EXPECT_GE(bursts, 3) << "kind 0 rows from frames 0, 50 and 60 on";
  EXPECT_GE(dust, 1) << "kind 3 rows from frames 56 and 76 on";
  frame("last_bosses_gl_walker_fallen.png");
}

}  // namespace

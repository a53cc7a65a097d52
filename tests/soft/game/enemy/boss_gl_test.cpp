// The bosses of stages 1 and 2 on the GL backend (Mesa, headless) on the kit's models and broken
// types. Stage 1: the boss in its pattern, a missile volley from its pods, the left arm broken, the
// fall seen from the defeat orbit. Stage 2: the walker mid-sweep with its crew risen, the fall
// seen from its orbit. The pictures are written beside the test (boss1_gl_*.png, boss2_gl_*.png).
#include "tests/soft/game/enemy/boss_gl_fixture.h"

#include "enemy/boss1.h"
#include "enemy/boss2.h"
#include "enemy/enemy.h"
#include "enemy/stage1.h"
#include "enemy/stage2.h"
#include "stage/boss_parts.h"
#include "tools/datakit/anime_kit.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace boss_gl_scene;

class boss_gl : public boss_gl_base {
 protected:
  void SetUp() override {
    model_test::SetUp();
    ASSERT_NO_FATAL_FAILURE(start("boss_gl", {"quad1", "Bquad1", "GUNS", "DEMOMASTER05", "walk2", "Bwalk2", "ENEMY00"},
                                  vec3{0, 7, 18}, vec3{0, 2.5f, 0}));
  }
};

TEST_F(boss_gl, stage_1_volley_broken_arm_and_the_fall_seen_from_the_orbit) {
  game_get_flow()->stage_id = 1;
  stage1_init();
  campath_script_state()->distance = 50.0f;
  actor_area()->path_id = 3;
  spawn(2, "quad1");
  g_delete = boss1_delete;
  boss1_init(g_boss);
  g_boss->state = st_main;
  g_boss->base.pos = vec3{0, 0, 0};
  g_boss->base.rot = vec3{0, 0, 0};
  for (int f = 0; f < 30; ++f) {
    pose_boss();
    boss1_main(g_boss);
  }
  pose_boss();
  const std::vector<uint8_t> standing = frame("boss1_gl_standing.png");
  EXPECT_GT(lit(standing), 4000);  // the boss fills a good part of the view
  // A volley from the pods: each request launches a missile from its socket.
  for (int i = 0; i < 4; ++i) {
    boss1_request_missile(g_boss, i);
    boss1_launch_missile(g_boss);
  }
  EXPECT_EQ(missile_count(), 4);
  for (int f = 0; f < 10; ++f) dlist_update();
  const std::vector<uint8_t> volley = frame("boss1_gl_volley.png");
  EXPECT_GT(changed(standing, volley), 30);

  // The left arm broken: its joint takes the broken type's model.
  part_table *t = stage1_get_state()->c.boss_parts;
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < t->count; ++i)
    if (t->state[i].group == 0 && t->state[i].kind == part_breakable) t->state[i].destroyed = 1;
  ASSERT_EQ(joint_set_b_model(g_boss->model, obj_find_joint(g_boss->model, "N_lhand")), 1);
  boss1_update_damage(g_boss);
  EXPECT_TRUE(boss1_get_work(g_boss)->flags & boss1_left_arm);
  missile_stop_all();
  dlist_update();
  pose_boss();
  const std::vector<uint8_t> broken = frame("boss1_gl_broken_arm.png");
  EXPECT_GT(changed(standing, broken), 50);

  // The fall and the dead frames: the broken type, seen from the defeat orbit.
  boss1_fall(g_boss);
  EXPECT_EQ(actor_stage_progress().boss_down, 1);
  actor_set_state(g_boss, st_dead);
  std::vector<uint8_t> orbit_early;
  for (int f = 0; f <= 120; ++f) {
    boss1_dead(g_boss);
    pose_boss();
    pose cam{};
    campath_run_hook(0, &cam);
    g_eye = cam.pos;
    g_at = vec3{g_boss->base.pos.x, g_boss->base.pos.y + 1.5f, g_boss->base.pos.z};  // the orbit faces the wreck
    if (f == 20) orbit_early = frame("boss1_gl_orbit_early.png");
  }
  EXPECT_TRUE(g_boss->model->flags & obj_b_type);
  EXPECT_TRUE(stage1_boss_done());
  const std::vector<uint8_t> orbit = frame("boss1_gl_orbit.png");
  EXPECT_GT(lit(orbit, 8), 1000);
  EXPECT_GT(changed(orbit_early, orbit), 100);  // the camera went round
}

TEST_F(boss_gl, stage_2_sweep_with_the_crew_risen_and_the_fall_seen_from_the_orbit) {
  game_get_flow()->stage_id = 2;
  stage2_init();
  static std::vector<path_point> route(3);
  route[1].z = 10, route[2].x = 10, route[2].z = 10;
  spawn(1, "walk2");
  g_boss->placement.path_count = static_cast<uint16_t>(route.size());
  g_boss->path_points = route.data();
  g_delete = boss2_delete;
  boss2_init(g_boss);
  g_boss->state = st_main;
  g_boss->base.pos = vec3{0, 0, 0};
  g_boss->base.rot = vec3{0, 0, 0};
  g_eye = vec3{0, 4, 10};
  g_at = vec3{0, 2, 0};
  pose_boss();
  const std::vector<uint8_t> still = frame("boss2_gl_standing.png");
  EXPECT_GT(lit(still), 2000);
  // A sweep under way (its gun arm turned) and the crew risen.
  boss2_work *w = boss2_get_work(g_boss);
  w->crew_draw = 1;
  for (int c = 0; c < 4 && w->crew_group == 255; ++c) boss2_event(g_boss, 11);
  boss2_event(g_boss, 18);
  for (int f = 0; f < 20; ++f) {
    boss2_guns(g_boss);
    boss2_main(g_boss);
    pose_boss();
    dlist_update();
  }
  EXPECT_TRUE(w->flags & boss2_sweeping);
  const std::vector<uint8_t> sweep = frame("boss2_gl_sweep.png");
  EXPECT_GT(changed(still, sweep), 50);

  // Beaten by damage: the fall, the dead frames and the orbit around the defeat point.
  parts_zero_body_hp(stage2_get_state()->c.boss_parts);
  boss2_fall(g_boss);
  actor_set_state(g_boss, st_dead);
  std::vector<uint8_t> orbit_early;
  for (int f = 0; f <= 120; ++f) {
    boss2_dead(g_boss);
    pose_boss();
    dlist_update();
    pose cam{};
    campath_run_hook(0, &cam);
    g_eye = cam.pos;
    g_at = vec3{g_boss->base.pos.x, g_boss->base.pos.y + 1.5f, g_boss->base.pos.z};
    if (f == 20) orbit_early = frame("boss2_gl_orbit_early.png");
  }
  EXPECT_TRUE(stage2_get_state()->c.boss_done);
  const std::vector<uint8_t> orbit = frame("boss2_gl_orbit.png");
  EXPECT_GT(lit(orbit, 8), 1000);
  EXPECT_GT(changed(orbit_early, orbit), 100);
}

}  // namespace

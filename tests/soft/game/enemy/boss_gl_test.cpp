// The bosses of stages 1 and 2 on the GL backend (Mesa, headless) on the kit's models and broken
// types. Stage 1: the boss in its pattern, a missile volley from its pods, the left arm broken, the
// fall seen from the defeat orbit. Stage 2: the walker mid-sweep with its crew risen, the fall
// seen from its orbit. The pictures are written beside the test (boss1_gl_*.png, boss2_gl_*.png).
#include "tests/soft/game/gfx/model_fixture.h"

#include "effect/fx.h"
#include "enemy/boss1.h"
#include "enemy/boss2.h"
#include "enemy/enemy.h"
#include "enemy/missile.h"
#include "enemy/stage1.h"
#include "enemy/stage2.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "platform/capture/capture.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "tools/datakit/anime_kit.h"

#include <cstdlib>
#include <vector>

namespace {

actor *g_boss;
void (*g_delete)(actor *);  // the boss's delete routine
vec3 g_eye{0, 7, 18}, g_at{0, 2.5f, 0};

void draw_scene() {
  set_lit_view(g_eye, g_at, 0xFF404040);
  g_gfx_device->set_render_state(d3d_rs_alphablendenable, 0);
  mdl_reset_stage_cache();
  if (g_boss && g_boss->model) obj_draw(g_boss->model);
  dlist_draw_group(0);  // the missiles
}

class boss_gl : public model_test {
 protected:
  void SetUp() override {
    model_test::SetUp();
    ASSERT_NO_FATAL_FAILURE(boot_kit("boss_gl", {"quad1", "Bquad1", "GUNS", "DEMOMASTER05", "walk2", "Bwalk2", "ENEMY00"}));
    dlist_init();
    dlist_init_work_pools();
    hit_event_pool_reset();
    actor_reset_all();
    missile_stage_reset();
    gfx_init_cameras();
    gfx_set_clear_color(0xFF000000);
    player_set_count_playing(4);
    area_progress_reset();
    campath_unfreeze();
    gfx_add_frame_callback(draw_scene);
  }
  // The boss of object row `row` on model type `type` at the origin, facing the camera.
  static void spawn(int row, const char *type) {
    g_boss = actor_alloc();
    g_boss->used = 1;
    g_boss->category = g_boss->placement.category = cat_eo;
    g_boss->placement.act_no = static_cast<uint8_t>(row);
    g_boss->placement.path_mode = 2;
    g_boss->display = dlist_create_object(nullptr, nullptr, nullptr);
    g_boss->model = obj_create_by_type(type);
    ASSERT_NE(g_boss->model, nullptr) << type;
    actor_kind_install(g_boss, row);
  }
  void TearDown() override {
    gfx_remove_frame_callback(draw_scene);
    if (g_boss && g_delete) g_delete(g_boss);
    g_boss = nullptr;
    fx_flame_stop();
    actor_reset_all();
    missile_stage_reset();
    dlist_init();
    game_get_flow()->stage_id = 0;
    actor_area()->path_id = 0;
    actor_area()->area_marker = 0;
    actor_area()->boss_phase = 0;
    campath_set_area_frames(0);
    campath_unfreeze();
    model_test::TearDown();
  }
  static void pose_boss() {
    actor *a = g_boss;
    a->world_pos = a->base.pos;
    a->world_rot = a->base.rot;
    obj_set_pos_rot(a->model, a->base.pos.x, a->base.pos.y, a->base.pos.z, a->base.rot.x, a->base.rot.y,
                    a->base.rot.z);
    obj_update_all();
  }
  std::vector<uint8_t> frame(const char *png) {
    gfx_render_frame();
    std::vector<uint8_t> px = front(1);
    EXPECT_EQ(cap_write_png(png, px.data(), 640, 480), 0) << png;
    return px;
  }
  // Pixels brighter than `floor` in some channel (the broken type is dark).
  static int lit(const std::vector<uint8_t> &px, uint32_t floor = 40) {
    int n = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        const uint32_t c = rgb_at(px, x, y);
        n += ((c >> 16 & 255) > floor || (c >> 8 & 255) > floor || (c & 255) > floor) ? 1 : 0;
      }
    return n;
  }
  static int changed(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int n = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) n += rgb_at(a, x, y) != rgb_at(b, x, y);
    return n;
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

// The vehicles on the GL backend (Mesa, headless) after the boot load of the kit's data: a car
// fitted to a slope of collision triangles, the armoured car's turret turned toward the camera,
// a helicopter's rotors, a burning wreck in its broken type and a volley of program-A missiles
// from a fixed pose. The scene is written as vehicle_gl_scene.png beside the test.
#include "tests/soft/game/gfx/model_fixture.h"

#include "enemy/stage8_local.h"
#include "enemy/missile.h"
#include "enemy/vehicle.h"
#include "enemy/vehicle_kinds.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/motion.h"
#include "stage/enemy_set.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "platform/capture/capture.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/hit.h"
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/hit_kit.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

std::vector<actor *> g_vehicles;
std::vector<display_object *> g_missiles;

void draw_scene() {
  set_lit_view({0, 9, 15}, {0, 1, -1}, 0xFF404040);
  g_gfx_device->set_render_state(d3d_rs_alphablendenable, 0);
  mdl_reset_stage_cache();
  for (actor *a : g_vehicles)
    if (a->model) obj_draw(a->model);
  for (display_object *d : g_missiles) dlist_draw_model(d);
}

path_point point(float x, float y, float z) {
  path_point p{};
  p.x = x, p.y = y, p.z = z;
  return p;
}

class vehicle_gl : public model_test {
protected:
  void start() {
    ASSERT_NO_FATAL_FAILURE(boot_kit("vehicle_gl", {"car1", "car2", "heli1", "Bcar1", "GUNS"}));
    dlist_init();
    dlist_init_work_pools();
    hit_event_pool_reset();
    actor_reset_all();
    missile_stage_reset();
    gfx_set_clear_color(0xFF000000);
    const pose cam{{0, 5, 16}, {-0.28f, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
  }
  void TearDown() override {
    gfx_remove_frame_callback(draw_scene);
    g_vehicles.clear();
    g_missiles.clear();
    actor_reset_all();
    dlist_init();
    model_test::TearDown();
  }
  actor *vehicle(int row, const char *type, std::vector<path_point> route) {
    routes_.push_back(std::move(route));
    actor *a = actor_alloc();
    a->used = 1;
    a->category = a->placement.category = cat_eo;
    a->placement.act_no = static_cast<uint8_t>(row);
    a->placement.path_count = static_cast<uint16_t>(routes_.back().size());
    a->path_points = routes_.back().data();
    a->base.pos = vec3{routes_.back()[0].x, routes_.back()[0].y, routes_.back()[0].z};
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->model = obj_create_by_type(type);
    EXPECT_NE(a->model, nullptr) << type;
    actor_kind_install(a, row);
    vehicle_init(a);
    a->state = st_main;
    g_vehicles.push_back(a);
    return a;
  }
  static void pose_models() {
    for (actor *a : g_vehicles) {
      a->world_pos = a->base.pos;
      a->world_rot = a->base.rot;
      if (!a->model) continue;
      obj_set_pos_rot(a->model, a->base.pos.x, a->base.pos.y, a->base.pos.z, a->base.rot.x, a->base.rot.y,
                      a->base.rot.z);
      obj_update_tree(a->model);
    }
  }
  std::vector<uint8_t> frame() {
    gfx_render_frame();
    return front(1);
  }
  static int lit(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint32_t c = rgb_at(px, x, y);
        n += ((c >> 16 & 255) > 40 || (c >> 8 & 255) > 40 || (c & 255) > 40) ? 1 : 0;
      }
    return n;
  }
  std::vector<std::vector<path_point>> routes_;
  std::vector<uint8_t> slope_;
};

TEST_F(vehicle_gl, cars_on_a_slope_a_turret_rotors_a_wreck_and_a_missile_volley) {
  start();
  // A slope rising 1 in 4 toward -z under the left car.
  kit_hit_mesh m;
  m.handle = 1;
  m.tris = {{-8, 2, -4, -8, 0, 4, -2, 0, 4}, {-8, 2, -4, -2, 0, 4, -2, 2, -4}};
  slope_ = kit_hit_data({m});
  display_object *ground = dlist_create_object(nullptr, nullptr, nullptr);
  ASSERT_EQ(hit_bind_mesh_from(ground, slope_.data(), slope_.size(), 1), 1);
  actor *car = vehicle(0, "car1", {point(-5, 0.5f, 3), point(-5, 1.5f, -1), point(-5, 1.8f, -3)});
  car->placement.path_mode = 0;
  actor *armcar = vehicle(3, "car2", {point(3, 0, 2)});
  armcar->placement.path_mode = 2;
  actor *heli = vehicle(4, "heli1", {point(3, 3.5f, -7)});
  heli->placement.path_mode = 2;
  actor *wreck = vehicle(0, "car1", {point(-1, 0, -4)});
  wreck->placement.path_mode = 2;
  gfx_add_frame_callback(draw_scene);
  for (int f = 0; f < 20; ++f) {
    pose_models();
    hit_frame_end();
    for (actor *a : g_vehicles)
      if (a != wreck) vehicle_main(a);
  }
  actor_set_state(wreck, st_dead);
  vehicle_dead(wreck);
  for (int f = 0; f < 45; ++f) {
    vehicle_dead(wreck);
    dlist_update();  // the blast fades, the flame burns
  }
  pose_models();
  // The car fitted itself to the slope: pitched nose up by about atan(2/8).
  const float pitch = actor_angle_wrap180(car->base.rot.x);
  EXPECT_LT(pitch, -5.0f) << pitch;
  EXPECT_GT(pitch, -25.0f) << pitch;
  EXPECT_NE(vehicle_slot_of(armcar)->turret_yaw, 0.0f);
  EXPECT_NE(vehicle_slot_of(heli)->rotor_angle, 0.0f);
  EXPECT_TRUE(wreck->model->flags & obj_b_type);

  const std::vector<uint8_t> vehicles_only = frame();
  const pose launch{{-4, 2.5f, -6}, {0, 20, 0}};
  for (int i = 0; i < 4; ++i) {
    pose p = launch;
    p.pos.x += 1.5f * static_cast<float>(i);
    display_object *d = missile_spawn_a(&p, 0, i);
    ASSERT_NE(d, nullptr);
    g_missiles.push_back(d);
  }
  for (int f = 0; f < 12; ++f)
    for (display_object *d : g_missiles) d->update(d);
  const std::vector<uint8_t> scene = frame();
  ASSERT_EQ(cap_write_png("vehicle_gl_scene.png", scene.data(), 640, 480), 0);
  // Something of each vehicle is drawn: the cars left and right, the helicopter up right.
  EXPECT_GT(lit(vehicles_only, 0, 160, 320, 480), 500);
  EXPECT_GT(lit(vehicles_only, 320, 240, 640, 480), 500);
  EXPECT_GT(lit(vehicles_only, 320, 0, 640, 240), 300);
  // The volley adds to the picture.
  int changed = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) changed += rgb_at(vehicles_only, x, y) != rgb_at(scene, x, y);
  EXPECT_GT(changed, 30);
}

TEST_F(vehicle_gl, the_quad_walker_launches_only_on_stage_8_path_0_after_frame_150) {
  start();
  for (const char *p : {"quad1"}) ASSERT_EQ(mdl_load_pack_wait(mdl_find_pack(p)), 1) << p;
  actor *quad = vehicle(25, "quad1", {point(0, 0, -4)});
  quad->placement.path_mode = 2;
  EXPECT_EQ(quad->step, 2);
  EXPECT_EQ(salvo_count(), 20);
  struct launch_case {
    int stage, path, frames, count;
  } cases[] = {{8, 0, 150, 0}, {8, 1, 200, 0}, {7, 0, 200, 0}, {8, 0, 151, 1}};
  for (const launch_case &c : cases) {
    game_get_flow()->stage_id = static_cast<int8_t>(c.stage);
    actor_area()->path_id = static_cast<int16_t>(c.path);
    campath_set_area_frames(c.frames);
    vehicle_main(quad);
    EXPECT_EQ(vehicle_slot_of(quad)->program_count, c.count) << c.stage << " " << c.path << " " << c.frames;
  }
  // The short launch motion plays to its end; the long one starts and the walker idles.
  int frames = 0;
  while (quad->step != 3 && frames < 200) {
    obj_update_all();
    vehicle_main(quad);
    ++frames;
  }
  EXPECT_EQ(quad->step, 3);
  EXPECT_GE(frames, 20);  // the short motion's 20 frames
  EXPECT_LE(frames, 25);
  game_get_flow()->stage_id = 0;
}

}  // namespace

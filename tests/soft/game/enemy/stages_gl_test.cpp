// The stage bosses on the GL backend (Mesa, headless) after the boot load of the kit's data: the
// stage-4 boss with its rider and then broken, a stage-6 walker, the last boss with its lamps and
// turned into its second type, and the opening salvo on the quad walker's pods. Each is found by
// its flat colour in the picture; the pictures are written beside the test.
#include "tests/soft/game/gfx/model_fixture.h"

#include "enemy/enemy.h"
#include "enemy/stage4_local.h"
#include "enemy/stage7_local.h"
#include "enemy/stage8_local.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "platform/capture/capture.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "tools/datakit/anime_kit.h"

#include <cstdlib>
#include <vector>

namespace {

// Puts bosses on a real render device without running the actor pass: the tests create actors by
// hand, call their main handlers directly and then count coloured pixels in the finished picture.
// make() adds an actor to the list that draw_scene() reads in the frame callback, pose_models()
// copies each base pose into its model, and frame() renders, reads back and saves the image. Poses
// must be refreshed after the last handler call, or the picture shows the step before. Both lists
// hold plain pointers and are emptied before the actors are reset.
std::vector<actor *> g_actors;
// For things drawn without an actor of their own, here the salvo's missiles.
std::vector<display_object *> g_objects;

void draw_scene() {
  set_lit_view({0, 6, 22}, {0, 1, -1}, 0xFF404040);
  // Blending is off so that a model's flat colour reaches the picture unmixed.
  g_gfx_device->set_render_state(d3d_rs_alphablendenable, 0);
  mdl_reset_stage_cache();
  for (actor *a : g_actors)
    if (a->model) obj_draw(a->model);
  for (display_object *d : g_objects)
    if (d->flags & dobj_active) d->draw(d);
}

// Value-initialised, so the fields not set here are zero.
path_point point(float x, float y, float z) {
  path_point p{};
  p.x = x, p.y = y, p.z = z;
  return p;
}

// Pixels of a colour family, as the kit's flat colours come out under its checker texture: the
// stage-4 boss green, the walker orange, the last boss red, its second type blue, the salvo white.
enum family { green, orange, red, blue, white };
// Compares channels by ratio, so shading that darkens all three alike keeps the family; the fixed
// floors reject black background. For (200, 120, 40) orange holds: 360 > 200, 200 > 120 > 80. Red
// needs r > 3g and orange 3g > r, so no pixel counts as both.
bool is(uint32_t c, family f) {
  const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  switch (f) {
  case green: return g > 30 && g * 2 > r * 3 && g * 5 > b * 6;
  case orange: return r > 40 && g * 3 > r && r > g && g > b * 2;
  case red: return r > 40 && r > g * 3 && r > b * 2;
  case blue: return b > 20 && b * 3 > r * 4 && b * 5 > g * 6;
  case white: return r > 150 && g > 150 && b > 150;
  }
  return false;
}

class stages_gl : public model_test {
protected:
  void start() {
    ASSERT_NO_FATAL_FAILURE(boot_kit("stages_gl", {"walk4", "Bwalk4", "walk6", "lboss1", "Blboss1", "TANKBOSS02", "DEMOMASTER06", "quad1", "CMN", "S9"}));
    // The display list and the pools are set up before any make(), which allocates from them.
    dlist_init();
    dlist_init_work_pools();
    hit_event_pool_reset();
    actor_reset_all();
    gfx_set_clear_color(0xFF000000);
    const pose cam{{0, 6, 22}, {-0.2f, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    // Added last, when everything the callback touches is ready.
    gfx_add_frame_callback(draw_scene);
  }
  void TearDown() override {
    // Removed first, so that no render can reach actors that are being reset.
    gfx_remove_frame_callback(draw_scene);
    g_actors.clear();
    g_objects.clear();
    actor_reset_all();
    dlist_init();
    game_get_flow()->stage_id = 0;
    model_test::TearDown();
  }
  actor *make(int row, const char *type, std::vector<path_point> route, int path_mode = 1) {
    // The actor points into this route's buffer, so the route is stored first. Later calls may
    // grow routes_, but moving an inner vector keeps its buffer and the pointer stays good. A
    // route needs at least one point, as element 0 is read below.
    routes_.push_back(std::move(route));
    actor *a = actor_alloc();
    a->used = 1;
    a->category = a->placement.category = cat_eo;
    a->placement.act_no = static_cast<uint8_t>(row);
    a->placement.path_mode = static_cast<uint8_t>(path_mode);
    a->placement.path_count = static_cast<uint16_t>(routes_.back().size());
    a->path_points = routes_.back().data();
    a->base.pos = vec3{routes_.back()[0].x, routes_.back()[0].y, routes_.back()[0].z};
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->model = obj_create_by_type(type);
    // Not fatal: drawing and posing both skip an actor whose model is null.
    EXPECT_NE(a->model, nullptr) << type;
    // Has to come before the call to on_init on the next line, which goes through the actor's own
    // handler pointer.
    actor_kind_install(a, row);
    a->on_init(a);
    a->state = st_main;
    g_actors.push_back(a);
    return a;
  }
  static void pose_models() {
    for (actor *a : g_actors) {
      // No actor pass runs here, so the world pose is filled by hand, even for an actor without a
      // model.
      a->world_pos = a->base.pos;
      a->world_rot = a->base.rot;
      if (!a->model) continue;
      obj_set_pos_rot(a->model, a->base.pos.x, a->base.pos.y, a->base.pos.z, a->base.rot.x, a->base.rot.y,
                      a->base.rot.z);
      obj_update_tree(a->model);
    }
  }
  std::vector<uint8_t> frame(const char *png) {
    gfx_render_frame();
    // Read back after the render; a picture that cannot be written fails the test too.
    std::vector<uint8_t> px = front(1);
    EXPECT_EQ(cap_write_png(png, px.data(), 640, 480), 0);
    return px;
  }
  // The picture has 307200 pixels, so a limit of 800 asks for about a quarter of a percent.
  static int count(const std::vector<uint8_t> &px, family f) {
    int n = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) n += is(rgb_at(px, x, y), f);
    return n;
  }
  // Must outlive the actors that point into it; TearDown resets them before the fixture's members
  // are destroyed.
  std::vector<std::vector<path_point>> routes_;
};

TEST_F(stages_gl, the_stage_4_boss_with_its_rider_then_broken_and_a_stage_6_walker) {
  start();
  game_get_flow()->stage_id = 4;
  // The stage's own state is set up before the boss's init can use it.
  stage4_init();
  // Boss and walker stand at x = -5 and 5, so neither hides the other.
  actor *boss = make(8, "walk4", {point(-5, 0, 0), point(-5, 0, -8), point(-5, 0, -16)});
  actor *walker = make(21, "walk6", {point(5, 0, 0), point(5, 0, -10), point(5, 0, -20)});
  for (int f = 0; f < 10; ++f) {
    pose_models();
    obj_update_all();
    boss->on_main(boss);
    walker->on_main(walker);
  }
  // The tenth round's handlers ran after its posing, so the models are posed once more before the
  // picture.
  pose_models();
  const std::vector<uint8_t> both = frame("stages_gl_boss4_walker6.png");
  EXPECT_GT(count(both, green), 800);
  EXPECT_GT(count(both, orange), 500);
  ASSERT_NE(boss->model, nullptr);
  obj_switch_to_b_type(boss->model);
  pose_models();
  const std::vector<uint8_t> broken = frame("stages_gl_boss4_broken.png");
  EXPECT_LT(count(broken, green), count(both, green) / 4);  // the broken type is dark
  // Only the boss was switched. The walker serves as the control that the scene is still drawn.
  EXPECT_GT(count(broken, orange), 500);
}

TEST_F(stages_gl, the_last_boss_with_its_lamps_then_as_its_second_type) {
  start();
  game_get_flow()->stage_id = 7;
  stage7_init();
  std::vector<path_point> route;
  // 200 points 0.05 apart make a slow straight route that ends at z = -9.95.
  for (int i = 0; i < 200; ++i) route.push_back(point(0, 0, -0.05f * i));
  actor *boss = make(24, "lboss1", route);
  for (int f = 0; f < 5; ++f) {
    pose_models();
    obj_update_all();
    boss->on_main(boss);
  }
  pose_models();
  const std::vector<uint8_t> lit = frame("stages_gl_lastboss.png");
  EXPECT_GT(count(lit, red), 1500);
  ASSERT_NE(boss->model, nullptr);
  EXPECT_EQ(obj_change_type_reset(boss->model, "TANKBOSS02"), 1);
  // Posed again because the type of the model has just been changed.
  pose_models();
  const std::vector<uint8_t> second = frame("stages_gl_tankboss02.png");
  // Both halves matter: the red must nearly go and the blue must appear, so a model that merely
  // vanished would fail.
  EXPECT_LT(count(second, red), count(lit, red) / 4);
  EXPECT_GT(count(second, blue), 1500);
}

TEST_F(stages_gl, the_opening_salvo_sits_on_the_quad_walkers_pods_then_flies) {
  start();
  game_get_flow()->stage_id = 8;
  actor_area()->path_id = 0;
  // The salvo is counted right after this call, so stage id and path are set before it.
  actor *quad = make(25, "quad1", {point(0, 0, -2)}, 2);
  pose_models();
  EXPECT_EQ(salvo_count(), 20);
  for (int i = 0; i < 20; ++i) g_objects.push_back(salvo_object(i));
  // In area frame 1 the missiles still wait on the pods.
  campath_set_area_frames(1);
  dlist_update();
  const std::vector<uint8_t> waiting = frame("stages_gl_salvo_waiting.png");
  // By frame 240 the launch is due, and ten updates are enough to have all 20 in the air.
  campath_set_area_frames(240);
  for (int f = 0; f < 10; ++f) dlist_update();
  EXPECT_EQ(salvo_flying(), 20);
  const std::vector<uint8_t> flying = frame("stages_gl_salvo_flying.png");
  EXPECT_GT(count(waiting, white), 20);  // the missiles on the pods
  // Only a change is asked for, since missiles in flight may cover more or fewer pixels than on
  // the pods.
  EXPECT_NE(count(flying, white), count(waiting, white));
  (void)quad;
}

}  // namespace

// The actors' models on the GL backend (Mesa, headless) after the boot load of the kit's data: a
// figure "man1" holding two weapons of "GUNS", and a vehicle "car1" whose crew figure rises out
// of it. The scene is written as actor_gl_scene.png beside the test.
#include "tests/soft/game/gfx/model_fixture.h"

#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "gfx/xform.h"
#include "platform/capture/capture.h"
#include "stage/actor.h"
#include "stage/actor_crew.h"
#include "stage/actor_toolkit.h"
#include "tools/datakit/anime_kit.h"

#include <cstdlib>

namespace {

model_object *g_figure, *g_car;
display_object *g_crew;

void draw_scene() {
  set_lit_view({0, 1.2f, 6}, {0, 1.2f, 0}, 0xFF404040);
  g_gfx_device->set_render_state(d3d_rs_alphablendenable, 0);
  mdl_reset_stage_cache();
  obj_draw(g_figure);
  obj_draw(g_car);
  actor_crew_draw(g_crew);
}

class actor_gl : public model_test {
protected:
  void start() {
    ASSERT_NO_FATAL_FAILURE(boot_kit("actor_gl", {"man1", "crew1", "car1"}));
    dlist_init();
    dlist_init_work_pools();
    actor_reset_all();
    gfx_set_clear_color(0xFF000000);
  }
  void TearDown() override {
    gfx_remove_frame_callback(draw_scene);
    actor_reset_all();
    dlist_init();
    model_test::TearDown();
  }
  std::vector<uint8_t> frame() {
    obj_update_all();
    gfx_render_frame();
    return front(1);  // screen 1 is never mirrored
  }
  // Lit pixels (any channel above 40) inside a rectangle.
  static int lit(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint32_t c = rgb_at(px, x, y);
        n += ((c >> 16 & 255) > 40 || (c >> 8 & 255) > 40 || (c & 255) > 40) ? 1 : 0;
      }
    return n;
  }
};

TEST_F(actor_gl, a_figure_with_weapons_and_a_crew_figure_rising_out_of_its_vehicle) {
  start();
  g_figure = obj_create_by_type("man1");
  g_car = obj_create_by_type("car1");
  ASSERT_NE(g_figure, nullptr);
  ASSERT_NE(g_car, nullptr);
  obj_set_pos_rot(g_figure, -1.2f, 0, 0, 0, 0, 0);
  obj_set_pos_rot(g_car, 1.2f, 0, 0, 0, 0, 0);
  actor *vehicle = actor_alloc();
  ASSERT_NE(vehicle, nullptr);
  vehicle->used = 1;
  vehicle->model = g_car;
  g_crew = actor_crew_create(vehicle, "crew1");
  ASSERT_NE(g_crew, nullptr);
  gfx_add_frame_callback(draw_scene);

  // Bare hands and the crew figure down: then the weapons in both hands and the figure up.
  actor_weapons_attach(g_figure, -1, -1);
  actor_crew_update(g_crew);
  const std::vector<uint8_t> before = frame();
  actor_weapons_attach(g_figure, 1, 2);
  actor_crew_rise(g_crew);
  for (int f = 0; f < crew_move_frames; f++) actor_crew_update(g_crew);
  const std::vector<uint8_t> after = frame();
  ASSERT_EQ(cap_write_png("actor_gl_scene.png", after.data(), 640, 480), 0);

  // The figure stands left of the centre: something is drawn there in both pictures.
  EXPECT_GT(lit(before, 100, 100, 320, 400), 500);
  // The weapons hang from the hands (0.55 to either side of the figure at chest height).
  int changed = 0;
  for (int y = 100; y < 400; y++)
    for (int x = 60; x < 320; x++) changed += rgb_at(before, x, y) != rgb_at(after, x, y);
  EXPECT_GT(changed, 20);
  // Above the vehicle's body the risen crew figure shows where nothing was drawn before.
  const int above_before = lit(before, 340, 100, 600, 290), above_after = lit(after, 340, 100, 600, 290);
  EXPECT_GT(above_after, above_before + 200) << above_before << " " << above_after;
}

}  // namespace

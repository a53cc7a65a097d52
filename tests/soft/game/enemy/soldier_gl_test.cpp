// The kit's placeholder soldiers on the GL backend (Mesa, headless) after the boot load: standing
// and firing, strafing, falling, two-handed, a dropped gun, one mounted on a vehicle, and one
// abseiling between its ropes. The picture is written as soldier_gl_gallery.png beside the test.
#include "tests/soft/game/gfx/model_fixture.h"

#include "enemy/soldier_local.h"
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
#include "tools/datakit/anime_kit.h"

#include <cstdlib>
#include <fstream>

namespace {

// What draw_scene paints: actors through their model, loose display objects through their own draw
// function. The test fills both lists and TearDown empties them, as they outlive the fixture.
std::vector<actor *> g_shown;
std::vector<display_object *> g_objects;

// Runs as a frame callback, inside gfx_render_frame. Actors without a model and objects without a
// draw function are passed over.
void draw_scene() {
  set_lit_view({0, 1.5f, 13}, {0, 1.0f, 0}, 0xFF404040);
  g_gfx_device->set_render_state(d3d_rs_alphablendenable, 0);
  mdl_reset_stage_cache();
  for (actor *a : g_shown)
    if (a->model) obj_draw(a->model);
  for (display_object *d : g_objects)
    if (d->draw) d->draw(d);
}

// One path of three points for each soldier index. The actors keep pointers into this array, so it
// must outlive them, and each soldier needs its own index from 0 to 7.
path_point g_points[8][3];

class soldier_gl : public model_test {
protected:
  void start() {
    ASSERT_NO_FATAL_FAILURE(boot_kit("soldier_gl", {"ENEMY00", "GUNS", "car1", "GCMN"}, [](const std::string &root) {
      const std::vector<uint8_t> motions = kit_motion_file(kit_soldier_motions_all());
      std::ofstream(root + "/data/anime/adata_type_HUMAN.bin", std::ios::binary | std::ios::trunc)
          << std::string(reinterpret_cast<const char *>(motions.data()), motions.size());
    }));
    dlist_init();
    dlist_init_work_pools();
    actor_reset_all();
    player_set_count_playing(1);
    game_get_flow()->stage_id = 1;
    *campath_script_state() = campath_state{0, 0, 0.0f, 0, {}, nullptr, 0, 0};
    pose cam{};
    // The same eye point as in draw_scene's view. The game's camera and the picture agree only
    // while both are changed together.
    cam.pos = vec3{0, 1.5f, 13};
    gfx_set_camera_pose(&cam, camera_id{0});
    gfx_set_clear_color(0xFF000000);
  }
  // The callback goes first because it walks the lists that are cleared next; the base class is
  // torn down last.
  void TearDown() override {
    gfx_remove_frame_callback(draw_scene);
    g_shown.clear();
    g_objects.clear();
    actor_reset_all();
    dlist_init();
    model_test::TearDown();
  }
  // A soldier of the row at x, its path from x to x + dx.
  actor *soldier(int i, int row, int move, float x, float dx = 0, const char *type = "ENEMY00") {
    for (int k = 0; k < 3; ++k) {
      g_points[i][k] = path_point{};
      // Start, middle and end of the route: x -3.5 with dx 0.6 gives -3.5, -3.2 and -2.9. With dx
      // 0 all three points coincide.
      g_points[i][k].x = x + dx * static_cast<float>(k) * 0.5f;
    }
    actor *a = actor_alloc();
    a->used = 1;
    a->category = a->placement.category = cat_er;
    a->placement.act_no = static_cast<uint8_t>(row);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.delete_cond = del_notdel;
    a->placement.path_count = 3;
    a->placement.keep_angles = 1;  // facing the camera: the points' angles are 0
    a->path_points = g_points[i];
    a->hit_points = 1;
    a->base.pos = vec3{x, 0, 0};
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->model = obj_create_by_type(type);
    // Installed last, when placement, path, display object and model are all filled in.
    actor_kind_install(a, row);
    g_shown.push_back(a);
    return a;
  }
  // Steps the actors before the models and display lists are updated, so both see this frame's
  // state. Deleted actors stay in g_shown and are skipped here.
  static void frames(int n) {
    for (int f = 0; f < n; ++f) {
      for (actor *a : g_shown)
        if (a->used && a->state != st_delete) actor_step(a);
      obj_update_all();
      dlist_update();
    }
  }
  std::vector<uint8_t> frame() {
    obj_update_all();
    gfx_render_frame();
    return front(1);
  }
  // Counts the pixels of the rectangle, right and bottom edges excluded, with a colour channel
  // above 40. The black clear colour counts as nothing, so what is left was drawn.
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

TEST_F(soldier_gl, the_placeholder_soldiers_stand_strafe_fall_ride_and_abseil) {
  start();
  actor *standing = soldier(0, 0, 12, -4.9f);
  soldier(1, 0, 5, -3.5f, 0.6f);                   // strafing
  actor *falling = soldier(2, 0, 12, -2.1f);
  soldier(3, 40, 12, -0.7f);                       // two guns
  actor *dropper = soldier(4, 0, 12, 0.7f);
  actor *car = soldier(5, 0, 12, 2.3f, 0, "car1");
  car->placement.id = 60;
  // soldier() has just installed a foot soldier's handlers on the car. They are replaced and the
  // state is set to main by hand, because a rider stays in init until its leader is in main.
  car->on_init = car->on_wait = car->on_main = actor_state_nothing;  // the vehicle stands still
  car->state = st_main;
  actor *rider = soldier(6, 13, 0, 0);             // mounted: driver of the car
  rider->placement.buka = 60;
  rider->placement.keep_angles = 0;
  actor *rope = soldier(7, 20, 3, 4.4f);            // abseiling figure
  // The figure and the first point of its path are raised together, since the ropes hang from that
  // point; the other two points stay at height 0.
  rope->base.pos.y = 2.5f;
  g_points[7][0].y = 2.5f;
  gfx_add_frame_callback(draw_scene);
  frames(12);
  ASSERT_EQ(standing->step, 3);
  actor_set_state(falling, st_dead);
  falling->kill_record = kill_shot;
  actor_set_state(dropper, st_dead);
  dropper->kill_record = kill_shot;
  // Taken after the two kills are set but before they are stepped, so objects made in the first
  // frame of death lower the count.
  const int free_before = dlist_free_object_count();
  frames(1);

  EXPECT_LT(dlist_free_object_count(), free_before);  // the dropped gun
  frames(20);
  // The gun and ropes belong to no entry of g_shown, so they are picked out of the display lists.
  // One gun and two ropes make the minimum of three.
  for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
    for (display_object *d = h->first; d; d = d->next)
      if (d->draw) g_objects.push_back(d);  // the dropped gun and the ropes
  EXPECT_GE(g_objects.size(), 3u);
  EXPECT_EQ(rider->leader, car);
  const std::vector<uint8_t> px = frame();
  ASSERT_EQ(cap_write_png("soldier_gl_gallery.png", px.data(), 640, 480), 0);
  // Something is drawn in each figure's column.
  for (int c = 0; c < 8; ++c) {
    // Eight columns of 72 pixels from 30 on cover 30 to 606 of the 640 wide picture.
    const int x0 = 30 + c * 72;
    EXPECT_GT(lit(px, x0, 60, x0 + 72, 460), 50) << c;
  }
}

}  // namespace

// A stage boss on the GL backend (Mesa, headless) on the kit's models: the kit booted with the
// boss's packs, the actor, display and missile pools fresh, one boss actor drawn each frame from
// the view (g_eye, g_at) with the display list's group 0 (missiles, effects), and the frame read
// back and written as a PNG.
#pragma once
#include "tests/soft/game/gfx/model_fixture.h"

#include "effect/fx.h"
#include "enemy/missile.h"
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
#include "stage/enemy_set.h"
#include "stage/hit.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace boss_gl_scene {

inline actor *g_boss;
inline void (*g_delete)(actor *);  // the boss's delete routine (null: its kind row's)
inline vec3 g_eye, g_at;

inline void draw_scene() {
  set_lit_view(g_eye, g_at, 0xFF404040);
  g_gfx_device->set_render_state(d3d_rs_alphablendenable, 0);
  mdl_reset_stage_cache();
  if (g_boss && g_boss->model) obj_draw(g_boss->model);
  dlist_draw_group(0);
}

class boss_gl_base : public model_test {
 protected:
  // After model_test::SetUp: the kit in folder `name` with `packs` loaded, the view from eye to at.
  void start(const char *name, std::initializer_list<const char *> packs, vec3 eye, vec3 at) {
    g_eye = eye, g_at = at;
    ASSERT_NO_FATAL_FAILURE(boot_kit(name, packs));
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
  void TearDown() override {
    gfx_remove_frame_callback(draw_scene);
    void (*del)(actor *) = g_delete ? g_delete : (g_boss ? g_boss->on_delete : nullptr);
    if (g_boss && del) del(g_boss);
    g_boss = nullptr;
    g_delete = nullptr;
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
  // The boss of object row `row` on model type `type` at the origin facing the camera; with a
  // route, on its points (path mode 1 follows them).
  static void spawn(int row, const char *type, uint8_t path_mode = 2, std::vector<path_point> *route = nullptr) {
    g_boss = actor_alloc();
    g_boss->used = 1;
    g_boss->category = g_boss->placement.category = cat_eo;
    g_boss->placement.act_no = static_cast<uint8_t>(row);
    g_boss->placement.path_mode = path_mode;
    if (route) {
      g_boss->placement.path_count = static_cast<uint16_t>(route->size());
      g_boss->path_points = route->data();
    }
    g_boss->display = dlist_create_object(nullptr, nullptr, nullptr);
    g_boss->model = obj_create_by_type(type);
    ASSERT_NE(g_boss->model, nullptr) << type;
    actor_kind_install(g_boss, row);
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
  // Pixels brighter than `floor` in some channel (the broken types are dark).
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
  // Pixels near a colour's hue: its largest channel leads the others by a margin.
  static int of_colour(const std::vector<uint8_t> &px, int channel) {
    int n = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        const uint32_t c = rgb_at(px, x, y);
        const int ch[3] = {static_cast<int>(c >> 16 & 255), static_cast<int>(c >> 8 & 255), static_cast<int>(c & 255)};
        n += ch[channel] > 40 && ch[channel] > ch[(channel + 1) % 3] + 20 && ch[channel] > ch[(channel + 2) % 3] + 20;
      }
    return n;
  }
  // Effect calls of one kind and type so far.
  static int count_fx(const char *name, float type) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      if (std::strcmp(fx_call_at(i)->name, name) == 0 && fx_call_at(i)->a[3] == type) ++n;
    return n;
  }
};

}  // namespace boss_gl_scene

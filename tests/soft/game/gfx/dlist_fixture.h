// Test helpers for the draw lists: the renderer started on recording devices with empty lists,
// objects made in a list, and a draw callback that notes itself in the device log.
#pragma once
#include "render_fixture.h"

#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"

#include <string>

// Notes "# draw <type>" in the current device's log.
inline void note_draw(display_object *o) {
  if (g_gfx_device) d3d_recording_log(g_gfx_device).push_back("# draw " + std::to_string(o->type));
}

class dlist_test : public renderer_test {
protected:
  void SetUp() override {
    mtx_init_dispatch();
    ASSERT_TRUE(start(true));
    dlist_init();
  }
  void TearDown() override {
    dlist_init();
    renderer_test::TearDown();
  }
  // An object of `type` in list `id`, visible on both screens when `visible`.
  static display_object *make(uint32_t id, int type, dlist_draw_fn draw = note_draw, bool visible = true) {
    display_object *o = dlist_create_object(nullptr, nullptr, draw);
    if (!o) return nullptr;
    o->type = type;
    if (visible) o->flags |= dobj_visible_s0 | dobj_visible_s1;
    dlist_set_list(o, id);
    return o;
  }
  static dlist_header *header_of(uint32_t id) {
    for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
      if (h->id == id) return h;
    return nullptr;
  }
  static void look(int camera, vec3 at, float yaw) {
    const pose p{at, {0, yaw, 0}};
    gfx_set_camera_pose(&p, camera_id{camera});
  }
};

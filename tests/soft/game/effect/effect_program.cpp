// The game program with shots landing in front of camera 0: from the 20th scene frame on, every
// fifth frame until the 80th, a surface hit, an impact and a muzzle flash at the point the camera
// looks at; at the 20th a lamp flare, an ambient emitter and a combined explosion, the flare and
// the emitter removed at the 100th; a binoculars view from the
// 110th to the 160th, zoomed at the 125th; the effects' pool counts are printed before the first
// and 20 frames after the last.
// Run by the effect program test.
#include <cstring>

#include "core/log.h"
#include "core/main_loop.h"
#include "effect/fx.h"
#include "gfx/display.h"
#include "gfx/dlist.h"

namespace {

void print_counts(const char *when) {
  sys_log("fx %s: objects %d work %d %d %d slots %d\n", when, dlist_object_count - dlist_free_object_count(),
          dlist_work_free_count(0), dlist_work_free_count(1), dlist_work_free_count(2), fx_impact_slots_in_use());
}

void on_pass(const char *text) {
  if (std::strcmp(text, "screen 0") != 0) return;
  static int f = 0;  // scene frames drawn (the loading screen's frames are not)
  ++f;
  if (f == 19) print_counts("before");
  if (f == 180) print_counts("after");  // the binoculars closed 20 frames before
  static display_object *flare = nullptr, *ambient = nullptr, *binoculars = nullptr;
  const vec3 at{0, 0, -2}, dir{0, 0.2f, -1};
  if (f == 20) {
    flare = fx_spawn_flare(0, 3, -20, 0);
    ambient = fx_spawn_ambient(0xFFFFFF, 2);
    fx_spawn_explosion(&at, nullptr, 0);
    sys_log("fx set-up: flare %d ambient %d\n", flare != nullptr, ambient != nullptr);
  }
  if (f == 100) {
    fx_remove(flare);
    fx_remove(ambient);
    flare = ambient = nullptr;
  }
  if (f == 110) {
    binoculars = fx_spawn_binoculars(2.0f, 0);
    sys_log("fx binoculars: %d at frame %d\n", binoculars != nullptr, gfx_get_frame_count());
  }
  if (f == 125) fx_binoculars_set_zoom(binoculars, 4.0f);
  if (f == 160) {
    fx_binoculars_close(binoculars);
    sys_log("fx binoculars closed at frame %d\n", gfx_get_frame_count());
  }
  if (f < 20 || f > 80 || f % 5 != 0) return;
  fx_spawn_surface_hit(at.x, at.y, at.z, static_cast<uint32_t>(f / 5 % 26));
  fx_spawn_impact(at.x, at.y, at.z, f % 2 ? 0 : 13);
  fx_spawn_muzzle_flash(&at, &dir, 0);
}

}  // namespace

int main(int argc, char **argv) {
  gfx_set_trace_hook(on_pass);
  return sys_win_main(argc, argv);
}

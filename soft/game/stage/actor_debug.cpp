// Developer tools of the actor pass: the actor overlay and the held debug camera.
#include "stage/actor_debug.h"

#include "core/log.h"
#include "game/campath.h"
#include "gfx/camera.h"
#include "gfx/text.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/actor_toolkit.h"

#include <cmath>
#include <cstring>

namespace {
// Draws a text overlay about one actor and can hold the camera at a captured pose, both for
// developers. actor_debug_frame runs the camera part and then the overlay, each behind its own
// flag. While the camera flag is set, debug_camera_hook is installed for indexes 0 and 1 every
// frame; its first call stores the pose it is given and later calls write that pose back. The
// overlay searches from the chosen slot for a live actor, remembers where it stopped and prints
// that record.
struct debug_camera_block {
  vec3 pos, rot;  // rot in degrees
  int32_t on, held;
};
debug_camera_block g_cam{};
int32_t g_overlay = 0;
int32_t g_overlay_slot = 0;
}  // namespace

// Zeroing the block also clears held, so the next hook call captures a fresh pose.
void debug_stage_init() { g_cam = debug_camera_block{}; }
void debug_overlay_off() { g_overlay = 0; }
void debug_set_overlay(int on) { g_overlay = on; }
void debug_set_camera(int on) { g_cam.on = on; }
int debug_overlay_slot() { return g_overlay_slot; }
void debug_set_overlay_slot(int slot) { g_overlay_slot = slot >= 0 && slot < actor_count ? slot : 0; }

// The pose arrives in radians and is kept in degrees, hence the 180/pi factor here and its inverse
// below. The capturing call leaves the camera as it was.
void debug_camera_hook(pose *c) {
  if (!g_cam.held) {
    g_cam.pos = c->pos;
    g_cam.rot = vec3{c->rot.x * 57.295776f, c->rot.y * 57.295776f, c->rot.z * 57.295776f};
    g_cam.held = 1;
    return;
  }
  c->pos = g_cam.pos;
  c->rot = vec3{g_cam.rot.x * 0.017453292f, g_cam.rot.y * 0.017453292f, g_cam.rot.z * 0.017453292f};
}

void debug_camera_frame() {
  if (!g_cam.on) return;
  campath_set_hook(0, debug_camera_hook);
  campath_set_hook(1, debug_camera_hook);
}

void debug_overlay_frame() {
  if (!g_overlay) return;
  int slot = g_overlay_slot;
  const actor *pool = actor_pool();
  // The bound ends the search when no actor is live; debug_actor_text then prints nothing for an
  // unused record.
  for (int i = 0; i < actor_count + 1; ++i) {
    if (pool[slot].used && !pool[slot].deleted) break;
    slot = (slot + 1) % actor_count;
  }
  g_overlay_slot = slot;
  debug_actor_text(&pool[slot]);
}

void debug_label_origin(int projected, int sx, int sy, int *x, int *y) {
  if (!projected) {
    sx = 48;
    sy = 8;
  } else {
    // A point at sx 600 is clamped to 550 and gives x 510; one at sx 10 is clamped to 40 and gives
    // x 0.
    sx = sx < 40 ? 40 : (sx > 550 ? 550 : sx);
    sy = sy < 0 ? 0 : (sy > 420 ? 420 : sy);
  }
  *x = sx - 40;
  *y = sy;
}

void debug_direction_letters(unsigned f, unsigned e, char *out, int size) {
  struct letter {
    unsigned bits, bit;
    const char *name;
  };
  // The table order is the print order: the e group comes first, and bit 3 (right) is tested
  // before bit 2 (left). With f = 0x19 and e = 0 the result is "FUUR".
  const letter order[] = {{e, 0, "EU"}, {e, 1, "ED"}, {e, 3, "ER"}, {e, 2, "EL"},
                          {f, 4, "FU"}, {f, 5, "FD"}, {f, 7, "FR"}, {f, 6, "FL"},
                          {f, 0, "U"},  {f, 1, "D"},  {f, 3, "R"},  {f, 2, "L"}};
  int n = 0;
  if (size > 0) out[0] = 0;
  for (const letter &l : order) {
    if (!(l.bits & (1u << l.bit))) continue;
    // Keeping n + 1 below size reserves the terminator's byte, so a longer text is cut. All twelve
    // names together need 20 characters.
    for (const char *c = l.name; *c && n + 1 < size; ++c) out[n++] = *c;
    out[n] = 0;
  }
}

void debug_actor_text(const actor *a) {
  if (!a || !a->used || !a->placement_ptr) return;
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  const float dx = a->world_pos.x - cam.pos.x, dy = a->world_pos.y - cam.pos.y,
              dz = a->world_pos.z - cam.pos.z;
  const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  const vec3 above{a->world_pos.x, a->world_pos.y + 1.0f, a->world_pos.z};
  int sx = 0, sy = 0, x, y;
  const int projected = gfx_world_to_screen(0, &above, &sx, &sy);
  debug_label_origin(projected, sx, sy, &x, &y);
  const uint32_t colour = a->state == st_main ? 0xFFFFFFFFu
                          : a->state <= st_wait ? 0xFFFFFF00u
                                                : 0xFF800000u;
  const enemy_placement &p = a->placement;
  // Group 1 prints as 'a', 26 as 'z', and 27 starts again at 'a'.
  const char gp = p.gp == 0 ? '_' : static_cast<char>('a' + (p.gp - 1) % 26);
  char dirs[32];
  debug_direction_letters(p.dir_flags, p.dir_flags_e, dirs, sizeof dirs);
  text_print_at(0, 0, colour, x, y, "STATE %s", actor_state_name(a->state));
  text_print_at(0, 0, colour, x, y + 8, "main %3d sub %3d", a->step, a->sub_step);
  text_print_at(0, 0, colour, x, y + 16, "TYPE %s", actor_category_name(a->category));
  text_print_at(0, 0, colour, x, y + 24, "ACT NO %3d MOVE %3d PT/N %1u/%4d", p.act_no, p.move,
                static_cast<unsigned>(p.path_mode), actor_path_count(a));
  text_print_at(0, 0, colour, x, y + 32, "WT %s %5d", actor_wait_type_name(p.wait_type),
                p.wait_value);
  text_print_at(0, 0, colour, x, y + 40, "DEL %s GP %c", actor_delete_cond_name(p.delete_cond), gp);
  text_print_at(0, 0, colour, x, y + 48, "ID %3d BUKA %3d", p.id, p.buka);
  text_print_at(0, 0, colour, x, y + 56, "down %s", dirs);
  text_print_at(0, 0, colour, x, y + 64, "%6.3fm In %1u", static_cast<double>(dist), 0u);
}

void actor_debug_stage_init() {
  debug_stage_init();
  debug_overlay_off();
}

void actor_debug_frame() {
  debug_camera_frame();
  debug_overlay_frame();
}

void actor_debug_bad_state(actor *a) { sys_log("actor %d: bad state %d\n", a->slot, a->state); }

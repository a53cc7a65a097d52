// The model checker: one model of a loaded pack drawn on a grey ground grid, copies in a row,
// with its priority, alpha class, draw flags and polygon count; packs are loaded from the page.
#include <cmath>
#include <cstdio>

#include "gfx/camera.h"
#include "gfx/dev_mesh.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/prim2d.h"
#include "gfx/render_state.h"
#include "gfx/text.h"
#include "gfx/xform.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Shows one model from the loaded packs and lets the camera circle it. dev_model_checker_init
// clears the display list and creates one display object, whose viewer_update handles the menu
// lines, pack loading and text, and whose viewer_draw draws the grid and the model.
// dev_model_checker_run only places the camera and tests for the exit. The selection is shared
// through g_mc.view, which dev_model_checker_view hands out while the checker is open. The dev_
// helpers outside the namespace keep their state in the arguments they are given.
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr float kRad = 0.017453292f;
constexpr uint32_t kFlagOverlay = 0x4000000u;  // drawn in the 2D overlay (and listed first there)

struct model_checker {
  dev_model_view view;
  bool open;
  float orbit_angle, orbit_distance;
  display_object *viewer;
} g_mc;

int selected_pack() { return dev_loaded_pack(g_mc.view.loaded_count, g_mc.view.pack_row); }
int16_t wrap(int v, int lo, int hi) { return dev_wrap(v, lo, hi); }
// The pack id sits in the top 8 bits and the model index below it: pack 2, model 5 gives
// 0x02000005. The index must not be negative, or its sign bits would run into the pack.
model_handle selected_model() {
  const int pack = selected_pack();
  return pack < 0 ? mdl_no_model : static_cast<model_handle>(pack) << 24 | static_cast<uint32_t>(g_mc.view.model_index);
}
const char *name_or_empty(const char *s) { return s ? s : ""; }

uint16_t header16(const model_record *m, int at) { return static_cast<uint16_t>(m->header[at] | m->header[at + 1] << 8); }
// Low byte first. The top byte is cast before the shift because moving a set high bit into the
// sign of an int would go wrong.
uint32_t header32(const model_record *m, int at) {
  return m->header[at] | m->header[at + 1] << 8 | m->header[at + 2] << 16 | static_cast<uint32_t>(m->header[at + 3]) << 24;
}

int models_of(int pack) { return pack < 0 ? 0 : mdl_count_indexed_models(mdl_get_pack_name(pack)); }

void line(int y, uint32_t color, const char *text) { dev_right_line(y, color, text); }

void flag_lines(const model_record *m) {
  static const char *const kPriority[5] = {"NORMAL", "GROUND", "SHADOW", "ALPHA", "TOP"};
  const uint16_t prio = header16(m, 4);
  const uint32_t f = m->flags();
  char t[64];
  // The table has five names, so a larger priority prints as -- and does not read past its end.
  std::snprintf(t, sizeof t, "PRIORITY[ %s ]", prio < 5 ? kPriority[prio] : "--");
  line(198, kYellow, t);
  std::snprintf(t, sizeof t, "ALPHA[ %s ]", m->header[7] ? "TRUE" : "FALSE");
  line(220, kYellow, t);
  const struct {
    const char *name;
    int bit;
  } kBits[5] = {{"FOG_OFF", 17}, {"CULL_OFF", 19}, {"ONESKIN", 25}, {"TOON", 26}, {"VCOLOR", 21}};
  for (int i = 0; i < 5; i++) {
    // The shift binds tighter than the &, so this tests a single bit; bit 17, for example, is
    // 0x20000.
    std::snprintf(t, sizeof t, "%s[ %s ]", kBits[i].name, f >> kBits[i].bit & 1 ? "TRUE" : "FALSE");
    line(242 + 22 * i, kYellow, t);
  }
  std::snprintf(t, sizeof t, "POLYGON[ %u ]", header32(m, 0));
  line(352, kYellow, t);
}

int32_t viewer_update(display_object *o) {
  dev_model_view &v = g_mc.view;
  const int loading = dev_pack_load_step(&v.load_state, v.load_index, &v.loaded_count, &v.pack_row);
  // While a pack is loading the menu is neither drawn nor moved, so the selection cannot change
  // under the load.
  if (loading < 0) return 0;
  if (loading > 0) {
    // A finished load moves the menu to the MODEL line. The count is taken again because the
    // selected row now points at another pack.
    v.sel_line = 1;
    v.model_count = static_cast<int16_t>(models_of(selected_pack()));
  }
  if (tm_in().switch_pressed(3)) v.sel_line = wrap(v.sel_line - 1, 0, 6);
  if (tm_in().switch_pressed(1)) v.sel_line = wrap(v.sel_line + 1, 0, 6);
  // Only the selected line's value is brought back into range, whatever was written to it through
  // the shared view.
  switch (v.sel_line) {
  case 0:
    v.pack_row = wrap(v.pack_row, 0, v.loaded_count - 1);
    v.model_count = static_cast<int16_t>(models_of(selected_pack()));
    break;
  case 1: v.model_index = wrap(v.model_index, 0, v.model_count - 1); break;
  case 2: v.model_num = wrap(v.model_num, 1, 1024); break;
  case 5: v.load_index = wrap(v.load_index, 0, mdl_get_pack_count() - 1); break;
  default: break;
  }
  const int pack = selected_pack();
  // pack is -1 when nothing is loaded; the names then become empty strings, since a null must not
  // reach %s.
  const char *pack_name = name_or_empty(pack < 0 ? nullptr : mdl_get_pack_name(pack));
  const char *model_name = name_or_empty(pack < 0 ? nullptr : mdl_get_indexed_model_name(pack, v.model_index));
  char t[160];
  std::snprintf(t, sizeof t, "%d  %s_%s", v.loaded_count, pack_name, model_name);
  line(0, kTmGreen, t);
  auto colour = [&](int row) { return v.sel_line == row ? kYellow : kTmWhite; };
  std::snprintf(t, sizeof t, "PACKAGE:[%s]", pack_name);
  line(22, colour(0), t);
  std::snprintf(t, sizeof t, "MODEL:[%s]", model_name);
  line(44, colour(1), t);
  std::snprintf(t, sizeof t, "MODEL_NUM:[%d]", v.model_num);
  line(66, colour(2), t);
  line(88, colour(3), "----");
  line(132, colour(4), "RESET_PACKAGE");
  std::snprintf(t, sizeof t, "LOAD_PACKAGE:[%s]", name_or_empty(mdl_get_pack_name(v.load_index)));
  line(154, colour(5), t);
  line(176, colour(6), "----");
  const mdl_pack_info *info = pack < 0 ? nullptr : mdl_get_loaded_pack(pack);
  tm_cell(0, 28, kTmWhite, "%dno:%d  ID:%d   st%d\nX:%f Y:%f Z:%f", v.pack_row, v.loaded_count, v.model_index,
          info ? info->first_texture : 0, static_cast<double>(o->position.x), static_cast<double>(o->position.y),
          static_cast<double>(o->position.z));
  if (const model_record *m = mdl_get_model(selected_model())) {
    flag_lines(m);
    if (!(m->flags() & kFlagOverlay)) {
      const vec3 p = dev_inspection_point();
      tm_at(0, 0, kYellow, 10, 420, "[%3.3f],[%3.3f],[%3.3f]", static_cast<double>(p.x), static_cast<double>(p.y),
            static_cast<double>(p.z));
    }
  }
  return 0;
}

void viewer_draw(display_object *o) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  matrix44 m;
  xf_identity(&m);
  // Paired with the pop at the end. A new early return between the two would leave the states
  // pushed.
  gfx_push_states();
  mdl_set_matrix_palette(nullptr, 20);
  d->set_transform(d3d_ts_world, xf_to_device(m));
  dev_draw_grid();
  dev_draw_axis();
  const model_handle h = selected_model();
  if (const model_record *r = mdl_get_model(h)) {
    if (r->flags() & kFlagOverlay) {
      // Overlay models are queued as 2D and shown once; model_num has no effect on them.
      prim2d_queue_model(960, 240, 30, h, 0xFFFFFFFFu, d3d_blend_invsrcalpha);
    } else {
      for (int i = 0; i < g_mc.view.model_num; i++) {
        // Copies stand one radius apart along z: with a radius of 2 they are at 0, 2 and 4 from
        // the object. y is set to 0, so the object's own -0.1 does not sink them below the ground.
        const vec3 at{o->position.x, 0, o->position.z + static_cast<float>(i) * r->radius};
        g_math.pose_zxy(&m, &at, &o->rotation);
        d->set_transform(d3d_ts_world, xf_to_device(m));
        mdl_draw(h);
      }
    }
  }
  gfx_pop_states();
}

}  // namespace

// The range includes both ends. The second modulo corrects the negative remainder C++ gives: -1 in
// 0..6 becomes (-1 + 7) % 7 = 6, and 0 in 1..1024 becomes 1024. An empty range, such as 0..-1 for
// no models, gives lo and avoids a modulo by zero.
int16_t dev_wrap(int v, int lo, int hi) {
  if (hi < lo) return static_cast<int16_t>(lo);
  const int n = hi - lo + 1;
  return static_cast<int16_t>(lo + ((v - lo) % n + n) % n);
}
int dev_loaded_pack(int loaded_count, int pack_row) { return loaded_count > 0 ? mdl_get_loaded_pack_id(pack_row) : -1; }
// Call once a frame. load_state 1 asks for the load and becomes 2, which waits for it; both return
// -1. The frame the load is done returns 1 once, with the count refreshed and pack_row on the last
// row, and an idle state returns 0.
int dev_pack_load_step(int16_t *load_state, int load_index, int16_t *loaded_count, int16_t *pack_row) {
  if (*load_state == 1) {
    mdl_request_load(mdl_find_pack(mdl_get_pack_name(load_index)));
    *load_state = 2;
    return -1;
  }
  if (*load_state != 2) return 0;
  if (!mdl_is_load_done()) return -1;
  *load_state = 0;
  *loaded_count = static_cast<int16_t>(mdl_count_loaded_packs());
  *pack_row = static_cast<int16_t>(*loaded_count - 1);
  return 1;
}
void dev_right_line(int y, uint32_t color, const char *text) { tm_at(1, text_align_right, color, 635, y, "%s", text); }

void dev_look_at(const vec3 &eye, const vec3 &at, camera_id c) {
  pose p{};
  p.pos = eye;
  const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
  // Pitch comes from the height against the ground distance. Looking from z = 5 to z = 0 gives dz
  // = -5 and atan2(0, 5), which is yaw 0.
  p.rot = {std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(-dx, -dz), 0};  // yaw 0 looks along -z
  gfx_set_camera_pose(&p, c);
}

void dev_model_checker_init() {
  gfx_set_clear_color(0xFF808080u);
  dlist_init();
  mdl_unload_from_row(0);
  gfx_init_cameras();
  g_mc = model_checker{};
  g_mc.view.model_num = 1;
  // Counted after the unload above, so the view starts from what is really still loaded.
  g_mc.view.loaded_count = static_cast<int16_t>(mdl_count_loaded_packs());
  g_mc.view.model_count = static_cast<int16_t>(models_of(selected_pack()));
  g_mc.open = true;
  if ((g_mc.viewer = dlist_create_object(viewer_update, nullptr, viewer_draw))) {
    g_mc.viewer->position = {0, -0.1f, 0};
    g_mc.viewer->flags &= ~dobj_frustum_test;
    const uint32_t f = mdl_get_model_flags(selected_model());
    // The overlay flag is tested first, so it wins over the 0xFF00 bits when a model has both.
    dlist_set_list(g_mc.viewer, f & kFlagOverlay ? dlist_id_no_fog : f & 0xFF00 ? dlist_id_effects : dlist_id_default);
  }
  matrix44 id;
  xf_identity(&id);
  display_record *dr = gfx_get_display();
  for (int s = 0; s < dr->screens; s++) {
    gfx_select_screen(&g_gfx_device, s);
    // Selecting a screen may change g_gfx_device, so it is checked for each one. Screen 0 is
    // selected again after the loop.
    for (uint32_t t = d3d_ts_world; t <= d3d_ts_world3; t++)
      if (g_gfx_device) g_gfx_device->set_transform(t, xf_to_device(id));
  }
  gfx_select_screen(&g_gfx_device, 0);
  g_mc.orbit_angle = 0;
  g_mc.orbit_distance = 5;
}

int32_t dev_model_checker_run() {
  const vec3 at = g_mc.viewer ? g_mc.viewer->position : vec3{0, -0.1f, 0};
  const float a = g_mc.orbit_angle * kRad, d = g_mc.orbit_distance;
  // At angle 0 and distance 5 the eye is 5 along x, 5 along z and 2 above the target. The circle's
  // real radius is therefore distance times the square root of 2, about 7.07.
  dev_look_at({at.x + d * (std::cos(a) - std::sin(a)), at.y + 2, at.z + d * (std::cos(a) + std::sin(a))}, at,
              camera_id{0});
  tm_cell(0, 5, kYellow, "EXIT = CTRL+Q key");
  return tm_in().switch_pressed(4) ? 1 : 0;
}

void dev_model_checker_exit() {
  gfx_set_clear_color(0xFF000000u);
  // The viewer belongs to the display list, so the pointer is dropped below once the list has been
  // reset.
  dlist_init();
  gfx_init_cameras();
  g_mc.open = false;
  g_mc.viewer = nullptr;
}

// Null while the checker is closed, so callers must test the result before using it.
dev_model_view *dev_model_checker_view() { return g_mc.open ? &g_mc.view : nullptr; }

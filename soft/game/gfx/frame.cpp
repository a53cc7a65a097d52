// The renderer's start-up machine, per-screen resources, the frame's passes, presentation and
// device-loss recovery.
#include "gfx/camera.h"
#include "gfx/dbgdraw.h"
#include "gfx/display.h"
#include "gfx/dev_mesh.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/model_table.h"
#include "gfx/post.h"
#include "gfx/prim2d.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "gfx/xform.h"

#include "core/frame_timing.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/movie.h"
#include "effect/fx.h"
#include "platform/capture/capture.h"
#include "platform/d3d/direct3d.h"
#include "stage/prop.h"
#include "stage/stage_info.h"

#include <cstdarg>
#include <cstdio>

void gfx_zero_display();  // display.cpp

namespace {

// Start-up steps; a step that completes falls through to the next in the same call.
enum init_step : int {
  init_devices,      // record zeroed, devices and cameras made, the name index started
  init_name_index,   // waits for the model-name index
  init_screens,      // every screen's resources made, the boot packs requested
  init_boot_packs,   // waits for the boot packs
  init_filters,      // filter textures and geometry, the fallback model
  init_done,
};
int g_step = init_devices;
int g_loading_calls;
struct frame_callback {
  int32_t in_use;
  void (*fn)();
};
frame_callback g_callbacks[4];
bool g_resources[gfx_max_screens];  // the screen's resources exist
bool g_wanted[gfx_max_screens];     // the screen's resources were set up (a reset rebuilds them)
gfx_trace_fn g_trace;

int screens() { return gfx_get_display()->screens; }
void select_screen(int s) { gfx_select_screen(&g_gfx_device, s); }

// A lost device that can be reset: released and rebuilt, or (before its resources exist) reset.
void recover(int s) {
  if (g_wanted[s]) {
    gfx_reset_device(s);
    return;
  }
  screen_block &sb = gfx_get_display()->screen[s];
  if (sb.device->reset(sb.present) != d3d_ok) sys_log("gfx: screen %d reset failed\n", s);
}

void present_current() {
  const int s = gfx_get_current_screen();
  d3d_device *d = g_gfx_device;
  if (!d) return;
  const int32_t r = d->present();
  if (r == d3d_ok) cap_screen_presented(s, d);
  if (r == d3d_err_device_lost && d->test_cooperative_level() == d3d_err_device_not_reset) recover(s);
}

}  // namespace

void gfx_set_trace_hook(gfx_trace_fn fn) { g_trace = fn; }

void gfx_trace(const char *format, ...) {
  if (!g_trace) return;
  char text[128];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  g_trace(text);
}

void gfx_clear_frame_callbacks() {
  for (auto &c : g_callbacks) c = {0, nullptr};
}

int gfx_add_frame_callback(void (*fn)()) {
  for (int i = 0; i < 4; i++)
    if (!g_callbacks[i].in_use) {
      g_callbacks[i] = {1, fn};
      return i;
    }
  return 4;
}

void gfx_remove_frame_callback(void (*fn)()) {
  for (auto &c : g_callbacks)
    if (c.in_use && c.fn == fn) {
      c = {0, nullptr};
      return;
    }
}

void gfx_run_frame_callbacks() {
  for (auto &c : g_callbacks)
    if (c.in_use && c.fn) c.fn();
}

int gfx_get_debug_letter_flag(int) { return 0; }

void gfx_reset_loading_screen() { g_loading_calls = 0; }

void gfx_init_screen_resources(int s) {
  select_screen(s);
  gfx_set_default_states();
  text_init_screen();
  gfx_create_state_blocks();
  prim2d_create_buffers();
  fxbatch_init_screen();
  gfx_create_render_targets();
  shader_filters_init_screen();
  post_reset_views();
  dlist_init_particles();
  dev_create_quad_buffers();
  dev_create_axis_buffer();
  dev_create_grid_buffer();
  dev_create_arrow_meshes();
  dbgdraw_init_screen();
  gfx_init_fog();
  shader_create_all();
  mdl_init_tables();
  g_resources[s] = true;
  g_wanted[s] = true;
}

void gfx_release_screen_resources(int s) {
  select_screen(s);
  // A reset is refused while the device still holds one of the screen's own targets, textures or
  // buffers: whatever the frame or a caller left bound goes first.
  if (d3d_device *d = g_gfx_device) {
    if (d3d_surface *back = gfx_get_back_buffer()) d->set_render_target(back, nullptr);
    for (uint32_t st = 0; st < d3d_max_stages; st++) d->set_texture(st, nullptr);
    d->set_stream_source(0, nullptr, 0);
    d->set_indices(nullptr, 0);
  }
  mdl_release_textures();
  shader_release_all();
  dbgdraw_release_screen();
  dev_release_arrow_meshes();
  dev_release_grid_buffer();
  dev_release_axis_buffer();
  dev_release_quad_buffers();
  dlist_release_particles();
  post_end_all_views();
  shader_filters_release_screen();
  gfx_release_render_targets();
  fxbatch_release_screen();
  prim2d_release_buffers();
  gfx_delete_state_blocks();
  text_release_screen();
  g_resources[s] = false;
}

void gfx_reset_device(int s) {
  display_record *dr = gfx_get_display();
  if (s < 0 || s >= dr->screens || !dr->screen[s].device) return;
  // The loader creates nothing on the device while it is rebuilt; the fog record survives.
  mdl_loader_hold();
  const fog_record fog = *gfx_get_fog();
  const int keep = gfx_get_current_screen();
  gfx_release_screen_resources(s);
  const int32_t r = dr->screen[s].device->reset(dr->screen[s].present);
  if (r != d3d_ok) {
    // Still lost: the next frame tries again (the screen draws nothing meanwhile).
    sys_log("gfx: screen %d reset failed: %s\n", s, d3d_result_name(r));
    select_screen(keep);
    mdl_loader_resume();
    return;
  }
  gfx_init_screen_resources(s);
  gfx_set_default_states();
  gfx_restore_fog(fog);
  mdl_rebuild_loaded_packs();
  select_screen(keep);
  mdl_loader_resume();
  sys_log("gfx: screen %d reset\n", s);
}

void gfx_draw_loading_screen() {
  const uint32_t color = (g_loading_calls & 1) ? 0xFFFFFF00 : 0xFFFFA300;
  const bool text = g_step > init_screens;  // the font exists
  if (text) {
    // Screen 0 of the mirrored cabinet shows its copy mirrored.
    const bool mirrored = machine_get_cabinet_variant() == 0 && !gfx_get_display()->no_mirror;
    text_print_scaled(5, 0x60000, color, 320, 240, mirrored ? -1.0f : 1.0f, 1.0f, "NOW LOADING");
    text_print_at(5, 0x60000, color, 960, 240, "NOW LOADING");
    gfx_trace("loading text");
    g_loading_calls++;
  }
  for (int s = 0; s < screens(); s++) {
    select_screen(s);
    d3d_device *d = g_gfx_device;
    if (!d) continue;
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF000000, 1.0f, 0);
    d->begin_scene();
    if (text) text_flush();
    d->end_scene();
    present_current();
  }
  select_screen(0);
  text_clear();
}

int gfx_init_step() {
  display_record *dr = gfx_get_display();
  int result = 0;
  switch (g_step) {
    case init_devices:
      gfx_zero_display();
      gfx_read_settings();
      if (!gfx_create_devices()) return -1;
      select_screen(0);
      dlist_init();
      gfx_init_cameras();
      gfx_reset_lights();
      post_clear_views();
      gfx_clear_frame_callbacks();
      gfx_reset_loading_screen();
      mdl_init_name_index();
      stage_info_load_all();
      gfx_apply_mirror_mode();
      g_step = init_name_index;
      [[fallthrough]];
    case init_name_index:
      if (!mdl_is_name_index_ready()) break;
      g_step = init_screens;
      [[fallthrough]];
    case init_screens:
      for (int s = 0; s < dr->screens; s++) gfx_init_screen_resources(s);
      select_screen(0);
      mdl_start_boot_packs();
      g_step = init_boot_packs;
      [[fallthrough]];
    case init_boot_packs:
      if (!mdl_load_boot_packs_step()) break;
      g_step = init_filters;
      [[fallthrough]];
    case init_filters:
      shader_filters_create();
      gfx_load_nomodel();
      g_step = init_done;
      result = 1;
      break;
    case init_done:
      return 1;
    default:
      sys_log("gfx: bad start-up step %d\n", g_step);
      return -1;
  }
  gfx_draw_loading_screen();
  dr->frame_filter_request = 0;
  dr->frame_filter_level = 0;
  return result;
}

// Order per screen: scene into target 0, particles, views, 2D layer 2 and the callbacks, the
// overlay depth clear, filter 11, layer 0 and the overlay models, filter 12, layer 1 and text, then
// the final copy to the back buffer. The filters ping-pong between targets 0 and 1. All screens are
// drawn before any is presented.
int gfx_render_frame() {
  display_record *dr = gfx_get_display();
  const bool depth_clear = dr->overlay_depth_clear != 0;
  const int request = dr->frame_filter_request, level = dr->frame_filter_level;
  for (int s = 0; s < dr->screens; s++)
    if (!dr->screen[s].device) return gfx_no_device;

  fx_wind_step();
  if (!dlist_is_updated()) dlist_update();
  dlist_clear_updated();
  dlist_update_particles();
  post_update_views();
  frame_meter_mark();

  const uint32_t clear = gfx_get_clear_color();
  for (int s = 0; s < dr->screens; s++) {
    select_screen(s);
    d3d_device *d = g_gfx_device;
    if (!g_resources[s]) continue;  // lost and not yet reset
    gfx_trace("screen %d", s);
    d->set_material(*gfx_get_default_material());
    gfx_apply_lights();
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, clear, 1.0f, 0);
    d->begin_scene();
    d3d_surface *kept = nullptr;
    d->get_depth_stencil_surface(&kept);
    d->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
    gfx_set_viewport_size(640, 480);
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, clear, 1.0f, 0);
    gfx_setup_screen_camera(camera_of_screen(screen_id{s}));
    gfx_trace("scene");
    dlist_render_scene();
    matrix44 id;
    xf_identity(&id);
    for (uint32_t w = 0; w < 4; w++) d->set_transform(d3d_ts_world + w, xf_to_device(id));
    gfx_trace("particles, views, layer 2, callbacks");
    dlist_draw_particles(0);
    post_render_views();
    prim2d_flush_layer(2);
    gfx_run_frame_callbacks();
    if (depth_clear) d->clear(0, nullptr, d3d_clear_zbuffer, 0, 1.0f, 0);

    int image = 0;
    // The requested value is the filter type the slot runs this frame.
    auto run_filter = [&](int slot, int type) {
      gfx_trace("filter %d: target %d -> %d", slot, image, 1 - image);
      shader_set_filter_type(slot, type, nullptr);
      d->set_render_state(d3d_rs_alphablendenable, 0);
      d->set_render_state(d3d_rs_alphatestenable, 0);
      shader_run_filter(slot, gfx_get_target_texture(image), gfx_get_target_surface(1 - image), 640, 480, nullptr,
                        nullptr);
      d->set_render_state(d3d_rs_alphablendenable, 1);
      d->set_render_state(d3d_rs_alphatestenable, 1);
      shader_set_filter_type(slot, 0, nullptr);
      image = 1 - image;
    };
    if (request) run_filter(11, request);
    gfx_trace("layer 0, overlay models");
    prim2d_flush_layer(0);
    prim2d_draw_model_queue();
    if (level) run_filter(12, level);
    gfx_trace("layer 1, text");
    prim2d_flush_layer(1);
    text_flush();

    d->set_render_target(gfx_get_back_buffer(), kept);
    if (kept) kept->release();
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, clear, 1.0f, 0);
    gfx_trace("final copy from target %d, flags %d", image, dr->screen[s].final_copy_flags);
    const d3d_rect dst{0, 0, 640, 480};
    post_draw_texture_rect(&dst, 0xFFFFFFFF, gfx_get_target_texture(image), &dst, 1024, 512,
                           static_cast<uint32_t>(dr->screen[s].final_copy_flags), 1);
    d->end_scene();
    fxbatch_reset();
  }
  for (int s = 0; s < dr->screens; s++) {
    select_screen(s);
    gfx_present();
  }
  select_screen(0);
  text_clear();
  prim2d_clear_model_queue();
  dlist_clear_skip_draw();
  prop_crusher_frame_reset();
  dr->overlay_depth_clear = 1;
  dr->frame_filter_request = 0;
  dr->frame_filter_level = 0;
  mdl_release_retired(-1);  // the frame drew what was queued before an unload
  return ++dr->frame_count;
}

void gfx_present() { present_current(); }

void gfx_shutdown() {
  display_record *dr = gfx_get_display();
  if (!dr->d3d) {
    g_step = init_devices;
    return;
  }
  mdl_loader_hold();  // the model loader makes nothing on a device while the devices go
  select_screen(0);
  if (g_gfx_device)
    for (uint32_t st = 0; st < 8; st++) g_gfx_device->set_texture(st, nullptr);
  movie_release();
  shader_filters_release();
  for (int s = dr->screens - 1; s >= 0; s--) {
    if (!dr->screen[s].device) continue;
    if (g_resources[s]) gfx_release_screen_resources(s);
    dr->d3d->destroy_device(dr->screen[s].device);
    dr->screen[s].device = nullptr;
    g_wanted[s] = false;
  }
  dr->d3d->release();
  dr->d3d = nullptr;
  g_gfx_device = nullptr;
  g_step = init_devices;
  mdl_loader_resume();
}

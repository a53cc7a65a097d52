// Post-processing views, the scene controls and the planar reflection.
#include "gfx/post.h"

#include "core/fatal.h"
#include "core/log.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/model_table.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/xform.h"
#include "stage/stage_info.h"

#include <utility>

namespace {

// Only the value 1 is told apart from the rest when post_capture_region picks its source.
int8_t g_scene_target;
uint8_t g_afterimage, g_reflection;
int32_t g_scene_mode_flag;
// Holds the tint last chosen by post_set_scene_mode, so gfx_restore_scene_tint can undo a
// temporary gfx_set_scene_tint. White is the start value, which makes an early restore neutral.
float g_saved_tint[3] = {1, 1, 1};
float g_params[5] = {0.02f, 2.0f, 1.0f, 0, 0};
// Slots are reused, so a kept pointer still points into this array after its view ends but may
// then describe another view.
screen_effect g_views[post_view_slots];
bool g_warned_large;

// The device pointer is passed by address and may differ afterwards. Read g_gfx_device again after
// this call instead of keeping an older copy.
void select_screen(int s) { gfx_select_screen(&g_gfx_device, s); }

// Texture `id` of the pack in loaded-pack row 0 (the first boot pack) on screen s.
d3d_texture *first_pack_texture(int id, int s) {
  // A handle carries the pack number in its top byte and the texture id below it: pack 3 with id 4
  // gives 0x03000004. A negative pack number has to be caught first, as shifting it would still
  // produce a plausible handle.
  const int pack = mdl_get_loaded_pack_id(0);
  if (pack < 0) return nullptr;
  return mdl_get_texture(static_cast<model_handle>(static_cast<uint32_t>(pack) << 24 | static_cast<uint32_t>(id)), s);
}
int screen() { return gfx_get_current_screen(); }

void release_view_textures(screen_effect &v) {
  for (int s = 0; s < gfx_max_screens; s++) {
    // The surface and its texture each hold a reference, so both are released. Nulling the
    // pointers lets creation, reset and ending call this repeatedly without releasing twice.
    if (v.surface[s]) v.surface[s]->release();
    if (v.texture[s]) v.texture[s]->release();
    v.surface[s] = nullptr;
    v.texture[s] = nullptr;
  }
}

// Horizontal offset of an alignment: 4 wins over 2.
int16_t x_offset(const screen_effect &v) {
  if (v.alignment & post_align_hcenter) return static_cast<int16_t>(-(v.width / 2));
  if (v.alignment & post_align_right) return static_cast<int16_t>(-v.width);
  return 0;
}
int16_t y_offset(const screen_effect &v) {
  // Bottom wins if both vertical flags are set, whereas horizontally the centre wins. The halves
  // use integer division, so a height of 101 moves the view up by 50.
  if (v.alignment & post_align_bottom) return static_cast<int16_t>(-v.height);
  if (v.alignment & post_align_vcenter) return static_cast<int16_t>(-(v.height / 2));
  return 0;
}

// Whether the view's filter runs: its slot is active and its work target can hold it.
bool filtered(const screen_effect &v) {
  // View filter n uses shader slot n + 6. post_set_scene_mode configures slots 6 to 9, which
  // correspond to view filters 0 to 3.
  if (!shader_filter_active(v.filter + 6)) return false;
  if (v.texture_width > 256 || v.texture_height > 256) {
    if (!g_warned_large) {
      g_warned_large = true;
      sys_log("post: a filtered view of %d x %d is larger than its work target; drawn unfiltered\n",
              v.texture_width, v.texture_height);
    }
    return false;
  }
  return true;
}

void run_view_filter(const screen_effect &v) {
  d3d_device *d = g_gfx_device;
  // Blending and alpha testing are off so the filter's output replaces the surface instead of
  // mixing with it. Both are then switched on, whatever they were before the call.
  d->set_render_state(d3d_rs_alphablendenable, 0);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  shader_run_filter(v.filter + 6, gfx_get_target_texture(v.work_target), v.surface[screen() & 1], v.texture_width,
                    v.texture_height, nullptr, nullptr);
  d->set_render_state(d3d_rs_alphatestenable, 1);
  d->set_render_state(d3d_rs_alphablendenable, 1);
}

void draw_tl_fan(const gfx_tl_vertex v[4]) {
  // Two fan triangles share the first vertex, so the four corners must be given in order around
  // the rectangle. Callers go top left, bottom left, bottom right, top right.
  g_gfx_device->set_vertex_shader(gfx_fvf_tl);
  g_gfx_device->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof(gfx_tl_vertex));
}

matrix44 view_matrix() {
  d3d_matrix v;
  g_gfx_device->get_transform(d3d_ts_view, &v);
  return xf_from_device(v);
}

}  // namespace

// ---- views ----

void post_clear_views() {
  // Forgets the texture pointers without releasing them, so it suits only a table that holds no
  // textures. post_reset_views releases them first.
  for (auto &v : g_views) v = screen_effect{};
}

int post_reset_views() {
  for (int i = 0; i < post_view_slots; i++) {
    screen_effect &v = g_views[i];
    release_view_textures(v);
    v = screen_effect{};
    v.id = static_cast<uint8_t>(i + 1);
    v.slot = static_cast<int8_t>(i);
  }
  return 1;
}

screen_effect *post_get_view(int slot) { return slot >= 0 && slot < post_view_slots ? &g_views[slot] : nullptr; }

// Takes the first inactive slot and builds a square render texture on each screen, returning null
// if no slot is free or a step fails. The size code is clamped to 0 to 4 and doubles 32 each step:
// 3 gives 256, while 9 is treated as 4 and gives 512.
screen_effect *post_create_view(int16_t size_code, post_update_fn update, post_view_fn render, post_view_fn end) {
  const int code = size_code < 0 ? 0 : (size_code > 4 ? 4 : size_code);
  const int16_t size = static_cast<int16_t>(32 << code);
  screen_effect *v = nullptr;
  for (auto &c : g_views)
    if (!c.active) {
      v = &c;
      break;
    }
  if (!v) return nullptr;
  const int i = static_cast<int>(v - g_views);
  v->id = static_cast<uint8_t>(i + 1);
  v->slot = static_cast<int8_t>(i);
  v->update = update;
  v->render = render;
  v->end = end;
  v->shown = 1;
  v->active = 1;
  // Alignment, filter and point sampling are not assigned here, so they keep what the slot last
  // held until the caller sets them.
  v->x = v->y = 0;
  v->width = v->height = v->texture_width = v->texture_height = size;
  v->draw = post_draw_view_quad;
  const int keep = screen();
  display_record *dr = gfx_get_display();
  screen_effect *result = v;
  for (int s = 0; s < dr->screens && s < gfx_max_screens && result; s++) {
    select_screen(s);
    d3d_device *d = g_gfx_device;
    const d3d_viewport vp{0, 0, static_cast<uint32_t>(size), static_cast<uint32_t>(size), 0, 1};
    // Each screen needs its own camera id for the same view, so the second screen's ids lie 8
    // higher. Slot 2 has id 3 and uses cameras 3 and 11.
    gfx_set_camera_viewport(&vp, camera_id{v->id + 8 * s});
    if (v->surface[s]) v->surface[s]->release();
    if (v->texture[s]) v->texture[s]->release();
    v->surface[s] = nullptr;
    v->texture[s] = nullptr;
    d3d_surface *back = nullptr;
    d3d_surface_desc desc{};
    // The texture copies the back buffer's format. Fetching the back buffer adds a reference,
    // which is dropped below even when reading its description failed.
    const bool have_desc = d && d->get_back_buffer(&back) == d3d_ok && back && back->get_desc(&desc) == d3d_ok;
    if (back) back->release();
    if (!have_desc) {
      // The last argument tells the failing step apart: 10 for the back buffer, 11 for the
      // texture, 12 for its surface. Should the call return, the null result stops the loop and
      // leads to the cleanup below.
      fatal_halt(5, 1020, 10);
      result = nullptr;
    } else if (d->create_texture(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 1, d3d_usage_rendertarget,
                                 desc.format, d3d_pool_default, &v->texture[s]) != d3d_ok) {
      v->texture[s] = nullptr;
      fatal_halt(5, 1020, 11);
      result = nullptr;
    } else if (v->texture[s]->get_surface_level(0, &v->surface[s]) != d3d_ok) {
      v->surface[s] = nullptr;
      fatal_halt(5, 1020, 12);
      result = nullptr;
    }
  }
  // The caller's screen is selected again before either outcome returns, since the loop moved
  // through the screens.
  select_screen(keep);
  if (!result) {  // a failed creation gives its slot back with whatever it made
    release_view_textures(*v);
    v->active = v->shown = 0;
    v->update = nullptr;
    v->render = v->end = nullptr;
  }
  return result;
}

// Accepts either a view with slot -1 or a null view with a slot number; passing both or neither
// does nothing. The end callback runs while the textures still exist. Clearing the callbacks
// afterwards means that ending the same slot again cannot call it twice.
void post_end_view(screen_effect *view, int8_t slot) {
  screen_effect *v = nullptr;
  if (view && slot == -1) v = view;
  else if (!view && slot != -1) v = post_get_view(slot);
  if (!v) return;
  if (v->end) v->end(view);
  v->shown = 0;
  v->active = 0;
  release_view_textures(*v);
  v->update = nullptr;
  v->render = nullptr;
  v->end = nullptr;
}

void post_end_all_views() {
  for (int i = post_view_slots - 1; i >= 0; i--) post_end_view(nullptr, static_cast<int8_t>(i));
}

void post_update_views() {
  // A non-zero result from the update callback ends the view. Slots never move, so the loop can
  // continue, and a view created by a callback in a later slot is updated in this same pass.
  for (auto &v : g_views)
    if (v.active && v.update && v.update(&v)) post_end_view(&v, -1);
}

// Works in two passes because filling a view's texture changes the render target. The first pass
// fills the textures, then target 0 and the original depth surface come back, and the second pass
// draws the quads onto it.
void post_render_views() {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  const int s = screen();
  d3d_surface *kept = nullptr;
  d->get_depth_stencil_surface(&kept);
  for (auto &v : g_views) {
    if (!v.active || !v.shown) continue;
    // Must be set before the render callbacks, which read it through post_render_view or
    // post_capture_region. A 256 texture gets target 5, a 128 one target 6.
    v.work_target = static_cast<int8_t>(v.texture_width >= 256 ? 5 : 6);
    int left = v.x, right = v.x + v.width;
    if (v.alignment & post_align_right) left -= v.width, right -= v.width;
    if (v.alignment & post_align_hcenter) left -= v.width / 2, right -= v.width / 2;
    if (s == 1) left -= 640, right -= 640;
    // Skips views that lie wholly off this screen. A right-aligned view at x 600 with width 256
    // spans 344 to 600 and is rendered on screen 0; on screen 1 it spans -296 to -40 and is
    // skipped.
    if (right >= 0 && left <= 640) {
      if (v.render) v.render(&v);
      else post_render_view(&v);
    }
  }
  d->set_render_target(gfx_get_target_surface(0), kept);
  if (kept) kept->release();
  gfx_set_viewport_size(640, 480);
  for (uint32_t st = 0; st < 4; st++) d->set_texture(st, nullptr);
  d->set_material(*gfx_get_default_material());
  gfx_set_fog_enable(0);
  gfx_push_states();
  for (auto &v : g_views) {
    if (!v.active || !v.shown) continue;
    // Sampling is set again for each view, otherwise one view's point sampling would carry over to
    // the next.
    const uint32_t f = v.point_sampling ? d3d_texf_point : d3d_texf_linear;
    d->set_texture_stage_state(0, d3d_tss_minfilter, f);
    d->set_texture_stage_state(0, d3d_tss_magfilter, f);
    d->set_texture_stage_state(0, d3d_tss_mipfilter, d3d_texf_none);
    // Only a view with its own render callback is drawn here. One that relied on the default
    // post_render_view gets its texture filled but no quad.
    if (v.render && v.draw) v.draw(&v);
  }
  gfx_pop_states();
  gfx_set_fog_enable(1);
}

// Draws the scene again into the view's texture. An unfiltered view is rendered straight into its
// own surface; a filtered one goes into the work target first, because the filter needs a texture
// to read and a different surface to write.
void post_render_view(screen_effect *v) {
  if (!v || !g_gfx_device) return;
  const int s = screen() & 1;
  const bool f = filtered(*v);
  d3d_surface *target = f ? gfx_get_target_surface(v->work_target) : v->surface[s];
  if (!target) return;
  dlist_render_to_target(target, static_cast<uint32_t>(v->texture_width), static_cast<uint32_t>(v->texture_height), 0);
  dlist_draw_reflected_list(1);
  // Batched effects must be flushed while this target is still bound, and the filter comes last so
  // that it sees the list, the effects and the particles.
  fxbatch_flush();
  dlist_draw_particles(0);
  if (f) run_view_filter(*v);
}

// Fills the view's texture by copying the part of the scene image that the view covers on screen,
// instead of drawing the scene again. With a filter, the copy goes to the work target and the
// filter then writes the view's surface.
void post_capture_region(screen_effect *v) {
  d3d_device *d = g_gfx_device;
  if (!v || !d) return;
  const int s = screen();
  const bool f = filtered(*v);
  d3d_surface *target = f ? gfx_get_target_surface(v->work_target) : v->surface[s & 1];
  if (!target) return;
  d3d_surface *kept = nullptr;
  d->get_depth_stencil_surface(&kept);
  d->set_render_target(target, gfx_get_target_depth());
  // Comes after set_render_target, which resets the viewport to the whole target.
  gfx_set_viewport_size(static_cast<uint32_t>(v->texture_width), static_cast<uint32_t>(v->texture_height));
  d->clear(0, nullptr, d3d_clear_target, gfx_get_clear_color(), 1.0f, 0);
  gfx_push_zenable();
  d->set_render_state(d3d_rs_zenable, 0);
  float left = static_cast<float>(v->x + gfx_get_screen_x_offset(s) - (s >= 1 ? 640 : 0));
  float top = v->y;
  const float w = v->width, h = v->height;
  if (v->alignment & post_align_hcenter) left -= w / 2;
  else if (v->alignment & post_align_right) left -= w;
  if (v->alignment & post_align_bottom) top -= h;
  else if (v->alignment & post_align_vcenter) top -= h / 2;
  const float right = left + w, bottom = top + h;
  d->set_render_state(d3d_rs_alphablendenable, 0);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  const float tw = v->texture_width, th = v->texture_height;
  // Positions span the view's texture, while the coordinates pick the source area from an image
  // addressed as 1024 by 512. An unaligned 128 by 128 view at 320, 240 on screen 0 with no x
  // offset reads u from 0.3125 to 0.4375 and v from 0.46875 to 0.71875.
  const gfx_tl_vertex q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, left / 1024, top / 512},
                              {0, th, 0.5f, 1, 0xFFFFFFFF, left / 1024, bottom / 512},
                              {tw, th, 0.5f, 1, 0xFFFFFFFF, right / 1024, bottom / 512},
                              {tw, 0, 0.5f, 1, 0xFFFFFFFF, right / 1024, top / 512}};
  d->set_texture(0, gfx_get_target_texture(g_scene_target == 1 ? 0 : 1));
  draw_tl_fan(q);
  // The source is itself a render target, so it is unbound before anything draws into it again.
  d->set_texture(0, nullptr);
  gfx_pop_zenable();
  if (kept) kept->release();
  d->set_render_state(d3d_rs_alphablendenable, 1);
  if (f) {
    shader_run_filter(v->filter + 6, gfx_get_target_texture(v->work_target), v->surface[s & 1], v->texture_width,
                      v->texture_height, nullptr, nullptr);
  }
}

void post_draw_view_quad(screen_effect *v) {
  d3d_device *d = g_gfx_device;
  if (!v || !d) return;
  const int s = screen();
  // Screen 1 starts at x 640 in view coordinates, so a view at 700 is drawn at 60 there. Each slot
  // gets its own depth, slot 3 for example 0.03.
  const float L = static_cast<float>(v->x - (s >= 1 ? 640 : 0) + x_offset(*v)), T = static_cast<float>(v->y + y_offset(*v));
  const float R = L + v->width, B = T + v->height, z = v->slot * 0.01f;
  const gfx_tl_vertex q[4] = {{L, T, z, 1, 0xFFFFFFFF, 0, 0},
                              {L, B, z, 1, 0xFFFFFFFF, 0, 1},
                              {R, B, z, 1, 0xFFFFFFFF, 1, 1},
                              {R, T, z, 1, 0xFFFFFFFF, 1, 0}};
  d->set_texture(0, v->texture[s & 1]);
  draw_tl_fan(q);
}

void post_draw_view_shaded(screen_effect *v) {
  d3d_device *d = g_gfx_device;
  if (!v || !d) return;
  const int s = screen();
  const float L = static_cast<float>(v->x + gfx_get_screen_x_offset(s) - (s >= 1 ? 640 : 0) + x_offset(*v));
  const float T = static_cast<float>(v->y + y_offset(*v));
  const float R = L + v->width, B = T + v->height, z = 0.15f + 0.1f * v->filter;
  // The field order must match the vertex format set before the draw, and sizeof(tl4) is the
  // stride. Changing one requires changing the other.
  struct tl4 {
    float x, y, z, rhw;
    uint32_t color;
    float t[4][2];
  };
  const float pos[4][2] = {{L, T}, {L, B}, {R, B}, {R, T}};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  tl4 q[4];
  for (int i = 0; i < 4; i++) {
    q[i] = {pos[i][0], pos[i][1], z, 1, 0xFFFFFFFF, {}};
    // All four coordinate sets get the same corner, so each texture stage samples the same
    // relative spot.
    for (auto &t : q[i].t) t[0] = uv[i][0], t[1] = uv[i][1];
  }
  gfx_push_states();
  d->set_render_state(d3d_rs_zenable, 0);
  d->set_render_state(d3d_rs_zwriteenable, 0);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  shader_set_box_offsets(0);
  shader_set_ps(shader_ps_posto);
  // The view's own image sits on stage 1 between two textures of the first pack. Those two are
  // null when no pack is in row 0.
  d->set_texture(0, first_pack_texture(4, s & 1));
  d->set_texture(1, v->texture[s & 1]);
  d->set_texture(2, first_pack_texture(0, s & 1));
  d->set_texture(3, nullptr);
  d->set_vertex_shader(d3d_fvf_xyzrhw | d3d_fvf_diffuse | 0x400);
  d->draw_primitive_up(d3d_pt_trianglefan, 2, q, sizeof(tl4));
  for (uint32_t st = 0; st < 3; st++) d->set_texture(st, nullptr);
  shader_clear_ps();
  gfx_pop_states();
}

// ---- scene controls ----

int post_get_scene_target() { return g_scene_target; }
void post_select_scene_target(int selector) { g_scene_target = static_cast<int8_t>(selector); }
// Only the low byte counts. A level of 255 gives state 1 and anything else state 2, including 0,
// so switching the effect off takes post_clear_afterimage.
void post_set_afterimage(uint32_t level) {
  shader_set_prepass_level(10, static_cast<int>(level & 0xFF));
  g_afterimage = (level & 0xFF) == 255 ? 1 : 2;
}
void post_clear_afterimage() { g_afterimage = 0; }
int post_get_afterimage_state() { return g_afterimage; }
void post_set_reflection_mode(int mode) { g_reflection = static_cast<uint8_t>(mode); }
int post_get_reflection_mode() { return g_reflection; }
int32_t post_get_scene_mode_flag() { return g_scene_mode_flag; }
const float *post_get_filter_params() { return g_params; }

// The tint isn't saved, so the one belonging to the scene mode stays available to
// gfx_restore_scene_tint.
void gfx_set_scene_tint(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  shader_set_tint(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
void gfx_restore_scene_tint() { shader_set_tint(g_saved_tint[0], g_saved_tint[1], g_saved_tint[2], 1.0f); }

// Resets the parameters and the scene target for any mode, then sets up the filters of modes 0 to
// 2. An unknown mode leaves the filters, the tint and the mode flag as they were.
void post_set_scene_mode(int32_t stage, int32_t mode) {
  const float block[5] = {0.02f, 2.0f, 1.0f, 0, 0};
  for (int i = 0; i < 5; i++) g_params[i] = block[i];
  g_afterimage = 0;
  g_scene_target = 0;
  const float *env = stage_env_get_state();
  float tint[3] = {1, 1, 1};
  bool known = true;
  switch (mode) {
  case 0:
  case 2: {
    dlist_set_particles_in_scene(0);
    // The stage matters only in mode 0, where stage 6 gets type 3. Other stages, and mode 2
    // throughout, use type 11.
    const int type = (mode == 0 && stage == 6) ? 3 : 11;
    shader_set_filter_type(0, type, env);
    for (int s = 6; s <= 9; s++) {
      shader_set_filter_type(s, type, env);
      shader_set_filter_slot(s, 1, g_params);
    }
    g_scene_mode_flag = 0;
    break;
  }
  case 1: {
    dlist_set_particles_in_scene(1);
    shader_set_filter_type(0, 12, nullptr);
    for (int s = 6; s <= 9; s++) {
      shader_set_filter_type(s, 20, nullptr);
      shader_set_filter_slot(s, 0, g_params);
    }
    // Mode 1 tints the scene with the diffuse colour of light 0; without that light the tint stays
    // white.
    if (const d3d_light *l = gfx_get_light(0)) {
      tint[0] = l->diffuse.r;
      tint[1] = l->diffuse.g;
      tint[2] = l->diffuse.b;
    }
    g_scene_mode_flag = 1;
    break;
  }
  default:
    known = false;
    break;
  }
  if (known) {
    shader_set_tint(tint[0], tint[1], tint[2], 1.0f);
    for (int i = 0; i < 3; i++) g_saved_tint[i] = tint[i];
  }
  // Runs for unknown modes too, so the afterimage state is 1 on return, not the 0 assigned above.
  post_set_afterimage(255);
}

// ---- planar reflection ----

void post_render_reflection(int phase, d3d_surface *scene) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  const matrix44 V = view_matrix();
  matrix44 R;
  xf_identity(&R);
  // Negating this entry mirrors heights: the point 1, 2, 3 becomes 1, -2, 3.
  R.m[1][1] = -1;  // the plane y = 0
  matrix44 M;
  xf_multiply(&M, &R, &V);
  if (phase == 0) {
    d3d_surface *kept = nullptr;
    d->get_depth_stencil_surface(&kept);
    d->set_render_target(gfx_get_target_surface(7), kept);
    if (kept) kept->release();
    // Set after the target change, which would reset it, and before the clear, which covers only
    // the viewport.
    const d3d_viewport vp{0, 0, 160, 120, 0, 1};
    d->set_viewport(vp);
    mdl_set_shader_variant(0);
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0, 1.0f, 0);
    // With colour writes off, this list leaves only its depth behind, as a mask for the mirrored
    // drawing.
    d->set_render_state(d3d_rs_colorwriteenable, 0);
    d->set_render_state(d3d_rs_zwriteenable, 1);
    dlist_draw_reflected_list(0);
    d->set_transform(d3d_ts_view, xf_to_device(M));
    // Mirroring reverses the winding of triangles, so normal culling would remove the wrong faces.
    d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
    d->set_render_state(d3d_rs_colorwriteenable, 0xF);
    // The reversed test passes only at or behind the depth just laid down. Where the list drew
    // nothing, the depth is still the cleared 1.0 and nearer mirrored pixels fail, which confines
    // the reflection to the listed surfaces.
    d->set_render_state(d3d_rs_zfunc, d3d_cmp_greaterequal);
    d->set_render_state(d3d_rs_alphatestenable, 0);
    d->set_render_state(d3d_rs_alphablendenable, 0);
    dlist_draw_layer(1);
    d->set_render_state(d3d_rs_zfunc, d3d_cmp_lessequal);
    d->set_render_state(d3d_rs_cullmode, d3d_cull_cw);
    d3d_surface *depth = nullptr;
    d->get_depth_stencil_surface(&depth);
    d->set_render_target(scene, depth);
    if (depth) depth->release();
  } else {
    // The second phase flushes batched effects through the mirrored view. Depth writes are off so
    // they can't hide what is drawn later.
    d->set_render_state(d3d_rs_zwriteenable, 0);
    d->set_transform(d3d_ts_view, xf_to_device(M));
    fxbatch_flush();
  }
  mdl_set_shader_variant(0);
  // Both phases put back the view matrix read at the start, or later drawing would be mirrored.
  d->set_transform(d3d_ts_view, xf_to_device(V));
}

void post_draw_texture_rect(const d3d_rect *dest, uint32_t color, d3d_texture *texture, const d3d_rect *source,
                            int32_t width, int32_t height, uint32_t flags, int32_t set_format) {
  d3d_device *dev = g_gfx_device;
  if (!dev) return;
  d3d_rect d;
  if (dest) {
    d = *dest;
  } else {
    int x = gfx_get_screen_x_offset(gfx_get_current_screen());
    d = {x, 0, x + 640, 480};
  }
  float u0 = 0.003f, u1 = 1.0f, v0 = 0.003f, v1 = 1.0f;
  // A size of zero or less falls back to the whole texture and avoids a division by zero.
  // Otherwise texels become fractions: 64 to 192 in a width of 256 gives 0.25 to 0.75.
  if (source && width > 0 && height > 0) {
    u0 = static_cast<float>(source->left) / static_cast<float>(width);
    u1 = static_cast<float>(source->right) / static_cast<float>(width);
    v0 = static_cast<float>(source->top) / static_cast<float>(height);
    v1 = static_cast<float>(source->bottom) / static_cast<float>(height);
  }
  // Flipping swaps the coordinates rather than the corners, so it works the same for a source
  // rectangle and the whole texture, and the winding stays unchanged.
  if (flags & 1) std::swap(v0, v1);
  if (flags & 2) std::swap(u0, u1);

  gfx_push_states();
  const uint32_t filter = (flags & 4) ? d3d_texf_linear : d3d_texf_point;
  dev->set_texture_stage_state(0, d3d_tss_minfilter, filter);
  dev->set_texture_stage_state(0, d3d_tss_magfilter, filter);
  // Multiplies the texture by the vertex colour, so white leaves the image unchanged.
  dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  dev->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_disable);
  dev->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_disable);
  dev->set_texture_stage_state(0, d3d_tss_addressu, d3d_taddress_clamp);
  dev->set_texture_stage_state(0, d3d_tss_addressv, d3d_taddress_clamp);
  dev->set_render_state(d3d_rs_zenable, 0);
  dev->set_render_state(d3d_rs_zwriteenable, 0);
  dev->set_render_state(d3d_rs_lighting, 0);
  dev->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  dev->set_render_state(d3d_rs_fogenable, 0);
  dev->set_texture(0, texture);
  // When set_format is zero, the caller must already have set a format that matches gfx_tl_vertex.
  if (set_format) dev->set_vertex_shader(gfx_fvf_tl);
  // Direct3D 8 places pixel centres at whole coordinates, so the half-pixel shift lines texels up
  // with pixels. A rectangle from 0 to 640 is drawn from -0.5 to 639.5; without the shift, linear
  // filtering would blur a one-to-one copy.
  const float l = static_cast<float>(d.left) - 0.5f, t = static_cast<float>(d.top) - 0.5f;
  const float r = static_cast<float>(d.right) - 0.5f, b = static_cast<float>(d.bottom) - 0.5f;
  const gfx_tl_vertex v[4] = {{l, t, 0, 1, color, u0, v0},
                              {l, b, 0, 1, color, u0, v1},
                              {r, b, 0, 1, color, u1, v1},
                              {r, t, 0, 1, color, u1, v0}};
  dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof(gfx_tl_vertex));
  dev->set_texture(0, nullptr);
  gfx_pop_states();
}


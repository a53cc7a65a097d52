// Post-processing views (the views come with their own work) and the textured rectangle.
#include "gfx/post.h"

#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"

#include <utility>

void post_clear_views() {}
int post_reset_views() { return 1; }
void post_end_all_views() {}
void post_update_views() {}
void post_render_views() {}

// Scene controls; the filter slots and tints of the scene modes come with the views' work.
namespace {
int g_scene_target, g_afterimage, g_reflection;
}
int post_get_scene_target() { return g_scene_target; }
void post_select_scene_target(int selector) { g_scene_target = static_cast<int8_t>(selector); }
void post_set_afterimage(uint32_t level) {
  shader_set_prepass_level(10, static_cast<int>(level));
  g_afterimage = (level & 0xFF) == 255 ? 1 : 2;
}
void post_clear_afterimage() { g_afterimage = 0; }
int post_get_afterimage_state() { return g_afterimage; }
void post_set_reflection_mode(int mode) { g_reflection = static_cast<uint8_t>(mode); }
int post_get_reflection_mode() { return g_reflection; }
void post_set_scene_mode(int32_t, int32_t mode) {
  g_afterimage = 0;
  g_scene_target = 0;
  dlist_set_particles_in_scene(mode == 1);
  post_set_afterimage(255);
}
void post_render_reflection(int, d3d_surface *) {}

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
  if (source && width > 0 && height > 0) {
    u0 = static_cast<float>(source->left) / static_cast<float>(width);
    u1 = static_cast<float>(source->right) / static_cast<float>(width);
    v0 = static_cast<float>(source->top) / static_cast<float>(height);
    v1 = static_cast<float>(source->bottom) / static_cast<float>(height);
  }
  if (flags & 1) std::swap(v0, v1);
  if (flags & 2) std::swap(u0, u1);

  gfx_push_states();
  const uint32_t filter = (flags & 4) ? d3d_texf_linear : d3d_texf_point;
  dev->set_texture_stage_state(0, d3d_tss_minfilter, filter);
  dev->set_texture_stage_state(0, d3d_tss_magfilter, filter);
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
  if (set_format) dev->set_vertex_shader(gfx_fvf_tl);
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

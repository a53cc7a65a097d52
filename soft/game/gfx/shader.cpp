// Shader set and post filters. Until the shader work lands a filter copies its source unchanged.
#include "gfx/shader.h"

#include "gfx/display.h"
#include "gfx/post.h"

namespace {
int g_prepass[16];
}

int shader_create_all() { return 1; }
void shader_release_all() {}
void shader_set_view_proj(const matrix44 *, const matrix44 *) {}
void shader_set_eye(const vec3 *) {}
void shader_set_light_dir(const vec3 *) {}

// The shader set proper follows with its programs; until then every selector falls back to fixed
// function and nothing is created.
int shader_apply_technique(int) {
  shader_clear_ps();
  return 0;
}
void shader_clear_ps() {
  if (g_gfx_device) g_gfx_device->set_pixel_shader(0);
}
void shader_set_vs(int) {}
void shader_set_ps(int) { shader_clear_ps(); }
void shader_set_vs_if_created(int) {}
void shader_set_ps_if_created(int) {}
int shader_is_valid(int, int) { return 0; }
int shader_technique_usable(int) { return 0; }
void shader_set_texture(int stage, int) {
  if (g_gfx_device) g_gfx_device->set_texture(stage, nullptr);
}
d3d_texture *shader_get_texture(int) { return nullptr; }
d3d_texture *shader_get_bump_texture() { return nullptr; }
const char *shader_vs_name(int) { return ""; }
const char *shader_ps_name(int) { return ""; }
int shader_vs_declaration(int) { return shader_decl_object; }
uint32_t shader_decl_fvf(int decl) {
  static const uint32_t fvf[shader_decl_count] = {0x144, 0x444, 0x352, 0x35A, 0x125A};
  return decl >= 0 && decl < shader_decl_count ? fvf[decl] : 0;
}
void shader_set_world(const matrix44 *) {}
void shader_set_tint(float, float, float, float) {}
void shader_set_depth_fade(float, float) {}
void shader_set_box_offsets(float) {}
void shader_set_texel_offset(float, float, int) {}
void shader_set_constant(int, const float *, int) {}
void shader_set_bones(const matrix44 *, int) {}
void shader_set_blend_matrices(const matrix44 *) {}
void shader_set_shadow_light(const vec3 *, float) {}
void shader_water_step() {}
void shader_water_setup(int, d3d_texture *, d3d_texture *) {}
void shader_water_end() {}
void shader_water_matrices(float first[4], float second[4]) {
  for (int i = 0; i < 4; ++i) first[i] = second[i] = 0;
}
void shader_reset_animation() {}
int shader_write_text_tables() { return 0; }
void shader_filters_create() {}
void shader_filters_release() {}

void shader_set_prepass_level(int slot, int level) {
  if (slot >= 0 && slot < 16) g_prepass[slot] = level;
}

void shader_run_filter(int slot, d3d_texture *source, d3d_surface *target, int width, int height, d3d_texture *,
                       d3d_surface *) {
  if (!g_gfx_device || !source || !target) return;
  gfx_trace("filter %d", slot);
  g_gfx_device->set_render_target(target, gfx_get_target_depth());
  d3d_rect r{0, 0, width, height};
  post_draw_texture_rect(&r, 0xFFFFFFFF, source, &r, 1024, 512, 0, 1);
}

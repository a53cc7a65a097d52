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

// The shader set and the shader post filters.
#pragma once
#include "gfx/math.h"
#include "platform/d3d/d3d.h"

int shader_create_all();  // current screen; 1 ok
void shader_release_all();
void shader_set_view_proj(const matrix44 *view, const matrix44 *proj);
void shader_set_eye(const vec3 *position);      // vertex-shader constant c10
void shader_set_light_dir(const vec3 *direction);

void shader_filters_create();
void shader_filters_release();
void shader_set_prepass_level(int slot, int level);
// Runs filter `slot` from `source` into `target` (width x height of the image); the accumulation
// pair may be null. The target stays set with the screen's target depth surface.
void shader_run_filter(int slot, d3d_texture *source, d3d_surface *target, int width, int height,
                       d3d_texture *accum_texture, d3d_surface *accum_surface);

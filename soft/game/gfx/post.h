// Post-processing views and the textured rectangle the final copy draws with.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>

void post_clear_views();
int post_reset_views();  // current screen's view textures; 1
void post_end_all_views();
void post_update_views();
void post_render_views();
int post_get_scene_target();  // the render target (0 or 1) the scene is drawn into
// Draws `texture` into a rectangle (null: the current screen's 640x480 at its x offset) with the
// colour; source rectangle in texels of a width x height texture (null: all of it). Flags: 1 flip
// vertically, 2 mirror left to right, 4 linear filtering. `set_format` non-zero sets the format.
void post_draw_texture_rect(const d3d_rect *dest, uint32_t color, d3d_texture *texture, const d3d_rect *source,
                            int32_t width, int32_t height, uint32_t flags, int32_t set_format);

// Post-processing views and the textured rectangle the final copy draws with.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>

void post_clear_views();
int post_reset_views();  // current screen's view textures; 1
void post_end_all_views();
void post_update_views();
void post_render_views();
// Scene controls. The scene-target selector: 1 draws the scene into target 0 (target 1 holds the
// previous image), any other value the reverse. Afterimage: 0 off, 1 on for one frame, 2 on.
int post_get_scene_target();
void post_select_scene_target(int selector);
void post_set_afterimage(uint32_t level);
void post_clear_afterimage();
int post_get_afterimage_state();
void post_set_reflection_mode(int mode);  // 2: planar reflection on
int post_get_reflection_mode();
void post_set_scene_mode(int32_t stage, int32_t mode);
// Planar reflection around the list pass: phase 0 before the lists (into `scene`), 1 after them.
void post_render_reflection(int phase, d3d_surface *scene);
// Draws `texture` into a rectangle (null: the current screen's 640x480 at its x offset) with the
// colour; source rectangle in texels of a width x height texture (null: all of it). Flags: 1 flip
// vertically, 2 mirror left to right, 4 linear filtering. `set_format` non-zero sets the format.
void post_draw_texture_rect(const d3d_rect *dest, uint32_t color, d3d_texture *texture, const d3d_rect *source,
                            int32_t width, int32_t height, uint32_t flags, int32_t set_format);

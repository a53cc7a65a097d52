// Post-processing around the scene pass: the scene mode and tint, the scene-target selector, the
// afterimage switch, the planar reflection, the views (up to seven pictures rendered into textures
// of their own and drawn on the screens) and the textured rectangle the final copy draws with.
// Main-loop thread only.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>

constexpr int post_view_slots = 7;

// View alignment bits: x is the right edge (2) or the centre (4); y the centre (8) or the bottom (0x10).
enum : uint8_t { post_align_right = 2, post_align_hcenter = 4, post_align_vcenter = 8, post_align_bottom = 0x10 };

struct screen_effect;
using post_update_fn = int32_t (*)(screen_effect *view);  // non-zero ends the view
using post_view_fn = void (*)(screen_effect *view);

// One view, shared by both screens; on screen s it renders through camera id + 8 s.
struct screen_effect {
  uint8_t id;      // slot + 1
  int8_t slot;
  uint8_t alignment;
  uint8_t shown;
  uint8_t point_sampling;
  uint8_t active;
  int8_t filter;       // filter slot filter + 6 runs on the view while active
  int8_t work_target;  // 5 for textures of 256 and more, else 6
  int16_t x, y;        // in the pixel space of both screens side by side
  int16_t width, height;
  int16_t texture_width, texture_height;
  uint32_t color;      // the owner's
  post_update_fn update;
  post_view_fn render;  // null: post_render_view
  post_view_fn end;     // called with the view, or with null when ended by slot
  post_view_fn draw;
  d3d_texture *texture[2];
  d3d_surface *surface[2];
};

// Views.
void post_clear_views();
int post_reset_views();  // releases every view's textures and empties the records; 1
screen_effect *post_create_view(int16_t size_code, post_update_fn update, post_view_fn render, post_view_fn end);
void post_end_view(screen_effect *view, int8_t slot);  // (view, -1) or (null, slot)
void post_end_all_views();
void post_update_views();
void post_render_views();  // current screen
void post_render_view(screen_effect *view);
void post_capture_region(screen_effect *view);
void post_draw_view_quad(screen_effect *view);
void post_draw_view_shaded(screen_effect *view);
screen_effect *post_get_view(int slot);  // null outside 0..6

// Scene controls. The scene-target selector: 1 draws the scene into target 0 (target 1 holds the
// previous image), any other value the reverse. Afterimage: 0 off, 1 on for one frame, 2 on.
int post_get_scene_target();
void post_select_scene_target(int selector);
void post_set_afterimage(uint32_t level);
void post_clear_afterimage();
int post_get_afterimage_state();
void post_set_reflection_mode(int mode);  // 2: planar reflection on
int post_get_reflection_mode();
int32_t post_get_scene_mode_flag();
void post_set_scene_mode(int32_t stage, int32_t mode);
const float *post_get_filter_params();  // the block the view slots read
void gfx_set_scene_tint(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void gfx_restore_scene_tint();
// Planar reflection around the list pass: phase 0 before the lists (into `scene`), 1 after them.
void post_render_reflection(int phase, d3d_surface *scene);
// Draws `texture` into a rectangle (null: the current screen's 640x480 at its x offset) with the
// colour; source rectangle in texels of a width x height texture (null: all of it). Flags: 1 flip
// vertically, 2 mirror left to right, 4 linear filtering. `set_format` non-zero sets the format.
void post_draw_texture_rect(const d3d_rect *dest, uint32_t color, d3d_texture *texture, const d3d_rect *source,
                            int32_t width, int32_t height, uint32_t flags, int32_t set_format);


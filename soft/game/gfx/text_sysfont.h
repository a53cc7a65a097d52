// System-font text: strings rendered into textures, and a layer of strings drawn each frame with
// the font object or baked once into render target 2. Main-loop thread only.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>

constexpr int text_string_texture_slots = 80;
constexpr int text_dxfont_entries = 128;
constexpr int text_dxfont_pool_bytes = 2048;

// Flags of text_render_to_texture (with text_align_hcentre / text_align_vcentre of gfx/text.h).
enum : uint32_t {
  text_rtt_keep_max_alpha = 1,   // keep the larger of the new and the existing alpha
  text_rtt_clear_uncovered = 2,  // texels the string does not cover become 0
};

// Renders a formatted string (at most 255 characters) with face `face` (0..4) at `cell_height`
// pixels into a texture of screen `screen`: origin {x, y} in texels (null: 0, 0), `spacing` extra
// pixels after each character. `slot` points to the caller's texture pointer; when it (or `slot`)
// is null, a texture of the next powers of two of width and height (A4R4G4B4) is made in the next
// free string-texture slot, kept for the run and stored in *slot. Colour alpha is ignored (the
// coverage is the alpha). 1 drawn; 0 for a bad screen, a full slot table, a failed creation or
// lock, or a block-compressed texture (left unchanged).
int text_render_to_texture(int cell_height, int face, uint32_t flags, uint32_t color, const int *origin, int spacing,
                           d3d_texture **slot, int width, int height, int screen, const char *format, ...)
    __attribute__((format(printf, 11, 12)));
int text_string_textures_used();
const char *text_face_name(int face);  // the face names of faces 0..4

// The font-object layer. `reserved` is passed as 0. Unless `no_callback`, the queue is drawn each
// frame as a frame callback.
void text_create_dxfont(int cell_width, int cell_height, int face, int reserved, int no_callback);
// A layer to bake: afterimage filter off, no callback, margin 4 x cell width.
void text_create_bake_dxfont(int cell_width, int cell_height, int face, int reserved);
// Queues a string (1024-byte format buffer); ignored while the layer is absent. Flags 0x20000
// centre, 0x10000 right-align (wins). Beyond 128 entries or the 2048-byte pool it is dropped.
void text_dxfont_printf(int x, int y, uint32_t color, uint32_t flags, int reserved, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
void text_draw_dxfont_queue();  // current screen; the queue empties after the last screen
void text_release_dxfont();
void text_bake_dxfont_layer();  // into render target 2 of every screen, then the layer is released
void text_draw_baked_layer(uint32_t color, int x, int y);  // 2D sprites on layer 1

// The layer, readable for tests.
struct text_dxfont_entry {
  const char *text;
  int x, y, width;
  uint32_t color;
};
struct text_dxfont_layer {
  bool present;
  int cell_width, cell_height, margin;
  int count, pool_used;
  text_dxfont_entry entry[text_dxfont_entries];
  int dropped;
};
const text_dxfont_layer *text_get_dxfont_layer();

// Bitmap text: the font texture per screen, glyph tables, per-screen glyph queues, cursor text and
// positioned text; the name hash of models and textures. Main-loop thread only.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>

constexpr int text_glyph_sets = 7;
constexpr int text_size_modes = 15;
constexpr int text_max_glyphs = 1200;  // per screen and frame
constexpr const char *text_font_file = "44_32x48.dds";

// Alignment flags of the positioned print calls (high bits of `flags`; the low 16 bits are the
// glyph set), applied in this order: right, vertical centre, horizontal centre, bottom.
enum : uint32_t {
  text_align_right = 0x10000,
  text_align_hcentre = 0x20000,
  text_align_vcentre = 0x40000,
  text_align_bottom = 0x80000,
};

struct text_size_mode {
  float width, height;
  int column_step, row_step;  // in 8-pixel units
};
const text_size_mode &text_get_size_mode(int mode);  // mode clamped to 0..14

struct text_cell_row {
  float u, v, du, dv;
  int mask, shift;
};
const text_cell_row &text_get_font_cell(int row);      // row 0..6
int text_get_font_params(int glyph_set, int small);    // the cell row of a glyph set's half
// Texture rectangle of a cell: v top, v bottom, u left, u right.
const float *text_get_glyph_rect(int glyph_set, int small, int cell);
void text_build_glyph_tables();

struct text_state {
  uint32_t color;
  int glyph_set;
  float scale;
  int size_mode;
  int column, row, margin_column;
  int width_limit;    // columns: screens x 80
  float total_width;  // screens x 640
  float pen_offset;   // x offset of the screen last initialised or flushed
};
text_state *text_get_state();
void text_reset_state();

// Resources of the current screen. 1 ok; 0 when the font texture or the vertex buffer cannot be
// made (logged with the path): that screen has no text.
int text_init_screen();
void text_release_screen();
void text_record_state_block();
d3d_texture *text_get_font_texture(int screen);

// The glyph queue of a screen: its vertices (6 per glyph, screen pixels without the x offset).
struct text_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
const text_vertex *text_get_queue(int screen, int *glyphs);

void text_flush();  // draws the current screen's queue with one lock and one draw
void text_clear();  // empties both queues

// Cursor text: always 8 x 16 pixels on an 8 x 16 grid, in the state's colour and glyph set.
void text_locate(int column, int row);
void text_set_scale(float scale);
void text_set_font(int glyph_set);
void text_set_color(uint32_t argb);
void text_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void text_layout(const char *text);

// Positioned text at (x, y) of the two-screen area (0..1279 x 0..479) in size mode `mode`; flags:
// glyph set (low 16 bits) and alignment. Texts from cards, the shop or the online service are
// passed only as "%s" arguments.
void text_print_at(int mode, uint32_t flags, uint32_t color, int x, int y, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
// The same with scale factors per axis; a negative x scale runs leftwards with mirrored glyphs.
void text_print_scaled(int mode, uint32_t flags, uint32_t color, int x, int y, float scale_x, float scale_y,
                       const char *format, ...) __attribute__((format(printf, 8, 9)));
void text_build_glyphs(int mode, uint32_t flags, uint32_t color, float x, float y, float scale_x, float scale_y,
                       const char *text);

// Cell of a two-byte Shift-JIS character in glyph set 6 (full-width katakana and the full-width
// space), -1 for any other code.
int text_sjis_glyph(const char *sjis);

// Hash of model and texture names: a CRC-32 over the six low bits of each character; null or "" gives 0.
uint32_t text_name_crc32(const char *name);

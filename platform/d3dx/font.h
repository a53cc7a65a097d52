// The font object: Shift-JIS text drawn into a rectangle with FreeType glyphs from an atlas
// texture, and the same glyphs rendered into a bitmap for textures made from strings.
#pragma once
#include "platform/d3d/d3d.h"

#include <cstdint>

struct d3dx_font;

// Text layout flags (values as the callers pass them).
enum : uint32_t {
  d3dx_dt_left = 0, d3dx_dt_top = 0, d3dx_dt_center = 1, d3dx_dt_right = 2, d3dx_dt_vcenter = 4,
  d3dx_dt_bottom = 8, d3dx_dt_singleline = 0x20, d3dx_dt_expandtabs = 0x40, d3dx_dt_noclip = 0x100,
  d3dx_dt_calcrect = 0x400,
};

// Opens a font of `height` pixels; `width` is the half-width character's (full-width characters
// take twice that; 0: the face's own proportions). The face file is the
// HB_FONT setting, else the installed Japanese gothic face; `face` is the caller's face name
// and is used only when it is a readable font file. d3d_ok or d3d_err_not_available.
int32_t d3dx_create_font(d3d_device *dev, int height, int width, const char *face, d3dx_font **out);
void d3dx_font_release(d3dx_font *font);
// Draws Shift-JIS text (count < 0: up to the terminator) in the rectangle with the colour;
// returns the height of the drawn text in pixels, 0 when nothing was drawn. With
// d3dx_dt_calcrect only measures, widening `rect`. The device's states are kept.
int d3dx_font_draw_text(d3dx_font *font, const char *sjis, int count, d3d_rect *rect, uint32_t format, uint32_t color);
// Renders Shift-JIS text into a 32-bit bitmap (row 0 the top) as white coverage on what is
// there (max of coverage per channel), pen starting at (x, y) top-left, `spacing` pixels after
// each character, a newline returning to x one line lower. Returns the width of the widest line.
int d3dx_font_render(d3dx_font *font, const char *sjis, int x, int y, int spacing, uint32_t *bitmap, int width,
                     int height);
// Width and height of a string as d3dx_font_render would draw it.
void d3dx_font_measure(d3dx_font *font, const char *sjis, int spacing, int *width, int *height);
// Decodes Shift-JIS (code page 932) to code points; bad bytes become U+FFFD.
void d3dx_decode_sjis(const char *sjis, int count, uint32_t *out, int *out_count, int capacity);

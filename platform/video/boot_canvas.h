// The two boot windows and their CPU canvases: clear, filled boxes and text in 8x16 cells of a
// fixed-pitch gothic face on an opaque background. Every draw is also kept as a record (window,
// place, colours, bytes) for tests. A canvas reaches its window (and, with HB_CAPTURE, a PNG) only
// when vid_boot_present finds it changed. Colours are 0x00BBGGRR. "MAIN LOOP" only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kBootWindows = 2;
constexpr int kBootWidth = 640, kBootHeight = 480;

// Creates boot window `index` (0 or 1) with a 640x480 client area at (x, y); borderless or
// captioned. 0 ok, -1 failed (the canvas is then not drawn either).
int vid_boot_window_create(int index, const char *title, int x, int y, bool borderless);
void vid_boot_window_destroy(int index);
bool vid_boot_window_exists(int index);
void vid_hide_cursor();

// Drawing on the canvas of window `index`; nothing for a window that does not exist.
void vid_boot_clear(int index);
void vid_boot_fill(int index, int x, int y, int w, int h, uint32_t colour);
// Text of `len` Shift-JIS bytes at (x, y), top left of the first cell: a single byte takes one
// 8x16 cell, a double-byte character two. The cells are filled with `bg` first.
void vid_boot_text(int index, int x, int y, uint32_t fg, uint32_t bg, const char *bytes, int len);
uint32_t vid_boot_pixel(int index, int x, int y);  // 0x00BBGGRR; 0 outside or without window

// Shows each canvas changed since the last call on its window, writes it as
// <HB_CAPTURE>/boot<NNNN>_window<i>.png when HB_CAPTURE is set, and lets SDL take its events
// (this is no frame of the run control). The number of canvases shown.
int vid_boot_present();

// The record of every draw since the last take.
enum vid_boot_kind : int { kBootDrawClear = 0, kBootDrawFill = 1, kBootDrawText = 2 };
struct vid_boot_draw {
  int window;
  int kind;
  int x, y, w, h;  // w, h: fills only
  uint32_t fg, bg;
  std::string bytes;
};
std::vector<vid_boot_draw> vid_boot_take_records();
// Whether the font was found (it is looked for once; a missing font is logged once and the
// draws are still recorded).
bool vid_boot_font_ok();

// Memory bitmaps for pictures built apart and copied onto a boot window (the network error
// panel): handles from 0, at most 640x480 each, black when made; colours 0x00BBGGRR. Every call
// on a handle that is not in use does nothing (reads give 0). "MAIN LOOP" only.
int vid_bitmap_create(int w, int h);  // -1 for a bad size
int vid_bitmap_from_pixels(int w, int h, const uint32_t *pixels);  // row 0 the top
void vid_bitmap_destroy(int bitmap);
int vid_bitmap_count();  // bitmaps in use
uint32_t vid_bitmap_pixel(int bitmap, int x, int y);
// A rectangle with rounded corners (corner_w x corner_h ellipse quarters) filled with `fill`,
// outlined with a pen of pen_width pixels centred on its edge.
void vid_bitmap_round_rect(int bitmap, int x1, int y1, int x2, int y2, int corner_w, int corner_h, uint32_t fill,
                           uint32_t pen, int pen_width);
void vid_bitmap_line(int bitmap, int x1, int y1, int x2, int y2, uint32_t colour, int width);
// Shift-JIS text in the rectangle (x, y, w, h): lines broken at '\n', `height` pixels each and of
// that font height, each line centred when asked; drawn over a black background.
void vid_bitmap_text(int bitmap, int x, int y, int w, int h, int height, uint32_t colour, const char *sjis, int len,
                     bool centred);
void vid_bitmap_copy(int dst, int dx, int dy, int src, int sx, int sy, int w, int h);
// Copies the bitmap onto boot window `index` at (0, 0) (a draw of kind kBootDrawBitmap).
void vid_boot_blit(int index, int bitmap);
constexpr int kBootDrawBitmap = 3;

// The modal message window of the fatal-error library: a borderless, topmost window of its own
// covering both screens, painted on a CPU canvas with FreeType text, closed by Enter or Esc.
// Headless (SDL's offscreen or dummy driver) its screens are written as PNG into the HB_CAPTURE
// folder, and it takes its close from the keyboard script (HB_KEYS).
#pragma once
#include <cstdint>

// A 32-bit 0x00RRGGBB pixel canvas.
struct dialog_canvas;

dialog_canvas *dialog_canvas_create(int width, int height);  // black; null on failure
void dialog_canvas_destroy(dialog_canvas *c);
int dialog_canvas_width(const dialog_canvas *c);
int dialog_canvas_height(const dialog_canvas *c);
uint32_t dialog_canvas_pixel(const dialog_canvas *c, int x, int y);  // 0 outside
void dialog_fill(dialog_canvas *c, uint32_t rgb);
// Draws text (one byte per character) in the dialog font from (left, top), wrapping at spaces
// before `right` and clipping at `bottom`; the height of the text drawn in pixels (lines times
// the line height), 0 when the font is missing.
int dialog_draw_text(dialog_canvas *c, int left, int top, int right, int bottom, const char *text,
                     uint32_t rgb);
// The dialog font's line height in pixels (0 when no font was found).
int dialog_line_height();
// Writes the canvas part (x, y, w, h) as an RGB PNG; 0 written, -1 failed.
int dialog_canvas_write_png(const dialog_canvas *c, int x, int y, int w, int h, const char *path);

// How the window was closed.
enum dialog_close : int {
  kDialogClosedOk = 1,      // Enter
  kDialogClosedCancel = 2,  // Esc (or the window's close)
  kDialogTimedOut = 3,      // headless with nothing in the script to close it (HB_DIALOG_TIMEOUT_MS)
  kDialogFailed = -1,       // no window could be made
};

// Runs the window modally: paint(canvas, user) draws it (again on each expose); returns when it
// is closed. The canvas is as large as the two screens together. Any thread; one at a time.
int dialog_run_modal(void (*paint)(dialog_canvas *c, void *user), void *user);

// The network error panel of the boot windows: which problem, its error code and which button
// starts the game, built from pieces in memory bitmaps and copied onto a boot window. "MAIN LOOP".
#pragma once
#include <cstdint>

// What the panel draws with (the boot canvas); colours 0x00BBGGRR, bitmaps by handle (-1 none).
// Text is Shift-JIS, at a font height in pixels, wrapped at "\n" inside the rectangle.
struct net_panel_canvas {
  int (*create)(int w, int h);  // a black memory bitmap
  void (*destroy)(int bitmap);
  void (*round_rect)(int bitmap, int x1, int y1, int x2, int y2, int corner_w, int corner_h, uint32_t fill,
                     uint32_t pen, int pen_width);
  void (*line)(int bitmap, int x1, int y1, int x2, int y2, uint32_t colour, int width);
  void (*text)(int bitmap, int x, int y, int w, int h, int height, uint32_t colour, const char *sjis, int len,
               int centred);
  int (*load_bmp)(const char *path, int w, int h);
  void (*copy)(int dst, int dx, int dy, int src, int sx, int sy, int w, int h);
  void (*show)(int window, int bitmap);  // onto the boot window
};
void net_errpanel_set_canvas(const net_panel_canvas *canvas);  // null: the boot canvas

// Builds the panel for `code` and shows it on boot window `window` (0 "BOOT WINDOW", 1 "BOOT SUB
// WINDOW"). 0.
int net_errpanel_build_main(int window, int code);
int net_errpanel_build_sub(int window, int code);
// Shows the built panel again; 1 when that panel was not built.
int net_errpanel_show_main();
int net_errpanel_show_sub();
void net_errpanel_draw_icon(int bitmap);  // the icon at its place
void net_errpanel_free();                 // nothing when no panel was built
int net_errpanel_row(int code);           // 2000 -> 0, 2002 -> 1, else 2 (past the table)
int net_errpanel_row_code(int row);       // 0 -> 2000, 1 -> 2002, else -1
// The texts of a row (a row past the table shows row 1's) and the code text ("5-2002-0000").
const char *net_errpanel_title(int row, bool japanese);
const char *net_errpanel_detail(int row, bool japanese);
const char *net_errpanel_buttons(int row);
void net_errpanel_code_text(int code, int service_error, char out[16]);

// The pieces: size, and where the build copies them onto the frame.
enum net_panel_piece : int {
  kPanelFrame = 0,
  kPanelLine,
  kPanelTitle,
  kPanelCode,
  kPanelDetail,
  kPanelButtons,
  kPanelIcon,
  kPanelPieces,
};
struct net_panel_place {
  int w, h;        // the bitmap
  int x, y;        // on the frame
  int copy_h;      // rows copied onto the frame
};
const net_panel_place &net_errpanel_place(net_panel_piece p);

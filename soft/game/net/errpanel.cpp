// The network error panel: rows, texts, pieces and their places.
#include "net/errpanel.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/log.h"
#include "game/hud.h"
#include "net/client.h"
#include "platform/d3dx/texture.h"
#include "platform/video/boot_canvas.h"

namespace {
// Turns a network error code into a drawn panel: the code picks a row of texts, build draws each
// piece into its own memory bitmap, and compose_and_show copies the pieces onto the frame bitmap
// and puts that on a boot window. The main and sub panels share one set of pieces, so building one
// discards the other. Drawing goes through a table of functions, set by net_errpanel_set_canvas or
// defaulted to the boot canvas at the first build; a missing function or bitmap skips its step
// instead of failing the build.
struct panel_row {
  int code;
  const char *title_japanese, *title_english;  // Shift-JIS
  const char *detail_japanese, *detail_english;
  const char *buttons;
};
// Titles "ルーターと通信できません" and "センターサーバーと通信できません"; the details begin
// "・ルーター、及びハブの電源が入っているか確認" and "・ルーターからインターネット回線までの、全ての".
const panel_row kRows[] = {
    /*0*/ {2000, "\x83\x8b\x81[\x83^\x81[\x82\xc6\x92\xca\x90M\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1", "Unable to connect to the router",
           "\x81" "E\x83\x8b\x81[\x83^\x81[\x81" "A\x8by\x82\xd1\x83n\x83u\x82\xcc\x93" "d\x8c\xb9\x82\xaa\x93\xfc\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xa9\x8am\x94" "F\n\x81@\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81" "B\n\n\x81" "ELUDNET\x83T\x81[\x83r\x83X\x82\xf0\x97\x98\x97p\x82\xb3\x82\xea\x82\xc8\x82\xa2\x8f\xea\x8d\x87\x82\xcd\x81" "A\n\x81@\x83" "e\x83X\x83g\x83\x82\x81[\x83h\x81`NETWORK OPTION \x82\xcc LUDNET\n\x81@\x8d\x80\x96\xda\x82\xf0 OFF \x82\xc9\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81" "B\n",
           "\x81" "EEnsure that power is reaching the router and/or\n  the hub.\n\n\x81" "ETo disable the LUDNET Service go to\n  Network Options in Test Mode and set the \n  LUDNET option to Off.\n",
           "    SERVICE BUTTON = GAME MODE (OFFLINE)\nTEST BUTTON = TEST MODE   \n"},
    /*1*/ {2002, "\x83Z\x83\x93\x83^\x81[\x83T\x81[\x83o\x81[\x82\xc6\x92\xca\x90M\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1", "Unable to connect to central server",
           "\x81" "E\x83\x8b\x81[\x83^\x81[\x82\xa9\x82\xe7\x83" "C\x83\x93\x83^\x81[\x83l\x83" "b\x83g\x89\xf1\x90\xfc\x82\xdc\x82\xc5\x82\xcc\x81" "A\x91S\x82\xc4\x82\xcc\n\x81@\x90\xda\x91\xb1\x8b@\x8a\xed\x82\xcc\x93" "d\x8c\xb9\x82\xaa\x93\xfc\x82\xc1\x82\xc4\x82\xe9\x82\xa9\x8am\x94" "F\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81" "B\n\n\x81" "E\x83\x8b\x81[\x83^\x81[\x82\xa9\x82\xe7\x83" "C\x83\x93\x83^\x81[\x83l\x83" "b\x83g\x89\xf1\x90\xfc\x82\xdc\x82\xc5\x82\xcc\x81" "A\x91S\x82\xc4\x82\xcc\n\x81@\x90\xda\x91\xb1\x8b@\x8a\xed\x82\xaa\x90\xb3\x82\xb5\x82\xad\x90\xda\x91\xb1\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xe9\x82\xa9\x8am\x94" "F\x82\xb5\x82\xc4\n\x81@\x89\xba\x82\xb3\x82\xa2\x81" "B\n",
           "\x81" "ECheck that power is reaching all network devices\n  between the router and the internet cable.\n\n\x81" "EPlease check all connections on devices between \n  the router and the internet cable.\n",
           "     SERVICE BUTTON = GAME MODE (STANDBY)\nTEST BUTTON = TEST MODE   \n"},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

constexpr uint32_t kRed = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
// Length of a code text such as "5-2002-0000": 1 + 1 + 4 + 1 + 4 characters.
constexpr int kCodeChars = 11;

// Indexed by net_panel_piece, so the order must follow the enum. The copied height may be less
// than the bitmap's to keep pieces apart: the detail is 140 high, but only 100 rows are copied,
// covering 176 to 275, above the buttons at 282.
const net_panel_place kPlaces[kPanelPieces] = {
    /*kPanelFrame*/ {640, 480, 0, 0, 480},
    /*kPanelLine*/ {408, 3, 116, 168, 3},
    /*kPanelTitle*/ {368, 20, 160, 124, 20},
    /*kPanelCode*/ {200, 16, 160, 146, 16},
    /*kPanelDetail*/ {400, 140, 120, 176, 100},
    /*kPanelButtons*/ {400, 60, 120, 282, 50},
    /*kPanelIcon*/ {32, 36, 120, 120, 36},
};

// The boot canvas's rows.
void boot_round_rect(int b, int x1, int y1, int x2, int y2, int cw, int ch, uint32_t fill, uint32_t pen, int pw) {
  vid_bitmap_round_rect(b, x1, y1, x2, y2, cw, ch, fill, pen, pw);
}
void boot_text(int b, int x, int y, int w, int h, int height, uint32_t c, const char *s, int len, int centred) {
  vid_bitmap_text(b, x, y, w, h, height, c, s, len, centred != 0);
}
// The icon file (any image the texture reader takes), as a bitmap of w x h; -1 when unreadable.
int boot_load_bmp(const char *path, int w, int h) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which the check below rejects before the
  // decoder sees it.
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  d3dx_image img;
  std::string error;
  if (bytes.empty() || d3dx_decode_image(bytes.data(), bytes.size(), &img, &error) != 0 ||
      img.width != static_cast<uint32_t>(w) || img.height != static_cast<uint32_t>(h)) {
    sys_log("network error panel: icon %s cannot be used %s\n", path, error.c_str());
    return -1;
  }
  std::vector<uint32_t> bgr(img.argb.size());
  for (size_t i = 0; i < bgr.size(); ++i) {
    const uint32_t c = img.argb[i];
    // Swaps red and blue and drops alpha, from 0xAARRGGBB to the canvas's 0x00BBGGRR: 0xFF112233
    // becomes 0x00332211.
    bgr[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  return vid_bitmap_from_pixels(w, h, bgr.data());
}
const net_panel_canvas kBootCanvas{vid_bitmap_create, vid_bitmap_destroy, boot_round_rect, vid_bitmap_line,
                                   boot_text,         boot_load_bmp,      vid_bitmap_copy, vid_boot_blit};

net_panel_canvas g_canvas{};
bool g_canvas_set = false;
// The bitmaps and the code belong to whichever panel was built last; built and window are kept per
// panel, index 0 for main and 1 for sub.
struct panel_state {
  // One -1 for each piece. An entry left out would start at 0, which counts as a valid handle.
  int bitmap[kPanelPieces] = {-1, -1, -1, -1, -1, -1, -1};
  int code = 0;
  bool built[2] = {};
  int window[2] = {-1, -1};
} g;

// Any row outside the table falls back to row 1, so an unlisted code shows the central-server
// texts.
const panel_row &row_of(int row) { return kRows[row >= 0 && row < kRowCount ? row : 1]; }

// Destroys through the canvas set at this moment, so free the panel before switching to a canvas
// that did not create these bitmaps.
void free_pieces() {
  for (int &b : g.bitmap) {
    if (b >= 0 && g_canvas.destroy) g_canvas.destroy(b);
    b = -1;
  }
}

// draw_h is the height of the text rectangle, not of the bitmap: the detail is laid out in 240
// rows although its bitmap has 140.
void text_piece(net_panel_piece p, int draw_h, int height, uint32_t colour, const char *text, int len, int centred) {
  if (g.bitmap[p] < 0 || !g_canvas.text) return;
  g_canvas.text(g.bitmap[p], 0, 0, kPlaces[p].w, draw_h, height, colour, text, len, centred);
}

void compose_and_show(int window) {
  if (!g_canvas.copy || g.bitmap[kPanelFrame] < 0) return;
  // Stops before the icon, which is copied last and at its full height by net_errpanel_draw_icon.
  // Nothing here changes the pieces, so the panel can be composed again for every show.
  for (int p = kPanelLine; p < kPanelIcon; ++p) {
    if (g.bitmap[p] < 0) continue;
    const net_panel_place &pl = kPlaces[p];
    g_canvas.copy(g.bitmap[kPanelFrame], pl.x, pl.y, g.bitmap[p], 0, 0, pl.w, pl.copy_h);
  }
  net_errpanel_draw_icon(g.bitmap[kPanelFrame]);
  if (g_canvas.show) g_canvas.show(window, g.bitmap[kPanelFrame]);
}

int build(int which, int window, int code) {
  // Only when no canvas was chosen; one set earlier, for instance by a test, is kept.
  if (!g_canvas_set) net_errpanel_set_canvas(nullptr);
  free_pieces();
  g.built[0] = g.built[1] = false;
  g.code = code;
  const int row = net_errpanel_row(code);
  const panel_row &r = row_of(row);
  const bool japanese = hud_lang_is_japanese() != 0;
  if (g_canvas.load_bmp) g.bitmap[kPanelIcon] = g_canvas.load_bmp("./error_icons32.bmp", 32, 36);
  for (int p = kPanelFrame; p < kPanelIcon; ++p)
    g.bitmap[p] = g_canvas.create ? g_canvas.create(kPlaces[p].w, kPlaces[p].h) : -1;
  // The box spans x 100 to 540, leaving 100 pixels on either side of the 640-wide frame; the
  // places in kPlaces lie inside it.
  if (g.bitmap[kPanelFrame] >= 0 && g_canvas.round_rect)
    g_canvas.round_rect(g.bitmap[kPanelFrame], 100, 112, 540, 336, 10, 10, kBlack, kRed, 5);
  // A pen of width 3 centred on row 1 fills the three rows of the line's bitmap.
  if (g.bitmap[kPanelLine] >= 0 && g_canvas.line) g_canvas.line(g.bitmap[kPanelLine], 0, 1, 408, 1, kRed, 3);
  const char *title = japanese ? r.title_japanese : r.title_english;
  const char *detail = japanese ? r.detail_japanese : r.detail_english;
  text_piece(kPanelTitle, 20, 18, kWhite, title, static_cast<int>(std::strlen(title)), 0);
  char code_text[16];
  // The service error is read now and drawn into the piece; showing the panel again repeats this
  // value, even if the error has changed since.
  net_errpanel_code_text(code, net_get_service_error(), code_text);
  text_piece(kPanelCode, 16, 16, kRed, code_text, kCodeChars, 0);
  text_piece(kPanelDetail, 240, 16, kWhite, detail, static_cast<int>(std::strlen(detail)), 0);
  text_piece(kPanelButtons, 60, 16, kWhite, r.buttons, static_cast<int>(std::strlen(r.buttons)), 1);
  g.window[which] = window;
  g.built[which] = true;
  sys_log("network error panel %s on boot window %d\n", code_text, window);
  compose_and_show(window);
  return 0;
}

int show(int which) {
  if (!g.built[which]) return 1;
  compose_and_show(g.window[which]);
  return 0;
}
}  // namespace

const net_panel_place &net_errpanel_place(net_panel_piece p) { return kPlaces[p >= 0 && p < kPanelPieces ? p : 0]; }

// An unlisted code gives kRowCount, which the text getters turn into row 1 and
// net_errpanel_row_code into -1.
int net_errpanel_row(int code) {
  for (int i = 0; i < kRowCount; ++i)
    if (kRows[i].code == code) return i;
  return kRowCount;
}

int net_errpanel_row_code(int row) { return row >= 0 && row < kRowCount ? kRows[row].code : -1; }

const char *net_errpanel_title(int row, bool japanese) {
  return japanese ? row_of(row).title_japanese : row_of(row).title_english;
}
const char *net_errpanel_detail(int row, bool japanese) {
  return japanese ? row_of(row).detail_japanese : row_of(row).detail_english;
}
const char *net_errpanel_buttons(int row) { return row_of(row).buttons; }

void net_errpanel_code_text(int code, int service_error, char out[16]) {
  int shown = net_errpanel_row_code(net_errpanel_row(code));
  // An unlisted code, such as 911, reads "5-9999-0000" while its title and detail come from row 1.
  if (shown < 0) shown = 9999;
  char text[48];
  std::snprintf(text, sizeof text, "%1d-%04d-%04d", 5, shown, service_error);
  // Cuts to 11 characters: service error 12345 gives "5-2002-1234". The zero padding means the
  // text is never shorter, so build can pass kCodeChars as its length.
  std::snprintf(out, 16, "%.*s", kCodeChars, text);
}

int net_errpanel_build_main(int window, int code) { return build(0, window, code); }
int net_errpanel_build_sub(int window, int code) { return build(1, window, code); }
int net_errpanel_show_main() { return show(0); }
int net_errpanel_show_sub() { return show(1); }

void net_errpanel_draw_icon(int bitmap) {
  if (bitmap < 0 || g.bitmap[kPanelIcon] < 0 || !g_canvas.copy) return;
  const net_panel_place &pl = kPlaces[kPanelIcon];
  g_canvas.copy(bitmap, pl.x, pl.y, g.bitmap[kPanelIcon], 0, 0, pl.w, pl.h);
}

void net_errpanel_free() {
  if (!g.built[0] && !g.built[1]) return;
  free_pieces();
  g.built[0] = g.built[1] = false;
}

// The table is copied, so the caller's struct need not outlive the call. Its function pointers may
// be null, as each is tested before use.
void net_errpanel_set_canvas(const net_panel_canvas *canvas) {
  g_canvas = canvas ? *canvas : kBootCanvas;
  g_canvas_set = true;
}

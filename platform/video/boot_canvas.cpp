// Boot windows over SDL2 window surfaces, their canvases, FreeType text in 8x16 cells and the
// PNG capture of changed canvases.
#include "platform/video/boot_canvas.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/capture/capture.h"
#include "platform/os/settings.h"
#include "platform/video/window.h"

namespace {
constexpr int kCellW = 8, kCellH = 16;
const char *const kFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",  // the fixed-pitch face
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};

struct boot_window {
  SDL_Window *win = nullptr;
  std::vector<uint32_t> px;  // 0x00BBGGRR, row 0 the top
  std::vector<uint32_t> shown;  // what the window shows
  bool changed = false;
};
boot_window g_win[kBootWindows];
std::vector<vid_boot_draw> g_records;
unsigned g_captures = 0;
// HB_TRACE_BOOT=1 logs every draw: "BOOTDRAW <window> clear", "... fill x y w h colour",
// "... text x y fg bg |bytes|".
// A text drawn again as it stands (the information line, each step) is not logged again.
const bool g_trace = os_setting_int("HB_TRACE_BOOT", 0, 0, 1) != 0;
std::vector<std::string> g_traced[kBootWindows];

bool first_trace(int index, const std::string &line) {
  for (const std::string &l : g_traced[index])
    if (l == line) return false;
  g_traced[index].push_back(line);
  return true;
}

FT_Library g_ft = nullptr;
FT_Face g_face = nullptr;
bool g_font_tried = false;
iconv_t g_sjis = reinterpret_cast<iconv_t>(-1);

FT_Face font() {
  if (g_font_tried) return g_face;
  g_font_tried = true;
  if (FT_Init_FreeType(&g_ft) != 0) {
    std::printf("boot screen: FreeType cannot start; text is not drawn\n");
    return nullptr;
  }
  std::vector<std::string> files;
  std::string chosen = os_setting_str("HB_FONT", "");
  if (!chosen.empty()) files.push_back(chosen);
  for (const char *f : kFontFiles) files.emplace_back(f);
  for (const std::string &f : files)
    if (FT_New_Face(g_ft, f.c_str(), 0, &g_face) == 0) break;
    else g_face = nullptr;
  if (!g_face) {
    std::printf("boot screen: no font found (set HB_FONT); text is not drawn\n");
    return nullptr;
  }
  FT_Set_Pixel_Sizes(g_face, 0, kCellH);
  std::atexit([] {
    if (g_face) FT_Done_Face(g_face);
    if (g_ft) FT_Done_FreeType(g_ft);
    if (g_sjis != reinterpret_cast<iconv_t>(-1)) iconv_close(g_sjis);
    g_face = nullptr;
    g_ft = nullptr;
  });
  return g_face;
}

// The code point of one Shift-JIS character (one or two bytes); '?' when it has none.
uint32_t decode(const unsigned char *p, size_t n) {
  if (n == 1 && p[0] < 0x80) return p[0];
  if (g_sjis == reinterpret_cast<iconv_t>(-1)) g_sjis = iconv_open("UTF-32LE", "CP932");
  if (g_sjis == reinterpret_cast<iconv_t>(-1)) return '?';
  char in[2] = {static_cast<char>(p[0]), n > 1 ? static_cast<char>(p[1]) : '\0'};
  unsigned char out[8] = {};
  char *ip = in, *op = reinterpret_cast<char *>(out);
  size_t il = n, ol = sizeof out;
  iconv(g_sjis, nullptr, nullptr, nullptr, nullptr);
  if (iconv(g_sjis, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol > 4) return '?';
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
}

bool lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

uint32_t mix(uint32_t fg, uint32_t bg, unsigned a) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    unsigned f = (fg >> sh) & 0xFF, b = (bg >> sh) & 0xFF;
    out |= ((f * a + b * (255 - a)) / 255) << sh;
  }
  return out;
}

void fill(boot_window &w, int x, int y, int cw, int ch, uint32_t c) {
  for (int yy = y < 0 ? 0 : y; yy < y + ch && yy < kBootHeight; ++yy)
    for (int xx = x < 0 ? 0 : x; xx < x + cw && xx < kBootWidth; ++xx)
      w.px[static_cast<size_t>(yy) * kBootWidth + xx] = c & 0xFFFFFF;
}

// A pixel buffer a glyph is drawn on, and the rectangle it may not leave.
struct surface {
  uint32_t *px;
  int w, h;
  int clip_x, clip_y, clip_w, clip_h;
};

// One character with the top of its line at y and its pen at x; the face at its current size.
// The advance in pixels.
int draw_glyph(const surface &s, int x, int y, int line_h, uint32_t cp, uint32_t fg, uint32_t bg) {
  FT_Face f = font();
  if (!f || FT_Load_Char(f, cp, FT_LOAD_RENDER) != 0) return 0;
  const FT_GlyphSlot g = f->glyph;
  const int advance = static_cast<int>(g->advance.x >> 6);
  if (cp == ' ') return advance;
  const FT_Bitmap &bm = g->bitmap;
  int ascent = static_cast<int>(f->size->metrics.ascender >> 6);
  if (ascent > line_h - 2) ascent = line_h - 2;
  for (unsigned r = 0; r < bm.rows; ++r) {
    int yy = y + ascent - g->bitmap_top + static_cast<int>(r);
    if (yy < s.clip_y || yy >= s.clip_y + s.clip_h || yy < 0 || yy >= s.h) continue;
    for (unsigned c = 0; c < bm.width; ++c) {
      int xx = x + g->bitmap_left + static_cast<int>(c);
      if (xx < s.clip_x || xx >= s.clip_x + s.clip_w || xx < 0 || xx >= s.w) continue;
      unsigned a = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((bm.buffer[r * bm.pitch + c / 8] >> (7 - c % 8)) & 1) * 255
                                                       : bm.buffer[r * bm.pitch + c];
      if (a) s.px[static_cast<size_t>(yy) * s.w + xx] = mix(fg, bg, a);
    }
  }
  return advance;
}

// One character in its cells (w pixels wide) at (x, y).
void glyph(boot_window &w, int x, int y, int cells_w, uint32_t cp, uint32_t fg, uint32_t bg) {
  if (!font() || cp == ' ') return;
  draw_glyph({w.px.data(), kBootWidth, kBootHeight, x, y, cells_w, kCellH}, x, y, kCellH, cp, fg, bg);
}

boot_window *live(int index) {
  if (index < 0 || index >= kBootWindows || !g_win[index].win) return nullptr;
  return &g_win[index];
}

void capture(int index, const boot_window &w) {
  static const std::string dir = os_setting_str("HB_CAPTURE", "");
  if (dir.empty()) return;
  std::vector<uint8_t> rgba(static_cast<size_t>(kBootWidth) * kBootHeight * 4);
  for (size_t i = 0; i < w.px.size(); ++i) {
    rgba[4 * i] = static_cast<uint8_t>(w.px[i]);
    rgba[4 * i + 1] = static_cast<uint8_t>(w.px[i] >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(w.px[i] >> 16);
    rgba[4 * i + 3] = 255;
  }
  char name[64];
  std::snprintf(name, sizeof name, "/boot%04u_window%d.png", ++g_captures, index);
  if (cap_write_png((dir + name).c_str(), rgba.data(), kBootWidth, kBootHeight) != 0)
    std::printf("boot screen: cannot write %s%s\n", dir.c_str(), name);
}

void show(boot_window &w) {
  SDL_Surface *dst = SDL_GetWindowSurface(w.win);
  if (!dst) return;
  std::vector<uint32_t> rgb(w.px.size());
  for (size_t i = 0; i < w.px.size(); ++i) {
    uint32_t c = w.px[i];
    rgb[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), kBootWidth, kBootHeight, 32, kBootWidth * 4,
                                                        SDL_PIXELFORMAT_RGB888);
  if (src) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
  }
  SDL_UpdateWindowSurface(w.win);
}
}  // namespace

int vid_boot_window_create(int index, const char *title, int x, int y, bool borderless) {
  if (index < 0 || index >= kBootWindows) return -1;
  if (g_win[index].win) return 0;
  if (vid_init() != 0) return -1;
  SDL_Window *win = SDL_CreateWindow(title, x, y, kBootWidth, kBootHeight,
                                     SDL_WINDOW_SHOWN | (borderless ? SDL_WINDOW_BORDERLESS : 0));
  if (!win) {
    std::printf("boot screen: window \"%s\" failed: %s\n", title, SDL_GetError());
    return -1;
  }
  g_win[index].win = win;
  g_win[index].px.assign(static_cast<size_t>(kBootWidth) * kBootHeight, 0);
  g_win[index].changed = true;
  return 0;
}

void vid_boot_window_destroy(int index) {
  if (!live(index)) return;
  SDL_DestroyWindow(g_win[index].win);
  g_win[index].win = nullptr;
  g_win[index].px.clear();
  g_win[index].shown.clear();
}

bool vid_boot_window_exists(int index) { return live(index) != nullptr; }

void vid_hide_cursor() {
  if (vid_init() == 0) SDL_ShowCursor(SDL_DISABLE);
}

void vid_boot_clear(int index) {
  boot_window *w = live(index);
  if (!w) return;
  std::fill(w->px.begin(), w->px.end(), 0u);
  w->changed = true;
  g_records.push_back({index, kBootDrawClear, 0, 0, kBootWidth, kBootHeight, 0, 0, {}});
  if (g_trace) std::printf("BOOTDRAW %d clear\n", index);
  g_traced[index].clear();
}

void vid_boot_fill(int index, int x, int y, int cw, int ch, uint32_t colour) {
  boot_window *w = live(index);
  if (!w) return;
  fill(*w, x, y, cw, ch, colour);
  w->changed = true;
  g_records.push_back({index, kBootDrawFill, x, y, cw, ch, colour & 0xFFFFFF, colour & 0xFFFFFF, {}});
  if (g_trace) std::printf("BOOTDRAW %d fill %d %d %d %d %06X\n", index, x, y, cw, ch, colour & 0xFFFFFF);
}

void vid_boot_text(int index, int x, int y, uint32_t fg, uint32_t bg, const char *bytes, int len) {
  boot_window *w = live(index);
  if (!w || !bytes || len <= 0) return;
  g_records.push_back({index, kBootDrawText, x, y, 0, 0, fg & 0xFFFFFF, bg & 0xFFFFFF, std::string(bytes, len)});
  if (g_trace) {
    char head[64];
    std::snprintf(head, sizeof head, "BOOTDRAW %d text %d %d %06X %06X |", index, x, y, fg & 0xFFFFFF, bg & 0xFFFFFF);
    std::string line = head + std::string(bytes, static_cast<size_t>(len)) + "|";
    if (first_trace(index, line)) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);  // a boot that waits for ever is ended by its test
    }
  }
  w->changed = true;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes);
  for (int i = 0; i < len;) {
    int n = lead_byte(p[i]) && i + 1 < len ? 2 : 1;
    fill(*w, x, y, n * kCellW, kCellH, bg);
    glyph(*w, x, y, n * kCellW, decode(p + i, static_cast<size_t>(n)), fg & 0xFFFFFF, bg & 0xFFFFFF);
    x += n * kCellW;
    i += n;
  }
}

uint32_t vid_boot_pixel(int index, int x, int y) {
  boot_window *w = live(index);
  if (!w || x < 0 || y < 0 || x >= kBootWidth || y >= kBootHeight) return 0;
  return w->px[static_cast<size_t>(y) * kBootWidth + x];
}

int vid_boot_present() {
  int shown = 0;
  for (int i = 0; i < kBootWindows; ++i) {
    boot_window *w = live(i);
    if (!w || !w->changed) continue;
    w->changed = false;
    if (w->shown == w->px) continue;  // drawn again as it was
    w->shown = w->px;
    show(*w);
    capture(i, *w);
    ++shown;
  }
  SDL_PumpEvents();
  return shown;
}

std::vector<vid_boot_draw> vid_boot_take_records() {
  std::vector<vid_boot_draw> out;
  out.swap(g_records);
  return out;
}

bool vid_boot_font_ok() { return font() != nullptr; }

// ---- memory bitmaps ----
namespace {
struct bitmap {
  bool used = false;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};
std::vector<bitmap> g_bitmaps;

bitmap *bmp(int handle) {
  if (handle < 0 || handle >= static_cast<int>(g_bitmaps.size()) || !g_bitmaps[handle].used) return nullptr;
  return &g_bitmaps[handle];
}

void put(bitmap &b, int x, int y, uint32_t c) {
  if (x >= 0 && y >= 0 && x < b.w && y < b.h) b.px[static_cast<size_t>(y) * b.w + x] = c & 0xFFFFFF;
}

// Signed distance from (px, py) to the outline of a box of half sizes (hx, hy) with corner radius r,
// centred on the origin: negative inside.
double round_box(double px, double py, double hx, double hy, double r) {
  double qx = std::fabs(px) - (hx - r), qy = std::fabs(py) - (hy - r);
  double ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0;
  double in = qx > qy ? qx : qy;
  return std::sqrt(ox * ox + oy * oy) + (in < 0 ? in : 0) - r;
}
}  // namespace

int vid_bitmap_create(int w, int h) {
  if (w <= 0 || h <= 0 || w > kBootWidth || h > kBootHeight) return -1;
  size_t i = 0;
  while (i < g_bitmaps.size() && g_bitmaps[i].used) ++i;
  if (i == g_bitmaps.size()) g_bitmaps.emplace_back();
  bitmap &b = g_bitmaps[i];
  b.used = true;
  b.w = w, b.h = h;
  b.px.assign(static_cast<size_t>(w) * h, 0u);
  return static_cast<int>(i);
}

int vid_bitmap_from_pixels(int w, int h, const uint32_t *pixels) {
  if (!pixels) return -1;
  int handle = vid_bitmap_create(w, h);
  if (handle >= 0)
    for (size_t i = 0; i < g_bitmaps[handle].px.size(); ++i) g_bitmaps[handle].px[i] = pixels[i] & 0xFFFFFF;
  return handle;
}

void vid_bitmap_destroy(int handle) {
  if (bitmap *b = bmp(handle)) {
    b->used = false;
    b->px.clear();
  }
}

int vid_bitmap_count() {
  int n = 0;
  for (const bitmap &b : g_bitmaps) n += b.used;
  return n;
}

uint32_t vid_bitmap_pixel(int handle, int x, int y) {
  bitmap *b = bmp(handle);
  if (!b || x < 0 || y < 0 || x >= b->w || y >= b->h) return 0;
  return b->px[static_cast<size_t>(y) * b->w + x];
}

void vid_bitmap_round_rect(int handle, int x1, int y1, int x2, int y2, int corner_w, int corner_h, uint32_t fill,
                           uint32_t pen, int pen_width) {
  bitmap *b = bmp(handle);
  if (!b || x2 <= x1 || y2 <= y1) return;
  const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0;
  const double hx = (x2 - x1 - 1) / 2.0, hy = (y2 - y1 - 1) / 2.0;
  const double r = (corner_w < corner_h ? corner_w : corner_h) / 2.0;
  const double half = pen_width / 2.0;
  const int grow = pen_width / 2 + 1;
  for (int y = y1 - grow; y < y2 + grow; ++y)
    for (int x = x1 - grow; x < x2 + grow; ++x) {
      double d = round_box(x - cx, y - cy, hx, hy, r);
      if (pen_width > 0 && std::fabs(d) <= half) put(*b, x, y, pen);
      else if (d < 0) put(*b, x, y, fill);
    }
}

void vid_bitmap_line(int handle, int x1, int y1, int x2, int y2, uint32_t colour, int width) {
  bitmap *b = bmp(handle);
  if (!b) return;
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1), sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const int lo = -(width - 1) / 2, hi = width / 2;
  int err = dx + dy, x = x1, y = y1;
  for (int steps = 0; steps <= kBootWidth + kBootHeight; ++steps) {
    for (int oy = lo; oy <= hi; ++oy)
      for (int ox = lo; ox <= hi; ++ox) put(*b, x + ox, y + oy, colour);
    if (x == x2 && y == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

void vid_bitmap_text(int handle, int x, int y, int w, int h, int height, uint32_t colour, const char *sjis, int len,
                     bool centred) {
  bitmap *b = bmp(handle);
  FT_Face f = font();
  if (!b || !f || !sjis || len <= 0 || height <= 0) return;
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(height));
  const surface s{b->px.data(), b->w, b->h, x, y, w, h};
  const auto *p = reinterpret_cast<const unsigned char *>(sjis);
  int line_y = y;
  for (int start = 0; start < len && line_y < y + h;) {
    int end = start;
    while (end < len && p[end] != '\n') end += lead_byte(p[end]) && end + 1 < len ? 2 : 1;
    std::vector<uint32_t> cps;
    for (int i = start; i < end;) {
      int n = lead_byte(p[i]) && i + 1 < end ? 2 : 1;
      cps.push_back(decode(p + i, static_cast<size_t>(n)));
      i += n;
    }
    int pen_x = x;
    if (centred) {
      int width = 0;
      for (uint32_t cp : cps)
        if (FT_Load_Char(f, cp, FT_LOAD_DEFAULT) == 0) width += static_cast<int>(f->glyph->advance.x >> 6);
      pen_x = x + (w - width) / 2;
    }
    for (uint32_t cp : cps) pen_x += draw_glyph(s, pen_x, line_y, height, cp, colour & 0xFFFFFF, 0);
    line_y += height;
    start = end + 1;
  }
  FT_Set_Pixel_Sizes(f, 0, kCellH);
}

void vid_bitmap_copy(int dst, int dx, int dy, int src, int sx, int sy, int w, int h) {
  bitmap *d = bmp(dst), *s = bmp(src);
  if (!d || !s) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int fx = sx + x, fy = sy + y;
      if (fx < 0 || fy < 0 || fx >= s->w || fy >= s->h) continue;
      put(*d, dx + x, dy + y, s->px[static_cast<size_t>(fy) * s->w + fx]);
    }
}

void vid_boot_blit(int index, int handle) {
  boot_window *w = live(index);
  bitmap *b = bmp(handle);
  if (!w || !b) return;
  for (int y = 0; y < b->h && y < kBootHeight; ++y)
    for (int x = 0; x < b->w && x < kBootWidth; ++x)
      w->px[static_cast<size_t>(y) * kBootWidth + x] = b->px[static_cast<size_t>(y) * b->w + x];
  w->changed = true;
  g_records.push_back({index, kBootDrawBitmap, 0, 0, b->w, b->h, 0, 0, {}});
  if (g_trace) std::printf("BOOTDRAW %d bitmap %dx%d\n", index, b->w, b->h);
}

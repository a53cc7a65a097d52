// The dialog's CPU canvas, its FreeType text and PNG output.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_local.h"
#include "platform/os/settings.h"

struct dialog_canvas {
  int w, h;
  std::vector<uint32_t> px;
};

namespace {
// A bold gothic face at the size of a 16-point font on a 96-dpi screen.
constexpr int kFontPixels = 21;
const char *const kFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

std::mutex g_font_lock;
FT_Library g_ft = nullptr;
FT_Face g_face = nullptr;
bool g_font_tried = false;

FT_Face font_locked() {
  if (g_font_tried) return g_face;
  g_font_tried = true;
  if (FT_Init_FreeType(&g_ft) != 0) {
    std::printf("dialog: FreeType cannot start\n");
    return nullptr;
  }
  std::string chosen = os_setting_str("HB_DIALOG_FONT", "");
  std::vector<std::string> files;
  if (!chosen.empty()) files.push_back(chosen);
  for (const char *f : kFontFiles) files.emplace_back(f);
  for (const std::string &f : files) {
    if (FT_New_Face(g_ft, f.c_str(), 0, &g_face) == 0) break;
    g_face = nullptr;
  }
  if (!g_face) {
    std::printf("dialog: no font found (set HB_DIALOG_FONT)\n");
    return nullptr;
  }
  FT_Set_Pixel_Sizes(g_face, 0, kFontPixels);
  std::atexit([] {
    FT_Done_Face(g_face);
    FT_Done_FreeType(g_ft);
    g_face = nullptr;
    g_ft = nullptr;
  });
  return g_face;
}

int line_height_locked(FT_Face f) { return f ? static_cast<int>((f->size->metrics.height + 63) >> 6) : 0; }

void blend(dialog_canvas *c, int x, int y, uint32_t rgb, unsigned a) {
  if (x < 0 || y < 0 || x >= c->w || y >= c->h || a == 0) return;
  uint32_t &d = c->px[static_cast<size_t>(y) * c->w + x];
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    unsigned s = (rgb >> sh) & 0xFF, t = (d >> sh) & 0xFF;
    out |= ((s * a + t * (255 - a)) / 255) << sh;
  }
  d = out;
}

// Advance of one character in pixels; draws it when c is not null.
int glyph(FT_Face f, dialog_canvas *c, int pen_x, int baseline, unsigned char ch, uint32_t rgb, int clip_bottom) {
  if (FT_Load_Char(f, ch, FT_LOAD_NO_BITMAP) != 0) return 0;
  FT_GlyphSlot g = f->glyph;
  if (g->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&g->outline, 1 << 6);  // weight 700
  int advance = static_cast<int>((g->advance.x + 63) >> 6) + 1;
  if (!c) return advance;
  if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return advance;
  const FT_Bitmap &bm = g->bitmap;
  for (unsigned row = 0; row < bm.rows; ++row) {
    int y = baseline - g->bitmap_top + static_cast<int>(row);
    if (y >= clip_bottom) break;
    for (unsigned col = 0; col < bm.width; ++col)
      blend(c, pen_x + g->bitmap_left + static_cast<int>(col), y, rgb, bm.buffer[row * bm.pitch + col]);
  }
  return advance;
}
}  // namespace

dialog_canvas *dialog_canvas_create(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto *c = new dialog_canvas;
  c->w = width;
  c->h = height;
  c->px.assign(static_cast<size_t>(width) * height, 0);
  return c;
}

void dialog_canvas_destroy(dialog_canvas *c) { delete c; }
int dialog_canvas_width(const dialog_canvas *c) { return c->w; }
int dialog_canvas_height(const dialog_canvas *c) { return c->h; }

uint32_t dialog_canvas_pixel(const dialog_canvas *c, int x, int y) {
  if (x < 0 || y < 0 || x >= c->w || y >= c->h) return 0;
  return c->px[static_cast<size_t>(y) * c->w + x];
}

const uint32_t *dialog_canvas_pixels(const dialog_canvas *c) { return c->px.data(); }

void dialog_fill(dialog_canvas *c, uint32_t rgb) { std::fill(c->px.begin(), c->px.end(), rgb & 0xFFFFFF); }

int dialog_line_height() {
  std::lock_guard<std::mutex> l(g_font_lock);
  return line_height_locked(font_locked());
}

int dialog_draw_text(dialog_canvas *c, int left, int top, int right, int bottom, const char *text, uint32_t rgb) {
  std::lock_guard<std::mutex> l(g_font_lock);
  FT_Face f = font_locked();
  if (!f || !text) return 0;
  const int lh = line_height_locked(f);
  const int ascent = static_cast<int>(f->size->metrics.ascender >> 6);
  // Lay out words on lines: a word that does not fit before `right` starts a new line (unless it
  // is the first on its line).
  std::vector<std::string> lines(1);
  int x = left;
  const char *p = text;
  while (*p) {
    if (*p == '\n') {
      lines.emplace_back();
      x = left;
      ++p;
      continue;
    }
    const char *e = p;
    while (*e && *e != ' ' && *e != '\n') ++e;
    int wlen = 0;
    for (const char *q = p; q < e; ++q) wlen += glyph(f, nullptr, 0, 0, static_cast<unsigned char>(*q), 0, 0);
    if (!lines.back().empty() && x + wlen > right) {
      while (!lines.back().empty() && lines.back().back() == ' ') lines.back().pop_back();
      lines.emplace_back();
      x = left;
    }
    lines.back().append(p, e);
    x += wlen;
    p = e;
    while (*p == ' ') {
      lines.back().push_back(' ');
      x += glyph(f, nullptr, 0, 0, ' ', 0, 0);
      ++p;
    }
  }
  int y = top, drawn = 0;
  for (const std::string &line : lines) {
    if (y >= bottom) break;
    int pen = left;
    for (unsigned char ch : line) pen += glyph(f, c, pen, y + ascent, ch, rgb & 0xFFFFFF, bottom);
    y += lh;
    drawn += lh;
  }
  return drawn;
}

int dialog_canvas_write_png(const dialog_canvas *c, int x, int y, int w, int h, const char *path) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > c->w || y + h > c->h) return -1;
  std::FILE *f = std::fopen(path, "wb");
  if (!f) return -1;
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int r = 0; r < h; ++r) {
    const uint32_t *src = &c->px[static_cast<size_t>(y + r) * c->w + x];
    for (int i = 0; i < w; ++i) {
      row[3 * i] = static_cast<uint8_t>(src[i] >> 16);
      row[3 * i + 1] = static_cast<uint8_t>(src[i] >> 8);
      row[3 * i + 2] = static_cast<uint8_t>(src[i]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 ? 0 : -1;
}

// FreeType glyphs, Shift-JIS decoding through iconv, a glyph atlas texture and the text quads.
#include "platform/d3dx/font.h"

#include "platform/os/settings.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns Shift-JIS text into glyphs that are drawn as textured quads, measured, or written into a
// caller's bitmap. All three paths go through layout, which decodes the bytes, splits lines and
// adds up advances, and through get_glyph, which renders each character once and caches it in the
// font. Only drawing needs a device: it copies glyphs into a shared atlas texture, then builds the
// quads and draws them between a capture and a restore of the device state. A font without a
// device can still measure and render.
constexpr uint32_t k_atlas = 512;

// Metrics are whole pixels: left and top place the bitmap relative to the pen and baseline,
// advance moves the pen. Coverage holds w * h bytes without row padding. The atlas position is
// valid only while the font's placed map says so.
struct glyph {
  int w, h, left, top, advance;
  uint32_t x, y;  // in the atlas
  std::vector<uint8_t> coverage;
};

// The field order must match the vertex format set in d3dx_font_draw_text, because the array is
// passed to the device as raw memory.
struct tl_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

}  // namespace

// Owns the FreeType objects, the atlas and the state block; the device is borrowed and must
// outlive the font. Cached glyphs stay when the atlas restarts, and std::map keeps pointers to
// them valid as more are added.
struct d3dx_font {
  d3d_device *dev = nullptr;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int height = 0, ascent = 0, line = 0;
  std::map<uint32_t, glyph> glyphs;
  d3d_texture *atlas = nullptr;
  // Packing cursor: glyphs fill a row from left to right, and row_h is the tallest glyph in it,
  // which sets where the next row starts.
  uint32_t pen_x = 0, pen_y = 0, row_h = 0;
  uint32_t block = 0;
  std::map<uint32_t, bool> placed;  // glyphs now in the atlas
};

// The face name counts only if it is a readable file path. Next comes the HB_FONT setting,
// returned unchecked so that a bad value fails visibly when the face is opened, then the known
// system fonts.
static std::string font_path(const char *face) {
  if (face && *face && access(face, R_OK) == 0) return face;
  std::string s = os_setting_str("HB_FONT", "");
  if (!s.empty()) return s;
  static const char *k_known[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                  "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"};
  for (const char *p : k_known)
    if (access(p, R_OK) == 0) return p;
  return "";
}

// Writes at most cap code points and sets n to their number. A negative count means the text ends
// at its NUL. Bytes that cannot be converted become U+FFFD rather than stopping the text.
void d3dx_decode_sjis(const char *sjis, int count, uint32_t *out, int *n, int cap) {
  *n = 0;
  if (!sjis) return;
  size_t len = count < 0 ? std::strlen(sjis) : (size_t)count;
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == (iconv_t)-1) cd = iconv_open("UTF-32LE", "SHIFT_JIS");
  size_t i = 0;
  while (i < len && *n < cap) {
    unsigned char b = (unsigned char)sjis[i];
    // These ranges are the lead bytes of two-byte characters. A lead byte cut off at the end is
    // taken alone, fails to convert and gives U+FFFD.
    size_t clen = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    if (i + clen > len) clen = 1;
    uint32_t cp = 0xFFFD;
    if (clen == 1 && b < 0x80) {
      cp = b;
    } else if (clen == 1 && b >= 0xA1 && b <= 0xDF) {
      // The half-width block runs parallel to its byte range: 0xB1 gives 0xFF61 + 0x10 = 0xFF71.
      // This also works when iconv could not be opened.
      cp = 0xFF61 + (b - 0xA1);  // half-width katakana
    } else if (cd != (iconv_t)-1) {
      char in[2] = {sjis[i], clen == 2 ? sjis[i + 1] : '\0'};
      char outb[8];
      char *ip = in, *op = outb;
      size_t il = clen, ol = sizeof outb;
      // Success needs all four output bytes to be written, which leaves at most four free in the
      // buffer. They are joined lowest byte first.
      if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol <= 4)
        cp = (uint32_t)(unsigned char)outb[0] | (uint32_t)(unsigned char)outb[1] << 8 |
             (uint32_t)(unsigned char)outb[2] << 16 | (uint32_t)(unsigned char)outb[3] << 24;
      // Resets the converter, so a failed character cannot affect the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out[(*n)++] = cp;
    i += clen;
  }
  if (cd != (iconv_t)-1) iconv_close(cd);
}

int32_t d3dx_create_font(d3d_device *dev, int height, int width, const char *face, d3dx_font **out) {
  if (!out || height <= 0 || height > 512 || width < 0 || width > 512) return d3d_err_invalid_call;
  std::string path = font_path(face);
  auto *f = new d3dx_font;
  f->dev = dev;
  // Stops at the first failing step; the release function copes with a half-built font, and out is
  // left untouched.
  if (path.empty() || FT_Init_FreeType(&f->lib) || FT_New_Face(f->lib, path.c_str(), 0, &f->face)) {
    std::printf("d3dx: no usable font face (%s)\n", path.empty() ? "none found; set HB_FONT" : path.c_str());
    d3dx_font_release(f);
    return d3d_err_not_available;
  }
  // A width is the average (half-width) character's: full-width characters, which fill the em
  // square, take twice as much.
  FT_Set_Pixel_Sizes(f->face, (FT_UInt)(2 * width), (FT_UInt)height);
  f->height = height;
  // FreeType metrics are in 64ths of a pixel, so the shift drops the fraction: 1000 becomes 15.
  f->ascent = (int)(f->face->size->metrics.ascender >> 6);
  f->line = (int)(f->face->size->metrics.height >> 6);
  // Lines are at least as far apart as the requested height, even if the face reports less.
  if (f->line < height) f->line = height;
  if (dev) {
    if (dev->create_texture(k_atlas, k_atlas, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &f->atlas) != d3d_ok ||
        dev->create_state_block(d3d_sbt_all, &f->block) != d3d_ok) {
      d3dx_font_release(f);
      return d3d_err_not_available;
    }
  }
  *out = f;
  return d3d_ok;
}

// Accepts null and partly created fonts. The face goes before the library, because closing the
// library destroys its faces as well.
void d3dx_font_release(d3dx_font *f) {
  if (!f) return;
  if (f->atlas) f->atlas->release();
  if (f->block && f->dev) f->dev->delete_state_block(f->block);
  if (f->face) FT_Done_Face(f->face);
  if (f->lib) FT_Done_FreeType(f->lib);
  delete f;
}

// Returns the cached glyph or renders it now. A failed load is cached too, as an empty glyph with
// no advance, so it is not tried again.
static glyph *get_glyph(d3dx_font *f, uint32_t cp) {
  auto it = f->glyphs.find(cp);
  if (it != f->glyphs.end()) return &it->second;
  glyph g{};
  if (FT_Load_Char(f->face, cp, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot s = f->face->glyph;
    g.w = (int)s->bitmap.width;
    g.h = (int)s->bitmap.rows;
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.advance = (int)(s->advance.x >> 6);
    g.coverage.resize((size_t)g.w * g.h);
    // Rows are copied one at a time because FreeType's row pitch can be larger than the width.
    for (int y = 0; y < g.h; y++)
      std::memcpy(&g.coverage[(size_t)y * g.w], s->bitmap.buffer + (ptrdiff_t)y * s->bitmap.pitch, (size_t)g.w);
  }
  // A glyph too large for the atlas loses its bitmap but keeps its advance, so the text after it
  // stays in place.
  if (g.w > (int)k_atlas || g.h > (int)k_atlas) g.w = g.h = 0;
  return &f->glyphs.emplace(cp, std::move(g)).first->second;
}

// Places a glyph in the atlas; false when the atlas is full.
static bool place(d3dx_font *f, glyph *g, bool *placed) {
  if (*placed || !f->atlas || g->w == 0) return true;
  // Leaves one free pixel between neighbours. At pen_x 500 a glyph 20 wide needs 521 of 512, so it
  // starts a new row below the tallest glyph of this one.
  if (f->pen_x + (uint32_t)g->w + 1 > k_atlas) {
    f->pen_x = 0;
    f->pen_y += f->row_h + 1;
    f->row_h = 0;
  }
  if (f->pen_y + (uint32_t)g->h + 1 > k_atlas) return false;
  g->x = f->pen_x;
  g->y = f->pen_y;
  f->pen_x += (uint32_t)g->w + 1;
  f->row_h = std::max(f->row_h, (uint32_t)g->h);
  d3d_locked_rect lr;
  d3d_rect r{(int32_t)g->x, (int32_t)g->y, (int32_t)g->x + g->w, (int32_t)g->y + g->h};
  // A failed lock is not reported as a full atlas; the glyph simply stays unplaced and is left out
  // of the quads.
  if (f->atlas->lock_rect(0, &lr, &r, 0) != d3d_ok) return true;
  for (int y = 0; y < g->h; y++)
    for (int x = 0; x < g->w; x++) {
      // Coverage goes into alpha over white, so modulating with the vertex colour gives text in
      // that colour with smooth edges.
      uint32_t c = (uint32_t)g->coverage[(size_t)y * g->w + x] << 24 | 0xFFFFFFu;
      std::memcpy((uint8_t *)lr.bits + (size_t)y * lr.pitch + (size_t)x * 4, &c, 4);
    }
  f->atlas->unlock_rect(0);
  *placed = true;
  return true;
}

namespace {
struct line_layout {
  std::vector<uint32_t> cps;
  int width = 0;
};
}  // namespace

static std::vector<line_layout> layout(d3dx_font *f, const char *sjis, int count, uint32_t format, int spacing) {
  // Each byte yields at most one code point, so the byte count is enough room; the extra entry
  // keeps the buffer from being empty.
  std::vector<uint32_t> cps(count < 0 ? std::strlen(sjis ? sjis : "") + 1 : (size_t)count + 1);
  int n = 0;
  d3dx_decode_sjis(sjis, count, cps.data(), &n, (int)cps.size());
  std::vector<line_layout> lines(1);
  int tab = get_glyph(f, ' ')->advance * 8;
  for (int i = 0; i < n; i++) {
    uint32_t cp = cps[i];
    if (cp == '\r') continue;
    // In single-line mode a line feed falls through and is laid out like any other character.
    if (cp == '\n' && !(format & d3dx_dt_singleline)) {
      lines.emplace_back();
      continue;
    }
    line_layout &l = lines.back();
    if (cp == '\t' && (format & d3dx_dt_expandtabs) && tab > 0) {
      l.cps.push_back('\t');
      // Moves to the next tab stop: with stops every 64 pixels, a width of 70 becomes 128, and so
      // does a width of exactly 64.
      l.width = (l.width / tab + 1) * tab;
      continue;
    }
    l.cps.push_back(cp);
    l.width += get_glyph(f, cp)->advance + spacing;
  }
  return lines;
}

// Returns the text height in pixels, or 0 for missing arguments or no device. With the calcrect
// flag it draws nothing, only moves the right and bottom edges, and needs no device.
int d3dx_font_draw_text(d3dx_font *f, const char *sjis, int count, d3d_rect *rect, uint32_t format, uint32_t color) {
  if (!f || !sjis || !rect) return 0;
  auto lines = layout(f, sjis, count, format, 0);
  int total_h = (int)lines.size() * f->line;
  if (format & d3dx_dt_calcrect) {
    int w = 0;
    for (auto &l : lines) w = std::max(w, l.width);
    rect->right = rect->left + w;
    rect->bottom = rect->top + total_h;
    return total_h;
  }
  if (!f->dev) return 0;
  int y = rect->top;
  if (format & d3dx_dt_vcenter) y = (rect->top + rect->bottom - total_h) / 2;
  else if (format & d3dx_dt_bottom) y = rect->bottom - total_h;
  std::vector<tl_vertex> v;
  int tab = get_glyph(f, ' ')->advance * 8;
  auto &placed = f->placed;
  // Glyphs are placed in a pass of their own, before any coordinates are taken, because restarting
  // the atlas moves them.
  for (auto &l : lines)
    for (uint32_t cp : l.cps) {
      glyph *g = get_glyph(f, cp);
      bool &p = placed[cp];
      if (!place(f, g, &p)) {
        // Atlas full: start it again.
        placed.clear();
        f->pen_x = f->pen_y = f->row_h = 0;
        // Clearing the map destroyed the entry p referred to, so a new one must be fetched.
        bool &q = placed[cp];
        place(f, g, &q);
      }
    }
  for (auto &l : lines) {
    int x = rect->left;
    if (format & d3dx_dt_center) x = (rect->left + rect->right - l.width) / 2;
    else if (format & d3dx_dt_right) x = rect->right - l.width;
    int base = y + f->ascent;
    int pen = x;
    for (uint32_t cp : l.cps) {
      if (cp == '\t') {
        pen = x + ((pen - x) / tab + 1) * tab;
        continue;
      }
      glyph *g = get_glyph(f, cp);
      if (g->w > 0 && placed[cp]) {
        // Pixel centres lie on whole coordinates, so the half-pixel shift lines up texels with
        // pixels. With the pen at 10, left 1 and width 8, the quad spans 10.5 to 18.5 and covers
        // pixels 11 to 18.
        float x0 = (float)(pen + g->left) - 0.5f, y0 = (float)(base - g->top) - 0.5f;
        float x1 = x0 + (float)g->w, y1 = y0 + (float)g->h;
        bool clip = !(format & d3dx_dt_noclip);
        // Clipping drops quads that lie wholly outside the rectangle; one that overlaps an edge is
        // drawn whole.
        if (!clip || (x1 > rect->left && x0 < rect->right && y1 > rect->top && y0 < rect->bottom)) {
          float u0 = (float)g->x / k_atlas, v0 = (float)g->y / k_atlas;
          float u1 = (float)(g->x + g->w) / k_atlas, v1 = (float)(g->y + g->h) / k_atlas;
          tl_vertex a = {x0, y0, 0, 1, color, u0, v0}, b = {x1, y0, 0, 1, color, u1, v0};
          tl_vertex c = {x1, y1, 0, 1, color, u1, v1}, d = {x0, y1, 0, 1, color, u0, v1};
          v.insert(v.end(), {a, d, c, c, b, a});
        }
      }
      pen += g->advance;
    }
    y += f->line;
  }
  // With nothing to draw, the device state is not touched.
  if (v.empty()) return total_h;
  d3d_device *dev = f->dev;
  // Records the caller's state at this moment; applying the block after the draw puts back
  // everything changed in between.
  dev->capture_state_block(f->block);
  dev->set_render_state(d3d_rs_lighting, 0);
  dev->set_render_state(d3d_rs_zenable, 0);
  dev->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  dev->set_render_state(d3d_rs_fogenable, 0);
  dev->set_render_state(d3d_rs_alphablendenable, 1);
  dev->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  dev->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
  dev->set_render_state(d3d_rs_alphatestenable, 0);
  dev->set_render_state(d3d_rs_colorwriteenable, 0xF);
  dev->set_texture(0, f->atlas);
  dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  dev->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_modulate);
  dev->set_texture_stage_state(0, d3d_tss_alphaarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_alphaarg2, d3d_ta_diffuse);
  dev->set_texture_stage_state(0, d3d_tss_texcoordindex, 0);
  dev->set_texture_stage_state(0, d3d_tss_texturetransformflags, 0);
  dev->set_texture_stage_state(0, d3d_tss_minfilter, d3d_texf_point);
  dev->set_texture_stage_state(0, d3d_tss_magfilter, d3d_texf_point);
  dev->set_texture_stage_state(0, d3d_tss_mipfilter, d3d_texf_none);
  dev->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_disable);
  dev->set_pixel_shader(0);
  dev->set_vertex_shader(d3d_fvf_xyzrhw | d3d_fvf_diffuse | 0x100);
  dev->draw_primitive_up(d3d_pt_trianglelist, (uint32_t)(v.size() / 3), v.data(), sizeof(tl_vertex));
  dev->apply_state_block(f->block);
  return total_h;
}

// Both results are zeroed first, so w and h must be valid pointers even when the font or text is
// null. Spacing is added after each character, including the last.
void d3dx_font_measure(d3dx_font *f, const char *sjis, int spacing, int *w, int *h) {
  *w = *h = 0;
  if (!f || !sjis) return;
  auto lines = layout(f, sjis, -1, 0, spacing);
  for (auto &l : lines) *w = std::max(*w, l.width);
  *h = (int)lines.size() * f->line;
}

// Draws white text into a bitmap of bw pixels per row and returns the widest line in pixels, or 0
// for bad arguments. Parts outside the bitmap are skipped.
int d3dx_font_render(d3dx_font *f, const char *sjis, int x, int y, int spacing, uint32_t *bmp, int bw, int bh) {
  if (!f || !sjis || !bmp || bw <= 0 || bh <= 0) return 0;
  auto lines = layout(f, sjis, -1, 0, spacing);
  int widest = 0, ly = y;
  for (auto &l : lines) {
    int pen = x, base = ly + f->ascent;
    for (uint32_t cp : l.cps) {
      glyph *g = get_glyph(f, cp);
      for (int gy = 0; gy < g->h; gy++)
        for (int gx = 0; gx < g->w; gx++) {
          int px = pen + g->left + gx, py = base - g->top + gy;
          if (px < 0 || py < 0 || px >= bw || py >= bh) continue;
          uint32_t c = g->coverage[(size_t)gy * g->w + gx];
          uint32_t &d = bmp[(size_t)py * bw + px];
          uint32_t old = d & 255;
          // Keeps the brighter of old and new, so overlapping glyphs do not erase each other.
          // Coverage 0x80 is stored as opaque grey 0xFF808080.
          if (c > old) d = 0xFF000000u | c * 0x010101u;
        }
      pen += g->advance + spacing;
    }
    widest = std::max(widest, pen - x);
    ly += f->line + 1;
  }
  return widest;
}

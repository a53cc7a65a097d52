// The font texture's cells, rasterised with FreeType: ASCII in rows 0, 1, 2, 3 and 6; katakana,
// lower-case letters and the signs of the katakana sets in rows 4 and 5; in row 5 (glyph set 4)
// "w".."|" hold the kanji of the profile pad's captions.
#include "tools/datakit/font_texture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr uint32_t k_size = 1024;

struct cell_row {
  uint32_t y, w, h, columns;
};
// Pixel positions of the seven rows in a 1024 x 1024 texture.
const cell_row k_rows[7] = {
    {0, 32, 64, 32}, {256, 32, 48, 32}, {448, 32, 48, 32}, {640, 16, 32, 64},
    {704, 16, 16, 64}, {736, 16, 16, 64}, {768, 32, 32, 32},
};

// Cells 0..80 of the katakana rows.
const char32_t k_kana[] =
    U"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    U"ァィゥェォャュョッー"
    U"ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ";
static_assert(sizeof k_kana / sizeof k_kana[0] == 82);

// Row 5 (glyph set 4) shows at the cells of the bytes 'a'..'~' the insignia and panel words: the
// rank names' kanji (a..r), the injury, defeat, sex and age words; '}' is a full block.
const char32_t k_insignia[] = U"一二上等兵伍長軍曹准少中大尉佐将元帥負傷撃破男女性別年齢█誤";
static_assert(sizeof k_insignia / sizeof k_insignia[0] == 31);

void fill_cell(dk_image &img, int row, int cell) {
  const cell_row &r = k_rows[row];
  const uint32_t cx = (static_cast<uint32_t>(cell) % r.columns) * r.w;
  const uint32_t cy = r.y + (static_cast<uint32_t>(cell) / r.columns) * r.h;
  for (uint32_t y = cy; y < cy + r.h; y++)
    for (uint32_t x = cx; x < cx + r.w; x++) img.at(x, y) = 0xFFFFFFFF;
}

void draw_cell(FT_Face face, dk_image &img, int row, int cell, char32_t ch) {
  const cell_row &r = k_rows[row];
  const uint32_t cx = (static_cast<uint32_t>(cell) % r.columns) * r.w;
  const uint32_t cy = r.y + (static_cast<uint32_t>(cell) / r.columns) * r.h;
  // Full-width characters fill the cell's width, half-width ones take half an em.
  const bool wide = ch >= 0x3000;
  const uint32_t em = std::min(r.h, wide ? r.w : r.w * 2);
  FT_Set_Pixel_Sizes(face, 0, em);
  if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) return;
  const FT_GlyphSlot g = face->glyph;
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descent = static_cast<int>(-face->size->metrics.descender >> 6);
  const int base = static_cast<int>(cy) + (static_cast<int>(r.h) - (ascent + descent)) / 2 + ascent;
  const int left = static_cast<int>(cx) + (static_cast<int>(r.w) - static_cast<int>(g->advance.x >> 6)) / 2;
  for (unsigned y = 0; y < g->bitmap.rows; y++)
    for (unsigned x = 0; x < g->bitmap.width; x++) {
      const int px = left + g->bitmap_left + static_cast<int>(x), py = base - g->bitmap_top + static_cast<int>(y);
      if (px < static_cast<int>(cx) || px >= static_cast<int>(cx + r.w) || py < static_cast<int>(cy) ||
          py >= static_cast<int>(cy + r.h))
        continue;
      const uint32_t c = g->bitmap.buffer[y * static_cast<unsigned>(g->bitmap.pitch) + x];
      uint32_t &t = img.at(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
      if (c > (t >> 24)) t = c << 24 | 0xFFFFFF;
    }
}

}  // namespace

std::string dk_font_face_path() {
  if (const char *s = std::getenv("HB_FONT"); s && *s) return s;
  for (const char *p : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                        "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"})
    if (access(p, R_OK) == 0) return p;
  return "";
}

bool dk_font_texture(dk_image *out) {
  const std::string path = dk_font_face_path();
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (path.empty() || FT_Init_FreeType(&lib) || FT_New_Face(lib, path.c_str(), 0, &face)) {
    std::fprintf(stderr, "datakit: font: no usable Japanese gothic face (%s); set HB_FONT\n",
                 path.empty() ? "none found" : path.c_str());
    if (lib) FT_Done_FreeType(lib);
    return false;
  }
  *out = dk_image(k_size, k_size, 0x00FFFFFF);
  for (int row : {0, 1, 2, 3, 6})
    for (char32_t b = 0x21; b <= 0x7E; b++) draw_cell(face, *out, row, static_cast<int>(b - 0x20), b);
  for (int row : {4, 5}) {
    for (int k = 0; k < 81; k++) draw_cell(face, *out, row, k, k_kana[k]);
    for (char32_t b = 'a'; b <= 'z'; b++)
      if (row == 4) draw_cell(face, *out, row, static_cast<int>(b) - 16, b);
    if (row == 5)
      for (char32_t b = 'a'; b <= '~'; b++) {
        if (b == '}') fill_cell(*out, row, static_cast<int>(b) - 16);
        else draw_cell(face, *out, row, static_cast<int>(b) - 16, k_insignia[b - 'a']);
      }
    // The signs that bytes 0x21..0x30 reach (byte + 79); row 5's cell 120 stays the full-width space.
    for (char32_t b = 0x21; b <= 0x30; b++) {
      const int cell = static_cast<int>(b) + 79;
      if (row == 5 && cell == 120) continue;
      draw_cell(face, *out, row, cell, b);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return true;
}

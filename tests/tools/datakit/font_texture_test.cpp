// The kit's font texture: glyph set 4's cells of the panel words and the full block, against the
// same bytes' cells of the lower-case row above.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tools/datakit/font_texture.h"

namespace {
// The alpha bytes of the 16 x 16 cell of `byte` in texture row 4 (y 704) or 5 (y 736).
std::vector<uint8_t> cell(const dk_image &img, int row, char byte) {
  const uint32_t c = static_cast<uint32_t>(byte) - 16, x0 = c % 64 * 16, y0 = (row == 4 ? 704u : 736u) + c / 64 * 16;
  std::vector<uint8_t> a;
  for (uint32_t y = y0; y < y0 + 16; ++y)
    for (uint32_t x = x0; x < x0 + 16; ++x) a.push_back(static_cast<uint8_t>(img.at(x, y) >> 24));
  return a;
}
int inked(const std::vector<uint8_t> &a) {
  int n = 0;
  for (uint8_t v : a) n += v > 128;
  return n;
}

TEST(FontTexture, GlyphSet4HoldsThePanelWordsAndTheBlock) {
  dk_image img;
  if (!dk_font_texture(&img)) GTEST_SKIP() << "no Japanese gothic face";
  // Injured, defeated, sex, age, mistaken: each its own kanji, none the row above's letter.
  std::set<std::vector<uint8_t>> seen;
  for (char b : {'s', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '~'}) {
    const std::vector<uint8_t> k = cell(img, 5, b);
    EXPECT_GT(inked(k), 30) << b;
    EXPECT_NE(k, cell(img, 4, b)) << b;
    EXPECT_TRUE(seen.insert(k).second) << b;
  }
  EXPECT_EQ(inked(cell(img, 5, '}')), 256);  // the gauge's block fills its cell
}
}  // namespace

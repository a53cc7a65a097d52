// The shop-name entry: group sizes, every character drawable with the installed font, grid moves,
// the pages' walkthroughs in and outside region J, and the name's bounds.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cstring>

#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
class ShopName : public TestModeRig {
 protected:
  uint8_t options[kCfgGameOptionsSize] = {};
  void start(char region, const char *name = "") {
    setup(region, "good");
    std::memset(options, 0, sizeof options);
    std::strncpy(reinterpret_cast<char *>(options + kOptShopName), name, 33);
    shopname_entry_start(options);
    frame();
  }
  int32_t frame() { return rig.step_with([] { return shopname_entry_step(); }); }
  void tap(const char *n) {
    rig.press(n);
    frame();
    frame();
  }
  // The character under the cursor as drawn (red, system font), in UTF-8.
  std::string cursor_char() const {
    for (const tm_drawn &d : rig.drawn())
      if (d.kind == 'd' && d.color == kTmRed && d.text.size() == 2) return utf8(d.text);
    return "(none)";
  }
  static std::string utf8(const std::string &sjis) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    char out[64] = {};
    char *in = const_cast<char *>(sjis.data()), *to = out;
    size_t il = sjis.size(), ol = sizeof out - 1;
    iconv(cd, &in, &il, &to, &ol);
    iconv_close(cd);
    return out;
  }
  std::string name() const { return reinterpret_cast<const char *>(options + kOptShopName); }
};

TEST_F(ShopName, GroupSizesFollowTheirTables) {
  const int sizes[53] = {41, 58, 27, 54, 35, 235, 182, 46, 108, 172, 112, 397, 40, 115, 99, 109, 86, 29,
                         66, 120, 19, 19, 1,  12, 14, 118, 87, 68,  35,  97,  33,  16, 10, 18, 26, 18,
                         58, 32, 54, 40, 19, 66, 5,  33, 29, 19, 147, 62, 48,  66,  115, 85, 88};
  for (int g = 0; g < 53; ++g) EXPECT_EQ(namein_kanji_group_size(g), sizes[g]) << g;
  EXPECT_EQ(namein_kanji_group_size(53), 0);
  EXPECT_EQ(namein_kanji_group(-1), nullptr);
  EXPECT_EQ(namein_kanji_group(36)[0], namein_kanji_group(1)[0]);
  EXPECT_EQ(namein_kanji_group(22)[0], 0x9447);
  EXPECT_EQ(namein_reading_group(5), 5);
  for (int none : {36, 38, 46, 47, 48, -1}) EXPECT_EQ(namein_reading_group(none), -1);
}

TEST_F(ShopName, EveryCharacterHasAGlyphInTheInstalledFont) {
  const char *font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "no IPA Gothic";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, font, 0, &face), 0);
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  std::string missing;
  for (int g = 0; g < 53; ++g) {
    for (int i = 0; i < namein_kanji_group_size(g); ++i) {
      const uint16_t c = namein_kanji_group(g)[i];
      char in[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
      uint32_t u = 0;
      char *ip = in, *op = reinterpret_cast<char *>(&u);
      size_t il = 2, ol = 4;
      ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << g << " " << i;
      // The face has no N-ary summation (0x8794, U+2211); every other character is drawn.
      if (FT_Get_Char_Index(face, u) == 0 && c != 0x8794) missing += " " + std::to_string(g) + ":" + std::to_string(c);
    }
  }
  iconv_close(cd);
  EXPECT_EQ(missing, "");
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

struct move_case {
  int columns, group, move, cursor;
  int to, event;
};

TEST_F(ShopName, GridMoves) {
  // moves: 0 right, 1 left, 2 up, 3 down, 4 none, 5 last column, 6 into the group
  const move_case cases[] = {
      {5, 51, 0, 4, 5, 1},     // right into the next row
      {5, 51, 0, 84, 80, 5},   // past the end of a crossing group: the last row's start
      {10, 47, 0, 61, 0, 1},   // past the end elsewhere: back to 0
      {5, 51, 1, 5, 4, 2},     // left from a row start
      {5, 51, 1, 0, 4, 6},     // below 0 in a crossing group
      {10, 47, 1, 0, 61, 2},   // below 0 elsewhere
      {10, 46, 1, 110, 109, 7},
      {30, 5, 2, 3, 213, 3},   // up from the top row: the same column of the last row (235 = 7 x 30 + 25)
      {30, 5, 2, 28, 208, 3},  // that column is short in the last row: one row further up
      {10, 47, 3, 61, 1, 0},   // down from the last character: the top row
      {10, 47, 3, 55, 5, 4},   // down past the end: the top row
      {10, 47, 4, 3, 3, 0},
      {10, 47, 5, 3, 9, 0},
      {10, 47, 6, 70, 60, 0},
      {10, 47, 4, 70, 70, 7},
  };
  for (const move_case &c : cases) {
    int cursor = c.cursor;
    const int ev = grid_move(c.columns, c.group, c.move, &cursor);
    EXPECT_EQ(cursor, c.to) << c.group << " move " << c.move << " from " << c.cursor;
    EXPECT_EQ(ev, c.event) << c.group << " move " << c.move << " from " << c.cursor;
  }
}

TEST_F(ShopName, KanaPageWalkthroughInRegionJ) {
  start('J');
  EXPECT_EQ(cursor_char(), "あ");
  EXPECT_TRUE(rig.shows("P2 START = CHANGE KANJI"));
  for (int i = 0; i < 4; ++i) tap("P1T");
  EXPECT_EQ(cursor_char(), "お");
  tap("P1T");
  EXPECT_EQ(cursor_char(), "ア");
  for (int i = 0; i < 4; ++i) tap("P1T");
  EXPECT_EQ(cursor_char(), "オ");
  tap("P1T");
  EXPECT_EQ(cursor_char(), "あ");
  tap("OPT1");  // down
  EXPECT_EQ(cursor_char(), "か");
  tap("P2T");
  EXPECT_EQ(cursor_char(), "コ");
  tap("P1T");
  EXPECT_EQ(cursor_char(), "か");
  tap("P2S");  // the kanji of か
  EXPECT_EQ(cursor_char(), "下");
  size_t glyphs = 0, rows = 0;
  for (const tm_drawn &d : rig.drawn())
    if (d.kind == 'd' && d.color == kTmWhite && d.y >= 40 && d.y < 332) {
      glyphs += d.text.size() / 2;
      ++rows;
    }
  EXPECT_EQ(glyphs, 235u);
  EXPECT_EQ(rows, 8u);  // rows of 30
  tap("P1S");  // enter
  EXPECT_EQ(utf8(name()), "下");
  tap("P4S");  // back to the kana page, on か again
  EXPECT_EQ(cursor_char(), "か");
  tap("P1S");
  EXPECT_EQ(utf8(name()), "下か");
  // P1 and P2 triggers together: backspace.
  rig.hold("P2T", 3);
  frame();
  rig.press("P1T");
  frame();
  frame();
  frame();
  EXPECT_EQ(utf8(name()), "下");
  EXPECT_EQ(cursor_char(), "コ");  // the P2 trigger pressed first moved left
  tap("P1T");
  // を has no kanji.
  for (int i = 0; i < 8; ++i) tap("OPT1");
  tap("P1T");
  EXPECT_EQ(cursor_char(), "を");
  tap("P2S");
  EXPECT_EQ(cursor_char(), "を");
  rig.press("P4S");
  frame();
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(frame(), 1);  // done
}

TEST_F(ShopName, SymbolPagesOutsideRegionJ) {
  start('U');
  EXPECT_EQ(cursor_char(), "０");
  EXPECT_FALSE(rig.shows("P2 START = CHANGE KANJI"));
  tap("P3S");
  EXPECT_EQ(cursor_char(), "　");
  tap("P3S");
  EXPECT_EQ(cursor_char(), "Α");
  tap("P3S");
  EXPECT_EQ(cursor_char(), "０");
  tap("P3S");
  // On page 1 the right group is reached across the edge.
  for (int i = 0; i < 9; ++i) tap("P1T");
  tap("P1T");
  EXPECT_EQ(cursor_char(), "─");
  tap("P4S");  // back to page 0
  EXPECT_EQ(cursor_char(), "０");
  rig.press("P4S");
  frame();
  frame();
  EXPECT_EQ(frame(), 1);
}

TEST_F(ShopName, TheNameStaysWithinItsBytes) {
  // 31 bytes ending in a lone lead byte: the lead byte is dropped.
  std::string stored;
  for (int i = 0; i < 15; ++i) stored += "\x82\xA0";
  stored += "\x82";
  start('J', stored.c_str());
  EXPECT_EQ(name(), stored);  // nothing is written before a change
  tap("P1S");
  EXPECT_EQ(name().size(), 32u);
  tap("P1S");  // full: ignored
  EXPECT_EQ(name().size(), 32u);
  // Delete takes one character, also a single-byte one.
  start('J', "AB\x82\xA0" "C");
  rig.hold("P2T", 3);
  frame();
  rig.press("P1T");
  frame();
  frame();
  frame();
  EXPECT_EQ(name(), "AB\x82\xA0");
  rig.hold("P2T", 3);
  frame();
  rig.press("P1T");
  frame();
  frame();
  frame();
  EXPECT_EQ(name(), "AB");
  // An empty name stays empty.
  start('J');
  rig.hold("P2T", 3);
  frame();
  rig.press("P1T");
  frame();
  frame();
  EXPECT_EQ(name(), "");
}
}  // namespace

// The network error panel, drawn on a recording canvas.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/region.h"
#include "core/settings.h"
#include "net/errpanel.h"

namespace {
// Canvas calls are kept here as text in call order, so a test can compare a whole build, order
// included, with a list of strings.
std::vector<std::string> g_rec;
// c_create and c_load both number their bitmaps from this counter, so a picture and a drawn piece
// do not share a number. The icon, loaded first, is 0 and the 640x480 panel is 1.
int g_next = 0;
void add(const char *fmt, auto... a) {
  char t[512];
  std::snprintf(t, sizeof t, fmt, a...);
  g_rec.emplace_back(t);
}
int c_create(int w, int h) {
  add("create %d %dx%d", g_next, w, h);
  return g_next++;
}
void c_destroy(int b) { add("destroy %d", b); }
void c_round(int b, int x1, int y1, int x2, int y2, int cw, int ch, uint32_t fill, uint32_t pen, int pw) {
  add("round %d (%d,%d)-(%d,%d) %dx%d fill %06X pen %06X %d", b, x1, y1, x2, y2, cw, ch, fill, pen, pw);
}
void c_line(int b, int x1, int y1, int x2, int y2, uint32_t c, int w) {
  add("line %d (%d,%d)-(%d,%d) %06X %d", b, x1, y1, x2, y2, c, w);
}
void c_text(int b, int x, int y, int w, int h, int height, uint32_t c, const char *s, int len, int centred) {
  // The precision in %.*s stops at len bytes, so the record holds just what the panel asked to
  // draw.
  add("text %d (%d,%d) %dx%d h%d %06X c%d [%.*s]", b, x, y, w, h, height, c, centred, len, s);
}
int c_load(const char *path, int w, int h) {
  add("load %s %dx%d -> %d", path, w, h, g_next);
  return g_next++;
}
void c_copy(int d, int dx, int dy, int s, int sx, int sy, int w, int h) {
  add("copy %d (%d,%d) <- %d (%d,%d) %dx%d", d, dx, dy, s, sx, sy, w, h);
}
void c_show(int window, int b) { add("show window %d <- %d", window, b); }
const net_panel_canvas kCanvas{c_create, c_destroy, c_round, c_line, c_text, c_load, c_copy, c_show};

struct Panel : ::testing::Test {
  void SetUp() override {
    net_errpanel_set_canvas(&kCanvas);
    g_rec.clear();
    g_next = 0;
    machine_region_reset_for_tests();
  }
  void TearDown() override {
    // Freeing comes before the canvas is taken away, because it calls destroy through that canvas.
    net_errpanel_free();
    net_errpanel_set_canvas(nullptr);
    machine_region_reset_for_tests();
  }
};

TEST_F(Panel, Code2000InEnglish) {
  machine_set_region(2);  // U: the LANGUAGE option (0, English)
  cfg_fill_defaults(cfg_get_block());
  ASSERT_EQ(net_errpanel_build_main(0, 2000), 0);
  // The icon is loaded and six bitmaps are made, then the pieces are drawn on their own bitmaps,
  // copied onto panel 1 and shown. A copy may take less than the bitmap holds: number 5 is 140
  // rows high but 100 are copied.
  const std::vector<std::string> want = {
      "load ./error_icons32.bmp 32x36 -> 0",
      "create 1 640x480",
      "create 2 408x3",
      "create 3 368x20",
      "create 4 200x16",
      "create 5 400x140",
      "create 6 400x60",
      "round 1 (100,112)-(540,336) 10x10 fill 000000 pen 0000FF 5",
      "line 2 (0,1)-(408,1) 0000FF 3",
      "text 3 (0,0) 368x20 h18 FFFFFF c0 [Unable to connect to the router]",
      "text 4 (0,0) 200x16 h16 0000FF c0 [5-2000-0000]",
      std::string("text 5 (0,0) 400x240 h16 FFFFFF c0 [") + net_errpanel_detail(0, false) + "]",
      "text 6 (0,0) 400x60 h16 FFFFFF c1 [    SERVICE BUTTON = GAME MODE (OFFLINE)\nTEST BUTTON = TEST MODE   \n]",
      "copy 1 (116,168) <- 2 (0,0) 408x3",
      "copy 1 (160,124) <- 3 (0,0) 368x20",
      "copy 1 (160,146) <- 4 (0,0) 200x16",
      "copy 1 (120,176) <- 5 (0,0) 400x100",
      "copy 1 (120,282) <- 6 (0,0) 400x50",
      "copy 1 (120,120) <- 0 (0,0) 32x36",
      "show window 0 <- 1",
  };
  EXPECT_EQ(g_rec, want);
  // The literal is split because E is a hex digit: written together, \x81EE would be read as one
  // escape.
  EXPECT_EQ(std::string(net_errpanel_detail(0, false)).substr(0, 3), "\x81" "E" "E") << "a Shift-JIS bullet";

  g_rec.clear();
  EXPECT_EQ(net_errpanel_show_main(), 0);
  EXPECT_EQ(g_rec.back(), "show window 0 <- 1");
  EXPECT_EQ(net_errpanel_show_sub(), 1) << "no sub panel was built";
  g_rec.clear();
  net_errpanel_free();
  EXPECT_EQ(g_rec.size(), 7u) << "every piece's bitmap";
  g_rec.clear();
  net_errpanel_free();
  EXPECT_TRUE(g_rec.empty()) << "nothing built: nothing freed";
  EXPECT_EQ(net_errpanel_show_main(), 1);
}

TEST_F(Panel, Code2002InJapaneseOnTheSubWindow) {
  machine_set_region(0);  // J: Japanese
  ASSERT_EQ(net_errpanel_build_sub(1, 2002), 0);
  // The calls come in the same order as for the main panel: one load, six creates, the frame and
  // the line fill 0 to 8, so the title is at 9 and the button text at 12.
  EXPECT_EQ(g_rec[9], std::string("text 3 (0,0) 368x20 h18 FFFFFF c0 [") + net_errpanel_title(1, true) + "]");
  EXPECT_EQ(g_rec[10], "text 4 (0,0) 200x16 h16 0000FF c0 [5-2002-0000]");
  EXPECT_NE(g_rec[12].find("(STANDBY)"), std::string::npos);
  EXPECT_EQ(g_rec.back(), "show window 1 <- 1");
  EXPECT_EQ(net_errpanel_show_sub(), 0);
}

TEST_F(Panel, RowsAndCodeTexts) {
  EXPECT_EQ(net_errpanel_row(2000), 0);
  EXPECT_EQ(net_errpanel_row(2002), 1);
  EXPECT_EQ(net_errpanel_row(911), 2);
  EXPECT_EQ(net_errpanel_row_code(0), 2000);
  EXPECT_EQ(net_errpanel_row_code(1), 2002);
  EXPECT_EQ(net_errpanel_row_code(2), -1);
  EXPECT_STREQ(net_errpanel_title(2, false), "Unable to connect to central server") << "row 1's texts";
  char t[16];
  net_errpanel_code_text(2004, 0, t);
  // 2004 has no row of its own, so 9999 is printed in its place.
  EXPECT_STREQ(t, "5-9999-0000");
  net_errpanel_code_text(2002, 100, t);
  EXPECT_STREQ(t, "5-2002-0100");
  net_errpanel_code_text(2002, 1234567, t);
  // The full text would be 5-2002-1234567; the cut at 11 characters keeps four digits and, with
  // the terminator, fits t.
  EXPECT_STREQ(t, "5-2002-1234") << "11 characters drawn";
  net_errpanel_code_text(2002, -5, t);
  // The sign counts towards the four-character width, so -5 becomes -005 after the dash.
  EXPECT_STREQ(t, "5-2002--005");
}
}  // namespace

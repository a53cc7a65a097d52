// The dialog layer: its keyboard-script items, text layout on the canvas, PNG capture, and the
// modal window closed by script frame, script time and time-out on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_script.h"

namespace {
struct script_case {
  const char *text;
  int frame;
  uint32_t ms;
  int expect;
};

TEST(DialogScript, ItemsAreDueByFrameOrByTime) {
  const script_case cases[] = {
      {.text = "", .frame = 100, .ms = 100000, .expect = kDialogKeyNone},
      {.text = "D3:RETURN", .frame = 2, .ms = 5000, .expect = kDialogKeyNone},
      {.text = "D3:RETURN", .frame = 3, .ms = 0, .expect = kDialogKeyEnter},
      {.text = "D500ms:ESCAPE", .frame = 1000, .ms = 499, .expect = kDialogKeyNone},
      {.text = "D500ms:esc", .frame = 1, .ms = 500, .expect = kDialogKeyEscape},
      // The game's own items are skipped; separators may be ',', ';' or spaces.
      {.text = "10:SPACE:down,12:SPACE:up;D1:ENTER", .frame = 1, .ms = 0, .expect = kDialogKeyEnter},
      {.text = "30:RETURN D9:RETURN", .frame = 8, .ms = 0, .expect = kDialogKeyNone},
      {.text = "t20:RETURN:down,D2:ESCAPE:down", .frame = 2, .ms = 0, .expect = kDialogKeyEscape},
      {.text = "D2:ESCAPE:up", .frame = 9, .ms = 0, .expect = kDialogKeyNone},
      // Unknown keys and malformed items are not taken.
      {.text = "D1:SPACE,Dx:RETURN,D1RETURN", .frame = 50, .ms = 50000, .expect = kDialogKeyNone},
  };
  for (const script_case &c : cases) {
    dialog_script s = dialog_script_parse(c.text);
    EXPECT_EQ(dialog_script_due(s, c.frame, c.ms), c.expect) << c.text << " frame " << c.frame << " ms " << c.ms;
  }
}

int lit_left(const dialog_canvas *c, int y0, int y1) {
  for (int x = 0; x < dialog_canvas_width(c); ++x)
    for (int y = y0; y < y1; ++y)
      if (dialog_canvas_pixel(c, x, y) & 0x808080) return x;
  return -1;
}

TEST(DialogCanvas, TextIsDrawnFromItsLeftEdgeAndWrapsAtSpaces) {
  ASSERT_GT(dialog_line_height(), 10) << "no font: fonts-ipafont-gothic must be installed";
  dialog_canvas *c = dialog_canvas_create(400, 200);
  ASSERT_NE(c, nullptr);
  const int lh = dialog_line_height();
  // One line fits: one line height; the ink starts at the left edge (within the glyph bearing).
  EXPECT_EQ(dialog_draw_text(c, 100, 10, 400, 200, "HARDWARE", 0xFFFFFF), lh);
  int left = lit_left(c, 10, 10 + lh);
  EXPECT_GE(left, 100);
  EXPECT_LE(left, 104);
  // A narrow rectangle breaks at the space: two lines.
  dialog_fill(c, 0);
  EXPECT_EQ(dialog_draw_text(c, 10, 10, 150, 200, "HARDWARE ERROR", 0xFFFFFF), 2 * lh);
  EXPECT_GE(lit_left(c, 10 + lh, 10 + 2 * lh), 10);
  // Clipped at the bottom: nothing below it.
  dialog_fill(c, 0);
  dialog_draw_text(c, 10, 10, 400, 20, "HARDWARE", 0xFFFFFF);
  for (int y = 20; y < 200; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(dialog_canvas_pixel(c, x, y), 0u) << x << "," << y;
  dialog_canvas_destroy(c);
}

std::vector<uint32_t> read_png(const std::string &path, int *w, int *h) {
  std::vector<uint32_t> px;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return px;
  img.format = PNG_FORMAT_BGRA;
  px.resize(static_cast<size_t>(img.width) * img.height);
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) px.clear();
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  for (uint32_t &p : px) p &= 0xFFFFFF;
  return px;
}

TEST(DialogCanvas, PngHoldsThePixelsOfItsPart) {
  dialog_canvas *c = dialog_canvas_create(64, 32);
  dialog_fill(c, 0x123456);
  dialog_draw_text(c, 40, 2, 64, 32, "X", 0xFFFFFF);
  ASSERT_EQ(dialog_canvas_write_png(c, 32, 0, 32, 32, "part.png"), 0);
  int w = 0, h = 0;
  std::vector<uint32_t> px = read_png("part.png", &w, &h);
  ASSERT_EQ(w, 32);
  ASSERT_EQ(h, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(px[y * 32 + x], dialog_canvas_pixel(c, 32 + x, y));
  EXPECT_EQ(dialog_canvas_write_png(c, 40, 0, 32, 32, "outside.png"), -1);
  dialog_canvas_destroy(c);
}

void paint_marker(dialog_canvas *c, void *user) {
  ++*static_cast<int *>(user);
  dialog_fill(c, 0);
  dialog_draw_text(c, 10, 10, dialog_canvas_width(c), dialog_canvas_height(c), "LEFT", 0xFFFFFF);
  dialog_draw_text(c, 650, 10, dialog_canvas_width(c), dialog_canvas_height(c), "RIGHT", 0xFFFFFF);
}

class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::filesystem::remove_all("cap");
    std::filesystem::create_directories("cap");
    setenv("HB_CAPTURE", "cap", 1);
  }
  void TearDown() override {
    unsetenv("HB_KEYS");
    unsetenv("HB_DIALOG_TIMEOUT_MS");
  }
};

TEST_F(DialogWindow, ClosesByScriptFrameOrTimeAndCapturesBothScreens) {
  int paints = 0;
  setenv("HB_KEYS", "5:SPACE:down,D3:RETURN", 1);
  EXPECT_EQ(dialog_run_modal(paint_marker, &paints), kDialogClosedOk);
  setenv("HB_KEYS", "D150ms:ESCAPE", 1);
  EXPECT_EQ(dialog_run_modal(paint_marker, &paints), kDialogClosedCancel);
  EXPECT_GE(paints, 2);
  // Each dialog of the run writes its two screens as 640x480 halves of the window.
  for (const char *name : {"cap/dialog1_screen0.png", "cap/dialog1_screen1.png", "cap/dialog2_screen1.png"}) {
    int w = 0, h = 0;
    std::vector<uint32_t> px = read_png(name, &w, &h);
    ASSERT_FALSE(px.empty()) << name;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
  }
  int w, h;
  std::vector<uint32_t> right = read_png("cap/dialog1_screen1.png", &w, &h);
  bool ink = false;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) ink |= right[y * 640 + x] != 0;
  EXPECT_TRUE(ink) << "the text at x 650 belongs to the second screen";
}

TEST_F(DialogWindow, HeadlessWithoutACloseItTimesOut) {
  int paints = 0;
  setenv("HB_DIALOG_TIMEOUT_MS", "200", 1);
  EXPECT_EQ(dialog_run_modal(paint_marker, &paints), kDialogTimedOut);
}
}  // namespace

// The fatal-error dialog library: its paint geometry, and the shared library's one export run
// headless with the keyboard script's close.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "haltpanel/halt_dialog.h"
#include "platform/dialog/dialog.h"

namespace {
// Left edge of the ink in rows y0..y1 and columns x0..x1; -1 without ink.
int ink_left(const dialog_canvas *c, int x0, int x1, int y0, int y1) {
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (dialog_canvas_pixel(c, x, y) & 0x808080) return x;
  return -1;
}

TEST(HaltDialog, CaptionAndCodeAreCentredOnEachScreen) {
  const int lh = dialog_line_height();
  ASSERT_GT(lh, 10) << "no font";
  dialog_canvas *c = dialog_canvas_create(1280, 480);
  halt_dialog d = halt_dialog_make();
  EXPECT_STREQ(d.caption, "HARDWARE ERROR");
  halt_dialog_set_message(&d, "5-1020-0080");
  halt_dialog_paint(c, &d);
  // Caption (14 characters) from x = 320 - 70 and 960 - 70 at y = 240; the code (11 characters)
  // from 320 - 66 and 960 - 66, two caption heights lower. The ink starts within the glyph's
  // bearing of those edges.
  const int cap_y = 240, msg_y = 240 + 2 * lh;
  struct edge {
    int x0, x1, y, expect;
  } edges[] = {{0, 640, cap_y, 250}, {640, 1280, cap_y, 890}, {0, 640, msg_y, 254}, {640, 1280, msg_y, 894}};
  for (const edge &e : edges) {
    int left = ink_left(c, e.x0, e.x1, e.y, e.y + lh);
    EXPECT_GE(left, e.expect) << e.expect;
    EXPECT_LE(left, e.expect + 4) << e.expect;
  }
  // Nothing above the caption; the background is black.
  EXPECT_EQ(ink_left(c, 0, 1280, 0, cap_y), -1);
  dialog_canvas_destroy(c);
}

TEST(HaltPanelLibrary, ExportsOnlyHaltPanelAndReturnsWhenClosed) {
  void *so = dlopen(HALTPANEL_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto halt = reinterpret_cast<void (*)(const char *)>(dlsym(so, "HaltPanel"));
  ASSERT_NE(halt, nullptr);
  EXPECT_EQ(dlsym(so, "dialog_run_modal"), nullptr) << "the dialog layer stays inside the library";
  EXPECT_EQ(dlsym(so, "os_setting_str"), nullptr);

  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::filesystem::remove_all("cap");
  std::filesystem::create_directories("cap");
  setenv("HB_CAPTURE", "cap", 1);
  setenv("HB_KEYS", "D2:ESCAPE", 1);
  halt("5-1040-0000");
  EXPECT_TRUE(std::filesystem::exists("cap/dialog1_screen0.png"));
  EXPECT_TRUE(std::filesystem::exists("cap/dialog1_screen1.png"));
  setenv("HB_KEYS", "D100ms:RETURN", 1);
  halt(nullptr);  // no text: the caption alone
  EXPECT_TRUE(std::filesystem::exists("cap/dialog2_screen0.png"));
  unsetenv("HB_KEYS");
  dlclose(so);
}
}  // namespace

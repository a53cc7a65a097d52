// Fatal errors: the code text, a fatal raised on a worker thread shown by the main loop's call
// in the fatal-error library's dialog on both screens (captured headless as PNG and compared with
// the code drawn where the dialog draws it), and the per-frame hardware checks.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.h"
#include "core/main_loop.h"
#include "platform/dialog/dialog.h"

namespace fs = std::filesystem;

namespace {
std::string last() {
  char t[18];
  fatal_last_text(t);
  return t;
}

TEST(Fatal, CodesAreFormattedAndCutAt17Characters) {
  struct format_case {
    int kind, code, sub;
    const char *text;
    int cut;
  } cases[] = {
      {5, 1020, 80, "5-1020-0080", 0},
      {123, 1, 2, "123-0001-0002", 0},
      {0, 0, 7, "0-0000-0007", 0},
      {2, 1005, 3, "2-1005-0003", 0},
      {-1, -2, 3, "-1--002-0003", 0},
      {123456, 12345, 1234, "123456-12345-1234", 0},
      {1234567, 12345, 1234, "1234567-12345-123", 1},
  };
  for (const format_case &c : cases) {
    char out[18];
    EXPECT_EQ(fatal_format_code(out, c.kind, c.code, c.sub), c.cut) << c.text;
    EXPECT_STREQ(out, c.text);
  }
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

// The screen (640x480) holds `text` drawn from the dialog's message position: the same pixels as
// the text drawn alone there, in the message's band.
bool screen_shows(const std::vector<uint32_t> &screen, const char *text) {
  if (screen.size() != 640u * 480u) return false;
  const int lh = dialog_line_height();
  const int len = static_cast<int>(std::strlen(text));
  dialog_canvas *ref = dialog_canvas_create(640, 480);
  const int top = 240 + 2 * lh;
  dialog_draw_text(ref, 320 - (len * 12) / 2, top, 640, 480, text, 0xFFFFFF);
  bool same = true, ink = false;
  for (int y = top; y < top + lh; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t r = dialog_canvas_pixel(ref, x, y);
      ink |= r != 0;
      same &= screen[y * 640 + x] == r;
    }
  dialog_canvas_destroy(ref);
  return same && ink;
}

// The dialogs captured since the folder was emptied, in the order shown: "cap/dialog<k>_screen".
std::vector<std::string> dialogs_captured() {
  std::vector<std::pair<int, std::string>> found;
  for (const auto &e : fs::directory_iterator("cap")) {
    int k = 0;
    const std::string name = e.path().filename().string();
    if (std::sscanf(name.c_str(), "dialog%d_", &k) == 1 && name == "dialog" + std::to_string(k) + "_screen0.png")
      found.emplace_back(k, "cap/dialog" + std::to_string(k) + "_screen");
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto &f : found) names.push_back(f.second);
  return names;
}

class FatalPath : public ::testing::Test {
 protected:
  void SetUp() override {
    fatal_reset_for_tests();
    fs::remove_all("cap");
    fs::create_directories("cap");
    setenv("HB_CAPTURE", "cap", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  void TearDown() override {
    unsetenv("HB_KEYS");
    fatal_reset_for_tests();
  }
};

TEST_F(FatalPath, AWorkerRecordsTheCodeAndTheMainLoopShowsItOnBothScreens) {
  std::thread worker([] { fatal_halt(5, 1040, 0); });
  worker.join();
  EXPECT_TRUE(fatal_is_set());
  EXPECT_TRUE(sys_get_exit_request());
  EXPECT_EQ(last(), "5-1040-0000");
  EXPECT_TRUE(dialogs_captured().empty()) << "the worker shows nothing";

  setenv("HB_KEYS", "D3:RETURN", 1);
  EXPECT_EQ(fatal_show_pending(), 1);
  EXPECT_EQ(fatal_show_pending(), 0) << "each code is shown once";
  std::vector<std::string> shown = dialogs_captured();
  ASSERT_EQ(shown.size(), 1u);
  for (const std::string &name : {shown[0] + "0.png", shown[0] + "1.png"}) {
    int w = 0, h = 0;
    std::vector<uint32_t> px = read_png(name, &w, &h);
    ASSERT_EQ(w, 640) << name;
    ASSERT_EQ(h, 480) << name;
    EXPECT_TRUE(screen_shows(px, "5-1040-0000")) << name;
    EXPECT_FALSE(screen_shows(px, "5-1040-0001")) << name;
  }
}

TEST_F(FatalPath, TwoFailuresInOneFrameShowTwoDialogsInTurn) {
  fatal_halt(5, 1010, 1);
  fatal_halt_sub(12);
  setenv("HB_KEYS", "D50ms:ESCAPE", 1);
  EXPECT_EQ(fatal_show_pending(), 2);
  std::vector<std::string> shown = dialogs_captured();
  ASSERT_EQ(shown.size(), 2u);
  int w, h;
  EXPECT_TRUE(screen_shows(read_png(shown[0] + "1.png", &w, &h), "5-1010-0001"));
  EXPECT_TRUE(screen_shows(read_png(shown[1] + "0.png", &w, &h), "0-0000-0012"));
}

int yes() { return 1; }
int no() { return 0; }
int sensor_100(int *code) {
  *code = 100;
  return 1;
}
int sensor_ok(int *) { return 0; }

TEST_F(FatalPath, HardwareChecksRaiseTheirCodesUnlessInCheckMode) {
  // Probes: I/O thread stopped, check mode, main board, gun board, gun sensor.
  const struct {
    fatal_hw_probes probes;
    const char *code;  // "" for none
  } cases[] = {
      {{no, no, yes, no, sensor_ok}, "5-1010-0001"},
      {{no, no, no, yes, sensor_ok}, "5-1010-0002"},
      {{no, no, no, no, sensor_100}, "5-1010-0105"},
      {{yes, no, no, no, sensor_ok}, "5-1070-0000"},
      {{no, no, no, no, sensor_ok}, ""},
      {{no, yes, yes, yes, sensor_100}, ""},                // check mode: the boards are not checked
      {{yes, yes, yes, yes, sensor_100}, "5-1070-0000"},    // only the I/O thread's stop counts then
      {{no, no, yes, yes, sensor_100}, "5-1010-0105"},      // all three: the sensor's is the last
  };
  for (const auto &c : cases) {
    fatal_reset_for_tests();
    fatal_set_hw_probes(&c.probes);
    sys_check_fatal();
    EXPECT_EQ(last(), c.code);
    EXPECT_EQ(fatal_is_set(), c.code[0] != 0) << c.code;
  }
  // All three boards failing raise three codes, each shown once, in the order checked.
  fatal_reset_for_tests();
  const fatal_hw_probes all = {no, no, yes, yes, sensor_100};
  fatal_set_hw_probes(&all);
  sys_check_fatal();
  sys_check_fatal();  // a failure seen again is not a new one
  setenv("HB_KEYS", "D50ms:ESCAPE", 1);
  EXPECT_EQ(fatal_show_pending(), 3);
  std::vector<std::string> shown = dialogs_captured();
  ASSERT_EQ(shown.size(), 3u);
  int w, h;
  EXPECT_TRUE(screen_shows(read_png(shown[0] + "0.png", &w, &h), "5-1010-0001"));
  EXPECT_TRUE(screen_shows(read_png(shown[1] + "0.png", &w, &h), "5-1010-0002"));
  EXPECT_TRUE(screen_shows(read_png(shown[2] + "0.png", &w, &h), "5-1010-0105"));
  fatal_reset_for_tests();
  fatal_set_hw_probes(nullptr);
  sys_check_fatal();
  EXPECT_FALSE(fatal_is_set());
}
}  // namespace

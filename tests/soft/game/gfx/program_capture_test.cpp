// The whole program headless on the generated data set: the DISP task starts the renderer and both
// screens are written as PNG at the chosen frames by the capture control. The program run is the
// game with a solid rectangle drawn on each screen (capture_program.cpp): each capture shows it
// where it was drawn, in its colour, on the clear colour.
#include "platform/capture/capture.h"
#include "tests/soft/game/gfx/capture_element.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(program_capture, both_screens_are_captured_at_the_chosen_frames) {
  const fs::path root = fs::current_path() / "capture_run";
  fs::remove_all(root);
  // The generated data set: two windowed screens, no I/O bus.
  const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root.string() + "' > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
  fs::create_directories(root / "cap");
  const fs::path out = root / "out.txt";
  const std::string exe = program_in(root / "bin", CAPTURE_PROGRAM);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "bin").c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("HB_STATE_DIR", (root / "state").c_str(), 1);
    setenv("HB_CLOCK", "fast", 1);
    setenv("HB_EDITION", "1", 1);  // cabinet variant 0: screen 0 is mirrored
    setenv("HB_FRAMES", "560", 1);  // the boot load of the whole kit takes some 400 frames
    setenv("HB_CAPTURE", (root / "cap").c_str(), 1);
    setenv("HB_CAPTURE_AT", "1-100,540-541,555", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(exe.c_str(), "halbern", static_cast<char *>(nullptr));
    _exit(91);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Each file read on its own: streaming an empty file's buffer fails the stream and loses the rest.
  std::stringstream log;
  for (const fs::path &p : {fs::path(out), root / "LOG" / "GAMELOG.txt"}) {
    std::ifstream f(p);
    std::stringstream part;
    part << f.rdbuf();
    log << part.str();
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << log.str();
  for (const char *frame : {"540", "541", "555"})
    for (int s = 0; s < 2; s++) {
      const fs::path png = root / "cap" / ("frame" + std::string(frame) + "_screen" + std::to_string(s) + ".png");
      std::vector<uint8_t> rgba;
      uint32_t w = 0, h = 0;
      ASSERT_EQ(cap_read_png(png.c_str(), &rgba, &w, &h), 0) << png << "\n" << log.str();
      ASSERT_EQ(w, 640u);
      ASSERT_EQ(h, 480u);
      // The screen's element inside and at its corners, the clear colour (black) around it and
      // where the other screen's element lies.
      const capture_element &e = kCaptureElements[s], &other = kCaptureElements[1 - s];
      const struct {
        int x, y;
        uint32_t argb;
      } probes[] = {
          {(e.left + e.right) / 2, (e.top + e.bottom) / 2, e.color},
          {e.left, e.top, e.color},
          {e.right - 1, e.bottom - 1, e.color},
          {e.left - 1, e.top, 0xFF000000},
          {e.right, e.bottom - 1, 0xFF000000},
          {e.left, e.top - 1, 0xFF000000},
          {(other.left + other.right) / 2, (other.top + other.bottom) / 2, 0xFF000000},
          {0, 0, 0xFF000000},
          {639, 479, 0xFF000000},
      };
      // Edition 1's cabinet (variant 0) mirrors screen 0 left to right in the final copy.
      const bool mirrored = s == 0;
      for (const auto &p : probes) {
        const int x = mirrored ? 639 - p.x : p.x;
        const uint8_t *px = &rgba[(static_cast<size_t>(p.y) * 640 + static_cast<size_t>(x)) * 4];
        const int want[3] = {int(p.argb >> 16 & 0xFF), int(p.argb >> 8 & 0xFF), int(p.argb & 0xFF)};
        for (int c = 0; c < 3; c++)
          EXPECT_NEAR(px[c], want[c], 2) << png << " at " << x << "," << p.y << " channel " << c;
      }
    }
  EXPECT_FALSE(fs::exists(root / "cap" / "frame542_screen0.png"));

  // The loading screen: "NOW LOADING" centred on both screens once the font is in (the first frames
  // may come while the name index is still read), seen through the mirror on screen 0 (cabinet
  // variant 0), so each screen is the other flipped.
  std::vector<uint8_t> px[2];
  auto lit = [&](int s, int x, int y) { return px[s][(static_cast<size_t>(y) * 640 + x) * 4] > 128; };
  int text = 0, mirrored = 0, outside = 0;
  for (int frame = 1; frame <= 100 && text <= 1000; frame++) {
    const auto png = [&](int s) {
      return root / "cap" / ("frame" + std::to_string(frame) + "_screen" + std::to_string(s) + ".png");
    };
    if (!fs::exists(png(0)) || !fs::exists(png(1))) continue;
    uint32_t w = 0, h = 0;
    for (int s = 0; s < 2; s++) ASSERT_EQ(cap_read_png(png(s).c_str(), &px[s], &w, &h), 0) << png(s);
    text = mirrored = outside = 0;
    for (int y = 200; y < 280; y++)
      for (int x = 0; x < 640; x++) {
        if (!lit(1, x, y)) continue;
        text++;
        mirrored += lit(0, 639 - x, y) || lit(0, 640 - x, y) || lit(0, 638 - x, y);
        outside += x < 180 || x > 460;
      }
  }
  EXPECT_GT(text, 1000);
  EXPECT_GT(mirrored, text * 9 / 10);
  EXPECT_EQ(outside, 0);
}

TEST(program_capture, frame_lists) {
  EXPECT_TRUE(cap_frame_chosen("3,5-7", 6));
  EXPECT_TRUE(cap_frame_chosen("3,5-7", 3));
  EXPECT_FALSE(cap_frame_chosen("3,5-7", 4));
  EXPECT_FALSE(cap_frame_chosen("x,5-", 5));
  EXPECT_FALSE(cap_frame_chosen("", 0));
  EXPECT_TRUE(cap_frame_chosen(",,9", 9));
}

}  // namespace

// The whole program, headless on the fast clock, region "U", offline: the power-on, the warning
// page and the attract movie with its first captions; the screens are captured and the warning's
// title and the caption found in the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/model_kit.h"

namespace fs = std::filesystem;

namespace {
// The run length handed to the program in HB_FRAMES. The capture list and the picture loop both
// step by 20 and stop below it, so the last picture asked for is frame 780.
constexpr int kFrames = 800;

// The space before the name and the "=" after it keep a name from matching the tail of a longer
// one. The + 2 skips those two characters, so for "top" the number starts 5 past the match. A
// missing field gives -1.
int field(const std::string &line, const std::string &name) {
  const size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size() + 2);
}

struct capture {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  // Any size but 640x480 counts as a failed read, so the fixed rectangles used below stay inside
  // the picture.
  bool read(const fs::path &p) { return cap_read_png(p.c_str(), &rgba, &w, &h) == 0 && w == 640 && h == 480; }
  // Packs red, green and blue as 0xRRGGBB and drops alpha. Nothing checks x and y, so call it only
  // after read() has succeeded.
  uint32_t at(int x, int y) const {
    const uint8_t *p = &rgba[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  // The right and bottom edges are excluded, and each channel must be within the tolerance by
  // itself: white with tolerance 8 takes 247 to 255 in all three.
  int count(int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = at(x, y);
        bool near = true;
        for (int k = 0; k < 3; ++k) near &= std::abs(static_cast<int>(c >> 8 * k & 0xFF) - static_cast<int>(rgb >> 8 * k & 0xFF)) <= tolerance;
        n += near;
      }
    return n;
  }
};

TEST(AttractProgram, WarningPageThenTheMovieWithItsCaptions) {
  const fs::path root = fs::current_path() / "attract_run";
  // Pictures and logs left by an earlier run would otherwise be counted as this run's.
  fs::remove_all(root);
  int status = 0;
  const std::string kit =
      run_shell("HB_STATE_DIR='" + (root / "state").string() + "' '" + DATAKIT_BIN + "' --out '" + root.string() + "'", &status);
  ASSERT_EQ(status, 0) << kit;
  const fs::path cap = root / "cap";
  fs::create_directories(cap);
  std::string at;
  for (int f = 20; f < kFrames; f += 20) at += (at.empty() ? "" : ",") + std::to_string(f);
  const std::string exe = program_in(root / "bin", HALBERN_BIN);
  const std::string out = run_shell("cd '" + (root / "bin").string() +
                                        "' && env SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 "
                                        "HB_CLOCK=fast HB_REGION=U HB_TRACE_FLOW=1 HB_FRAMES=" + std::to_string(kFrames) +
                                        " HB_CAPTURE='" + cap.string() + "' HB_CAPTURE_AT=" + at + " HB_STATE_DIR='" +
                                        (root / "state").string() + "' '" + exe + "'",
                                    &status);
  EXPECT_EQ(status, 0) << out;
  const std::string log = out + slurp(root / "bin" / "LOG" / "GAMELOG.txt");

  // The flow: the warning page, then the movie, the story, the board, the next cycle's movie.
  std::vector<int> tops, subs;
  // Equal neighbours are dropped, so both lists hold changes of state, not frames; sub-states are
  // kept only while top is 3.
  for (size_t p = log.find("FLOW f="); p != std::string::npos; p = log.find("FLOW f=", p + 1)) {
    const std::string line = log.substr(p, log.find('\n', p) - p);
    if (tops.empty() || tops.back() != field(line, "top")) tops.push_back(field(line, "top"));
    if (field(line, "top") == 3 && (subs.empty() || subs.back() != field(line, "sub"))) subs.push_back(field(line, "sub"));
  }
  // The comparison below takes begin() + 4, which needs four entries.
  ASSERT_GE(tops.size(), 4u) << log;
  EXPECT_EQ((std::vector<int>(tops.begin(), tops.begin() + 4)), (std::vector<int>{0, 1, 2, 3})) << log;
  const auto movie = std::find(subs.begin(), subs.end(), 6);
  ASSERT_NE(movie, subs.end()) << log;

  // The pictures: the warning's white title, the first attract caption on its band.
  const uint32_t caption = kit_attract_picture_color("ZL_ATTAU") & 0xFFFFFF;
  // These count pictures, not pixels: a picture adds 1 when over 20 of the 2000 title pixels, or
  // over 1000 of the 4000 caption pixels, match.
  int warning = 0, captioned = 0;
  for (int f = 20; f < kFrames; f += 20) {
    capture s0;
    if (!s0.read(cap / ("frame" + std::to_string(f) + "_screen0.png"))) continue;
    warning += s0.count(560, 25, 640, 50, 0xFFFFFF, 8) > 20;
    captioned += s0.count(440, 410, 640, 430, caption, 10) > 1000;
  }
  EXPECT_GT(warning, 0) << "no capture shows the warning";
  EXPECT_GT(captioned, 0) << "no capture shows the movie's first caption";
}

}  // namespace

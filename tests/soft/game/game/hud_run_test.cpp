// The whole program headless with the board simulator: one player starts a game; the stage shows
// the HUD, the stage result follows with its panels; captures of both, and no picture missing.
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/hud_kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
constexpr int kFrames = 20000;  // bounds the run only: it ends once the stage result is captured
constexpr int kFirst = 250;

std::string capture_frames() {
  std::string s;
  for (int f = kFirst; f < kFrames; f += 10) s += (s.empty() ? "" : ",") + std::to_string(f);
  return s;
}

// A capture of one screen: 640 x 480 RGBA, empty when missing.
struct screen {
  std::vector<uint8_t> rgba;
  explicit screen(const fs::path &png) {
    uint32_t w = 0, h = 0;
    if (cap_read_png(png.c_str(), &rgba, &w, &h) != 0 || w != 640 || h != 480) rgba.clear();
  }
  long at(int x, int y) const {
    if (rgba.empty()) return -1;
    const uint8_t *p = &rgba[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4];
    return static_cast<long>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

struct run_result {
  std::string log;
  fs::path cap;
};

run_result run_game() {
  run_result r;
  const fs::path root = fs::current_path() / "hud_run";
  EXPECT_EQ(make_program_tree(root, DATAKIT_BIN, (root / "state").string(), true), "");
  // The game started, some captures of the stage, then of its result (the trigger moves its
  // panels on).
  std::vector<run_step> steps = game_start_steps();
  steps.push_back({"", captures(3)});
  steps.push_back({" top=4 sub=5 ", captures(3) + "\n" + tap("trigger0") + "\n" + captures(3)});
  board_sim sim(root / "sim", IOBSIM_BIN);
  r.cap = root / "cap";
  fs::create_directories(r.cap);
  program_in(root / "bin", HALBERN_BIN);
  const program_result run =
      run_program({root / "bin", root / "run",
                   {"HB_CLOCK=fast", "HB_TRACE_FLOW=1", "HB_FRAMES=" + std::to_string(kFrames), "HB_CAPTURE=" + r.cap.string(),
                    "HB_CAPTURE_AT=" + capture_frames(), "HB_STATE_DIR=" + (root / "state").string()},
                   steps, "_screen1.png", &sim});
  EXPECT_EQ(run.problems(), "") << run.tail();
  r.log = run.log;
  return r;
}

bool flow_reached(const std::string &log, const std::string &what) {
  for (size_t at = log.find("FLOW f="); at != std::string::npos; at = log.find("FLOW f=", at + 1))
    if (log.substr(at, log.find('\n', at) - at).find(what) != std::string::npos) return true;
  return false;
}
}  // namespace

TEST(hud_run, stage_shows_the_hud_and_the_stage_result_follows) {
  const run_result r = run_game();
  ASSERT_TRUE(flow_reached(r.log, " top=4 sub=4 ")) << r.log;
  EXPECT_TRUE(flow_reached(r.log, " top=4 sub=5 ")) << "no stage result";
  EXPECT_EQ(r.log.find("HUD: picture"), std::string::npos) << "a picture was missing";
  int hud = 0, result = 0;
  const long clock = kit_hud_picture_rgb("ZL_RTIME");
  for (int f : captured_frames(r.cap)) {
    const screen s(r.cap / ("frame" + std::to_string(f) + "_screen0.png"));
    // Player 0's score in white at the top of his lane, and the stage result's clock picture.
    bool score = false;
    for (int x = 100; x < 220 && !score; ++x) score = s.at(x, 22) == 0xffffff;
    hud += score && s.at(400, 36) != clock;
    result += s.at(400, 36) == clock;
  }
  EXPECT_GT(hud, 0) << "no capture shows the time panel";
  EXPECT_GT(result, 0) << "no capture shows the stage result";
}

// The whole program headless with the board simulator: a START press starts the first stage of
// the order; both screens are captured and their pixels checked against the stage's environment
// record 1 (the briefing's, in force for play). A second run with EVENT MODE 12 plays stage 5.
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/stage_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
struct run_result {
  std::string log;
  fs::path cap;
};

constexpr int kFrames = 20000;  // bounds the run only: it ends once the stage has been captured
// Every 5th frame from 200 on, while the run lasts.
std::string capture_frames() {
  std::string s;
  for (int f = 200; f < kFrames; f += 5) s += (s.empty() ? "" : ",") + std::to_string(f);
  return s;
}

run_result run(const std::string &name, int event_mode) {
  run_result r;
  const fs::path root = fs::current_path() / ("stage_run_" + name);
  EXPECT_EQ(make_program_tree(root, HB_DATAKIT_EXE, (root / "state").string(), true,
                              {"DATAKIT_EVENT_MODE=" + std::to_string(event_mode)}),
            "");
  // The game started, then twenty captures of the stage.
  std::vector<run_step> steps = game_start_steps();
  steps.push_back({"", captures(20)});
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

// A FLOW line of the game playing the stage (sub-state 4).
bool played(const std::string &log, int stage) {
  const std::string want = " stage=" + std::to_string(stage) + " ";
  for (size_t at = log.find("FLOW f="); at != std::string::npos; at = log.find("FLOW f=", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.find(" sub=4 ") != std::string::npos && line.find(want) != std::string::npos) return true;
  }
  return false;
}


// Pixels of the screen other than the clear colour and black.
int drawn_pixels(const fs::path &png, long clear) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  if (cap_read_png(png.c_str(), &rgba, &w, &h) != 0) return 0;
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const long c = static_cast<long>(rgba[i]) << 16 | rgba[i + 1] << 8 | rgba[i + 2];
    n += c != clear && c != 0;
  }
  return n;
}

// Some capture shows the scenery and the HUD on both screens: more than `n` pixels that are
// neither black nor the stage's clear colour on each (the camera rides the stage's paths, so the
// clear colour shows only where the scenery leaves the sky open).
bool both_screens_drawn(const fs::path &cap, long clear, int n) {
  for (int f : captured_frames(cap)) {
    bool both = true;
    for (int s = 0; s < 2 && both; ++s)
      both = drawn_pixels(cap / ("frame" + std::to_string(f) + "_screen" + std::to_string(s) + ".png"), clear) > n;
    if (both) return true;
  }
  return false;
}
}  // namespace

TEST(stage_run, start_plays_the_first_stage_of_the_order) {
  const run_result r = run("default", 0);
  ASSERT_TRUE(played(r.log, 2)) << r.log;
  const long clear = static_cast<long>(kit_stage_env("S3", 1).clear_color & 0xFFFFFF);
  EXPECT_TRUE(both_screens_drawn(r.cap, clear, 20000)) << "no capture shows the stage's scenery on both screens";
}

TEST(stage_run, event_mode_12_plays_the_bridge) {
  const run_result r = run("event12", 12);
  ASSERT_TRUE(played(r.log, 5)) << r.log;
  const long clear = static_cast<long>(kit_stage_env("S6", 1).clear_color & 0xFFFFFF);
  EXPECT_TRUE(both_screens_drawn(r.cap, clear, 20000)) << "no capture shows the bridge's scenery on both screens";
}

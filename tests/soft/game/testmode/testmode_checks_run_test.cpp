// The whole program against the board simulator, every input from the boards: TEST in the
// attract, INPUT CHECK and its exit, gun 0 calibrated by five simulated shots and saved, SCREEN
// CHECK in its three modes (PNG captures); a restart loads the new calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/capture/capture.h"
#include "platform/os/drives.h"
#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {
constexpr int kFrames = 20000;  // bounds the run only: it closes once SCREEN CHECK has

TEST(TestModeChecksRun, InputCheckGunCalibrationAndScreenCheck) {
  const fs::path root = fs::current_path() / "testmode_checks_run";
  const std::string state = (fs::current_path() / "testmode_checks_run_state").string();
  fs::remove_all(state);
  ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, state, true), "");

  // Each press waits for the log line of the page or state it belongs to. A page is drawn before
  // the frame's presses change it: a capture after the press was let go shows the new page.
  std::vector<run_step> steps = {
      {"arena bytes", tap("test")},                  // the attract goes to the test mode
      {"TEST menu state 3 cursor 24", tap("test")},  // from GAME MODE to I/O CHECK
      {"TEST menu state 3 cursor 0", tap("start0")},
      {"TEST item 3 EXIT", tap("trigger0")},
      {"TEST item 0 INPUT CHECK", tap("start0")},
      {"TEST page INPUT CHECK", hold("start0") + "\n" + hold("test") + "\n" + hold("service0")},  // both held: it ends
      {"TEST page INPUT CHECK done", let_go("test") + "\n" + let_go("service0") + "\n" + let_go("start0")},
      {"", tap("trigger0")},
      {"TEST item 1 GUN CHECK", tap("start0")},
      {"TEST page GUN CHECK", "gunpos 0 128 128\n" + hold("test") + "\n" + tap("trigger0")},  // gun 0's calibration
      {"TEST gun check step 1", let_go("test") + "\nlog capture:"},
  };
  const int shots[5][2] = {{26, 128}, {229, 128}, {128, 26}, {128, 191}, {128, 128}};
  for (int i = 0; i < 5; ++i) {
    const std::string pos = "gunpos 0 " + std::to_string(shots[i][0]) + " " + std::to_string(shots[i][1]);
    // The sensors answer the new position before the trigger goes down.
    steps.push_back({i == 0 ? "" : "TEST calibration point " + std::to_string(i - 1), pos + "\nwait_sensor 8\n" + tap("trigger0")});
  }
  for (const run_step &s : std::vector<run_step>{
           {"TEST gun check step 0", tap("start0")},  // leave: the save prompt
           {"TEST gun check step 3", tap("trigger0")},
           {"TEST save choice 1", tap("start0")},     // YES
           {"TEST page GUN CHECK done", tap("trigger0")},
           {"TEST item 2 LAMP CHECK", tap("trigger0")},
           {"TEST item 3 EXIT", tap("start0")},
           {"TEST close 0 result 1", tap("trigger0")},
           {"TEST menu state 3 cursor 1", tap("start0")},  // SCREEN CHECK
           {"TEST screen check mode 0", "log capture:\n" + tap("start1")},
           {"TEST screen check mode 1", "log capture:\n" + tap("start1")},  // LEFT SCREEN CHECK
           {"TEST screen check mode 2", "log capture:\n" + tap("start0")}})  // RIGHT SCREEN CHECK
    steps.push_back(s);

  const fs::path dir = root / "first";
  fs::create_directories(dir / "png");
  board_sim sim(dir / "sim", IOBSIM_BIN);
  ASSERT_TRUE(fs::exists(dir / "sim" / "bus.link"));
  // Captures every 5 frames; the screens are told apart by their pixels afterwards.
  std::string list;
  for (int f = 240; f < kFrames; f += 5) list += (list.empty() ? "" : ",") + std::to_string(f);
  program_in(root / "bin", HALBERN_BIN);
  program_run p{root / "bin", dir};
  p.env = {"HB_STATE_DIR=" + state, "HB_REGION=J", "HB_FRAMES=" + std::to_string(kFrames), "HB_TRACE_FLOW=1",
           "HB_CAPTURE=" + (dir / "png").string(), "HB_CAPTURE_AT=" + list};
  p.steps = steps;
  p.until = "TEST close 1 result 1";
  p.sim = &sim;
  const program_result run = run_program(p);
  EXPECT_EQ(run.problems(), "") << run.tail();
  std::error_code ec;
  // Which screens show the geometry pattern: grey between the bars at (8, 8), the red centre line
  // at (320, 100) (both unchanged by a mirrored screen).
  // 1 the pattern as the gun pages' background, 2 with SCREEN CHECK's black box at (300, 240).
  auto pattern_on = [&](int f, int screen) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    const fs::path png = dir / "png" / ("frame" + std::to_string(f) + "_screen" + std::to_string(screen) + ".png");
    if (cap_read_png(png.c_str(), &px, &w, &h) != 0 || w != 640 || h != 480) return 0;
    auto at = [&](int x, int y, int c) { return px[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4 + c]; };
    const bool grey = at(8, 8, 0) > 0x60 && at(8, 8, 0) < 0xA0 && at(8, 8, 1) > 0x60 && at(8, 8, 1) < 0xA0;
    const bool red = at(320, 100, 0) > 0xC0 && at(320, 100, 1) < 0x40;
    if (!grey || !red) return 0;
    return at(300, 240, 0) < 0x20 && at(300, 240, 1) < 0x20 ? 2 : 1;
  };
  int calibration = -1, both = -1, left = -1, right = -1;
  for (int f : captured_frames(dir / "png")) {
    const int l = pattern_on(f, 0), r = pattern_on(f, 1);
    if (l == 1 && r == 1 && calibration < 0) calibration = f;
    if (l == 2 && r == 2 && both < 0) both = f;
    if (l == 2 && !r && both >= 0 && left < 0) left = f;
    if (r == 2 && !l && left >= 0 && right < 0) right = f;
  }
  EXPECT_GE(calibration, 0);
  EXPECT_GE(both, 0);
  EXPECT_GE(left, 0);
  EXPECT_GE(right, 0);
  for (const auto &[name, f] : {std::pair<const char *, int>{"calibration", calibration}, {"both", both}, {"left", left}, {"right", right}})
    for (int screen = 0; screen < 2; ++screen)
      fs::copy_file(dir / "png" / ("frame" + std::to_string(f) + "_screen" + std::to_string(screen) + ".png"),
                    dir / (std::string(name) + std::to_string(screen) + ".png"), ec);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir / "png", ec);  // the chosen captures are kept beside it
  const std::string &log = run.log;
  EXPECT_NE(log.find("TEST open 0 I/O CHECK"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST save GUN CHECK 1"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST close 0 result 1"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST open 1 SCREEN CHECK"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST close 1 result 1"), std::string::npos) << log;

  // The saved pair holds gun 0's new record: centre (2, 0), gains -1, 512/507, -1, 112/119.
  setenv("HB_STATE_DIR", state.c_str(), 1);
  unsetenv("HB_DRIVES");
  os_drives_reload();
  ASSERT_EQ(cfg_load(), kCfgGood);
  const uint8_t *r = cfg_get_block()->bytes + kCfgGunCalibration;
  float gains[4];
  std::memcpy(gains, r + 4, 16);
  EXPECT_EQ(static_cast<int16_t>(r[0] | r[1] << 8), 2);
  EXPECT_EQ(static_cast<int16_t>(r[2] | r[3] << 8), 0);
  EXPECT_FLOAT_EQ(gains[1], 512.0f / 507.0f);
  EXPECT_FLOAT_EQ(gains[3], 112.0f / 119.0f);
  EXPECT_NE(cfg_get_block()->bytes[kCfgGunMask] & 1, 0);
}
}  // namespace

// The whole program against the board simulator, every input from the boards: TEST in the
// attract, INPUT CHECK and its exit, gun 0 calibrated by five simulated shots and saved, SCREEN
// CHECK in its three modes (PNG captures); a restart loads the new calibration.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
constexpr int kFrames = 3000;

// Scenario lines by time after the boards started: a press and its release 100 ms later.
struct board_script {
  std::string text;
  int shift = 0;  // moves every line
  void at(int ms, const std::string &line) { text += "at " + std::to_string(ms + shift) + " " + line + "\n"; }
  void tap(int ms, const std::string &sw) {
    at(ms, "press " + sw);
    at(ms + 100, "release " + sw);
  }
};

TEST(TestModeChecksRun, InputCheckGunCalibrationAndScreenCheck) {
  const fs::path root = fs::current_path() / "testmode_checks_run";
  const std::string state = (fs::current_path() / "testmode_checks_run_state").string();
  fs::remove_all(root);
  fs::remove_all(state);
  fs::create_directories(root / "bin");
  pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()}, {"HB_STATE_DIR=" + state});
  ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
  std::string ini = slurp(root / "HALBERN.INI");
  const size_t at = ini.find("NOT_USE_IOB 1");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 13, "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;

  board_script b;
  b.shift = 5000;  // the boot load reads every motion and model type of the kit first
  b.tap(12500, "test");  // the attract goes to the test mode; the cursor on GAME MODE
  b.tap(14000, "test");  // I/O CHECK
  b.tap(14300, "start0");
  b.tap(14600, "trigger0");  // INPUT CHECK
  b.tap(14900, "start0");
  b.at(15200, "press start0");  // shown as ON, the page stays
  b.at(15800, "press test");
  b.at(15800, "press service0");  // both held: the page ends
  b.at(16000, "release test");
  b.at(16000, "release service0");
  b.at(16000, "release start0");
  b.tap(16300, "trigger0");  // GUN CHECK
  b.tap(16600, "start0");
  b.at(16800, "gunpos 0 128 128");
  b.at(17000, "press test");
  b.tap(17200, "trigger0");  // with TEST held: gun 0's calibration
  b.at(17400, "release test");
  const int shots[5][2] = {{26, 128}, {229, 128}, {128, 26}, {128, 191}, {128, 128}};
  for (int i = 0; i < 5; ++i) {
    const int t = 17800 + 400 * i;
    b.at(t - 200, "gunpos 0 " + std::to_string(shots[i][0]) + " " + std::to_string(shots[i][1]));
    b.tap(t, "trigger0");
  }
  b.tap(19900, "start0");    // leave: the save prompt
  b.tap(20200, "trigger0");  // YES
  b.tap(20500, "start0");
  b.tap(23500, "trigger0");  // LAMP CHECK
  b.tap(23800, "trigger0");  // EXIT
  b.tap(24100, "start0");
  b.tap(24600, "trigger0");  // SCREEN CHECK
  b.tap(24900, "start0");
  b.tap(26000, "start1");  // LEFT SCREEN CHECK
  b.tap(27000, "start1");  // RIGHT SCREEN CHECK
  b.tap(28000, "start0");

  const fs::path dir = root / "first";
  fs::create_directories(dir / "png");
  board_sim sim(dir / "sim", IOBSIM_BIN, b.text);
  ASSERT_TRUE(fs::exists(dir / "sim" / "bus.link"));
  // The frame rate of a loaded machine is not known: captures every 15 frames, and the screens
  // told apart by their pixels afterwards.
  std::string list;
  for (int f = 240; f < kFrames; f += 15) list += (list.empty() ? "" : ",") + std::to_string(f);
  std::vector<std::string> env = {"HB_STATE_DIR=" + state, "HB_REGION=J", "HB_FRAMES=" + std::to_string(kFrames),
                                  "HB_TRACE_FLOW=1", "HB_CAPTURE=" + (dir / "png").string(), "HB_CAPTURE_AT=" + list};
  for (const std::string &e : sim.env()) env.push_back(e);
  pid_t game = spawn_headless(root / "bin", dir / "game.txt", {program_in(root / "bin", HALBERN_BIN)}, env);
  // The frame rate decides how many frames the script takes: the program is asked to end once
  // SCREEN CHECK has closed (HB_FRAMES only bounds the run).
  for (int i = 0; i < 1200; ++i) {
    if (waitpid(game, nullptr, WNOHANG) == game) {
      game = -1;
      break;
    }
    if (slurp(root / "bin" / "LOG" / "GAMELOG.txt").find("TEST close 1 result 1") != std::string::npos) break;
    usleep(100000);
  }
  if (game > 0) {
    kill(game, SIGTERM);
    wait_exit(game);
  }
  std::error_code ec;
  fs::copy_file(root / "bin" / "LOG" / "GAMELOG.txt", dir / "GAMELOG.txt", ec);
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
  for (int f = 240; f < kFrames; f += 15) {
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
  fs::remove_all(dir / "png", ec);  // the chosen captures are kept beside it
  const std::string log = slurp(dir / "game.txt") + slurp(dir / "GAMELOG.txt");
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

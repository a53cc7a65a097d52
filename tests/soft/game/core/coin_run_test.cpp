// The whole program, headless, against the board simulator on pseudo-terminals: coins inserted by
// script in game mode become credits and bookkeeping entries, and the bookkeeping survives a
// restart of the program while the credits start again at 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/bookkeep.h"
#include "core/settings.h"

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct booked {
  uint32_t days = 0, weekdays = 0, hours = 0;
};

// The bookkeeping as the settings file on the drives holds it.
booked read_bookkeeping() {
  booked b;
  EXPECT_EQ(cfg_load(), kCfgGood);
  const settings_block *s = cfg_get_block();
  for (int d = 0; d < kBkDays; ++d)
    b.days += static_cast<uint32_t>(bookkeep_day_count(cfg_get_u32(s, kCfgBookkeeping + kBkDaily + 4 * d)));
  for (int w = 0; w < 7; ++w) b.weekdays += cfg_get_u32(s, kCfgBookkeeping + kBkWeekday + 4 * w);
  for (int h = 0; h < 24; ++h) b.hours += cfg_get_u32(s, kCfgBookkeeping + kBkHour + 4 * h);
  return b;
}

class CoinRun : public ::testing::Test {
 protected:
  fs::path root = fs::current_path() / "coin_run";
  std::string state = std::getenv("HB_STATE_DIR") ? std::getenv("HB_STATE_DIR") : (fs::current_path() / "state").string();

  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    setenv("HB_STATE_DIR", state.c_str(), 1);
    pid_t kit = spawn_program(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()}, {"HB_STATE_DIR=" + state});
    ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
    std::string ini = slurp(root / "HALBERN.INI");
    size_t at = ini.find("NOT_USE_IOB 1");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 13, "NOT_USE_IOB 0");
    std::ofstream(root / "HALBERN.INI") << ini;
  }

  // One run of the program with the simulator playing the scenario; the program's log.
  std::string run(const std::string &name, const std::string &scenario) {
    fs::path dir = root / name;
    fs::create_directories(dir);
    std::ofstream(dir / "io.scn") << scenario;
    const fs::path bus = dir / "bus.link", sensor = dir / "sensor.link";
    pid_t sim = spawn_program(dir, dir / "sim.txt",
                      {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--scenario",
                       (dir / "io.scn").string(), "--seconds", "60"},
                      {});
    for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(bus)) << slurp(dir / "sim.txt");
    fs::remove_all(root / "bin" / "LOG");
    pid_t game = spawn_program(root / "bin", dir / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                       {"HB_STATE_DIR=" + state, "HB_FRAMES=480", "HB_COM2=" + bus.string(),
                        "HB_COM1=" + sensor.string()});
    EXPECT_EQ(wait_exit(game), 0);
    kill(sim, SIGTERM);
    wait_exit(sim);
    std::error_code ec;
    fs::copy_file(root / "bin" / "LOG" / "GAMELOG.txt", dir / "GAMELOG.txt", ec);  // kept for a look
    return slurp(dir / "game.txt") + slurp(dir / "GAMELOG.txt");
  }
};

TEST_F(CoinRun, CoinsBecomeCreditsAndBookkeepingThatSurvivesARestart) {
  // "at" counts from the bus start; the boot's gun-sensor wait (4 s) follows it, then game mode
  // starts about five seconds into the frames (after the boot load).
  std::string log = run("first", "at 12000 coin 1\nat 12500 coin 2\n");
  ASSERT_NE(log.find("IOB: bus running"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "coin: 1 in"), 1) << log;
  EXPECT_EQ(count_of(log, "coin: 2 in"), 1) << log;
  EXPECT_NE(log.find("coin: 1 for 1 credits, credits 3"), std::string::npos) << log;
  EXPECT_EQ(log.find("counter restart"), std::string::npos) << log;
  booked b = read_bookkeeping();
  EXPECT_EQ(b.days, 3u);
  EXPECT_EQ(b.weekdays, 3u);
  EXPECT_EQ(b.hours, 3u);

  log = run("second", "at 12000 coin 1\n");
  EXPECT_NE(log.find("coin: 1 for 1 credits, credits 1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("credits 2"), std::string::npos) << log;
  b = read_bookkeeping();
  EXPECT_EQ(b.days, 4u);
  EXPECT_EQ(b.weekdays, 4u);
  EXPECT_EQ(b.hours, 4u);
}
}  // namespace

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
pid_t spawn(const fs::path &dir, const fs::path &out, const std::vector<std::string> &argv,
            const std::vector<std::string> &env) {
  return spawn_headless(dir, out, argv, env);
}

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
    pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()}, {"HB_STATE_DIR=" + state});
    ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
    std::string ini = slurp(root / "HALBERN.INI");
    size_t at = ini.find("NOT_USE_IOB 1");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 13, "NOT_USE_IOB 0");
    std::ofstream(root / "HALBERN.INI") << ini;
  }

  // One run of the program with the simulator; each step's command goes to the simulator once the
  // program's log shows the step's text, so the coins come in game mode however long the boot and
  // its load take. Once the log shows `until` the program is asked to close (as its window's close
  // does). The program's log.
  std::string run(const std::string &name, const std::vector<std::pair<std::string, std::string>> &steps,
                  const std::string &until) {
    fs::path dir = root / name;
    fs::create_directories(dir);
    const fs::path commands = dir / "commands.txt";
    std::ofstream(commands).close();
    const fs::path bus = dir / "bus.link", sensor = dir / "sensor.link";
    pid_t sim = spawn(dir, dir / "sim.txt",
                      {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands", commands.string(),
                       "--seconds", "120"},
                      {});
    for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(bus)) << slurp(dir / "sim.txt");
    fs::remove_all(root / "bin" / "LOG");
    pid_t game = spawn(root / "bin", dir / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                       {"HB_STATE_DIR=" + state, "HB_FRAMES=3000", "HB_COM2=" + bus.string(),
                        "HB_COM1=" + sensor.string()});
    size_t taken = 0;
    bool closed = false;
    int status = 0;
    while (waitpid(game, &status, WNOHANG) != game) {
      const std::string log = slurp(dir / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
      if (taken < steps.size() && log.find(steps[taken].first) != std::string::npos)
        std::ofstream(commands, std::ios::app) << steps[taken++].second << "\n";
      if (taken == steps.size() && !closed && log.find(until) != std::string::npos) closed = kill(game, SIGTERM) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(taken, steps.size()) << "the run ended before the step for \"" << steps[taken].first << "\"";
    EXPECT_TRUE(closed) << "the run ended before its log showed \"" << until << "\"";
    kill(sim, SIGTERM);
    wait_exit(sim);
    std::error_code ec;
    fs::copy_file(root / "bin" / "LOG" / "GAMELOG.txt", dir / "GAMELOG.txt", ec);  // kept for a look
    return slurp(dir / "game.txt") + slurp(dir / "GAMELOG.txt");
  }
};

TEST_F(CoinRun, CoinsBecomeCreditsAndBookkeepingThatSurvivesARestart) {
  // Game mode starts in the frame the boot load ends (its log line); a coin before it is not counted.
  std::string log = run("first", {{"arena bytes", "coin 1"}, {"credits 1\n", "coin 2"}}, "credits 3\n");
  ASSERT_NE(log.find("IOB: bus running"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "coin: 1 in"), 1) << log;
  EXPECT_EQ(count_of(log, "coin: 2 in"), 1) << log;
  EXPECT_NE(log.find("coin: 1 for 1 credits, credits 3"), std::string::npos) << log;
  EXPECT_EQ(log.find("counter restart"), std::string::npos) << log;
  booked b = read_bookkeeping();
  EXPECT_EQ(b.days, 3u);
  EXPECT_EQ(b.weekdays, 3u);
  EXPECT_EQ(b.hours, 3u);

  log = run("second", {{"arena bytes", "coin 1"}}, "credits 1\n");
  EXPECT_NE(log.find("coin: 1 for 1 credits, credits 1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("credits 2"), std::string::npos) << log;
  b = read_bookkeeping();
  EXPECT_EQ(b.days, 4u);
  EXPECT_EQ(b.weekdays, 4u);
  EXPECT_EQ(b.hours, 4u);
}
}  // namespace

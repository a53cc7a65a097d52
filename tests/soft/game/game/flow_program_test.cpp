// The whole program, headless, with the board simulator on pseudo-terminals: coins and START by
// scenario, the game flow's trace lines through the attract, a game and back; TEST leaves for the
// test mode; the bookkeeping on the drives holds the game afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

int field(const std::string &line, const std::string &name) {
  const size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size() + 2);
}

std::vector<std::string> flow_lines(const std::string &log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("FLOW f=", 0) == 0) out.push_back(l);
  return out;
}

// The values a field takes in turn, without repeats.
std::vector<int> path_of(const std::vector<std::string> &lines, const std::string &name) {
  std::vector<int> out;
  for (const std::string &l : lines)
    if (out.empty() || out.back() != field(l, name)) out.push_back(field(l, name));
  return out;
}

class FlowProgram : public ::testing::Test {
 protected:
  fs::path root;
  std::string state;

  void make_tree(const std::string &name, const std::string &settings) {
    root = fs::current_path() / ("flow_run_" + name);
    state = (root / "state").string();
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    pid_t kit = spawn(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()},
                      {"HB_STATE_DIR=" + state, "DATAKIT_SETTINGS=" + settings, "HB_REGION=U"});
    ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
    std::string ini = slurp(root / "HALBERN.INI");
    const size_t at = ini.find("NOT_USE_IOB 1");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 13, "NOT_USE_IOB 0");
    std::ofstream(root / "HALBERN.INI") << ini;
  }

  // One run with the simulator playing the scenario; the program's log. With `test_after_game`,
  // TEST is pressed once the log shows the attract again after a game (however long the stage
  // takes), and the program is asked to close once it has left for the test mode.
  std::string run(const std::string &scenario, int frames, bool test_after_game = false) {
    std::ofstream(root / "io.scn") << scenario;
    const fs::path bus = root / "bus.link", sensor = root / "sensor.link", commands = root / "commands.txt";
    std::ofstream(commands).close();
    pid_t sim = spawn(root, root / "sim.txt",
                      {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--scenario",
                       (root / "io.scn").string(), "--commands", commands.string(), "--seconds", "240"},
                      {});
    for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(bus)) << slurp(root / "sim.txt");
    pid_t game = spawn(root / "bin", root / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                       {"HB_STATE_DIR=" + state, "HB_FRAMES=" + std::to_string(frames), "HB_COM2=" + bus.string(),
                        "HB_COM1=" + sensor.string(), "HB_TRACE_FLOW=1", "HB_REGION=U", "HB_IO_TRACE=1"});
    int status = 0;
    bool closed = false;
    int pressed_for = -1;  // polls since TEST went down
    while (test_after_game && waitpid(game, &status, WNOHANG) != game) {
      const std::string log = slurp(root / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
      const size_t in_game = log.find(" top=4 ");
      if (pressed_for < 0 && in_game != std::string::npos && log.find(" top=3 ", in_game) != std::string::npos) {
        std::ofstream(commands, std::ios::app) << "press test\n";
        pressed_for = 0;
      }
      if (pressed_for >= 0 && ++pressed_for == 20) std::ofstream(commands, std::ios::app) << "release test\n";
      if (!closed && log.find("FLOW leaves for the test mode") != std::string::npos) closed = kill(game, SIGTERM) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (test_after_game) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      EXPECT_EQ(wait_exit(game), 0);
    }
    kill(sim, SIGTERM);
    wait_exit(sim);
    return slurp(root / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
  }
};

// Times count from the boards' start; the attract is up some seconds later (after the boot).
// Two coins a player, both START buttons pressed a few times (presses while playing do nothing).
std::string two_players_scenario(int at_ms, int press_ms = 40000) {
  std::string s = "at " + std::to_string(at_ms) + " coin 4\n";
  for (int k = 0; k < 4; ++k) {
    const int t = at_ms + 600 + 700 * k;
    s += "at " + std::to_string(t) + " press start0\nat " + std::to_string(t + 200) + " release start0\n";
    s += "at " + std::to_string(t + 300) + " press start1\nat " + std::to_string(t + 500) + " release start1\n";
  }
  // Then START of player 1 every 700 ms: it cuts the stage intros short.
  for (int t = at_ms + 3400; t <= at_ms + press_ms; t += 700)
    s += "at " + std::to_string(t) + " press start0\nat " + std::to_string(t + 200) + " release start0\n";
  return s;
}

// Event mode: a game of one stage; the game-over screen; the attract again; then TEST.
TEST_F(FlowProgram, EventGameThenTestMode) {
  make_tree("event", "event-1");
  // START presses through the stage result let the players' panels go on at once; TEST once the
  // attract is back, however long the stage's camera route takes.
  std::string presses;
  for (int t = 18000; t < 40000; t += 400)
    for (const char *b : {"start0", "start1"})
      presses += "at " + std::to_string(t) + " press " + b + "\nat " + std::to_string(t + 200) + " release " + b + "\n";
  // Coins again later in case a slow boot dropped the first ones.
  const std::string log = run(two_players_scenario(14000) + "at 24000 coin 4\n" + presses, 3000, true);
  const std::vector<std::string> lines = flow_lines(log);
  ASSERT_FALSE(lines.empty()) << log;
  const std::vector<int> tops = path_of(lines, "top");
  // The attract pack, the warning page, the attract, a game, the attract again, TEST.
  ASSERT_GE(tops.size(), 6u) << log;
  EXPECT_EQ((std::vector<int>(tops.begin(), tops.begin() + 3)), (std::vector<int>{0, 1, 2}));
  const auto game = std::find(tops.begin(), tops.end(), 4);
  ASSERT_NE(game, tops.end()) << log;
  EXPECT_EQ(*(game - 1), 3);
  EXPECT_NE(std::find(game, tops.end(), 5), tops.end()) << "TEST after the game";
  std::vector<std::string> in_game;
  for (const std::string &l : lines)
    if (field(l, "top") == 4) in_game.push_back(l);
  EXPECT_EQ(path_of(in_game, "sub"), (std::vector<int>{0, 1, 3, 4, 5, 7}));
  EXPECT_EQ(path_of(in_game, "stage").back(), 2);
  bool both = false;
  for (const std::string &l : in_game) both |= l.find("slots=2200") != std::string::npos;
  EXPECT_TRUE(both) << log;
  EXPECT_NE(log.find("FLOW leaves for the test mode"), std::string::npos);
}

// A whole default game of two players: twelve stand-in stages with their intros cut short by
// START, the game end and the ending, the attract; the bookkeeping on the drives then holds one
// game of two players.
// Real time, about three minutes: run only when HB_LONG_RUNS=1.
TEST_F(FlowProgram, TwoPlayersPlayTheWholeOrder) {
  if (std::getenv("HB_LONG_RUNS") == nullptr || std::string(std::getenv("HB_LONG_RUNS")) != "1")
    GTEST_SKIP() << "a long run: HB_LONG_RUNS=1";
  make_tree("full", "good");
  const std::string log = run(two_players_scenario(14000, 170000), 5700);
  const std::vector<std::string> lines = flow_lines(log);
  std::vector<int> stages;
  int sub = -1;
  for (const std::string &l : lines) {
    if (field(l, "top") == 4 && field(l, "sub") == 4 && sub != 4) stages.push_back(field(l, "stage"));
    sub = field(l, "top") == 4 ? field(l, "sub") : -1;
  }
  EXPECT_EQ(stages, (std::vector<int>{2, 1, 8, 13, 12, 3, 9, 6, 14, 5, 4, 7})) << log;
  std::vector<std::string> in_game;
  for (const std::string &l : lines)
    if (field(l, "top") == 4) in_game.push_back(l);
  ASSERT_FALSE(in_game.empty()) << log;
  const std::vector<int> subs = path_of(in_game, "sub");
  EXPECT_EQ((std::vector<int>(subs.end() - 2, subs.end())), (std::vector<int>{6, 8}));
  EXPECT_EQ(path_of(lines, "top").back(), 3) << "back in the attract";

  setenv("HB_STATE_DIR", state.c_str(), 1);  // as a restart reads it
  ASSERT_EQ(cfg_load(), kCfgGood);
  const settings_block *s = cfg_get_block();
  EXPECT_EQ(cfg_get_u32(s, kCfgBookkeeping + kBkGameStarts), 1u);
  double two = 0;
  std::memcpy(&two, s->bytes + kCfgBookkeeping + kBkPlayCounts + 8, 8);
  EXPECT_DOUBLE_EQ(two, 1.0);
}
}  // namespace

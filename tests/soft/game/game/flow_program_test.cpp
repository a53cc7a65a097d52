// The whole program, headless, with the board simulator on pseudo-terminals: coins and START as the
// log shows the flow's states, the game flow's trace lines through the attract, a game and back; TEST leaves for the
// test mode; the bookkeeping on the drives holds the game afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/bookkeep.h"
#include "core/settings.h"
#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {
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
    ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, state, true, {"DATAKIT_SETTINGS=" + settings, "HB_REGION=U"}), "");
  }

  // One run with the simulator taking the steps; the program's log.
  std::string run(const std::vector<run_step> &steps, const std::string &until, int frames, int limit_seconds = 270) {
    board_sim sim(root / "sim", IOBSIM_BIN);
    program_in(root / "bin", HALBERN_BIN);
    program_run p{root / "bin", root / "run",
                  {"HB_CLOCK=fast", "HB_STATE_DIR=" + state, "HB_FRAMES=" + std::to_string(frames), "HB_TRACE_FLOW=1",
                   "HB_REGION=U"},
                  steps, until, &sim};
    p.limit_seconds = limit_seconds;
    const program_result r = run_program(p);
    EXPECT_EQ(r.problems(), "") << r.tail();
    return r.log;
  }
};

// Two coins a player once the boot load has ended; player 1's START, then player 2's once the game
// has begun; START of player 1 until the stage plays (it cuts the intros short); then both START
// buttons until `until_text` (presses while playing do nothing; through a result they let the
// players' panels go on at once).
std::vector<run_step> two_players_steps(const std::string &until_text) {
  return {{"arena bytes", "coin 4"},
          {"credits=4", tap("start0"), " top=4 "},
          {"", tap("start1"), "slots=22"},
          {"", tap("start0") + "\n" + tap("start1"), until_text}};
}

// Event mode: a game of one stage; the game-over screen; the attract again; then TEST.
TEST_F(FlowProgram, EventGameThenTestMode) {
  make_tree("event", "event-1");
  // The game, its game-over screen, then TEST once the attract is back, however long the stage's
  // camera route takes; the program closes once it has left for the test mode.
  std::vector<run_step> steps = two_players_steps(" top=4 sub=7 ");
  steps.push_back({" top=3 ", tap("test")});
  const std::string log = run(steps, "FLOW leaves for the test mode", 20000);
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
// Real time, minutes on the stages' camera routes: run only when HB_LONG_RUNS=1.
TEST_F(FlowProgram, TwoPlayersPlayTheWholeOrder) {
  if (std::getenv("HB_LONG_RUNS") == nullptr || std::string(std::getenv("HB_LONG_RUNS")) != "1")
    GTEST_SKIP() << "a long run: HB_LONG_RUNS=1";
  make_tree("full", "good");
  std::vector<run_step> steps = two_players_steps(" top=4 sub=8 ");
  const std::string log = run(steps, " top=3 ", 40000, 1500);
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

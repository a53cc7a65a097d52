// The whole program, headless, against the board simulator: an event game of each of stages 9,
// 12, 13 and 14 is started by coins and START, and the stage's script starts and runs its
// frames in the played stage. Driven by the program's log, never by the clock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

struct stage_run {
  std::string log;
  bool closed = false;
};

// Writes the tree with the event mode, runs the program with the simulator; each step's command
// goes to the simulator once the log shows its text, and the program is asked to close once the
// log shows `until` after the last step.
stage_run play(const std::string &name, const std::string &settings, const std::string &until) {
  stage_run r;
  const fs::path root = fs::current_path() / ("late_stage_run_" + name);
  const std::string state = (root / "state").string();
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()},
                             {"HB_STATE_DIR=" + state, "DATAKIT_SETTINGS=" + settings, "HB_REGION=U"});
  EXPECT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
  std::string ini = slurp(root / "HALBERN.INI");
  const size_t at = ini.find("NOT_USE_IOB 1");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) ini.replace(at, 13, "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;

  const fs::path bus = root / "bus.link", sensor = root / "sensor.link", commands = root / "commands.txt";
  std::ofstream(commands).close();
  pid_t sim = spawn_headless(root, root / "sim.txt",
                             {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                              commands.string(), "--seconds", "240"},
                             {});
  for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // Coins once game mode is up and START for the game; then START pressed and released by turns
  // while the last flow line shows the stage intro (it cuts the intro's parts short).
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"arena bytes", "coin 4"}, {" credits=4", "press start0"}, {" top=4 ", "release start0"}};
  int polls = 0;
  bool pressed = false;
  pid_t game = spawn_headless(root / "bin", root / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                              {"HB_STATE_DIR=" + state, "HB_FRAMES=9000", "HB_TRACE_FLOW=1", "HB_TRACE_STAGE=1",
                               "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string()});
  size_t taken = 0;
  int status = 0;
  while (waitpid(game, &status, WNOHANG) != game) {
    const std::string log = slurp(root / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
    if (taken < steps.size() && log.find(steps[taken].first) != std::string::npos)
      std::ofstream(commands, std::ios::app) << steps[taken++].second << "\n";
    const size_t flow = log.rfind("FLOW f=");
    const size_t top = flow == std::string::npos ? flow : log.find(" top=", flow);
    const bool intro = taken == steps.size() && top != std::string::npos && log.compare(top, 13, " top=4 sub=3 ") == 0;
    if ((intro || pressed) && ++polls % 10 == 0) {
      pressed = !pressed;
      std::ofstream(commands, std::ios::app) << (pressed ? "press start0" : "release start0") << "\n";
    }
    if (taken == steps.size() && !r.closed && log.find(until) != std::string::npos) r.closed = kill(game, SIGTERM) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(taken, steps.size()) << "the run ended before the step for \"" << steps[std::min(taken, steps.size() - 1)].first << "\"";
  kill(sim, SIGTERM);
  wait_exit(sim);
  r.log = slurp(root / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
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

void expect_script(const char *name, const char *settings, int stage) {
  const std::string first = "SCRIPT " + std::to_string(stage) + " first frame";
  const stage_run r = play(name, settings, first);
  EXPECT_TRUE(r.closed) << r.log;
  EXPECT_TRUE(played(r.log, stage)) << r.log;
  EXPECT_NE(r.log.find("script " + std::to_string(stage) + " init"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find(first), std::string::npos) << r.log;
}

TEST(LateStagesRun, Stage9EscortScriptRuns) { expect_script("s9", "event-5", 9); }
TEST(LateStagesRun, Stage12HelicopterScriptRuns) { expect_script("s12", "event-4", 12); }
TEST(LateStagesRun, Stage13ChaseScriptRuns) { expect_script("s13", "event-3", 13); }
TEST(LateStagesRun, Stage14WalkerScriptRuns) { expect_script("s14", "event-6", 14); }

}  // namespace

// The whole program headless with the board simulator on EVENT MODE 9 (stage id 3): the stage
// script runs after the intro, fires its timeline along the route's areas 1, 4, 11 and 14, holds
// the camera at area 14's marker and ends the stage cleared. Each board command goes in once the
// log shows the state it answers, so the run does not depend on the frame rate.
#include "tests/soft/game/core/program_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// The boot, the intro and the route at the game's frame rate: about a minute of real time, so
// run only with HB_LONG_RUNS=1.
TEST(StageScriptRun, Stage3HoldsAtArea14AndEndsCleared) {
  if (std::getenv("HB_LONG_RUNS") == nullptr || std::string(std::getenv("HB_LONG_RUNS")) != "1")
    GTEST_SKIP() << "a long run: HB_LONG_RUNS=1";
  const fs::path root = fs::current_path() / "stage_script_run";
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  const std::string state = (root / "state").string();
  pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()},
                             {"HB_STATE_DIR=" + state, "DATAKIT_EVENT_MODE=9"});
  ASSERT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
  std::string ini = slurp(root / "HALBERN.INI");
  ini = std::regex_replace(ini, std::regex("NOT_USE_IOB [0-9]+"), "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;

  const fs::path commands = root / "commands.txt";
  std::ofstream(commands).close();
  const fs::path bus = root / "bus.link", sensor = root / "sensor.link";
  pid_t sim = spawn_headless(root, root / "sim.txt",
                             {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                              commands.string(), "--seconds", "240"},
                             {});
  for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(fs::exists(bus)) << slurp(root / "sim.txt");
  pid_t game = spawn_headless(root / "bin", root / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                              {"HB_STATE_DIR=" + state, "HB_FRAMES=9000", "HB_TRACE_STAGE=1", "HB_TRACE_FLOW=1",
                               "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string()});
  auto send = [&](const std::string &c) { std::ofstream(commands, std::ios::app) << c << "\n"; };
  bool coined = false, closed = false, pressed = false;
  int polls = 0;
  int status = 0;
  std::string log;
  while (waitpid(game, &status, WNOHANG) != game) {
    log = slurp(root / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
    if (!coined && log.find("arena bytes") != std::string::npos) {
      send("coin 2");
      coined = true;
    }
    // START, pressed and released in turn, until the stage script runs: it starts the game and
    // ends the intro's demonstration.
    if (coined && log.find("credits 2") != std::string::npos && log.find("script 3 init") == std::string::npos &&
        ++polls % 5 == 0) {
      send(pressed ? "release start0" : "press start0");
      pressed = !pressed;
    }
    if (!closed && log.find("script 3 end_phase 2") != std::string::npos) closed = kill(game, SIGTERM) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(sim, SIGTERM);
  wait_exit(sim);
  log = slurp(root / "game.txt") + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(closed) << log;
  // The script's order: init after the intro, timeline rows by area, the hold, the clear.
  const size_t init = log.find("stage: script 3 init");
  ASSERT_NE(init, std::string::npos) << log;
  std::vector<std::string> order;
  static const std::regex re("stage: script (row [0-9]+ fired area [0-9]+|3 hold|3 end_phase 2 after [0-9]+)");
  const std::string after = log.substr(init);
  for (std::sregex_iterator it(after.begin(), after.end(), re), end; it != end; ++it) {
    std::string m = (*it)[1];
    m = std::regex_replace(m, std::regex(" frame [0-9]+"), "");
    order.push_back(m);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"row 0 fired area 1", "row 1 fired area 1", "row 2 fired area 1",
                                             "row 3 fired area 4", "row 4 fired area 11", "3 hold",
                                             "3 end_phase 2 after 32"}))
      << log;
}

}  // namespace

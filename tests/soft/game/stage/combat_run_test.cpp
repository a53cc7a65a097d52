// The whole program, headless, against the board simulator: coins and START start a game; the
// first stage's camera walk spawns path 0's group of its enemy set (the shooting range: a gate that
// holds the walk, two targets and a soldier), and the next stage of the order spawns its own, as
// the stage trace shows. The run is ended once the second stage's group is out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(CombatRun, TheCameraWalkSpawnsAndCullsTheStageGroups) {
  const fs::path root = fs::current_path() / "combat_run";
  fs::remove_all(root);
  const std::string kit = "HB_STATE_DIR='" + (root / "state").string() + "' '" + DATAKIT_BIN + "' --out '" +
                          root.string() + "' > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
  std::string ini = slurp(root / "HALBERN.INI");
  ini = std::regex_replace(ini, std::regex("NOT_USE_IOB [0-9]+"), "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;
  const std::string game = program_in(root / "bin", HALBERN_BIN);
  // Two coins once the boot has ended (again later: a slow boot drops coins counted before game
  // mode), then START pressed a few times.
  std::string scenario = "at 12000 coin 2\nat 18000 coin 2\n";
  for (int t = 13000; t <= 22000; t += 1000)
    scenario += "at " + std::to_string(t) + " press start0\nat " + std::to_string(t + 200) + " release start0\n";
  board_sim sim(root / "sim", IOBSIM_BIN, scenario);

  const fs::path log_file = root / "bin" / "LOG" / "GAMELOG.txt";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "bin").c_str()) != 0) _exit(90);
    int fd = open((root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("HB_STATE_DIR", (root / "state").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const char *tsan = getenv("TSAN_OPTIONS");
    setenv("TSAN_OPTIONS", (std::string(tsan ? tsan : "") + " report_thread_leaks=0").c_str(), 1);
    setenv("HB_TRACE_STAGE", "1", 1);
    setenv("HB_FRAMES", "1500", 1);
    for (const std::string &e : sim.env()) putenv(strdup(e.c_str()));
    execl(game.c_str(), "halbern", static_cast<char *>(nullptr));
    _exit(91);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  bool reached = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    const std::string so_far = slurp(log_file);
    const size_t first = so_far.find("stage: area path 0 marker 0 area 0");
    if (first != std::string::npos && so_far.find("stage: slot 0 id 10 state WAIT", first) != std::string::npos) {
      reached = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  const std::string log = slurp(root / "out.txt") + slurp(log_file);
  ASSERT_TRUE(reached) << log;
  // The shooting range: the gate (category 11), the two targets (category 2) and the soldier.
  const size_t area0 = log.find("stage: area path 0 marker 0 area 0");
  ASSERT_NE(area0, std::string::npos) << log;
  EXPECT_NE(log.find("stage: spawn slot 0 id 1 category 11 row 0 path 0 marker 0", area0), std::string::npos) << log;
  EXPECT_NE(log.find("id 2 category 2 row 7 path 0 marker 0", area0), std::string::npos) << log;
  EXPECT_NE(log.find("id 3 category 2 row 7 path 0 marker 0", area0), std::string::npos) << log;
  EXPECT_NE(log.find("id 4 category 0 row 0 path 0 marker 0", area0), std::string::npos) << log;
  // The next stage starts from a fresh pool: its soldier (player-count group 0) and its effect
  // slot, not the target of group 1 with one player.
  const size_t next = log.find("stage: area path 0 marker 0 area 0", area0 + 1);
  ASSERT_NE(next, std::string::npos) << log;
  EXPECT_NE(log.find("stage: spawn slot 0 id 10 category 0 row 0 path 0 marker 0", next), std::string::npos) << log;
  EXPECT_NE(log.find("id 50 category 10 row 1 path 0 marker 0", next), std::string::npos) << log;
  EXPECT_EQ(log.find(" id 30 category 2", next), std::string::npos) << log;
  EXPECT_NE(log.find("stage: slot 0 id 10 state WAIT", next), std::string::npos) << log;
  EXPECT_EQ(log.find("5-1020-0004"), std::string::npos) << log;
  EXPECT_EQ(log.find("enemy set: invalid file"), std::string::npos) << log;
}

}  // namespace

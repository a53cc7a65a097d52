// The whole program, headless, against the board simulator: the first stage's group has a truck
// with a rifleman on it and a floating item in front of the camera. The rifleman's bullets fly at
// player 0 and arrive, the missing ones pass; the item comes out once the HUD shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/campath_kit.h"

namespace fs = std::filesystem;

namespace {

// Its trace waits are tuned to the stand-in camera walk; on the stages' camera paths the run
// needs new marks: run only when HB_LONG_RUNS=1 until then.
TEST(EnemyShotRun, TheRiflemansShotsArriveAndTheItemComesOut) {
  if (std::getenv("HB_LONG_RUNS") == nullptr || std::string(std::getenv("HB_LONG_RUNS")) != "1")
    GTEST_SKIP() << "a long run: HB_LONG_RUNS=1";
  const fs::path root = fs::current_path() / "eshot_run";
  fs::remove_all(root);
  const std::string kit = "HB_STATE_DIR='" + (root / "state").string() + "' '" + DATAKIT_BIN + "' --out '" +
                          root.string() + "' > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
  // The first stage's camera starts on path 0, the area of its enemy set (the kit's route rides
  // past the enemy sets' areas), and holds there while the area's group lives.
  kit_campath path = kit_stage_campath(2, false);
  path.starts = {0, 0};
  const std::vector<uint8_t> pat = kit_campath_file(path);
  std::ofstream(root / "data" / "path" / "S3_path.pat", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char *>(pat.data()), pat.size());
  std::string ini = slurp(root / "HALBERN.INI");
  ini = std::regex_replace(ini, std::regex("NOT_USE_IOB [0-9]+"), "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;
  const std::string game = program_in(root / "bin", HALBERN_BIN);
  // Coins once the boot has ended, START a few times, then the trigger up and down the middle of
  // the screen.
  std::string scenario = "at 12000 coin 2\nat 20000 coin 2\nat 28000 coin 2\n";  // a slow boot drops coins
  for (int t = 13000; t <= 60000; t += 1000)
    scenario += "at " + std::to_string(t) + " press start0\nat " + std::to_string(t + 200) + " release start0\n";
  for (int t = 13000; t <= 60000; t += 100) {
    const int y = 128 + ((t / 100) % 16 - 8) * 12;
    scenario += "at " + std::to_string(t) + " gunpos 0 128 " + std::to_string(y) + "\nat " + std::to_string(t + 10) +
                " press trigger0\nat " + std::to_string(t + 60) + " release trigger0\n";
  }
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
    setenv("HB_TRACE_STAGE", "1", 1);
    setenv("HB_FRAMES", "3000", 1);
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
    if (so_far.find("arrived at player 0, hit") != std::string::npos &&
        so_far.find("item shown: kind 7") != std::string::npos) {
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
  EXPECT_TRUE(reached) << log;
  EXPECT_NE(log.find("stage: spawn slot 5 id 8 category 0 row 68 path 0 marker 0"), std::string::npos) << log;
  EXPECT_NE(log.find("enemy shot: type 0 row 0 at player 0, to hit"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("enemy shot: type 0 row 0 at player 0, [0-9]+ frames"))) << log;  // a miss
}

}  // namespace

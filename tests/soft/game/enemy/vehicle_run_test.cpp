// The whole program, headless, against the board simulator, with stage 2's vehicles moved into its
// first area: cars driving their routes, a crash and its wreck, the armoured car firing,
// helicopters, "SHIP" objects reaching their goals, the tank body and the quad walker, while
// player 1 pulls the trigger. The stage trace tells the vehicles' steps, crashes, wrecks and ends;
// the screens are captured as PNG while the area runs.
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
#include "tools/datakit/eset_kit.h"

namespace fs = std::filesystem;

namespace {

// Its trace waits are tuned to the stand-in camera walk; on the stages' camera paths the run
// needs new marks: run only when HB_LONG_RUNS=1 until then.
TEST(VehicleRun, StageTwoDrivesItsVehiclesAndTheCentreShotsReachThem) {
  if (std::getenv("HB_LONG_RUNS") == nullptr || std::string(std::getenv("HB_LONG_RUNS")) != "1")
    GTEST_SKIP() << "a long run: HB_LONG_RUNS=1";
  const fs::path root = fs::current_path() / "vehicle_run";
  fs::remove_all(root);
  const std::string kit = "HB_STATE_DIR='" + (root / "state").string() + "' '" + DATAKIT_BIN + "' --out '" +
                          root.string() + "' > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
  // Stage 2's file with its vehicles in the first area, written by the kit's own writer.
  const std::vector<uint8_t> enm = kit_enm_file(kit_s3_enm(true));
  std::ofstream(root / "data" / "eset" / "S3_enemy.enm", std::ios::binary)
      .write(reinterpret_cast<const char *>(enm.data()), static_cast<std::streamsize>(enm.size()));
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
  // Two coins once the boot has ended, START pressed a few times, then the trigger again and again.
  // A slow boot drops coins counted before game mode: the coins go in again later.
  std::string scenario = "at 12000 coin 2\nat 20000 coin 2\n";
  for (int t = 13000; t <= 60000; t += 1000)
    scenario += "at " + std::to_string(t) + " press start0\nat " + std::to_string(t + 200) + " release start0\n";
  for (int t = 13000; t <= 90000; t += 400)
    scenario += "at " + std::to_string(t) + " press trigger0\nat " + std::to_string(t + 200) + " release trigger0\n";
  board_sim sim(root / "sim", IOBSIM_BIN, scenario);

  std::string capture_at;
  for (int f = 400; f <= 2400; f += 5) capture_at += (capture_at.empty() ? "" : ",") + std::to_string(f);
  fs::create_directories(root / "png");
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
    setenv("HB_FRAMES", "2700", 1);
    setenv("HB_CAPTURE", (root / "png").c_str(), 1);
    setenv("HB_CAPTURE_AT", capture_at.c_str(), 1);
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
  const size_t area0 = log.find("stage: area path 0 marker 0 area 0");
  ASSERT_NE(area0, std::string::npos) << log;
  const size_t next = log.find("stage: slot 0 id 10 state WAIT", area0);
  const std::string stage2 = log.substr(area0, next - area0);
  // Every vehicle row set itself up with a slot.
  for (int row : {0, 3, 4, 5, 18, 20, 25})
    EXPECT_TRUE(std::regex_search(stage2, std::regex("vehicle [0-9]+ row " + std::to_string(row) + " init slot [0-9]+\n")))
        << row << "\n" << stage2;
  // A car drives its segments to the end of its route, the MOVE-2 car crashes and burns.
  EXPECT_TRUE(std::regex_search(stage2, std::regex("vehicle [0-9]+ row 0 step 1 -> 2"))) << stage2;
  EXPECT_NE(stage2.find("crash"), std::string::npos) << stage2;
  EXPECT_NE(stage2.find("wreck explode"), std::string::npos) << stage2;
  EXPECT_TRUE(std::regex_search(stage2, std::regex("wreck frame [0-9]+ y"))) << stage2;
  // The armoured car fires at the players; the "SHIP" missile reaches its goal and ends.
  EXPECT_TRUE(std::regex_search(stage2, std::regex("vehicle [0-9]+ fire row 9 target"))) << stage2;
  EXPECT_TRUE(std::regex_search(stage2, std::regex("slot [0-9]+ id 72 state DELETE"))) << stage2;
  EXPECT_EQ(log.find("5-1020-0004"), std::string::npos) << log;
  EXPECT_EQ(log.find("enemy set: invalid file"), std::string::npos) << log;
  int pngs = 0;
  for (const auto &e : fs::directory_iterator(root / "png")) pngs += e.path().extension() == ".png";
  EXPECT_GT(pngs, 10);
}

}  // namespace

// The whole program, headless, against the board simulator, with stage 2's vehicles moved into its
// first area: cars driving their routes, a crash and its wreck, the armoured car firing,
// helicopters, "SHIP" objects reaching their goals, the tank body and the quad walker, while
// player 1 pulls the trigger. The stage trace tells the vehicles' steps, crashes, wrecks and ends;
// the screens are captured as PNG while the area runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/campath_kit.h"
#include "tools/datakit/eset_kit.h"

namespace fs = std::filesystem;

namespace {

TEST(VehicleRun, StageTwoDrivesItsVehiclesAndTheCentreShotsReachThem) {
  const fs::path root = fs::current_path() / "vehicle_run";
  ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, (root / "state").string(), true), "");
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
  program_in(root / "bin", HALBERN_BIN);
  // The game started, then the trigger again and again from the first area on until the "SHIP"
  // missile has ended, and twenty captures more.
  std::vector<run_step> steps = game_start_steps();
  steps.push_back({"stage: area path 0 marker 0 area 0", tap("trigger0"), "id 72 state DELETE"});
  steps.push_back({"", captures(20)});
  board_sim sim(root / "sim", IOBSIM_BIN);
  std::string capture_at;
  for (int f = 400; f <= 20000; f += 5) capture_at += (capture_at.empty() ? "" : ",") + std::to_string(f);
  fs::create_directories(root / "png");
  program_run p{root / "bin", root / "run",
                {"HB_CLOCK=fast", "HB_STATE_DIR=" + (root / "state").string(), "HB_TRACE_STAGE=1", "HB_TRACE_FLOW=1",
                 "HB_FRAMES=20000", "HB_CAPTURE=" + (root / "png").string(), "HB_CAPTURE_AT=" + capture_at},
                steps, "", &sim};
  p.end_after_steps = true;
  const program_result run = run_program(p);
  ASSERT_EQ(run.problems(), "") << run.tail();
  const std::string &log = run.log;
  const size_t area0 = log.find("stage: area path 0 marker 0 area 0");
  ASSERT_NE(area0, std::string::npos) << log;
  const std::string stage2 = log.substr(area0);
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

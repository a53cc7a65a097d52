// The whole program, headless, against the board simulator: the first stage's group has a truck
// with a rifleman on it and a floating item in front of the camera. The rifleman's bullets fly at
// player 0, first the missing ones, then those to hit; the item comes out once the HUD shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/campath_kit.h"

namespace fs = std::filesystem;

namespace {

TEST(EnemyShotRun, TheRiflemansShotsArriveAndTheItemComesOut) {
  const fs::path root = fs::current_path() / "eshot_run";
  ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, (root / "state").string(), true), "");
  // The first stage's camera starts on path 0, the area of its enemy set (the kit's route rides
  // past the enemy sets' areas), and holds there while the area's group lives.
  kit_campath path = kit_stage_campath(2, false);
  path.starts = {0, 0};
  const std::vector<uint8_t> pat = kit_campath_file(path);
  std::ofstream(root / "data" / "path" / "S3_path.pat", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char *>(pat.data()), pat.size());
  program_in(root / "bin", HALBERN_BIN);
  // The game started, then the trigger up and down the middle of the screen until the rifleman
  // shoots to hit player 0.
  std::string sweep;
  for (int k = 0; k < 16; ++k)
    sweep += (sweep.empty() ? "" : "\n") + std::string("gunpos 0 128 ") + std::to_string(128 + (k - 8) * 12) + "\n" +
             tap("trigger0");
  std::vector<run_step> steps = game_start_steps();
  steps.push_back({"", sweep, "enemy shot: type 0 row 0 at player 0, to hit"});
  board_sim sim(root / "sim", IOBSIM_BIN);
  program_run p{root / "bin", root / "run",
                {"HB_CLOCK=fast", "HB_STATE_DIR=" + (root / "state").string(), "HB_TRACE_STAGE=1", "HB_TRACE_FLOW=1", "HB_FRAMES=20000"},
                steps, "stage: item shown: kind 7", &sim};
  p.until_anywhere = true;  // the item comes out before or after the aimed shot
  const program_result run = run_program(p);
  EXPECT_EQ(run.problems(), "") << run.tail();
  const std::string &log = run.log;
  EXPECT_NE(log.find("item shown: kind 7"), std::string::npos) << log;
  EXPECT_NE(log.find("stage: spawn slot 5 id 8 category 0 row 68 path 0 marker 0"), std::string::npos) << log;
  EXPECT_NE(log.find("enemy shot: type 0 row 0 at player 0, to hit"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("enemy shot: type 0 row 0 at player 0, [0-9]+ frames"))) << log;  // a miss
}

}  // namespace

// The whole program headless with the board simulator on EVENT MODE 9: the soldiers' enemy set is
// spawned and the stage trace shows the soldiers taking their steps; screens captured as PNG.
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/campath_kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 1800;

std::string run_event_mode_9(const fs::path &root) {
  const std::vector<uint8_t> motions = kit_motion_file(kit_soldier_motions_all());
  EXPECT_EQ(make_program_tree(root, HB_DATAKIT_EXE, (root / "state").string(), true, {"DATAKIT_EVENT_MODE=9"}), "");
  // The soldiers' program motions on the human type (the plain data set carries the human
  // motions only: its boot parses one motion a frame).
  std::ofstream(root / "data" / "anime" / "adata_type_HUMAN.bin", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char *>(motions.data()), motions.size());
  // Stage id 3's camera starts on path 0, the soldiers' area (the kit's route rides past the enemy
  // sets' areas), and holds there while they live.
  kit_campath path = kit_stage_campath(3, false);
  path.starts = {0, 0};
  const std::vector<uint8_t> pat = kit_campath_file(path);
  std::ofstream(root / "data" / "path" / "S4A_path.pat", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char *>(pat.data()), pat.size());
  board_sim sim(root / "sim", IOBSIM_BIN);
  const fs::path cap = root / "cap";
  fs::create_directories(cap);
  std::string frames;
  for (int f = 300; f < 460; f += 10) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  program_in(root / "bin", HALBERN_BIN);
  // The game started; the stage then plays until the frame limit.
  program_run p{root / "bin", root / "run"};
  p.env = {"HB_CLOCK=fast", "HB_TRACE_STAGE=1", "HB_TRACE_FLOW=1", "HB_FRAMES=" + std::to_string(kFrames), "HB_CAPTURE=" + cap.string(),
           "HB_CAPTURE_AT=" + frames, "HB_STATE_DIR=" + (root / "state").string()};
  p.steps = game_start_steps();
  p.sim = &sim;
  const program_result run = run_program(p);
  EXPECT_EQ(run.problems(), "") << run.tail();
  return run.log;
}

TEST(soldier_run, event_mode_9_soldiers_take_their_steps) {
  const std::string log = run_event_mode_9(fs::current_path() / "soldier_run");
  ASSERT_NE(log.find("stage=3"), std::string::npos) << log;
  auto has = [&](const std::string &re) { return std::regex_search(log, std::regex(re)); };
  // The runner enters, attacks, runs off after its two cycles and ends at its last point.
  EXPECT_TRUE(has("stage: slot [0-9]+ id 10 step 0 -> 1")) << log;
  EXPECT_TRUE(has("stage: slot [0-9]+ id 10 step 3 -> 4")) << log;
  EXPECT_TRUE(has("stage: slot [0-9]+ id 10 step 5 -> -1")) << log;
  // The hold soldier, the grenadier, the rocket soldier and the marksman go straight to their attack.
  for (const char *id : {"13", "16", "17", "101"}) EXPECT_TRUE(has(std::string("id ") + id + " step 2 -> 3")) << id;
  // The side walker strafes without attacking.
  EXPECT_FALSE(has("stage: slot [0-9]+ id 11 step 1 -> 2")) << log;
  // The rider waits for its leader (placed before it) and attacks from it.
  EXPECT_TRUE(has("stage: slot [0-9]+ id 41 step 2 -> 3")) << log;
}

}  // namespace

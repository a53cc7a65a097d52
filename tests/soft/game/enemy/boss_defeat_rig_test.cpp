// Whole stages on the game-flow rig on the kit's sets, models and paths. The bosses of stages 1
// and 2 (EVENT MODE 2 and 1) beaten: the test aims player 0's gun each frame at a live part of the
// boss and fires on a cadence; the stage trace then shows the parts hit, the fall, the death
// sequence's end and the end sequence, and the stage ends cleared. Stage 5's defence (EVENT MODE
// 12) lost by a breakthrough when nobody shoots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "enemy/stage1.h"
#include "enemy/stage_script.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/object.h"
#include "io/io_settings.h"
#include "stage/actor.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "tests/soft/game/enemy/boss_rig.h"
#include "tests/soft/game/game/flow_rig.h"

namespace {

using namespace boss_rig;

// After line `from`: a part hit, the fall, end phase 1, the death sequence's end, end phase 2, in
// that order; the fall's line.
size_t end_sequence_after(const std::vector<std::string> &lines, size_t from, const std::string &fall_text,
                          const std::string &done_text) {
  const size_t hit = find_trace_line(lines, "boss part ", from);
  const size_t fall = find_trace_line(lines, fall_text, hit);
  const size_t end1 = find_trace_line(lines, "script end_phase 1", fall);
  const size_t done = find_trace_line(lines, done_text, end1);
  EXPECT_LT(hit, lines.size());
  EXPECT_LT(fall, lines.size());
  EXPECT_LT(end1, lines.size());
  EXPECT_LT(done, lines.size());
  EXPECT_LT(find_trace_line(lines, "script end_phase 2", done), lines.size());
  return fall;
}

TEST(BossDefeatRig, Stage1BossFallsToItsPartsOnTheArenaPathsAndTheStageEndsCleared) {
  write_kit();
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 2; });
  ASSERT_NO_FATAL_FAILURE(start_kit_game(rig, 1, "S2A_path.pat"));
  testing::internal::CaptureStdout();
  // The left arm first (a broken arm), then the body.
  bool cleared = rig.run_until(
      [&] {
        if (game_get_stage_cleared()) return true;
        actor *b = boss_of(2);
        if (!b) return false;
        vec3 p{};
        const bool arm = !parts_group_destroyed(stage1_get_state()->c.boss_parts, 0);
        if (joint_pos(b, arm ? "N_lhand" : "N_trunkA", &p) && aim_at(rig, p)) fire_cadence(rig);
        return false;
      },
      12000);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  ASSERT_TRUE(cleared) << tail(lines);
  const size_t entrance = find_trace_line(lines, "boss1 init path 1 ");
  ASSERT_LT(entrance, lines.size());
  const size_t fall = end_sequence_after(lines, entrance, "boss1 fall at", "script 1 boss_done");
  ASSERT_LT(fall, lines.size());
  // The arm broke (the gauge's part 0 at 0) and every later boss starts with it broken; the boss
  // fell on an arena path, beaten by its parts, not by the rider.
  const size_t broke = find_trace_line(lines, "BOSS part 0 hp 0 ", entrance);
  ASSERT_LT(broke, fall);
  int path = -1;
  for (size_t i = entrance; i < fall; ++i) {
    int p = 0, pattern = 0;
    unsigned flags = 0;
    if (std::sscanf(lines[i].c_str(), "boss1 init path %d pattern %d flags %x", &p, &pattern, &flags) != 3) continue;
    path = p;
    if (i > broke) {
      EXPECT_TRUE(flags & 2u) << lines[i];
    }
  }
  EXPECT_GE(path, 2);
  EXPECT_EQ(find_trace_line(lines, "boss1 crew kill"), lines.size());
}

// Stage 2's walker on the kit's route (areas 0, 11, 12, 15): the first trigger point plays the
// opening; shot in the body it falls, its death sequence ends and the stage ends cleared.
TEST(BossDefeatRig, Stage2WalkerFallsToDamageAndTheStageEndsCleared) {
  write_kit();
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 1; });
  ASSERT_NO_FATAL_FAILURE(start_kit_game(rig, 2, "S3_path.pat"));
  testing::internal::CaptureStdout();
  bool cleared = rig.run_until(
      [&] {
        if (game_get_stage_cleared()) return true;
        actor *b = boss_of(1);
        vec3 p{};
        if (b && joint_pos(b, "N_trunkB", &p) && aim_at(rig, p)) fire_cadence(rig);
        return false;
      },
      3000);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  ASSERT_TRUE(cleared) << tail(lines);
  const size_t init = find_trace_line(lines, "boss2 init placement 90 MOVE 0");
  ASSERT_LT(init, lines.size());
  EXPECT_LT(find_trace_line(lines, "boss2 init placement 91 MOVE 1"), lines.size());
  const size_t opening = find_trace_line(lines, "boss2 choreography opening at area 12", init);
  ASSERT_LT(opening, lines.size());
  end_sequence_after(lines, init, "boss2 fall at", "script 2 boss_done");
  EXPECT_EQ(find_trace_line(lines, "boss2 crew kill"), lines.size());
}

// Nobody shoots at the line: a soldier or robot reaches its route's end, the fight freezes (sound 701),
// the camera turns onto him and takes path 3, and the stage ends uncleared.
TEST(KitStageRig, Stage5IsLostByABreakthrough) {
  write_kit();
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 12; });
  rig.render = false;
  ASSERT_NO_FATAL_FAILURE(start_kit_game(rig, 5, "S6A_path.pat"));
  testing::internal::CaptureStdout();
  bool on_path_3 = false;
  const bool ended = rig.run_until(
      [&] {
        on_path_3 |= actor_stage_progress().cur_path == 3;
        return game_get_stage_end() != 0;
      },
      3000);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  ASSERT_TRUE(ended) << tail(lines);
  EXPECT_TRUE(on_path_3);
  EXPECT_FALSE(game_get_stage_cleared());
  const size_t spawn = find_trace_line(lines, "area path 1 marker 0 area 1");
  ASSERT_LT(spawn, lines.size());
  const size_t broke = find_trace_line(lines, "script 5 breakthrough by ", spawn);
  ASSERT_LT(broke, lines.size()) << tail(lines);
  const size_t shown = find_trace_line(lines, "script 5 phase 2", broke);
  ASSERT_LT(shown, lines.size()) << tail(lines);
  EXPECT_LT(find_trace_line(lines, "script 5 phase 4", shown), lines.size());
  int alarm = 0;
  for (const sound_call &c : rig.sounds) alarm += c.op == "PlayAudioSub" && c.a == 701;
  EXPECT_EQ(alarm, 1);
}
}  // namespace

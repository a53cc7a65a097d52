// Stage id 3's script in a whole game on the game-flow rig (EVENT MODE 9, the kit's stage-3
// route): the timeline's first sound, the camera hold at area 14's marker and the stage ending
// cleared, frame by frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "stage/enemy_set.h"
#include "tests/soft/game/game/flow_rig.h"
#include "tools/datakit/campath_kit.h"

namespace {

// EVENT MODE n on the rig with one player joined; the stage's play has begun.
void start_event_game(flow_rig &rig) {
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 300));
  rig.at_frame(rig.frame, "coin 2");
  rig.at_frame(rig.frame + 4, "press start0");
  rig.at_frame(rig.frame + 7, "release start0");
  ASSERT_TRUE(rig.run_until(
      [] { return game_get_flow()->top_state == kTopGame && game_get_flow()->sub_state == kPlayStage; }, 3000));
}

TEST(StageScriptRig, Stage3HoldsAtArea14ForThirtyTwoFramesAndEndsCleared) {
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 9; });
  rig.render = false;
  flow_rig::use_kit_path(3, "S4A_path.pat");
  start_event_game(rig);
  EXPECT_EQ(game_get_flow()->stage_id, 3);
  // In area 14: the frames the camera is held until the stage is cleared.
  int frozen = 0, in_area_14 = 0;
  bool cleared = false;
  ASSERT_TRUE(rig.run_until(
      [&] {
        if (actor_stage_progress().cur_area != 14) return false;
        ++in_area_14;
        if (campath_is_frozen()) ++frozen;
        cleared |= game_get_stage_cleared() != 0;
        return cleared;
      },
      3000));
  EXPECT_TRUE(cleared);
  EXPECT_EQ(frozen, 31);  // frozen from the marker's frame, released in the 32nd
  EXPECT_GT(in_area_14, 31);
  bool sound46 = false;
  for (const sound_call &c : rig.sounds) sound46 |= c.op == "PlayAudioSub" && c.a == 46;
  EXPECT_TRUE(sound46);
}

// Stage id 5 with nobody to stop: the area is clear at once, the camera takes path 2 and the
// stage ends cleared at its marker.
TEST(StageScriptRig, Stage5ClearedTakesPath2AndEndsCleared) {
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 12; });
  rig.render = false;
  flow_rig::use_kit_path(5, "S6A_path.pat");
  start_event_game(rig);
  ASSERT_EQ(game_get_flow()->stage_id, 5);
  bool on_path_2 = false;
  ASSERT_TRUE(rig.run_until(
      [&] {
        on_path_2 |= actor_stage_progress().cur_path == 2;
        return game_get_stage_end() != 0;
      },
      3000));
  EXPECT_TRUE(on_path_2);
  EXPECT_TRUE(game_get_stage_cleared());
}
}  // namespace

// The stage intro's demonstration on the flow rig: the camera rides the stage's demo path.
#include <gtest/gtest.h>

#include "game/campath.h"
#include "game/game_flow.h"
#include "game/screens.h"
#include "tests/soft/game/game/flow_rig.h"

namespace {

TEST(StageIntro, TheDemonstrationMovesTheCameraAlongTheDemoPath) {
  flow_rig rig;
  rig.render = false;
  rig.end_demos = false;
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
  rig.at_frame(rig.frame, "coin 2");
  rig.at_frame(rig.frame + 4, "press start0");
  rig.at_frame(rig.frame + 7, "release start0");
  ASSERT_TRUE(rig.run_until([] { return game_in_stage_intro() && stage_intro_get_view().state == 4; }, 3000));
  const int32_t start = campath_get_position(0);
  rig.run(20);
  ASSERT_EQ(stage_intro_get_view().state, 4) << "the demo runs on without START";
  EXPECT_GT(campath_get_position(0), start);
}
}  // namespace

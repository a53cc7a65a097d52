// The stage intro's demonstration on the flow rig: the camera rides the stage's demo path, and the
// kit's demonstration set ends it once the camera has reached its area change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/campath.h"
#include "game/game_flow.h"
#include "game/screens.h"
#include "tests/soft/game/game/flow_rig.h"
#include "tools/datakit/campath_kit.h"
#include "tools/datakit/eset_kit.h"

namespace {

class StageIntro : public testing::Test {
protected:
  static void SetUpTestSuite() {
    const std::string kit = std::string("'") + DATAKIT_BIN + "' --out .. > /dev/null";
    ASSERT_EQ(std::system(kit.c_str()), 0);
  }

  // The boot load, coins and START on the attract, then the frames up to the demonstration.
  static void run_to_demo(flow_rig &rig) {
    ASSERT_TRUE(rig.boot_load());
    ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 3000));
    rig.at_frame(rig.frame, "coin 2");
    rig.at_frame(rig.frame + 4, "press start0");
    rig.at_frame(rig.frame + 7, "release start0");
    ASSERT_TRUE(rig.run_until([] { return game_in_stage_intro() && stage_intro_get_view().state == 4; }, 3000));
  }
};

TEST_F(StageIntro, TheDemonstrationMovesTheCameraAlongTheDemoPath) {
  flow_rig rig;
  rig.render = false;
  rig.end_demos = false;
  run_to_demo(rig);
  const int32_t start = campath_get_position(0);
  rig.run(20);
  ASSERT_EQ(stage_intro_get_view().state, 4) << "the rig's demo path has no area change: the demo runs on";
  EXPECT_GT(campath_get_position(0), start);
}

TEST_F(StageIntro, TheKitDemonstrationEndsByItselfAfterTheAreaChange) {
  flow_rig rig;
  rig.render = false;
  rig.end_demos = false;
  for (const auto &[name, id] : kit_campath_names()) {  // the kit's demo paths over the rig's plain ones
    if (id > -2) continue;
    const std::vector<uint8_t> b = kit_campath_file(kit_stage_campath(-2 - id, true));
    std::ofstream("../data/path/" + name, std::ios::binary).write(reinterpret_cast<const char *>(b.data()),
                                                                 static_cast<std::streamsize>(b.size()));
  }
  run_to_demo(rig);
  testing::internal::CaptureStdout();
  int area_change = -1;
  const bool ended = rig.run_until(
      [&] {
        const stage_intro_view v = stage_intro_get_view();
        if (area_change < 0 && campath_path_id() == kit_campath_route_first + 1) area_change = v.demo_frames;
        return v.state != 4;
      },
      600);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  ASSERT_TRUE(ended) << "no press, and the demonstration did not end";
  const stage_intro_view v = stage_intro_get_view();
  EXPECT_TRUE(v.may_end);
  ASSERT_GT(area_change, 16) << "the camera reaches the next route path along the demo path";
  // The switch comes with the area change (its wait counts that frame) and waits its frames
  // before it lets the demo end.
  EXPECT_GE(v.demo_frames, area_change + kit_demo_end_wait - 1);
  EXPECT_LE(v.demo_frames, area_change + kit_demo_end_wait + 2);
  EXPECT_LT(find_trace_line(lines, "area path " + std::to_string(kit_campath_route_first + 1) + " marker 0"),
            lines.size());
}
}  // namespace

// The developer program's test mode: the developer menus and CHECKERS are entries of the menu.
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
TEST_F(TestModeRig, TheDeveloperBuildShowsTheDeveloperEntries) {
  EXPECT_EQ(test_developer_build(), 1);
  to_menu();
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(rig.shows("  DEVELOPER MENU " + std::to_string(i) + "  ")) << i;
  EXPECT_TRUE(rig.shows("  CHECKERS  "));
  EXPECT_FALSE(rig.shows("  SERIAL CHECK  "));
  open(kTeCheckers);
  rig.step();
  EXPECT_TRUE(rig.shows("    CHECKERS    "));
  rig.press("P1S");
  rig.step();
  EXPECT_EQ(test_get_menu_view().state, 3);
}
}  // namespace

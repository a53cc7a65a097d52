// The developer program's test mode: the developer menus and CHECKERS are entries of the menu,
// and each menu's own rules for starting, abandoning and leaving its entries.
#include "testmode/dev_tools.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {

class DevMenus : public TestModeRig {
 protected:
  void SetUp() override {
    TestModeRig::SetUp();
    dev_menus_reset_for_tests();
  }
  template <typename F>
  int32_t frame(F run) {
    return rig.step_with(run);
  }
};

TEST_F(DevMenus, TheDeveloperBuildShowsTheDeveloperEntries) {
  EXPECT_EQ(test_developer_build(), 1);
  to_menu();
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(rig.shows("  DEVELOPER MENU " + std::to_string(i) + "  ")) << i;
  EXPECT_TRUE(rig.shows("  CHECKERS  "));
  EXPECT_FALSE(rig.shows("  SERIAL CHECK  "));
}

// CHECKERS from the main menu: the cursor starts on EXIT, "Motion  Check" is back in the list
// the frame after it is chosen, EXIT goes back to the main menu and the cursor is kept.
TEST_F(DevMenus, CheckersRunsMotionCheckAndLeavesByExit) {
  to_menu();
  open(kTeCheckers);  // the first frame sets the cursor
  rig.step();
  ASSERT_TRUE(rig.shows("  CHECKERS MENU  ")) << rig.all_text();
  EXPECT_EQ(rig.find("  EXIT  ")->color, kTmRed);
  EXPECT_EQ(rig.find("  EXIT  ")->y, 18);
  // A press then a frame without it, so that every press is an edge.
  auto tap = [&](const char *name) {
    rig.press(name);
    rig.step();
    rig.step();
  };
  tap("P1T");  // EXIT wraps to the first entry
  EXPECT_EQ(rig.find("  Sound   Check  ")->color, kTmRed);
  tap("P1T");
  EXPECT_EQ(rig.find("  Motion  Check  ")->color, kTmRed);
  rig.press("P1S");
  rig.step();  // init, state 2
  rig.step();  // the run answers 1: back to the list
  rig.step();
  EXPECT_TRUE(rig.shows("  CHECKERS MENU  "));
  EXPECT_EQ(rig.find("  Motion  Check  ")->color, kTmRed);
  tap("P2T");
  tap("P2T");  // up from the first entry: EXIT
  EXPECT_EQ(rig.find("  EXIT  ")->color, kTmRed);
  rig.press("P1S");
  rig.step();
  rig.step();  // EXIT's run answers -1: the main menu
  until_menu(5);
  EXPECT_EQ(test_get_menu_view().state, 3);
  EXPECT_EQ(test_get_menu_view().cursor, kTeCheckers);
  open(kTeCheckers);
  EXPECT_EQ(rig.find("  EXIT  ")->color, kTmRed) << "the cursor is kept";
}

TEST_F(DevMenus, MenuTwoClosesOnP2StartEvenOverItsEntry) {
  dev_menu2_init();
  EXPECT_EQ(frame(dev_menu2_run), 0);  // state 3
  EXPECT_EQ(frame(dev_menu2_run), 0);
  EXPECT_TRUE(rig.shows("LOCALOG"));
  EXPECT_EQ(frame(dev_menu2_run), 0);
  EXPECT_EQ(rig.find("SIMD CHECK")->color, kTmRed);
  EXPECT_EQ(rig.find("MAKETEX")->y, 19);
  rig.press("P2T");  // up from the first wraps to the last
  frame(dev_menu2_run);
  EXPECT_EQ(rig.find("MAKETEX")->color, kTmRed);
  rig.press("P1S");
  EXPECT_EQ(frame(dev_menu2_run), 0);
  EXPECT_TRUE(frame(dev_menu2_run) == 0 && rig.shows("MAKETEX")) << "the entry runs";
  rig.press("P2S");
  EXPECT_EQ(frame(dev_menu2_run), 1);
  // In the list, P2 START starts the entry and closes the menu in the same frame.
  dev_menu2_init();
  frame(dev_menu2_run);
  frame(dev_menu2_run);
  rig.press("P2S");
  EXPECT_EQ(frame(dev_menu2_run), 1);
}

// Menus 3 and 5: P1 START starts the cursor's entry and abandons it while it runs; the entry
// finishing in the frame of a press closes the menu on the next frame.
TEST_F(DevMenus, MenusThreeAndFiveAdvanceAndAbandon) {
  struct menu {
    void (*init)();
    int32_t (*run)();
    int down;  // cursor moves to a stand-in page
    const char *page;
  };
  for (const menu &m : {menu{dev_menu3_init, dev_menu3_run, 1, "ESET_UPDATE"}, menu{dev_menu5_init, dev_menu5_run, 0, "GAME"}}) {
    m.init();
    frame(m.run);
    for (int i = 0; i < m.down; i++) {
      rig.press("P1T");
      frame(m.run);
      frame(m.run);
    }
    frame(m.run);
    ASSERT_NE(rig.find(std::string("> ") + m.page + "\n"), nullptr) << rig.all_text();
    rig.press("P1S");
    frame(m.run);  // state 1
    frame(m.run);  // the init, state 2
    frame(m.run);
    EXPECT_TRUE(rig.shows(m.page)) << "the entry runs";
    rig.press("P1S");
    frame(m.run);  // abandoned: state 3
    frame(m.run);  // its exit, state 0
    frame(m.run);
    EXPECT_NE(rig.find(std::string("> ") + m.page + "\n"), nullptr) << "back in the list";
    rig.press("P1S");
    frame(m.run);
    frame(m.run);
    rig.press("P1S");
    rig.press("P3S");  // the entry finishes in the frame of the press
    EXPECT_EQ(frame(m.run), 0);
    EXPECT_EQ(frame(m.run), 1);
  }
}

TEST_F(DevMenus, MenuFourNeverStartsAndLeavesOnP3Start) {
  dev_menu4_init();
  for (int i = 0; i < 5; i++) {
    rig.press("P1S");
    EXPECT_EQ(frame(dev_menu4_run), 0);
    EXPECT_NE(rig.find("> RESULT\n"), nullptr);
  }
  EXPECT_TRUE(rig.shows(" EXIT = Q\n"));
  rig.press("P3S");
  EXPECT_EQ(frame(dev_menu4_run), 1);
}

TEST_F(DevMenus, MenuSixListsItsPagesAndRunsNone) {
  dev_menu6_init();
  frame(dev_menu6_run);
  rig.press("P2T");  // up from the first: EXIT
  frame(dev_menu6_run);
  EXPECT_TRUE(rig.shows("STEP 1 11\n"));
  EXPECT_EQ(rig.find("EXIT")->color, kTmRed);
  EXPECT_EQ(rig.find("EXIT")->y, 3 + 11 + 1);
  EXPECT_EQ(rig.find("IP CHECK")->y, 3);
  for (int i = 0; i < 3; i++) {
    rig.press("P1S");
    rig.press("P1T");
    EXPECT_EQ(frame(dev_menu6_run), 0);
    frame(dev_menu6_run);
  }
  EXPECT_EQ(rig.find("PING CHECK")->color, kTmRed) << "EXIT, then three rows down";
}

TEST_F(DevMenus, MenuSevenRunsItsEntriesAndNeverReturns) {
  dev_menu7_init();
  for (int i = 0; i < 8; i++) {
    rig.press("P1T");
    frame(dev_menu7_run);
    frame(dev_menu7_run);
  }
  frame(dev_menu7_run);
  ASSERT_NE(rig.find("> Shader_Reload\n"), nullptr);
  rig.press("P1S");
  int32_t any = 0;
  for (int i = 0; i < 3; i++) any |= frame(dev_menu7_run);
  EXPECT_TRUE(rig.shows("RETURN MENU SELECT [CTRL+(1)key]")) << "state 2 prints the return lines";
  int orange = 0;
  for (const tm_drawn &d : rig.drawn())
    if (d.text == "RETURN TOP  MENU   [CTRL+(Q)key]") {
      orange += d.color == 0xFFFF8000u ? 1 : 0;
      EXPECT_EQ(d.y, d.color == 0xFFFF8000u ? 17 : 18);
    }
  EXPECT_EQ(orange, 1) << "orange over a black copy";
  for (int i = 0; i < 3; i++) any |= frame(dev_menu7_run);
  EXPECT_NE(rig.find("> Shader_Reload\n"), nullptr) << "back in the list";
  EXPECT_EQ(any, 0);
}

TEST_F(DevMenus, TheListObjectMovesAsATable) {
  static const dev_menu_entry table[] = {{"A", nullptr, nullptr, nullptr}, {"B", nullptr, nullptr, nullptr},
                                         {"C", nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr},
                                         {"D", nullptr, nullptr, nullptr}};
  dev_list_menu l;
  l.build(table, 5, 4, 6);
  EXPECT_EQ(l.count, 3) << "the build stops at the first entry without a caption";
  struct move {
    int from, d, to;
  };
  for (const move &m : {move{0, -1, 3}, move{3, 1, 0}, move{2, 1, 3}, move{1, 5, 2}, move{0, -2, 3}}) {
    l.cursor = m.from;
    l.move(m.d);
    EXPECT_EQ(l.cursor, m.to) << m.from << " by " << m.d;
  }
  EXPECT_EQ(l.step(), 1) << "inactive";
  dev_text_line line;
  EXPECT_EQ(line.column, 10);
  line.format("%0300d", 1);
  EXPECT_EQ(std::strlen(line.text), 256u);
}

}  // namespace

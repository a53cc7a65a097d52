// The main menu: start cursor, notices and warnings by missing item, region and online change;
// cursor wraps; entries by region and check mode; a disabled GAME MODE does not start; GAME MODE
// waits for the model loader and leaves; a restart re-runs the entry.
#include <string>
#include <thread>
#include <vector>

#include "platform/os/text_codec.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
std::string sjis(const char *utf8) {
  char buf[512];
  EXPECT_GE(os_utf8_to_cp932(utf8, buf, sizeof buf), 0);
  return buf;
}

struct start_case {
  const char *name;
  char region;
  const char *variant;
  bool online_change;
  int cursor;
  std::vector<std::string> warnings;  // in order, as the system-font layer draws them
};

TEST_F(TestModeRig, StartCursorAndWarningsFollowTheMissingItems) {
  const std::string clock_en = "PLEASE SET THE CLOCK.\n\n", gun_en = "PLEASE CALIBRATE GUN,\n\n",
                    area_en = "PLEASE SET THE SETTING AREA.\n\n",
                    reboot_en = "TO APPLY MODIFYED SETTINGS, PLEASE REBOOT THE MACHINE.\n\n\n";
  const std::string area_ja = sjis("都道府県コードが設定されていません。\n「GAME OPTION」内の「SETTING AREA」で設定してください。\n\n");
  const std::string clock_ja = sjis("時刻設定がされていません。\n「CLOCK」で設定してください。\n\n");
  const std::vector<start_case> cases = {
      {"set up", 'J', "good", false, kTeGameMode, {}},
      {"clock", 'A', "clock-unset", false, kTeIoCheck, {clock_en}},
      {"clock ja", 'J', "clock-unset", false, kTeIoCheck, {clock_ja}},
      {"guns", 'U', "guns-uncalibrated", false, kTeIoCheck, {gun_en}},
      {"area", 'A', "area-unset", false, kTeIoCheck, {area_en}},
      {"area ja", 'J', "area-unset", false, kTeIoCheck, {area_ja}},
      {"area elsewhere", 'E', "area-unset", false, kTeGameMode, {}},
      {"nothing set", 'U', "defaults", false, kTeIoCheck, {clock_en, gun_en}},
      {"online changed", 'A', "good", true, kTeGameMode, {reboot_en}},
  };
  for (const start_case &c : cases) {
    SCOPED_TRACE(c.name);
    setup(c.region, c.variant);
    test_set_reboot_needed(test_setup_incomplete());  // as the boot leaves it
    test_menu_view v = to_menu();
    if (c.online_change) {
      cfg_get_block()->bytes[kCfgNetworkOptions] = 1;
      rig.step();
      v = test_get_menu_view();
    }
    EXPECT_EQ(v.cursor, c.cursor);
    std::vector<std::string> warnings;
    for (const tm_drawn &d : rig.drawn())
      if (d.kind == 'd' && d.color == kTmRed) warnings.push_back(d.text);
    EXPECT_EQ(warnings, c.warnings);
    const bool disabled = !c.warnings.empty();
    EXPECT_EQ(v.flags[kTeGameMode], disabled ? 2 : 0);
    const tm_drawn *game_mode = rig.find("  GAME MODE  ");
    ASSERT_NE(game_mode, nullptr) << rig.all_text();
    EXPECT_EQ(game_mode->color, disabled ? kTmGrey : c.cursor == kTeGameMode ? kTmRed : kTmWhite);
  }
}

TEST_F(TestModeRig, NoticesComeFirstOnceAndWaitForTest) {
  setup('J', "defaults");
  rig.steps(3);
  EXPECT_TRUE(rig.shows("PLEASE SET THE CLOCK")) << rig.all_text();
  rig.steps(5);
  EXPECT_TRUE(rig.shows("PLEASE SET THE CLOCK"));
  rig.press("TEST");
  rig.step();
  rig.steps(2);
  EXPECT_TRUE(rig.shows("PLEASE CALIBRATE GUN."));
  rig.press("TEST");
  rig.steps(3);
  EXPECT_EQ(test_get_menu_view().state, 3);
  // A second entry resumes in the menu.
  rig.node.step = 0;
  rig.step();
  EXPECT_EQ(test_get_menu_view().state, 3);
  EXPECT_FALSE(rig.shows("PLEASE SET THE CLOCK"));
}

TEST_F(TestModeRig, CursorWrapsAndSkipsWhatIsNotShown) {
  to_menu();
  EXPECT_EQ(test_get_menu_view().cursor, kTeGameMode);
  rig.press("P1T");
  rig.step();
  EXPECT_EQ(test_get_menu_view().cursor, kTeIoCheck);
  rig.press("P2T");
  rig.step();
  EXPECT_EQ(test_get_menu_view().cursor, kTeGameMode);
  rig.press("K38");  // Up
  rig.step();
  EXPECT_EQ(test_get_menu_view().cursor, kTeSystemInfo);  // 14..23 are not shown as shipped
  // With GAME MODE disabled, previous from I/O CHECK stops on the first shown entry above it.
  setup('J', "area-unset");
  test_set_reboot_needed(1);
  to_menu();
  EXPECT_EQ(test_get_menu_view().cursor, kTeIoCheck);
  rig.press("P2T");
  rig.step();
  EXPECT_EQ(test_get_menu_view().cursor, kTeSystemInfo);
}

TEST_F(TestModeRig, EntriesByRegionAndCheckMode) {
  struct entry_case {
    char region;
    bool check_mode;
    bool card_and_network, serial_and_video;
  };
  const entry_case cases[] = {{'J', false, true, false}, {'A', true, true, true}, {'U', false, false, false},
                              {'K', true, false, true}};
  for (const entry_case &c : cases) {
    SCOPED_TRACE(std::string(1, c.region) + (c.check_mode ? " check" : ""));
    setup(c.region, "good");
    if (c.check_mode) test_set_check_mode();
    to_menu();
    EXPECT_EQ(rig.shows("  CARD R/W CHECK  "), c.card_and_network);
    EXPECT_EQ(rig.shows("  NETWORK OPTIONS  "), c.card_and_network);
    EXPECT_EQ(rig.shows("  SERIAL CHECK  "), c.serial_and_video);
    EXPECT_EQ(rig.shows("  VIDEO BOARD CHECK  "), c.serial_and_video);
    EXPECT_EQ(test_developer_build(), 0);
    EXPECT_FALSE(rig.shows("  CHECKERS  "));
    EXPECT_FALSE(rig.shows("  DEVELOPER MENU 1  "));
    EXPECT_TRUE(rig.shows("   MAIN MENU    "));
    EXPECT_TRUE(rig.shows("VER." + std::string(1, c.region) + "*B") || rig.shows("VER." + std::string(1, c.region) + "AB") ||
                rig.shows("VER." + std::string(1, c.region) + "BB"))
        << rig.all_text();
  }
}

TEST_F(TestModeRig, ADisabledGameModeUnderTheCursorDoesNotStart) {
  to_menu();
  ASSERT_EQ(test_get_menu_view().cursor, kTeGameMode);
  cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 0;
  rig.step();
  EXPECT_EQ(test_get_menu_view().flags[kTeGameMode], 2);
  EXPECT_EQ(test_get_menu_view().cursor, kTeGameMode);  // it stays until moved
  rig.press("P1S");
  rig.step();
  rig.steps(3);
  EXPECT_EQ(test_get_menu_view().state, 3);
  // Setting it again enables GAME MODE, which then leaves one frame after the loader drained.
  cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 13;
  rig.step();
  EXPECT_EQ(test_get_menu_view().flags[kTeGameMode], 0);
  rig.press("P1S");
  EXPECT_EQ(rig.step(), 0);
  EXPECT_EQ(rig.step(), 0);  // the loader's queue is empty: the drain counter is set
  EXPECT_EQ(rig.step(), -1);
}

TEST_F(TestModeRig, OnlineChangeLatchesTheRebootNote) {
  setup('A', "good");
  to_menu();
  cfg_get_block()->bytes[kCfgNetworkOptions] = 1;
  rig.step();
  EXPECT_EQ(test_get_reboot_needed(), 1);
  cfg_get_block()->bytes[kCfgNetworkOptions] = 0;
  rig.step();
  EXPECT_EQ(test_get_reboot_needed(), 0);
  EXPECT_EQ(test_get_menu_view().flags[kTeGameMode], 0);
  // From now on the note comes with any warning.
  cfg_get_block()->bytes[kCfgClockOffset] = 0;
  rig.step();
  EXPECT_TRUE(rig.shows("TO APPLY MODIFYED SETTINGS, PLEASE REBOOT THE MACHINE.\n\n\n")) << rig.all_text();
  EXPECT_TRUE(rig.shows("PLEASE SET THE CLOCK.\n\n"));
}

TEST_F(TestModeRig, ALockedRebootFlagIsNeverRecomputed) {
  test_set_reboot_needed(2);
  to_menu();
  EXPECT_EQ(test_get_reboot_needed(), 2);
  EXPECT_EQ(test_get_menu_view().cursor, kTeIoCheck);
  EXPECT_EQ(test_get_menu_view().flags[kTeGameMode], 2);
}

TEST_F(TestModeRig, AnEntryOpensWithItsTitleAndClosesOnExecuteOnceDone) {
  to_menu();
  open(kTeRomCheck);
  rig.step();
  EXPECT_TRUE(rig.shows("ROM CHECK")) << rig.all_text();
  // The check runs on its worker (no list on these drives: drive D: is bad at once).
  for (int i = 0; i < 100000 && !rig.shows("P1 START BUTTON = EXIT"); ++i) {
    rig.step();
    std::this_thread::yield();
  }
  ASSERT_TRUE(rig.shows("P1 START BUTTON = EXIT")) << rig.all_text();
  EXPECT_TRUE(rig.shows("BAD"));
  rig.press("P1S");
  rig.step();
  rig.step();  // the press marks the close, the next frame closes
  EXPECT_EQ(test_get_menu_view().state, 3);
  EXPECT_EQ(test_get_menu_view().cursor, kTeRomCheck);
}
}  // namespace

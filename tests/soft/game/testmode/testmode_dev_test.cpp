// The developer program's test mode: the developer menus and CHECKERS are entries of the menu,
// and each menu's own rules for starting, abandoning and leaving its entries.
#include "testmode/dev_tools.h"
#include "tests/soft/game/testmode/testmode_rig.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "net/lan.h"
#include <cmath>

#include "game/player.h"
#include "stage/stage_table.h"

namespace {

// Drives the developer menus and their pages frame by frame, through the main menu or by calling a
// page's init and run directly. A press is set on the rig, the next frame consumes it, and the
// test reads back the run's answer, the drawn text with its colour and row, or a page's own
// accessors. An answer of 0 keeps a page open and 1 ends it. Two presses of one switch usually
// have a frame without a press between them, so that the second is a new edge. Environment
// variables and player slots outlive a test, so the fixtures and the player tests clear them at
// the end.
class DevMenus : public TestModeRig {
 protected:
  // The reset follows the base set-up and comes before the test body. CHECKERS keeps its cursor
  // when it is left, and the row counts in these tests hold only from a known starting cursor.
  void SetUp() override {
    TestModeRig::SetUp();
    dev_menus_reset_for_tests();
  }
  // Runs one frame of a page under the rig and hands back the page's own answer. It is a template
  // so that menu runs and single page runs can be passed alike.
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

// Menu 2 leaves on P2 START from two places: while an entry runs, and from the list. Both end in
// an answer of 1, and the menu is initialised again between the two halves.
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
  // No press in this frame, so the P1T after it is a new edge. From MAKETEX, the last row, two P1T
  // presses go round to SIMD CHECK and on to SMAKER.
  frame(dev_menu2_run);
  rig.press("P1T");
  frame(dev_menu2_run);
  frame(dev_menu2_run);
  rig.press("P1T");
  frame(dev_menu2_run);
  EXPECT_EQ(rig.find("SMAKER")->color, kTmRed);
  rig.press("P1S");
  EXPECT_EQ(frame(dev_menu2_run), 0);
  // The frame has to run before the text is looked for; && evaluates left to right, so "ANGLE" is
  // searched in what this frame drew.
  EXPECT_TRUE(frame(dev_menu2_run) == 0 && rig.shows("ANGLE")) << "the entry runs";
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
  // One row per menu, so that both go through the same frame sequence. `entry` is the caption as
  // listed, and `running` is text that shows only the entry's page is drawing.
  struct menu {
    void (*init)();
    int32_t (*run)();
    int down;  // cursor rows to the entry
    const char *entry, *running;
  };
  // ESET_UPDATE is the second row of menu 3, hence one step down; GAME is the first row of menu 5,
  // hence none.
  for (const menu &m : {menu{dev_menu3_init, dev_menu3_run, 1, "ESET_UPDATE", "eset data updating..."},
                        menu{dev_menu5_init, dev_menu5_run, 0, "GAME", "DEMO"}}) {
    m.init();
    frame(m.run);
    for (int i = 0; i < m.down; i++) {
      rig.press("P1T");
      frame(m.run);
      frame(m.run);
    }
    frame(m.run);
    // The "> " in front marks the cursor's row, so this match proves both that the list is up and
    // that the cursor is on the entry.
    ASSERT_NE(rig.find(std::string("> ") + m.entry + "\n"), nullptr) << rig.all_text();
    rig.press("P1S");
    frame(m.run);  // state 1
    frame(m.run);  // the init, state 2
    frame(m.run);
    frame(m.run);
    EXPECT_TRUE(rig.shows(m.running)) << "the entry runs: " << rig.all_text();
    // Frames without a press have passed since the entry was started, so this second P1 START is
    // an edge of its own and abandons the entry instead of being the first press still held.
    rig.press("P1S");
    frame(m.run);  // abandoned: state 3
    frame(m.run);  // its exit, state 0
    frame(m.run);
    EXPECT_NE(rig.find(std::string("> ") + m.entry + "\n"), nullptr) << "back in the list";
  }
  // ESET_UPDATE without its directories ends by itself on its fourth frame: a P1 START in that
  // frame closes the menu on the next.
  unsetenv("HB_DESIGN_DIR");
  dev_menu3_init();
  rig.press("P1T");
  frame(dev_menu3_run);
  frame(dev_menu3_run);
  rig.press("P1S");
  frame(dev_menu3_run);  // state 1
  frame(dev_menu3_run);  // the init, state 2
  // The page is in state 2 and these are its first three frames, so the press below falls in the
  // fourth, where the page ends by itself. A press one frame earlier would abandon the page and
  // lead back to the list.
  for (int i = 0; i < 3; i++) EXPECT_EQ(frame(dev_menu3_run), 0);
  rig.press("P1S");
  EXPECT_EQ(frame(dev_menu3_run), 0);  // the page's fourth frame answers 1
  EXPECT_EQ(frame(dev_menu3_run), 1);
}

// P1 START in five frames running leaves "> RESULT" on screen with an answer of 0 each time. The
// way out is P3 START, not the P2 START of menu 2.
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
  // Row 15: the list starts on row 3, EXIT comes 11 rows further, the number also seen in the STEP
  // line, and one more row sets it apart.
  EXPECT_EQ(rig.find("EXIT")->y, 3 + 11 + 1);
  EXPECT_EQ(rig.find("IP CHECK")->y, 3);
  for (int i = 0; i < 3; i++) {
    rig.press("P1S");
    // Both switches go down in the same frame. Had P1 START opened a page, or left by EXIT in the
    // first round, the cursor would not have gone on moving; it steps from EXIT round to IP CHECK,
    // then to the second row, then to PING CHECK.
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
  // Collects the answers of all six frames below by OR, so that the single check at the end
  // catches a non-zero answer from any of them.
  int32_t any = 0;
  for (int i = 0; i < 3; i++) any |= frame(dev_menu7_run);
  EXPECT_TRUE(rig.shows("RETURN MENU SELECT [CTRL+(1)key]")) << "state 2 prints the return lines";
  // The same text is drawn twice, once in orange on row 17 and once in another colour on row 18,
  // so the copies are told apart by colour and the orange one must occur once.
  int orange = 0;
  for (const tm_drawn &d : rig.drawn())
    if (d.text == "RETURN TOP  MENU   [CTRL+(Q)key]") {
      orange += d.color == 0xFFFF8000u ? 1 : 0;
      EXPECT_EQ(d.y, d.color == 0xFFFF8000u ? 17 : 18);
    }
  EXPECT_EQ(orange, 1) << "orange over a black copy";
  // Nothing is pressed here: the entry ends by itself and the menu returns to its list within
  // these three frames.
  for (int i = 0; i < 3; i++) any |= frame(dev_menu7_run);
  EXPECT_NE(rig.find("> Shader_Reload\n"), nullptr) << "back in the list";
  EXPECT_EQ(any, 0);
}

// The entry without a caption ends the table for the list, so "D" behind it is not reached even
// though the size passed in is 5.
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
  // With 3 entries the cursor has four positions, 0 to 3, the last being one past "C". Going up it
  // wraps by remainder: 1 + 5 = 6 gives 2. Going below 0 it lands on 3 whatever the distance: 0 -
  // 2 gives 3, where a remainder would give 2.
  for (const move &m : {move{0, -1, 3}, move{3, 1, 0}, move{2, 1, 3}, move{1, 5, 2}, move{0, -2, 3}}) {
    l.cursor = m.from;
    l.move(m.d);
    EXPECT_EQ(l.cursor, m.to) << m.from << " by " << m.d;
  }
  EXPECT_EQ(l.step(), 1) << "inactive";
  dev_text_line line;
  EXPECT_EQ(line.column, 10);
  // Asks for 300 characters where the line keeps 256, which checks that a longer text is cut and
  // still terminated.
  line.format("%0300d", 1);
  EXPECT_EQ(std::strlen(line.text), 256u);
}

// ESET_UPDATE on temporary trees.
class EsetUpdate : public DevMenus {
 protected:
  // `design` and `local` are the two folders that hold the eset and path leaves: the source and
  // the destination of the copies. `root` carries the test's name, so tests do not share a tree.
  std::filesystem::path root, design, local;
  int reloads = 0;
  // The reload callback is a lambda without captures, so it reaches the running test's counter
  // through this pointer. Each test gets a new fixture object, so SetUp has to set it again.
  static EsetUpdate *self;
  void SetUp() override {
    DevMenus::SetUp();
    self = this;
    root = std::filesystem::absolute("eset_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root);
    // HB_DESIGN_DIR names only root/design; "share" in this path is the value given in
    // HB_DESIGN_SHARE, so the two must change together. The local folder is passed whole.
    design = root / "design" / "shared" / "share" / "bin";
    local = root / "local";
    for (const char *leaf : {"eset", "path"}) {
      std::filesystem::create_directories(design / leaf);
      std::filesystem::create_directories(local / leaf);
    }
    setenv("HB_DESIGN_DIR", (root / "design").c_str(), 1);
    setenv("HB_DESIGN_LOCAL_DIR", local.c_str(), 1);
    setenv("HB_DESIGN_SHARE", "share", 1);
    dev_eset_update_set_reload([] { self->reloads++; });
    // The tests write their files after this init and still see them copied, so the page looks at
    // the folders during its frames, not here.
    dev_eset_update_init();
  }
  // The callback is removed first because it uses `self`, and the fixture object is destroyed
  // after the test. The variables belong to the process and would otherwise send a later test's
  // ESET_UPDATE to this tree.
  void TearDown() override {
    dev_eset_update_set_reload(nullptr);
    unsetenv("HB_DESIGN_DIR");
    unsetenv("HB_DESIGN_LOCAL_DIR");
    unsetenv("HB_DESIGN_SHARE");
    DevMenus::TearDown();
  }
  // A file with its content and an age in hours.
  static void put(const std::filesystem::path &p, const std::string &content, int hours_old) {
    // The temporary stream closes at the end of this statement, so its write is over before the
    // age is set; a later flush would make the file new again.
    std::ofstream(p) << content;
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours_old));
  }
  // A file that does not exist reads as an empty string, so a missing copy shows up as a failed
  // comparison.
  static std::string read(const std::filesystem::path &p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Frames until the page answers 1 (at most n); -1 when it never does.
  int run_to_end(int n = 100) {
    for (int i = 1; i <= n; i++)
      if (frame(dev_eset_update_run)) return i;
    return -1;
  }
};
EsetUpdate *EsetUpdate::self = nullptr;

TEST_F(EsetUpdate, ACurrentTreeCopiesNothingAndReloadsOnce) {
  // Source and destination differ in content, so a copy made by mistake would show in the text as
  // well as in the counter.
  put(design / "eset" / "a.bin", "new", 2);
  put(local / "eset" / "a.bin", "same", 2);   // as old as the source
  put(design / "path" / "p.bin", "share", 5);
  put(local / "path" / "p.bin", "mine", 1);   // newer than the source: kept
  const int frames = run_to_end();
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, 10);
  EXPECT_TRUE(rig.shows("eset data updating..."));
  EXPECT_EQ(dev_eset_update_copies(), 0);
  EXPECT_EQ(read(local / "eset" / "a.bin"), "same");
  EXPECT_EQ(read(local / "path" / "p.bin"), "mine");
  EXPECT_EQ(reloads, 1);
}

// 20 eset files and 5 path files make 25 copies. At one a frame that takes at least 25 frames, and
// the reload still happens only once, after both folders.
TEST_F(EsetUpdate, NewerFilesCopyOneAFrameAndTheRingKeepsTheLatestTen) {
  for (int i = 0; i < 20; i++) put(design / "eset" / ("e" + std::to_string(i) + ".bin"), "e" + std::to_string(i), 1);
  for (int i = 0; i < 5; i++) put(design / "path" / ("p" + std::to_string(i) + ".bin"), "p", 1);
  put(local / "eset" / "e3.bin", "old", 10);
  std::filesystem::create_directories(design / "eset" / "sub");  // not a file: skipped
  // Never more than one copy a frame.
  int frames = 0, last = 0;
  // Ends at the 25th copy, with 60 frames as the bound should copying stall. The page's answer is
  // ignored here; run_to_end then takes it to its end.
  for (; frames < 60 && dev_eset_update_copies() < 25; frames++) {
    frame(dev_eset_update_run);
    ASSERT_LE(dev_eset_update_copies() - last, 1);
    last = dev_eset_update_copies();
  }
  EXPECT_GE(frames, 25);
  EXPECT_GT(run_to_end(), 0);
  EXPECT_EQ(dev_eset_update_copies(), 25);
  EXPECT_EQ(read(local / "eset" / "e3.bin"), "e3") << "an older destination is replaced";
  EXPECT_EQ(read(local / "path" / "p4.bin"), "p");
  EXPECT_EQ(reloads, 1);
  // The init sets the copy counter back to 0. The copied files now count as up to date, so a
  // second pass leaves it there.
  dev_eset_update_init();
  frame(dev_eset_update_run);
  for (int i = 0; i < 3; i++) frame(dev_eset_update_run);
  EXPECT_EQ(dev_eset_update_copies(), 0) << "nothing newer any more";
}

TEST_F(EsetUpdate, TheDisplayShowsTenLinesAndFailedCopies) {
  for (int i = 0; i < 12; i++) put(design / "eset" / ("f" + std::to_string(i) + ".bin"), "x", 1);
  put(design / "path" / "bad.bin", "x", 1);  // the last copy, so its line stays
  std::filesystem::create_directories(local / "path" / "bad.bin");  // cannot be replaced
  std::string shown;
  // The text is taken only after a frame that answered 0, so `shown` ends up holding the last
  // screen before the page finished.
  for (int i = 0; i < 40 && !frame(dev_eset_update_run); i++) shown = rig.all_text();
  // 12 eset files and bad.bin: a failed copy counts too, while the display keeps only ten of the
  // 13 lines.
  EXPECT_EQ(dev_eset_update_copies(), 13);
  int lines = 0;
  // The trailing space matters: the heading "eset data updating..." does not contain "update " and
  // so is not counted as a line.
  for (size_t at = shown.find("update "); at != std::string::npos; at = shown.find("update ", at + 1)) lines++;
  EXPECT_EQ(lines, 10) << shown;
  EXPECT_NE(shown.find("update bad.bin FAILED"), std::string::npos) << shown;
}

TEST_F(EsetUpdate, AnUnsetDirectoryIsReportedAndNothingIsReloaded) {
  // SetUp has already run the page's init, so the message also shows that the variable is read
  // during the frames.
  unsetenv("HB_DESIGN_LOCAL_DIR");
  put(design / "eset" / "a.bin", "new", 1);
  EXPECT_GT(run_to_end(10), 0);
  EXPECT_TRUE(rig.shows("HB_DESIGN_LOCAL_DIR NOT SET"));
  EXPECT_EQ(dev_eset_update_copies(), 0);
  EXPECT_EQ(reloads, 0);
}

// The network pages of CHECKERS, without a running client.
class DevNetChecks : public DevMenus {
 protected:
  void TearDown() override {
    unsetenv("HB_NET_ADAPTERS");
    DevMenus::TearDown();
  }
};

TEST_F(DevNetChecks, TheNicPageShowsTwoAdaptersAtMostAndSkipsIndexOne) {
  const std::string file = std::filesystem::absolute("nic_adapters.txt").string();
  // Four adapters for three rules: index 1 is skipped, 2 and 3 fill the two places, and 4 is left
  // out although it has a DNS server. Index 3 has none, so it appears without its address.
  std::ofstream(file) << "name=lo index=1 ip=127.0.0.1 mask=255.0.0.0\n"
                         "name=eth0 index=2 ip=10.0.0.5 mask=255.255.255.0 dns=10.0.0.1,10.0.0.2 suffix=arcade "
                         "mac=00:11:22:33:44:55\n"
                         "name=eth1 index=3 ip=10.0.1.5 mask=255.255.255.0\n"
                         "name=eth2 index=4 ip=10.0.2.5 mask=255.255.255.0 dns=10.0.2.1\n";
  setenv("HB_NET_ADAPTERS", file.c_str(), 1);
  dev_nic_check_init();
  EXPECT_EQ(frame(dev_nic_check_run), 0);
  const tm_drawn *list = rig.find_cell(5, 7);
  ASSERT_NE(list, nullptr) << rig.all_text();
  const std::string &t = list->text;
  EXPECT_EQ(t.find("Card Index :  1\n"), std::string::npos);
  EXPECT_NE(t.find("Card Index :  2\ndescription:  eth0\nDNS Suffix :  arcade\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Address   :   10.0.0.5\nDNS       :   10.0.0.1\n              10.0.0.2\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Card Index :  3\n"), std::string::npos);
  EXPECT_EQ(t.find("Card Index :  4\n"), std::string::npos) << "two adapters at most";
  EXPECT_EQ(t.find("Address   :   10.0.1.5"), std::string::npos) << "no DNS server: no address lines";
  EXPECT_EQ(rig.find("Press \"D\" key to show more info.\n")->color, 0x80FF0000u);
  dev_nic_check_more_info(1);
  frame(dev_nic_check_run);
  // The cell is looked up again because the frame above drew it anew with the extra line.
  EXPECT_NE(rig.find_cell(5, 7)->text.find("PhysicalAddress: 00:11:22:33:44:55\n"), std::string::npos);
  rig.press("P3S");
  EXPECT_EQ(frame(dev_nic_check_run), 1);
}

TEST_F(DevNetChecks, WithoutAnAdapterListTheNicPageLeavesAfter150Frames) {
  setenv("HB_NET_ADAPTERS", "/nonexistent/adapters.txt", 1);
  dev_nic_check_init();
  // Starts at 1 so that the frame that ends the loop is counted: 149 answers of 0 and then a
  // non-zero one give 150. The bound of 200 stops a page that does not leave.
  int frames = 1;
  while (frames < 200 && frame(dev_nic_check_run) == 0) frames++;
  EXPECT_EQ(frames, 150);
  EXPECT_NE(rig.all_text().find("This Check doesn't support"), std::string::npos);
}

TEST_F(DevNetChecks, WithoutADirectoryEveryServiceIsNgAndThePingServerUnknown) {
  frame(dev_service_check_run);
  const std::string &t = rig.find_cell(4, 7)->text;
  for (const char *name : {"posevent", "numbering", "userdata", "userid", "keepalive", "ntp"})
    EXPECT_NE(t.find(std::string(name) + " : NG \n  URL \n\n"), std::string::npos) << name << "\n" << t;
  dev_keepalive_check_init();
  EXPECT_EQ(frame(dev_keepalive_check_run), 0);
  EXPECT_EQ(rig.find("GET PING SERVER URL FAILED.")->color, kTmRed);
  rig.press("P3S");
  EXPECT_EQ(frame(dev_keepalive_check_run), 1);
}

// The game pages of menus 4 and 5.
TEST_F(DevMenus, MenuFiveDeathWatchEndsADeadPlayerAfter150Frames) {
  const dev_menu_entry &demo = kDevDemoPage;
  demo.init();
  player_slot *p = player_get_slot(1);
  ASSERT_NE(p, nullptr);
  // Slot 1 is playing with no lives left, while slot 2 has the same state and 3 lives, so only the
  // lives decide which of them is ended.
  p->state = 2;
  p->lives = 0;
  player_get_slot(2)->state = 2;
  player_get_slot(2)->lives = 3;
  frame(demo.run);
  EXPECT_EQ(p->state, 3);
  EXPECT_TRUE(rig.shows("DEMO"));
  // The frame that moved the player to state 3 is not part of the wait: 149 more leave the state
  // alone and the 150th clears it.
  for (int i = 0; i < 149; i++) frame(demo.run);
  EXPECT_EQ(p->state, 3);
  frame(demo.run);
  EXPECT_EQ(p->state, 0);
  EXPECT_EQ(player_get_slot(2)->state, 2) << "a living player plays on";
  player_reset_all();
}

TEST_F(DevMenus, MenuFourPickerShowsStageTitlesAndWraps) {
  const dev_menu_entry &game = kDevGameTestPage[2];
  game.init();
  frame(game.run);
  // With nobody playing the picker has no stage and reports -1; once a slot is playing it starts
  // at stage 0.
  EXPECT_EQ(dev_game_page_stage(), -1);
  player_get_slot(0)->state = 2;  // someone plays
  player_get_slot(0)->lives = 3;
  frame(game.run);
  EXPECT_EQ(dev_game_page_stage(), 0);
  // P1T goes down through the stages here and P2T goes up, so 0 becomes 19 and the P2T further on
  // brings 19 back to 0.
  rig.press("P1T");  // below 0 wraps to 19
  frame(game.run);
  EXPECT_EQ(dev_game_page_stage(), 19);
  EXPECT_NE(rig.find(stage_get_record(19)->title), nullptr) << rig.all_text();
  EXPECT_EQ(rig.find(stage_get_record(19)->title)->color, kTmGreen);
  frame(game.run);
  rig.press("P2T");
  frame(game.run);
  EXPECT_EQ(dev_game_page_stage(), 0);
  player_reset_all();
}

TEST_F(DevMenus, HitPageCameraFollowsTheHeldSwitches) {
  const dev_menu_entry &hit = kDevGameTestPage[1];
  hit.init();
  frame(hit.run);
  EXPECT_TRUE(rig.shows("used_bullet[0]"));
  float x = 0, z = 0, yaw = 0;
  // The hold lasts as many frames as the loop runs. One degree a frame takes the yaw from 0 to 2π
  // - 0.1745, about 6.1087.
  rig.hold("P1S", 10);  // yaw down 10 degrees: wraps below 0
  for (int i = 0; i < 10; i++) frame(hit.run);
  dev_hit_page_camera(&x, &z, &yaw);
  EXPECT_NEAR(yaw, 6.2831853f - 10 * 0.017453292f, 1e-4);
  // 0.1 a frame for five frames is 0.5 along the yaw. At ten degrees below zero that gives x of
  // about -0.087 and z of about 0.492.
  rig.hold("P1T", 5);  // forward along the yaw
  for (int i = 0; i < 5; i++) frame(hit.run);
  dev_hit_page_camera(&x, &z, nullptr);
  EXPECT_NEAR(x, 0.5f * std::sin(yaw), 1e-4);
  EXPECT_NEAR(z, 0.5f * std::cos(yaw), 1e-4);
}

// Menu 6's pages run directly.
const dev_menu_entry &net_page(const char *caption) {
  // The caption must match exactly; one that is not in the table gives the first page.
  for (const dev_menu_entry &e : kDevNetPage)
    if (std::string(e.caption) == caption) return e;
  return kDevNetPage[0];
}

TEST_F(DevMenus, IpCheckShowsTheHostAddressLowByteFirst) {
  const dev_menu_entry &ip = net_page("IP CHECK");
  ip.init();
  frame(ip.run);
  ipv4_address a{};
  // The result depends on the host, so both outcomes are accepted: with an address the line must
  // match it, without one the cell must stay undrawn.
  if (lan_get_local_ip(&a)) {
    // Reads the address byte by byte in memory order, the order in which the page prints it,
    // without a conversion.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&a.address);
    EXPECT_EQ(rig.find_cell(10, 10)->text,
              "IP ADDRESS " + std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                  std::to_string(b[3]) + "\n");
  } else {
    EXPECT_EQ(rig.find_cell(10, 10), nullptr) << "no address: no line";
  }
  rig.press("P3S");
  EXPECT_EQ(frame(ip.run), 1);
}

TEST_F(DevMenus, PingCheckTakesThePayloadSizeFromTheHeldDigit) {
  const dev_menu_entry &ping = net_page("PING CHECK");
  ping.init();
  frame(ping.run);
  EXPECT_TRUE(rig.shows("0  Ping Packet Size [128] 0/30\n")) << rig.all_text();
  rig.hold("K57", 2);  // 9
  frame(ping.run);
  EXPECT_TRUE(rig.shows("0  Ping Packet Size [512] 0/30\n")) << rig.all_text();
  rig.hold("K99", 1);  // numeric pad 3
  frame(ping.run);
  EXPECT_TRUE(rig.shows("0  Ping Packet Size [ 16] 0/30\n"));
  dev_ping_page_set_repeats(2);  // two pings, one thread each
  for (int i = 0; i < 400 && !rig.shows("0  Ping Packet Size [ 16] 0/30\n"); i++) {
    frame(ping.run);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(rig.shows("0  Ping Packet Size [ 16] 0/30\n"));
}

TEST_F(DevMenus, PosCheckCountsTheReportedCoins) {
  const dev_menu_entry &pos = net_page("POS CHECK");
  pos.init();
  // One press of the digit stands for three coins: credit and coin both go to 3 and service stays
  // at 0.
  rig.press("K51");  // 3
  frame(pos.run);
  frame(pos.run);
  EXPECT_NE(rig.find_cell(15, 8)->text.find(" credit  3\n coin  3\n service  0\n"), std::string::npos)
      << rig.find_cell(15, 8)->text;
}

// Two threads make 40 attempts in all and nothing is taken out, so the successful ones must add up
// to the ring's size exactly. A slot handed to both threads would raise the sum above it.
TEST(DevPopRing, StoresUntilFullFromTwoThreads) {
  dev_pop_ring ring;
  std::atomic<int> stored{0};
  auto pusher = [&] {
    for (int i = 0; i < 20; i++) stored += ring.push(i) ? 1 : 0;
  };
  std::thread a(pusher), b(pusher);
  // Both threads are joined before the count and the ring are read, so no push is still under way.
  a.join();
  b.join();
  EXPECT_EQ(stored.load(), dev_pop_ring::kSize);
  EXPECT_TRUE(ring.full());
  EXPECT_FALSE(ring.push(1));
}

}  // namespace

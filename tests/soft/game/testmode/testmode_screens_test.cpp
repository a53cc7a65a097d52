// SCREEN CHECK, COLOR CHECK and VIDEO BOARD CHECK on the rig: the pattern's boxes per mode, the
// variant-1 frame and the screen gap, the ramps' levels, and the ways out.
#include <string>
#include <tuple>
#include <vector>

#include "core/machine.h"
#include "testmode/test_checks.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
using rect = std::tuple<int, int, int, int, uint32_t>;  // x, y, w, h, colour

// Compares the boxes that the check screens draw with expected rectangles, and follows their key
// handling and exits. Both screens share one coordinate space 1280 wide, so x from 640 on belongs
// to the right screen. The recorder keeps fills as two corners; here they become position and
// size, with layer and blend dropped, so that whole tuples can be compared. Some tests call a
// screen's init and run directly, others reach it through the menu, and the fixture puts the
// shared machine state back after each.
std::vector<rect> fills(const tm_rig &rig) {
  std::vector<rect> out;
  for (const tm_drawn &d : rig.drawn())
    if (d.kind == 'f')
      out.push_back({d.x, d.y, static_cast<int>(d.x2) - d.x, static_cast<int>(d.y2) - d.y, d.color});
  return out;
}
// A match needs all five values equal, so a shift of one pixel or a different alpha fails. Order
// and repeats go unnoticed, which is why the tests also compare the total number of fills.
bool has(const std::vector<rect> &v, const rect &r) {
  for (const rect &x : v)
    if (x == r) return true;
  return false;
}

constexpr uint32_t kRed = 0xFFFF0000u, kBlack = 0xFF000000u, kGrey = 0xFF7F7F7Fu, kGreen = 0xFF00FF00u;

class Screens : public TestModeRig {
 protected:
  // Every offset set for each screen, in call order; back() is the one in force.
  std::vector<int> offsets[2];
  // The link below is a lambda without captures, so it reaches the running fixture through this
  // pointer.
  static Screens *self;
  void SetUp() override {
    TestModeRig::SetUp();
    self = this;
  }
  void watch_gap() {
    machine_links l{};
    l.set_screen_x_offset = [](int s, int px) { self->offsets[s].push_back(px); };
    machine_set_links(&l);
  }
  void TearDown() override {
    // The link goes first because it writes into this fixture, which is about to end.
    machine_set_links(nullptr);
    machine_reset_for_tests();
    TestModeRig::TearDown();
  }
  // Draws one mode without the screen around it. step_with clears the recording beforehand, so the
  // result holds this mode's boxes only; the lambda returns 0 because step_with stores a result.
  std::vector<rect> pattern(int mode) {
    rig.step_with([mode] {
      screen_pattern_draw(mode, "T");
      return 0;
    });
    return fills(rig);
  }
};
Screens *Screens::self = nullptr;

TEST_F(Screens, ThePatternDrawsTheBoxesOfEachMode) {
  struct pattern_case {
    int mode;
    std::vector<rect> present, absent;
  };
  // The middle square's left edge lies 113 pixels left of its centre: 640 - 113 = 527 when both
  // screens show it, 320 - 113 = 207 for the left alone and 960 - 113 = 847 for the right alone.
  const std::vector<pattern_case> cases = {
      {0,
       {{0, 0, 640, 480, kGrey}, {640, 0, 640, 480, kGrey}, {527, 127, 2, 226, kRed}, {751, 127, 2, 226, kRed},
        {127, -1, 2, 130, kRed}, {-1, 351, 130, 2, kRed}, {1151, -1, 2, 130, kRed}, {1151, 351, 130, 2, kRed},
        {959, 0, 2, 480, kRed}, {640 + 13 + 16 * 39, 0, 2, 480, kBlack}, {0, 13 + 16 * 29, 640, 2, kBlack},
        {894, 46, 132, 20, kBlack}, {854, 230, 212, 20, kBlack}, {114, 390, 412, 70, kBlack},
        {640, 15 + 16 * 38, 640, 2, 0xFFFFFFFFu}},
       {{207, 127, 2, 226, kRed}, {511, -1, 2, 130, kRed}, {767, -1, 2, 130, kRed}, {754, 390, 412, 70, kBlack}}},
      {1,
       {{0, 0, 640, 480, kGrey}, {207, 127, 2, 226, kRed}, {511, 351, 2, 130, kRed}, {127, 351, 2, 130, kRed},
        {114, 390, 412, 70, kBlack}},
       {{640, 0, 640, 480, kGrey}, {527, 127, 2, 226, kRed}}},
      {2,
       {{640, 0, 640, 480, kGrey}, {847, 127, 2, 226, kRed}, {767, -1, 2, 130, kRed}, {754, 390, 412, 70, kBlack}},
       {{0, 0, 640, 480, kGrey}, {114, 390, 412, 70, kBlack}}},
      {5, {{222, 398, 196, 20, kBlack}, {527, 127, 2, 226, kRed}},
       {{214, 230, 212, 20, kBlack}, {114, 390, 412, 70, kBlack}, {862, 398, 196, 20, kBlack}}},
  };
  for (const pattern_case &c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<rect> f = pattern(c.mode);
    for (const rect &r : c.present) EXPECT_TRUE(has(f, r)) << std::get<0>(r) << "," << std::get<1>(r);
    for (const rect &r : c.absent) EXPECT_FALSE(has(f, r)) << std::get<0>(r) << "," << std::get<1>(r);
    const int screens = c.mode == 1 || c.mode == 2 ? 1 : 2;
    // Per screen: grey, 80 + 60 black bars, the white frame and 39 + 39 bars, six red, the black
    // title box; the square once; four or eight corner marks; the mode's own boxes.
    const size_t marks = c.mode == 1 || c.mode == 2 ? 8 : 8;
    const size_t own = c.mode == 5 ? 1 : screens + 1;
    // The exact count catches stray boxes that the lists above don't name. Mode 0 gives 2 * 230 +
    // 4 + 8 + 3 = 475, mode 5 two fewer, and a single screen 230 + 4 + 8 + 2 = 244.
    EXPECT_EQ(f.size(), screens * (1 + 140 + 4 + 78 + 6 + 1) + 4 + marks + own);
  }
  // The texts: the mode names and the help of the first drawn screen.
  pattern(2);
  EXPECT_EQ(rig.find("RIGHT SCREEN CHECK")->x, 960);
  EXPECT_EQ(rig.find("P2 START BUTTON = BOTH SCREEN CHECK")->x, 960);
  EXPECT_EQ(rig.find("P1 START BUTTON = EXIT")->y, 418);
}

TEST_F(Screens, ScreenCheckStepsItsModesWithTheGapOffAndAFrameOnVariantOne) {
  machine_reset_for_tests();
  machine_set_edition(0);
  machine_decide_variant();
  ASSERT_EQ(machine_get_cabinet_variant(), 1);
  watch_gap();
  to_menu();
  open(kTeScreenCheck);
  ASSERT_TRUE(rig.shows("BOTH SCREEN CHECK")) << rig.all_text();
  ASSERT_FALSE(offsets[0].empty());
  // The gap between the screens is taken out while the pattern shows; leaving must bring back -8
  // and 8, checked at the end.
  EXPECT_EQ(offsets[0].back(), 0);
  EXPECT_EQ(offsets[1].back(), 0);
  std::vector<rect> f = fills(rig);
  for (int b : {0, 640}) {
    EXPECT_TRUE(has(f, {b + 9, 7, 2, 466, kGreen}));
    EXPECT_TRUE(has(f, {b + 629, 7, 2, 466, kGreen}));
    EXPECT_TRUE(has(f, {b + 9, 471, 622, 2, kGreen}));
  }
  const char *const names[4] = {"LEFT SCREEN CHECK", "RIGHT SCREEN CHECK", "BOTH SCREEN CHECK", "LEFT SCREEN CHECK"};
  // The screen opens on BOTH, so four presses go once round the three modes and end on LEFT, which
  // the checks after the loop rely on.
  for (const char *n : names) {
    rig.press("P2S");
    rig.step();
    // The second step draws the new mode and also runs with the button up; without it the next
    // press would not count as a new edge.
    rig.step();
    EXPECT_TRUE(rig.shows(n)) << n;
  }
  // Left only: no box on the right screen, the frame on the left one.
  f = fills(rig);
  for (const rect &r : f) EXPECT_LT(std::get<0>(r), 640);
  EXPECT_TRUE(has(f, {9, 7, 2, 466, kGreen}));
  rig.press("K162");  // Left Ctrl
  until_menu();
  EXPECT_EQ(test_get_menu_view().state, 3);
  EXPECT_EQ(offsets[0].back(), -8);
  EXPECT_EQ(offsets[1].back(), 8);
}

TEST_F(Screens, VariantZeroDrawsNoFrame) {
  machine_reset_for_tests();
  machine_set_edition(1);
  machine_decide_variant();
  screen_check_init();
  rig.step_with(screen_check_run);
  // Looks at every fill, since a frame in another place would be just as wrong.
  for (const rect &r : fills(rig)) EXPECT_NE(std::get<4>(r), kGreen);
}

TEST_F(Screens, ColorCheckRampsRiseBySevenToTwoTwentyFourWithFullBoxesAtTheJoin) {
  // The first argument is a set of channel bits: 2 red, 4 green, 8 blue. So 6 is red with green,
  // 12 green with blue, and 14 all three at the given level.
  EXPECT_EQ(color_check_colour(2, 7), 0xFF070000u);
  EXPECT_EQ(color_check_colour(6, 224), 0xFFE0E000u);
  EXPECT_EQ(color_check_colour(12, 14), 0xFF000E0Eu);
  EXPECT_EQ(color_check_colour(10, 255), 0xFFFF00FFu);
  EXPECT_EQ(color_check_colour(14, 21), 0xFF151515u);
  color_check_init();
  rig.step_with(color_check_run);
  const std::vector<rect> f = fills(rig);
  // Each screen has 7 rows of 32 steps and one more box; the join adds 7 boxes and a strip: 2 *
  // 225 + 8 = 458.
  EXPECT_EQ(f.size(), 2u * (7 * 32 + 1) + 7 + 1);
  // Screen 0, row 0 (RED): first box level 7 centred at (116, 120); last level 224.
  EXPECT_TRUE(has(f, {109, 104, 14, 32, 0xFF070000u}));
  // Step 31 is centred at 116 + 434 = 550, so its left edge is 543, and its level is 7 * 32 = 224,
  // or E0.
  EXPECT_TRUE(has(f, {116 + 14 * 31 - 7, 104, 14, 32, 0xFFE00000u}));
  // Screen 1, row 6 (WHITE), last box.
  EXPECT_TRUE(has(f, {796 + 14 * 31 - 7, 296, 14, 32, 0xFFE0E0E0u}));
  // The join: level 255, 56 wide, centred at 640.
  EXPECT_TRUE(has(f, {612, 168, 56, 32, 0xFF00FF00u}));
  // The strip touches the last join box, which starts at 296 and is 32 high, ending at 328.
  EXPECT_TRUE(has(f, {612, 328, 56, 4, 0xFFFFFFFFu}));
  EXPECT_NE(rig.find_cell(87, 7), nullptr);
  EXPECT_EQ(rig.find_cell(87, 7)->text, "RED    ");
  EXPECT_TRUE(rig.shows("COLOR LESS"));
  rig.press("SERV");
  EXPECT_EQ(rig.step_with(color_check_run), 1);
}

TEST_F(Screens, VideoBoardCheckLeavesOnEachKeyWhileLoading) {
  for (const char *key : {"P1S", "SERV", "K162"}) {
    SCOPED_TRACE(key);
    video_board_check_init();
    EXPECT_EQ(rig.step_with(video_board_check_run), 0);
    // The loading text is looked for after a second frame; the first only has to keep the screen
    // open.
    rig.step_with(video_board_check_run);
    EXPECT_TRUE(rig.shows("NOW LOADING."));
    EXPECT_TRUE(rig.shows("LEFT CONTROL KEY = EXIT"));
    rig.press(key);
    EXPECT_EQ(rig.step_with(video_board_check_run), 1);
  }
}
}  // namespace

namespace {
TEST_F(Screens, VideoBoardCheckLeavesAtEachStep) {
  for (int leave_at = 0; leave_at <= 3; ++leave_at) {
    SCOPED_TRACE(leave_at);
    video_board_check_init();
    rig.step_with(video_board_check_run);
    // Runs frames until the wanted step is reached, 50 at most. The check after it demands
    // equality, so a step that is jumped over fails as well as one never reached.
    for (int i = 0; i < 50 && video_board_check_step() < leave_at; ++i) rig.step_with(video_board_check_run);
    ASSERT_EQ(video_board_check_step(), leave_at);
    rig.press("P1S");
    EXPECT_EQ(rig.step_with(video_board_check_run), 1);
    // No menu closes the screen here, so the test calls the exit itself before the next round's
    // init.
    video_board_check_exit();
  }
}
}  // namespace

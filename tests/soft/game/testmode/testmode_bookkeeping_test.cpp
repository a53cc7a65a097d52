// BOOKKEEPING on the data kit's year of bookkeeping: the 7-day page on chosen dates (across the
// year end and the shared last slot), weeks, the summary with a bad count, the MENU page's
// switch, clock warning, CLEAR ALL and a save that keeps what was booked meanwhile.
#include <cmath>
#include <limits>

#include "core/bookkeep.h"
#include "core/clock.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
// Opens the bookkeeping pages at a chosen date and compares the drawn cells, the live settings and
// the number of saves. The date comes from this variable through an injected clock, so it has to
// be set before the pages open. Most tests load a prepared settings fixture, go through the test
// menu and press switches, stepping frames so that each press takes effect before the screen is
// read.
uint32_t g_now = 0;
uint32_t injected() { return g_now; }

class Bookkeeping : public TestModeRig {
 protected:
  void SetUp() override {
    TestModeRig::SetUp();
    clock_inject_now(injected);
  }
  // The injected clock is removed before the base teardown, so later tests do not read this file's
  // fixed time.
  void TearDown() override {
    clock_inject_now(nullptr);
    TestModeRig::TearDown();
  }
  // The time is set before the fixture is loaded and the page opened, so both already see the
  // chosen date.
  void on(int y, int m, int d) {
    g_now = dk_utc_seconds(y, m, d, 12);  // 21:00 local in region J
    setup('J', "bookkeeping-year");
    to_menu();
    open(kTeBookkeeping);
  }
  // A cell where nothing was drawn gives a marker text, so a missing cell fails the comparison
  // instead of dereferencing null.
  std::string cell(int c, int r) const {
    const tm_drawn *d = rig.find_cell(c, r);
    return d ? d->text : "(none)";
  }
};

// Expected texts keep their padding, since cells are compared exactly. past[0] is yesterday and
// past[6] is seven days back.
struct day_case {
  int y, m, d;
  const char *today, *average, *total;
  const char *past[7];
};

TEST_F(Bookkeeping, LastSevenDaysByCalendarDate) {
  // Today is in neither the total nor the average, and days shown as a dash do not count as days.
  // For 3 January, 3 + 2 + 12 + 2 + 1 = 20 over five days gives 4. For 30 December, 33 over six
  // days is 5.5 and is cut to 5. That date shows 0 as today but a dash once it is past.
  const day_case cases[] = {
      {2027, 1, 3, "   4", "   4", "  20", {"   3", "   2", "  12", "   -", "   -", "   2", "   1"}},
      {2026, 3, 1, "   2", "   5", "  38", {"   2", "   1", "   9", "   8", "   7", "   6", "   5"}},
      {2027, 1, 1, "   2", "   6", "  32", {"  12", "   -", "   -", "   2", "   1", "   9", "   8"}},
      {2026, 12, 30, "   0", "   5", "  33", {"   -", "   2", "   1", "   9", "   8", "   7", "   6"}},
  };
  for (const day_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    on(c.y, c.m, c.d);
    rig.step();
    EXPECT_TRUE(rig.shows(" COIN DATA OF LAST 7 DAYS ")) << rig.all_text();
    EXPECT_EQ(cell(49, 7), c.today);
    EXPECT_EQ(cell(49, 8), c.average);
    EXPECT_EQ(cell(49, 9), c.total);
    EXPECT_EQ(cell(26, 11), "    YESTERDAY");
    EXPECT_EQ(cell(26, 13), "    -3 DAYS TOTAL");
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(cell(49, 10 + j), c.past[j - 1]) << j;
  }
}

TEST_F(Bookkeeping, WeeksAcrossTheYearEndAndPageWraps) {
  on(2027, 1, 3);  // a Sunday
  rig.press("P1T");
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows("COIN DATA OF LAST 52 WEEKS"));
  EXPECT_EQ(cell(10, 10), "-01 : ");
  EXPECT_EQ(cell(17, 10), "  23");
  EXPECT_EQ(cell(17, 11), "  40");
  EXPECT_EQ(cell(62, 22), "  36");
  // Previous from page 0 reaches the summary, never the MENU page.
  rig.press("P2T");
  rig.step();
  rig.step();
  rig.press("P2T");
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows("    PLAY DATA SUMMARY     "));
  EXPECT_EQ(cell(44, 7), "   3H25M 7S");
  EXPECT_EQ(cell(49, 10), " 2M46S");
  EXPECT_EQ(cell(49, 12), " 1M 5S");
  EXPECT_EQ(cell(44, 14), "         42");
  // TEST returns from the summary to the first page.
  rig.press("TEST");
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows(" COIN DATA OF LAST 7 DAYS "));
}

TEST_F(Bookkeeping, ABadPlayCountCountsZero) {
  // The date and fixture are set by hand instead of through on(), because the count must be
  // damaged before the page opens.
  g_now = dk_utc_seconds(2027, 1, 3, 12);
  setup('J', "bookkeeping-year");
  // Not a number, far too large and negative: each must be drawn as 0 and stay out of the average.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), 1e12, -3.0};
  for (double d : bad) {
    // The block is raw bytes, so the double is copied in bytewise. The offset of 8 picks the
    // second count.
    std::memcpy(cfg_get_block()->bytes + kCfgBookkeeping + kBkPlayCounts + 8, &d, sizeof d);
    // Each round starts the test mode afresh, so no page state carries over from the previous bad
    // value.
    test_reset_for_tests();
    to_menu();
    open(kTeBookkeeping);
    rig.press("P2T");  // page 0 back to page 4
    rig.step();
    rig.step();
    ASSERT_TRUE(rig.shows("    PLAY DATA SUMMARY     ")) << rig.all_text();
    EXPECT_EQ(cell(44, 19), "          0");
    EXPECT_EQ(cell(49, 10), " 3M28S");  // 5000 s over 24 plays
    rig.press("P1S");
    until_menu();
  }
}

TEST_F(Bookkeeping, SaveKeepsWhatWasBookedMeanwhile) {
  on(2027, 1, 3);
  rig.press("P2S");  // the MENU page
  rig.step();
  rig.steps(2);
  EXPECT_TRUE(rig.shows("           MENU           "));
  const uint32_t weekday0 = cfg_get_u32(cfg_get_block(), kCfgBookkeeping + kBkWeekday);
  cfg_put_u32(cfg_get_block(), kCfgBookkeeping + kBkWeekday, weekday0 + 5);  // the task books coins
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  rig.press("P1S");
  until_menu();
  // Writing back the values held when the page opened would lose these five coins; the save must
  // keep the live counter.
  EXPECT_EQ(cfg_get_u32(cfg_get_block(), kCfgBookkeeping + kBkWeekday), weekday0 + 5);
  EXPECT_EQ(live(kCfgBookkeeping), 1);
  EXPECT_EQ(saves_written(), 1);
}

TEST_F(Bookkeeping, ClearAllYesThenNoKeepsTheData) {
  on(2027, 1, 3);
  // This is a copy, since the live block could change under a pointer.
  const std::vector<uint8_t> before(cfg_get_block()->bytes + kCfgBookkeeping,
                                    cfg_get_block()->bytes + kCfgBookkeeping + kCfgBookkeepingSize);
  rig.press("P2S");
  rig.step();
  rig.steps(2);
  ASSERT_TRUE(cursor_to("CLEAR ALL DATA"));
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows("DO YOU WANT TO CLEAR ALL DATA?"));
  rig.press("P1T");
  rig.step();
  rig.press("P1S");  // YES
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows("SURE?"));
  // SURE? starts on NO, so a press without moving the cursor declines. The first question needed a
  // move to reach YES.
  rig.press("P1S");  // NO
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows("NO CLEARED")) << rig.all_text();
  until_menu();
  EXPECT_EQ(std::vector<uint8_t>(cfg_get_block()->bytes + kCfgBookkeeping,
                                 cfg_get_block()->bytes + kCfgBookkeeping + kCfgBookkeepingSize),
            before);
  EXPECT_EQ(saves_written(), 0);
}

TEST_F(Bookkeeping, SwitchingOnWithoutAClockWarnsAndLeavesUnsaved) {
  g_now = dk_utc_seconds(2027, 1, 3, 12);
  setup('J', "clock-unset");
  test_set_reboot_needed(1);
  to_menu();
  open(kTeBookkeeping);  // bookkeeping off: the MENU page
  rig.step();
  EXPECT_TRUE(rig.shows("           MENU           "));
  ASSERT_TRUE(cursor_to("BOOKKEEPING"));
  rig.press("P1S");
  rig.step();
  rig.step();
  EXPECT_TRUE(rig.shows("FIRST SET THE CLOCK.")) << rig.all_text();
  // OFF keeps its colour, so the refused switch did not change the page's setting.
  EXPECT_EQ(rig.find("OFF")->color, kTmGreen);
  rig.press("P1S");
  until_menu();
  EXPECT_EQ(live(kCfgBookkeeping), 0);
  EXPECT_EQ(saves_written(), 0);
}

TEST_F(Bookkeeping, SwitchingOnClearsTheHistory) {
  g_now = dk_utc_seconds(2027, 1, 3, 12);
  setup('J', "bookkeeping-year");
  // Only the on/off byte is cleared and the year of data stays behind it, so the zeros checked
  // below must come from switching on.
  cfg_get_block()->bytes[kCfgBookkeeping] = 0;
  to_menu();
  open(kTeBookkeeping);
  ASSERT_TRUE(cursor_to("BOOKKEEPING"));
  rig.press("P1S");
  rig.step();
  rig.step();
  ASSERT_TRUE(cursor_to("SAVE AND EXIT"));
  rig.press("P1S");
  until_menu();
  EXPECT_EQ(live(kCfgBookkeeping), 1);
  EXPECT_EQ(cfg_get_u32(cfg_get_block(), kCfgBookkeeping + kBkWeekday), 0u);
  // The shortest time restarts at the highest 32-bit value, as a minimum does before its first
  // entry, while the counters restart at 0.
  EXPECT_EQ(cfg_get_u32(cfg_get_block(), kCfgBookkeeping + kBkShortest), 0xFFFFFFFFu);
}
}  // namespace

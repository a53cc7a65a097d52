// Bookkeeping on an injected clock: active time, coins by day, weekday and hour across hours,
// days, a year end and a leap day, stale daily words, plays and party sizes, and the autosave.
#include <gtest/gtest.h>

#include <bit>
#include <ctime>
#include <filesystem>

#include "core/bookkeep.h"
#include "core/clock.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "platform/os/drives.h"

namespace {
uint32_t g_now = 0;
uint32_t now() { return g_now; }

uint32_t utc(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return static_cast<uint32_t>(timegm(&t));
}

settings_block *blk() { return cfg_get_block(); }
uint32_t field(int off) { return cfg_get_u32(blk(), kCfgBookkeeping + off); }
uint32_t daily(int index) { return field(kBkDaily + 4 * index); }
double play_count(int k) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(blk()->bytes[kCfgBookkeeping + kBkPlayCounts + 8 * k + i]) << (8 * i);
  return std::bit_cast<double>(bits);
}
void set_daily(int index, uint32_t word) { cfg_put_u32(blk(), kCfgBookkeeping + kBkDaily + 4 * index, word); }
uint32_t word_of(int year, int count) { return static_cast<uint32_t>(count) | kBkDayUsed | static_cast<uint32_t>(year % 2) << 31; }

std::filesystem::path settings_folder() { return os_host_path("C:\\J42"); }

class Bookkeep : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(settings_folder());
    sys_reset_for_tests();
    cfg_fill_defaults(blk());
    for (int k = 1; k < 4; ++k) blk()->bytes[kCfgClockOffset + k] = 0;
    clock_inject_now(now);
    g_now = utc(2026, 3, 10, 10, 0, 0);
  }
  void TearDown() override { clock_inject_now(nullptr); }

  void switch_on() { blk()->bytes[kCfgBookkeeping + kBkSwitch] = 1; }
  void offset(int h, int m = 0) {
    blk()->bytes[kCfgClockOffset + 1] = static_cast<uint8_t>(h);
    blk()->bytes[kCfgClockOffset + 2] = static_cast<uint8_t>(m);
  }
  // Frames at 30 per second for the given seconds of wall clock.
  void run_seconds(int seconds) {
    for (int s = 0; s < seconds; ++s) {
      g_now += 1;
      for (int f = 0; f < 30; ++f) bookkeep_update();
    }
  }
  void active(int *h, int *m, int *s) { bookkeep_active_time(h, m, s); }
};

TEST_F(Bookkeep, NinetySecondsOfActiveTime) {
  switch_on();
  bookkeep_init();
  run_seconds(90);
  int h, m, s;
  active(&h, &m, &s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(field(kBkActiveTotal), 90u);
  run_seconds(3600);
  active(&h, &m, &s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(field(kBkActiveTotal), 3690u);
}

TEST_F(Bookkeep, SwitchedOffCountsNoTimeButFilesCoins) {
  bookkeep_init();
  run_seconds(20);
  bookkeep_add_coins(2);
  EXPECT_EQ(field(kBkActiveTotal), 0u);
  EXPECT_EQ(bookkeep_day_count(daily(bookkeep_day_index(3, 10))), 2);
  switch_on();  // the test mode turns it on: the count starts from the next frame's time
  bookkeep_update();
  run_seconds(5);
  EXPECT_EQ(field(kBkActiveTotal), 5u);
}

struct filing_case {
  const char *name;
  uint32_t utc;
  int offset_hours, offset_minutes;
  int day_index, weekday, hour, year;
};

TEST_F(Bookkeep, CoinsAreFiledByLocalDayWeekdayAndHour) {
  const filing_case cases[] = {
      {"a plain Tuesday morning", utc(2026, 3, 10, 10, 15), 0, 0, 72, 2, 10, 2026},
      {"plus nine hours crosses the year end", utc(2026, 12, 31, 20, 30), 9, 0, 1, 5, 5, 2027},
      {"the leap day", utc(2028, 2, 29, 12), 0, 0, 60, 2, 12, 2028},
      {"minus five hours goes back to the leap day", utc(2028, 3, 1, 2), -5, 0, 60, 2, 21, 2028},
      {"minutes of the offset carry into the hour", utc(2026, 6, 1, 23, 40), 0, 30, 5 * 31 + 2, 2, 0, 2026},
      {"the last hour of the day", utc(2026, 6, 1, 23, 59, 59), 0, 0, 5 * 31 + 1, 1, 23, 2026},
  };
  for (const filing_case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    offset(c.offset_hours, c.offset_minutes);
    g_now = c.utc;
    bookkeep_init();
    bookkeep_add_coins(3);
    EXPECT_EQ(daily(c.day_index), word_of(c.year, 3));
    EXPECT_EQ(field(kBkWeekday + 4 * c.weekday), 3u);
    EXPECT_EQ(field(kBkHour + 4 * c.hour), 3u);
    EXPECT_EQ(field(kBkSaveTime), c.utc);
  }
}

TEST_F(Bookkeep, TheLastDaysOfDecemberShareOneWord) {
  g_now = utc(2026, 12, 29);
  bookkeep_init();
  bookkeep_add_coins(1);
  g_now = utc(2026, 12, 30);
  bookkeep_update();
  g_now = utc(2026, 12, 31);
  bookkeep_update();
  bookkeep_add_coins(2);
  EXPECT_EQ(bookkeep_day_count(daily(kBkLastDay)), 3);
  // The clock set back from the 31st to the 29th clears nothing.
  g_now = utc(2026, 12, 29);
  bookkeep_add_coins(1);
  EXPECT_EQ(bookkeep_day_count(daily(kBkLastDay)), 4);
}

TEST_F(Bookkeep, LastYearsWordStartsAgainAtItsFirstCoin) {
  g_now = utc(2026, 1, 2);
  bookkeep_init();
  bookkeep_add_coins(5);
  g_now = utc(2027, 1, 2);
  bookkeep_add_coins(1);
  EXPECT_EQ(daily(bookkeep_day_index(1, 2)), word_of(2027, 1));
}

TEST_F(Bookkeep, AWordTwoYearsOldStartsAgainToo) {
  g_now = utc(2026, 1, 2);
  bookkeep_init();
  bookkeep_add_coins(5);
  g_now = utc(2027, 6, 1);
  bookkeep_update();
  g_now = utc(2028, 1, 2);
  bookkeep_add_coins(1);
  EXPECT_EQ(daily(bookkeep_day_index(1, 2)), word_of(2028, 1));
  // The same when the clock jumps straight over two years.
  SetUp();
  g_now = utc(2026, 1, 2);
  bookkeep_init();
  bookkeep_add_coins(5);
  g_now = utc(2028, 1, 2);
  bookkeep_add_coins(1);
  EXPECT_EQ(daily(bookkeep_day_index(1, 2)), word_of(2028, 1));
}

TEST_F(Bookkeep, AtStartTheDatesPassedSinceTheLastSaveAreCleared) {
  g_now = utc(2028, 1, 2);
  bookkeep_init();
  bookkeep_add_coins(3);                            // saved on 2 January 2028
  set_daily(bookkeep_day_index(1, 3), word_of(2026, 7));  // two years old: same parity
  set_daily(bookkeep_day_index(1, 5), word_of(2026, 4));  // not reached yet
  // The program starts again the next day.
  g_now = utc(2028, 1, 3, 8);
  bookkeep_init();
  EXPECT_EQ(daily(bookkeep_day_index(1, 2)), word_of(2028, 3));
  EXPECT_EQ(daily(bookkeep_day_index(1, 3)), 0u);
  EXPECT_EQ(daily(bookkeep_day_index(1, 5)), word_of(2026, 4));
  // And on the same day nothing is cleared.
  bookkeep_add_coins(1);
  bookkeep_init();
  EXPECT_EQ(daily(bookkeep_day_index(1, 3)), word_of(2028, 1));
}

TEST_F(Bookkeep, AYearWithoutLeapDayClearsItsWordOnTheWay) {
  set_daily(60, word_of(2028, 9));  // 29 February 2028
  set_daily(59, word_of(2029, 2));  // 28 February 2029
  g_now = utc(2029, 2, 28);
  bookkeep_init();
  g_now = utc(2029, 3, 1);
  bookkeep_update();
  EXPECT_EQ(daily(60), 0u);
  EXPECT_EQ(daily(59), word_of(2029, 2));
}

TEST_F(Bookkeep, AClockSetBackAcrossMidnightClearsNothingAtTheNextMidnight) {
  g_now = utc(2026, 3, 10, 0, 30);
  bookkeep_init();
  bookkeep_add_coins(5);
  const int today = bookkeep_day_index(3, 10);
  offset(-1);  // the operator sets the clock back an hour: 23:30 of the 9th
  bookkeep_update();
  g_now += 1800;  // midnight again, the 10th
  bookkeep_update();
  g_now += 60;
  bookkeep_update();
  EXPECT_EQ(daily(today), word_of(2026, 5));
  bookkeep_add_coins(1);
  EXPECT_EQ(daily(today), word_of(2026, 6));
  // Across a restart with the host clock set back two hours: the save stamps keep the latest date.
  offset(0);
  g_now -= 2 * 3600;
  bookkeep_init();
  g_now += 3600;
  bookkeep_update();
  EXPECT_EQ(daily(today), word_of(2026, 6));
}

TEST_F(Bookkeep, AutosaveHourlyInGameModeButNotInAFrameThatSaved) {
  switch_on();
  sys_choose_mode();  // game mode
  bookkeep_init();  // saves: the task's first update, in the same frame, leaves the count-down
  bookkeep_update();
  EXPECT_EQ(bookkeep_autosave_left(), kBkAutosaveFrames);
  for (int i = 0; i < 10; ++i) bookkeep_update();
  EXPECT_EQ(bookkeep_autosave_left(), kBkAutosaveFrames - 10);
  bookkeep_add_coins(1);  // the coin counting runs before the BOOKKEEP task in a frame
  bookkeep_update();
  EXPECT_EQ(bookkeep_autosave_left(), kBkAutosaveFrames);
  bookkeep_update();
  EXPECT_EQ(bookkeep_autosave_left(), kBkAutosaveFrames - 1);
  const uint32_t saved = field(kBkSaveTime);
  g_now += 3600;
  for (int i = 0; i < kBkAutosaveFrames - 1; ++i) bookkeep_update();
  EXPECT_GT(g_now, saved);
  EXPECT_EQ(field(kBkSaveTime), g_now) << "the stamp is the clock's time once it is ahead of the last one";
  EXPECT_EQ(bookkeep_autosave_left(), kBkAutosaveFrames);
  // Outside game mode the count-down stands.
  sys_toggle_mode();
  for (int i = 0; i < 100; ++i) bookkeep_update();
  EXPECT_EQ(bookkeep_autosave_left(), kBkAutosaveFrames);
}

TEST_F(Bookkeep, AFailedAutosaveTriesAgainAtTheNextExpiry) {
  switch_on();
  sys_choose_mode();
  bookkeep_init();
  bookkeep_update();
  std::filesystem::remove_all(settings_folder());  // saves now fail
  for (int i = 0; i < kBkAutosaveFrames; ++i) bookkeep_update();
  EXPECT_EQ(bookkeep_autosave_left(), kBkAutosaveFrames);
  std::filesystem::create_directories(settings_folder());
  for (int i = 0; i < kBkAutosaveFrames; ++i) bookkeep_update();
  EXPECT_TRUE(std::filesystem::exists(settings_folder() / "GxJ420.CFG"));
}

TEST_F(Bookkeep, PlaysPartySizesAndTheirTimes) {
  switch_on();
  bookkeep_init();
  EXPECT_EQ(field(kBkShortest), 0xFFFFFFFFu);
  run_seconds(10);
  bookkeep_clear_sessions();
  bookkeep_start_game(0x7);  // three players start
  run_seconds(5);
  bookkeep_player_joins(3, 2);  // a fourth joins after the entry screen
  run_seconds(15);
  bookkeep_player_leaves(0);  // 20 s
  EXPECT_EQ(field(kBkLongest), 20u);
  EXPECT_EQ(field(kBkShortest), 20u);
  run_seconds(40);
  bookkeep_end_game();  // players 1, 2: 60 s; player 3: 55 s
  EXPECT_EQ(field(kBkLongest), 60u);
  EXPECT_EQ(field(kBkShortest), 20u);
  EXPECT_EQ(field(kBkPlayTotal), 60u);
  EXPECT_EQ(field(kBkGameStarts), 2u);
  EXPECT_EQ(field(kBkContinues), 0u);
  EXPECT_DOUBLE_EQ(play_count(2), 1.0);   // 3-person
  EXPECT_DOUBLE_EQ(play_count(3), 0.25);  // 4-person
  EXPECT_DOUBLE_EQ(play_count(0), 0.0);
}

TEST_F(Bookkeep, ContinuesAndSoloPlays) {
  switch_on();
  bookkeep_init();
  bookkeep_start_game(0x3);
  run_seconds(3);
  bookkeep_player_leaves(1);
  bookkeep_player_joins(1, 1);  // continue with two players flagged
  bookkeep_end_game();
  bookkeep_start_game(0x1);
  bookkeep_end_game();
  EXPECT_EQ(field(kBkGameStarts), 2u);
  EXPECT_EQ(field(kBkContinues), 1u);
  EXPECT_DOUBLE_EQ(play_count(1), 1.5);
  EXPECT_DOUBLE_EQ(play_count(0), 1.0);
}

TEST_F(Bookkeep, ARestartedActiveTimeAddsNoPlay) {
  switch_on();
  bookkeep_init();
  run_seconds(50);
  bookkeep_start_game(0x1);
  bookkeep_reset_time_base();  // the test mode turned the bookkeeping on again
  run_seconds(10);
  bookkeep_end_game();
  EXPECT_EQ(field(kBkPlayTotal), 0u);
  EXPECT_EQ(field(kBkLongest), 0u);
  EXPECT_EQ(field(kBkShortest), 0xFFFFFFFFu);
  // Nor does a game end without a game.
  run_seconds(10);
  bookkeep_end_game();
  EXPECT_EQ(field(kBkPlayTotal), 0u);
}

TEST_F(Bookkeep, BookkeepingSurvivesASaveAndLoad) {
  bookkeep_init();
  bookkeep_add_coins(4);
  const uint32_t word = daily(72);
  cfg_fill_defaults(blk());
  ASSERT_EQ(cfg_load(), kCfgGood);
  EXPECT_EQ(daily(72), word);
  EXPECT_EQ(bookkeep_day_count(word), 4);
}

TEST(BookkeepDays, IndexAndWordAccessors) {
  EXPECT_EQ(bookkeep_day_index(1, 1), 1);
  EXPECT_EQ(bookkeep_day_index(2, 29), 60);
  EXPECT_EQ(bookkeep_day_index(12, 28), 369);
  EXPECT_EQ(bookkeep_day_index(12, 29), 370);
  EXPECT_EQ(bookkeep_day_index(12, 31), 370);
  EXPECT_EQ(bookkeep_day_count(0xC0000005u), 5);
  EXPECT_TRUE(bookkeep_day_is_empty(0x80000000u));
  EXPECT_FALSE(bookkeep_day_is_empty(0x40000000u));
  clock_inject_now(now);
  g_now = utc(2027, 5, 5);  // odd year
  EXPECT_FALSE(bookkeep_day_is_stale(0xC0000001u, 0));
  EXPECT_TRUE(bookkeep_day_is_stale(0x40000001u, 0));
  EXPECT_TRUE(bookkeep_day_is_stale(0xC0000001u, 1));
  EXPECT_FALSE(bookkeep_day_is_stale(0x40000001u, 1));
  clock_inject_now(nullptr);
}
}  // namespace

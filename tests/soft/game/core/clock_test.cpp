// The clock: the operator's offset applied to UTC across day, month and year boundaries, and the
// stored offset read by the local time.
#include <gtest/gtest.h>

#include <chrono>

#include "core/clock.h"
#include "core/region.h"
#include "core/settings.h"

namespace {
uint32_t utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  using namespace std::chrono;
  sys_days day = year{y} / month{mo} / std::chrono::day{d};
  return static_cast<uint32_t>(day.time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + s);
}

struct offset_case {
  const char *name;
  uint32_t t;
  int oh, om, os;
  clock_time expect;  // year since 1900, month, day, weekday, hour, minute, second
};

TEST(Clock, OffsetCarriesAcrossDaysMonthsAndYears) {
  const offset_case cases[] = {
      {"+9h into the new year", utc(2004, 12, 31, 15, 30, 0), 9, 0, 0, {105, 1, 1, 6, 0, 30, 0}},
      {"-1h back into a leap February", utc(2004, 3, 1, 0, 10, 0), -1, 0, 0, {104, 2, 29, 0, 23, 10, 0}},
      {"-1h back into a common February", utc(2005, 3, 1, 0, 10, 0), -1, 0, 0, {105, 2, 28, 1, 23, 10, 0}},
      {"-30s within the day", utc(2004, 6, 15, 12, 0, 10), 0, 0, -30, {104, 6, 15, 2, 11, 59, 40}},
      {"+9h from Saturday to Sunday", utc(2004, 7, 3, 20, 0, 0), 9, 0, 0, {104, 7, 4, 0, 5, 0, 0}},
      {"-1h back into the old year", utc(2005, 1, 1, 0, 30, 0), -1, 0, 0, {104, 12, 31, 5, 23, 30, 0}},
      {"+1h into May", utc(2004, 4, 30, 23, 15, 0), 1, 0, 0, {104, 5, 1, 6, 0, 15, 0}},
      {"seconds carry through minutes and hours", utc(2004, 8, 31, 23, 59, 50), 0, 0, 15, {104, 9, 1, 3, 0, 0, 5}},
      {"minutes borrow through the day", utc(2004, 9, 1, 0, 0, 5), 0, -1, -10, {104, 8, 31, 2, 23, 58, 55}},
      {"2000 is a leap year", utc(2000, 3, 1, 0, 0, 0), -1, 0, 0, {100, 2, 29, 2, 23, 0, 0}},
      {"widest offset", utc(2004, 2, 28, 23, 59, 59), 23, 59, 59, {104, 2, 29, 0, 23, 59, 58}},
      {"offsets beyond the range are clamped", utc(2004, 2, 28, 23, 59, 59), 40, 99, 99, {104, 2, 29, 0, 23, 59, 58}},
  };
  for (const offset_case &c : cases) {
    clock_time r = clock_apply_offset(clock_break_down_utc(c.t), c.oh, c.om, c.os);
    const clock_time &e = c.expect;
    EXPECT_EQ(r.year, e.year) << c.name;
    EXPECT_EQ(r.month, e.month) << c.name;
    EXPECT_EQ(r.day, e.day) << c.name;
    EXPECT_EQ(r.weekday, e.weekday) << c.name;
    EXPECT_EQ(r.hour, e.hour) << c.name;
    EXPECT_EQ(r.minute, e.minute) << c.name;
    EXPECT_EQ(r.second, e.second) << c.name;
  }
}

TEST(Clock, Year1900IsNoLeapYear) {
  clock_time t{0, 3, 1, 4, 0, 5, 0};
  clock_time r = clock_apply_offset(t, -1, 0, 0);
  EXPECT_EQ(r.month, 2);
  EXPECT_EQ(r.day, 28);
}

TEST(Clock, BreakDownIsUtc) {
  clock_time t = clock_break_down_utc(0);
  EXPECT_EQ(t.year, 70);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.weekday, 4);  // Thursday
  t = clock_break_down_utc(0xFFFFFFFFu);  // 2106-02-07 06:28:15, a Sunday
  EXPECT_EQ(t.year, 206);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.weekday, 0);
  EXPECT_EQ(t.hour, 6);
  EXPECT_EQ(t.minute, 28);
  EXPECT_EQ(t.second, 15);
}

uint32_t fixed_now() { return utc(2004, 12, 31, 15, 30, 0); }

TEST(Clock, LocalTimeAppliesTheStoredOffsetSetOrNot) {
  clock_inject_now(fixed_now);
  machine_region_reset_for_tests();
  machine_set_region(0);
  cfg_fill_defaults(cfg_get_block());  // region J: +9 hours, clock not set
  int32_t y, mo, d, w, h, mi, s;
  clock_get_local_now(&y, &mo, &d, &w, &h, &mi, &s);
  EXPECT_EQ(y, 105);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 30);
  uint8_t *o = cfg_get_block()->bytes + kCfgClockOffset;
  o[0] = 1;
  o[1] = static_cast<uint8_t>(-2);
  o[2] = static_cast<uint8_t>(-45);
  clock_get_local_now(&y, &mo, &d, &w, &h, &mi, &s);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(mi, 45);
  clock_get_utc_now(&y, &mo, &d, &w, &h, &mi, &s);
  EXPECT_EQ(h, 15);
  EXPECT_EQ(w, 5);  // Friday
  EXPECT_EQ(clock_time_now(), fixed_now());
  clock_inject_now(nullptr);
  EXPECT_GT(clock_time_now(), utc(2020, 1, 1, 0, 0, 0));
}
}  // namespace

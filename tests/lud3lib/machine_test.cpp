// The state-machine engine, timer lists under an injected clock, and the calendar.
#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <vector>

#include "lud3lib/ludtime.h"
#include "lud3lib/state_machine.h"

namespace {

// ---- engine ----

struct test_machine {
  sm_machine m;          // header first, as in every machine record
  int results[4] = {};   // what the handlers of 'a', 'b', 'c' and 'v' return
  std::vector<char> calls;
  std::vector<int> reports;
};

test_machine *self(sm_machine *m) { return reinterpret_cast<test_machine *>(m); }
int handler_a(sm_machine *m) { self(m)->calls.push_back('a'); return self(m)->results[0]; }
int handler_b(sm_machine *m) { self(m)->calls.push_back('b'); return self(m)->results[1]; }
int handler_c(sm_machine *m) { self(m)->calls.push_back('c'); return self(m)->results[2]; }
int handler_v(sm_machine *m) {
  self(m)->calls.push_back('v');
  m->value = self(m)->results[3];
  return 0;
}
void on_result(sm_machine *m, int code) { self(m)->reports.push_back(code); }

//                         letter phase sub  set   clear test               code handler
const sm_state kStates[] = {
    {'a', 1, 2, 0, 0x20, SM_TEST_LT0, 5, handler_a},
    {'B', 2, -1, 0x01, 0, SM_TEST_ALWAYS, -1, nullptr},
    {'c', -1, -1, 0, 0, SM_TEST_NEVER, 7, handler_c},
    {'n', -1, -1, 0, 0, SM_TEST_ALWAYS, -1, nullptr},
    {'v', -1, 3, 0, 0, SM_TEST_ZERO, 2, handler_v},
    {'b', 3, -1, 0, 0, 9, 4, handler_b},  // test byte outside 0-7: the result is the verdict
};
// Two phases of three events; phase 2 and 3 chains exist so that taken records can land there.
const char *const kChains[] = {
    "aB", "cn", "v",   // phase 0
    "b",  "",   "B",   // phase 1
    "",   "",   "",    // phase 2
    "",   "",   "",    // phase 3
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sm_setup(&t.m, kChains, 3, 4, kStates, 6, on_result, nullptr), 0);
    sm_status_change(&t.m, 0, 0, 0, 0x20, 0x3f);
  }
  test_machine t;
};

TEST_F(Engine, StartsOutOfServiceAndRefusesDuplicateLetters) {
  EXPECT_EQ(t.m.status.load(), 0x80000000u);
  const sm_state dup[] = {{'x', 0, 0, 0, 0, 6, 0, nullptr}, {static_cast<char>('x' | 0x80), 0, 0, 0, 0, 6, 0, nullptr}};
  sm_machine m2;
  EXPECT_EQ(sm_setup(&m2, kChains, 3, 4, dup, 2, nullptr, nullptr), -1);
}

TEST_F(Engine, FirstRecordWhoseTestHoldsIsTaken) {
  t.results[0] = -1;  // 'a' with test r < 0 holds
  EXPECT_EQ(sm_run(&t.m, 0), 1);
  EXPECT_EQ(t.calls, std::vector<char>({'a'}));
  const uint32_t st = t.m.status.load();
  EXPECT_EQ(sm_phase(st), 1u);
  EXPECT_EQ(sm_sub(st), 2u);
  EXPECT_EQ(sm_flags(st), 0u);  // 0x20 cleared
  EXPECT_EQ(t.m.prev_status, 0x80000000u);
  EXPECT_EQ(t.reports, std::vector<int>({5}));
}

TEST_F(Engine, FailedTestFallsToTheNextLetter) {
  t.results[0] = 0;  // 'a' does not hold: 'B' (no handler) is taken
  EXPECT_EQ(sm_run(&t.m, 0), 1);
  EXPECT_EQ(t.calls, std::vector<char>({'a'}));
  const uint32_t st = t.m.status.load();
  EXPECT_EQ(sm_phase(st), 2u);
  EXPECT_EQ(sm_flags(st), 0x21u);
  EXPECT_EQ(t.reports, std::vector<int>({-1}));  // negative code, but the phase changed
}

TEST_F(Engine, NoChangeMeansNoReport) {
  // 'c' only works (test 7) and 'n' keeps everything with code -1.
  EXPECT_EQ(sm_run(&t.m, 1), 1);
  EXPECT_EQ(t.calls, std::vector<char>({'c'}));
  EXPECT_EQ(t.m.status.load(), 0x80000000u);
  EXPECT_TRUE(t.reports.empty());
}

TEST_F(Engine, HandlerValueGoesIntoTheStatusWord) {
  t.results[3] = 0x7abc;  // only the low 14 bits are kept
  EXPECT_EQ(sm_run(&t.m, 2), 1);
  const uint32_t st = t.m.status.load();
  EXPECT_EQ(sm_sub(st), 3u);
  EXPECT_EQ(sm_value(st), 0x3abcu);
  EXPECT_EQ(t.reports, std::vector<int>({2}));
}

TEST_F(Engine, UnknownTestByteUsesTheResult) {
  sm_status_change(&t.m, 1, -1, -1, 0, 0);
  t.results[1] = 0;
  EXPECT_EQ(sm_run(&t.m, 0), 0);  // result 0: not taken, nothing else in the chain
  t.results[1] = 3;
  EXPECT_EQ(sm_run(&t.m, 0), 1);
  EXPECT_EQ(sm_phase(t.m.status.load()), 3u);
}

TEST_F(Engine, EmptyChainIgnoresTheEvent) {
  sm_status_change(&t.m, 1, -1, -1, 0, 0);
  const uint32_t before = t.m.status.load();
  EXPECT_EQ(sm_run(&t.m, 1), 0);
  EXPECT_EQ(t.m.status.load(), before);
}

TEST(StatusChange, FieldsAndFlags) {
  sm_machine m;
  const sm_state none[] = {{'x', 0, 0, 0, 0, 6, 0, nullptr}};
  const char *const chains[] = {""};
  ASSERT_EQ(sm_setup(&m, chains, 1, 1, none, 1, nullptr, nullptr), 0);
  EXPECT_EQ(sm_status_change(&m, 0, 0, 0, 0x20, 0x3f), 0x80000000u);
  EXPECT_EQ(sm_status_change(&m, 5, 7, 100, 0x01, 0x20), 5u | 7u << 6 | 100u << 12 | 1u << 26);
  // A sub-state without a value keeps the value; -1 keeps sub-state and value.
  EXPECT_EQ(sm_status_change(&m, -1, 2, -1, 0, 0), 5u | 2u << 6 | 100u << 12 | 1u << 26);
  EXPECT_EQ(sm_status_change(&m, -1, -1, 9, 0, 0), 5u | 2u << 6 | 100u << 12 | 1u << 26);
}

// ---- timers under an injected clock ----

zvk_time g_now;
void fake_now(void *, zvk_time *out) { *out = g_now; }

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = {1000000, 0};
    zvk_time_inject(fake_now, nullptr);
  }
  void TearDown() override { zvk_time_inject(nullptr, nullptr); }
  lud_timer *list = nullptr;
};

TEST_F(Timers, EqualDeadlinesKeepInsertionOrderAndEarlierGoesFirst) {
  lud_timer a{nullptr, {1000010, 0}, 1}, b{nullptr, {1000010, 0}, 2}, c{nullptr, {1000005, 7}, 4};
  ludtimer_insert(&list, &a);
  ludtimer_insert(&list, &b);
  ludtimer_insert(&list, &c);
  ASSERT_EQ(list, &c);
  EXPECT_EQ(c.next, &a);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.next, nullptr);
  // Re-inserting moves a timer instead of linking it twice.
  a.deadline = {1000011, 0};
  ludtimer_insert(&list, &a);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(ludtimer_remove(&list, &b), &b);
  EXPECT_EQ(ludtimer_remove(&list, &b), nullptr);
  EXPECT_EQ(c.next, &a);
}

TEST_F(Timers, DueFollowsTheInjectedClock) {
  EXPECT_EQ(ludtimer_due(&list), -1);
  lud_timer t{nullptr, {1000003, 500}, 1};
  ludtimer_insert(&list, &t);
  EXPECT_EQ(ludtimer_due(&list), 0);
  g_now = {1000003, 499};
  EXPECT_EQ(ludtimer_due(&list), 0);
  g_now = {1000003, 500};
  EXPECT_EQ(ludtimer_due(&list), 1);
  g_now = {1000004, 0};
  EXPECT_EQ(ludtimer_due(&list), 1);
}

TEST_F(Timers, SecondsCompareBySignedDifferenceAcrossTheWrap) {
  zvk_time before{0xfffffff0u, 0}, after{0x10u, 0};
  EXPECT_LT(ludtime_cmp(&before, &after), 0);
  EXPECT_GT(ludtime_cmp(&after, &before), 0);
  zvk_time same{5, 3};
  EXPECT_EQ(ludtime_cmp(&same, &same), 0);
  lud_timer t{nullptr, ludtime_add({0xfffffffeu, 0}, 4), 1};  // deadline past the wrap
  g_now = {0xfffffffeu, 0};
  ludtimer_insert(&list, &t);
  EXPECT_EQ(ludtimer_due(&list), 0);
  g_now = {2, 0};
  EXPECT_EQ(ludtimer_due(&list), 1);
}

// ---- calendar ----

TEST(Calendar, LeapDayOf2000BothWays) {
  lud_tm tm;
  ludtime_gmtime(951782400u, &tm);
  EXPECT_EQ(tm.year, 100);
  EXPECT_EQ(tm.mon, 1);
  EXPECT_EQ(tm.mday, 29);
  EXPECT_EQ(tm.wday, 2);
  EXPECT_EQ(tm.yday, 59);
  EXPECT_EQ(tm.hour, 0);
  EXPECT_EQ(ludtime_mkgmtime(&tm), 951782400u);
}

TEST(Calendar, AgreesWithTheCLibraryFrom1970To2099) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> pick(0, 4102444799u);  // up to 2099-12-31 23:59:59
  std::vector<uint32_t> secs = {0, 59, 86399, 86400, 68169600u, 951868799u, 4102444799u};
  for (int i = 0; i < 20000; i++) secs.push_back(pick(rng));
  for (uint32_t s : secs) {
    const time_t tt = time_t(s);
    std::tm ref;
    gmtime_r(&tt, &ref);
    lud_tm tm;
    ludtime_gmtime(s, &tm);
    ASSERT_EQ(tm.year, ref.tm_year) << s;
    ASSERT_EQ(tm.mon, ref.tm_mon) << s;
    ASSERT_EQ(tm.mday, ref.tm_mday) << s;
    ASSERT_EQ(tm.hour, ref.tm_hour) << s;
    ASSERT_EQ(tm.min, ref.tm_min) << s;
    ASSERT_EQ(tm.sec, ref.tm_sec) << s;
    ASSERT_EQ(tm.wday, ref.tm_wday) << s;
    ASSERT_EQ(tm.yday, ref.tm_yday) << s;
    ASSERT_EQ(ludtime_mkgmtime(&tm), s);
  }
}

struct zone_case {
  const char *name;
  int32_t offset;
  uint32_t utc;
  int year, mon, mday, hour, min;
};

class CalendarZones : public ::testing::TestWithParam<zone_case> {
 protected:
  void TearDown() override { ludtime_set_zone(0); }
};

TEST_P(CalendarZones, LocalFormsAddTheOffset) {
  const zone_case &c = GetParam();
  ludtime_set_zone(c.offset);
  lud_tm tm;
  ludtime_localtime(c.utc, &tm);
  EXPECT_EQ(tm.year, c.year);
  EXPECT_EQ(tm.mon, c.mon);
  EXPECT_EQ(tm.mday, c.mday);
  EXPECT_EQ(tm.hour, c.hour);
  EXPECT_EQ(tm.min, c.min);
  EXPECT_EQ(ludtime_mklocal(&tm), c.utc);
}

// 2000-02-28 20:00:00 UTC = 951768000.
INSTANTIATE_TEST_SUITE_P(
    Zones, CalendarZones,
    ::testing::Values(zone_case{"utc", 0, 951768000u, 100, 1, 28, 20, 0},
                      zone_case{"japan_crosses_into_leap_day", 9 * 3600, 951768000u, 100, 1, 29, 5, 0},
                      zone_case{"india_half_hour", 5 * 3600 + 1800, 951768000u, 100, 1, 29, 1, 30},
                      zone_case{"new_york", -5 * 3600, 951768000u, 100, 1, 28, 15, 0},
                      zone_case{"hawaii_new_year", -10 * 3600, 946692000u, 99, 11, 31, 16, 0}),
    [](const ::testing::TestParamInfo<zone_case> &i) { return std::string(i.param.name); });

}  // namespace

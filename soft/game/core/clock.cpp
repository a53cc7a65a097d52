// The wall clock with the operator's offset.
#include "core/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

#include "core/settings.h"

namespace {
std::atomic<uint32_t (*)()> g_now{nullptr};

int month_length(int year1900, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month != 2) return kDays[month - 1];
  int y = 1900 + year1900;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return leap ? 29 : 28;
}

void out7(const clock_time &t, int32_t *year, int32_t *month, int32_t *day, int32_t *weekday,
          int32_t *hour, int32_t *minute, int32_t *second) {
  *year = t.year;
  *month = t.month;
  *day = t.day;
  *weekday = t.weekday;
  *hour = t.hour;
  *minute = t.minute;
  *second = t.second;
}
}  // namespace

uint32_t clock_time_now() {
  uint32_t (*now)() = g_now.load(std::memory_order_acquire);
  if (now) return now();
  return static_cast<uint32_t>(std::time(nullptr));
}

clock_time clock_break_down_utc(uint32_t t) {
  using namespace std::chrono;
  const uint32_t days = t / 86400u, rest = t % 86400u;
  const sys_days sd{std::chrono::days{days}};
  const year_month_day ymd{sd};
  clock_time c;
  c.year = static_cast<int>(ymd.year()) - 1900;
  c.month = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
  c.weekday = static_cast<int32_t>(weekday{sd}.c_encoding());
  c.hour = static_cast<int32_t>(rest / 3600u);
  c.minute = static_cast<int32_t>(rest / 60u % 60u);
  c.second = static_cast<int32_t>(rest % 60u);
  return c;
}

clock_time clock_apply_offset(clock_time t, int hours, int minutes, int seconds) {
  hours = std::clamp(hours, -23, 23);
  minutes = std::clamp(minutes, -59, 59);
  seconds = std::clamp(seconds, -59, 59);
  int s = t.second + seconds, m = t.minute + minutes, h = t.hour + hours;
  if (s >= 60) {
    s -= 60;
    m += 1;
  } else if (s < 0) {
    s += 60;
    m -= 1;
  }
  if (m >= 60) {
    m -= 60;
    h += 1;
  } else if (m < 0) {
    m += 60;
    h -= 1;
  }
  if (h >= 24) {
    h -= 24;
    t.weekday = t.weekday + 1 == 7 ? 0 : t.weekday + 1;
    if (t.month == 12 && t.day == 31) {
      t.year += 1;
      t.month = 1;
      t.day = 1;
    } else if (t.day + 1 > month_length(t.year, t.month)) {
      t.day = 1;
      t.month = t.month == 12 ? 1 : t.month + 1;
    } else {
      t.day += 1;
    }
  } else if (h < 0) {
    h += 24;
    t.weekday = t.weekday - 1 < 0 ? 6 : t.weekday - 1;
    if (t.month == 1 && t.day == 1) {
      t.year -= 1;
      t.month = 12;
      t.day = 31;
    } else if (t.day != 1) {
      t.day -= 1;
    } else {
      t.month = t.month <= 1 ? 12 : t.month - 1;
      t.day = month_length(t.year, t.month);
    }
  }
  t.hour = h;
  t.minute = m;
  t.second = s;
  return t;
}

void clock_get_utc_now(int32_t *year, int32_t *month, int32_t *day, int32_t *weekday,
                       int32_t *hour, int32_t *minute, int32_t *second) {
  out7(clock_break_down_utc(clock_time_now()), year, month, day, weekday, hour, minute, second);
}

void clock_now_with_offset(int hours, int minutes, int seconds, int32_t *year, int32_t *month,
                           int32_t *day, int32_t *weekday, int32_t *hour, int32_t *minute,
                           int32_t *second) {
  clock_time t = clock_apply_offset(clock_break_down_utc(clock_time_now()), hours, minutes, seconds);
  out7(t, year, month, day, weekday, hour, minute, second);
}

void clock_get_local_now(int32_t *year, int32_t *month, int32_t *day, int32_t *weekday,
                         int32_t *hour, int32_t *minute, int32_t *second) {
  const uint8_t *o = cfg_get_block()->bytes + kCfgClockOffset;
  clock_now_with_offset(static_cast<int8_t>(o[1]), static_cast<int8_t>(o[2]), static_cast<int8_t>(o[3]),
                        year, month, day, weekday, hour, minute, second);
}

void clock_inject_now(uint32_t (*now)()) { g_now.store(now, std::memory_order_release); }

// Time pairs, timer lists and the calendar.
#include "lud3lib/ludtime.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_zone{0};
}

extern "C" {

int ludtime_cmp(const zvk_time *a, const zvk_time *b) {
  const int32_t ds = int32_t(a->sec - b->sec);
  if (ds) return ds < 0 ? -1 : 1;
  const int32_t du = int32_t(a->usec - b->usec);
  return du < 0 ? -1 : (du > 0 ? 1 : 0);
}

zvk_time ludtime_add(zvk_time t, int32_t seconds) {
  t.sec += uint32_t(seconds);
  return t;
}

lud_timer *ludtimer_remove(lud_timer **list, lud_timer *t) {
  for (lud_timer **p = list; *p; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      t->next = nullptr;
      return t;
    }
  }
  return nullptr;
}

void ludtimer_insert(lud_timer **list, lud_timer *t) {
  ludtimer_remove(list, t);
  lud_timer **p = list;
  while (*p && ludtime_cmp(&(*p)->deadline, &t->deadline) <= 0) p = &(*p)->next;
  t->next = *p;
  *p = t;
}

int ludtimer_due(lud_timer *const *list) {
  if (!*list) return -1;
  zvk_time now;
  zvk_time_get(&now);
  return ludtime_cmp(&(*list)->deadline, &now) <= 0 ? 1 : 0;
}

void ludtime_set_zone(int32_t offset) { g_zone.store(offset, std::memory_order_release); }
int32_t ludtime_zone() { return g_zone.load(std::memory_order_acquire); }

void ludtime_gmtime(uint32_t secs, lud_tm *out) {
  uint32_t days = secs / 86400;
  uint32_t rem = secs % 86400;
  out->hour = int(rem / 3600);
  out->min = int(rem / 60 % 60);
  out->sec = int(rem % 60);
  out->wday = int((days + 4) % 7);  // 1970-01-01 was a Thursday
  // Count from 1 March 1968 so that the leap day ends each four-year cycle.
  uint32_t d = days + 671;                 // days since 1968-03-01
  uint32_t cycles = d / 1461, dc = d % 1461;
  uint32_t y = dc / 365;
  if (y == 4) y = 3;                       // 29 February closes the cycle
  uint32_t dy = dc - y * 365;              // day within the year from 1 March
  uint32_t mp = (5 * dy + 2) / 153;        // 0 = March .. 11 = February
  out->mday = int(dy - (153 * mp + 2) / 5 + 1);
  int mon = int(mp) + 2;                   // 2 = March
  int year = 68 + int(cycles * 4 + y);
  if (mon >= 12) {
    mon -= 12;
    year++;
  }
  out->mon = mon;
  out->year = year;
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  out->yday = before[mon] + out->mday - 1 + ((mon > 1 && year % 4 == 0) ? 1 : 0);
}

uint32_t ludtime_mkgmtime(const lud_tm *tm) {
  int year = tm->year + tm->mon / 12;
  int mon = tm->mon % 12;
  if (mon < 0) {
    mon += 12;
    year--;
  }
  // Shift to a year that starts in March.
  if (mon < 2) {
    mon += 12;
    year--;
  }
  const int mp = mon - 2;
  const int32_t y = year - 68;  // years since March 1968
  const int32_t days = y * 1461 / 4 + (153 * mp + 2) / 5 + tm->mday - 1 - 671;
  return uint32_t(days) * 86400u + uint32_t(tm->hour * 3600 + tm->min * 60 + tm->sec);
}

void ludtime_localtime(uint32_t secs, lud_tm *out) { ludtime_gmtime(secs + uint32_t(ludtime_zone()), out); }
uint32_t ludtime_mklocal(const lud_tm *tm) { return ludtime_mkgmtime(tm) - uint32_t(ludtime_zone()); }

}  // extern "C"

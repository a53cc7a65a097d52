// Time pairs, the sorted timer lists the instance workers wait on, and the calendar with the
// time-zone offset of the client. The clock is zvk_time_get, which tests may inject.
#pragma once
#include <cstdint>

#include "lud3lib/lud3lib_api.h"
#include "platform/zvk/zvk.h"

// A timer embedded in the machine that owns it; bits 0 means it is not armed.
struct lud_timer {
  lud_timer *next;
  zvk_time deadline;
  uint32_t bits;  // event bits raised when it fires
};

// Broken-down time.
struct lud_tm {
  int sec, min, hour;
  int mday;  // 1-31
  int mon;   // 0-11
  int year;  // years since 1900
  int wday;  // 0 = Sunday
  int yday;  // 0-365
};

extern "C" {

// Seconds first, then the finer count, each by signed difference: <0, 0, >0.
LUD3_API int ludtime_cmp(const zvk_time *a, const zvk_time *b);
// `t` plus `seconds` (may be negative).
LUD3_API zvk_time ludtime_add(zvk_time t, int32_t seconds);

// Inserts `t` (taken off the list first when already on it) after every timer whose deadline is
// not later than its own, so equal deadlines fire in insertion order.
LUD3_API void ludtimer_insert(lud_timer **list, lud_timer *t);
// Takes `t` off the list: `t`, or NULL when it was not on it.
LUD3_API lud_timer *ludtimer_remove(lud_timer **list, lud_timer *t);
// -1 with no timer, 1 when the head's deadline is not after now, else 0.
LUD3_API int ludtimer_due(lud_timer *const *list);

// The client's time-zone offset in seconds (local = UTC + offset); set by the client at start.
LUD3_API void ludtime_set_zone(int32_t offset);
LUD3_API int32_t ludtime_zone();
// Seconds since 1970 (UTC) <-> calendar; exact from 1970 to 2099.
LUD3_API void ludtime_gmtime(uint32_t secs, lud_tm *out);
LUD3_API uint32_t ludtime_mkgmtime(const lud_tm *tm);
// The same in local time (the zone offset added, or subtracted on the way back).
LUD3_API void ludtime_localtime(uint32_t secs, lud_tm *out);
LUD3_API uint32_t ludtime_mklocal(const lud_tm *tm);

}  // extern "C"

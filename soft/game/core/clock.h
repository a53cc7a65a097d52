// The cabinet's wall clock: the system clock read as UTC, corrected by the operator's offset
// (clock_offset in the settings block).
#pragma once
#include <cstdint>

// A broken-down time: years since 1900, month 1..12, day 1..31, weekday 0..6 (0 Sunday),
// hour 0..23, minute 0..59, second 0..59.
struct clock_time {
  int32_t year, month, day, weekday, hour, minute, second;
};

// Seconds since 1970-01-01 00:00 UTC. Any thread.
uint32_t clock_time_now();
// The current time as UTC.
void clock_get_utc_now(int32_t *year, int32_t *month, int32_t *day, int32_t *weekday,
                       int32_t *hour, int32_t *minute, int32_t *second);
// The current UTC time plus an offset (hours -23..23, minutes and seconds -59..59; larger values
// are clamped to that range so that the result is always a valid time).
void clock_now_with_offset(int hours, int minutes, int seconds, int32_t *year, int32_t *month,
                           int32_t *day, int32_t *weekday, int32_t *hour, int32_t *minute,
                           int32_t *second);
// The local time: the UTC time plus the stored clock_offset, read at each call. MAIN LOOP.
void clock_get_local_now(int32_t *year, int32_t *month, int32_t *day, int32_t *weekday,
                         int32_t *hour, int32_t *minute, int32_t *second);

// The pieces, for tests and the test mode: seconds since 1970 as UTC, and an offset applied with
// one carry per field (the day moves by at most one).
clock_time clock_break_down_utc(uint32_t t);
clock_time clock_apply_offset(clock_time utc, int hours, int minutes, int seconds);
// Replaces the system clock (tests); null restores it.
void clock_inject_now(uint32_t (*now)());

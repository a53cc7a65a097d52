// Time: the performance counter, the millisecond clock and sleeping, on a monotonic clock.
// HB_CLOCK=fast makes the pacing thread's sleeps return at once and advance the clocks by the time
// asked, so paced loops run faster than real time with the same logic. Tests may inject a clock source.
#pragma once
#include <cstdint>

// Counter ticks per second (fixed: 10,000,000).
int64_t os_perf_frequency();
// The performance counter in ticks.
int64_t os_perf_counter();
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t os_ms();
// Sleeps the calling thread; 0 gives up the time slice.
void os_sleep_ms(uint32_t ms);
// Sleeps for a number of counter ticks (no shorter than asked on the real clock).
void os_sleep_ticks(int64_t ticks);
// Under HB_CLOCK=fast, makes the calling thread the one whose sleeps advance the clock (the frame
// pacing); other threads' sleeps then wait until the clock reaches their wake time, without
// spinning. Before any thread drives, every sleep advances the clock.
void os_clock_drive_here();
// Sleeps in real time whatever the clock mode (waiting for other threads' work).
void os_sleep_real_ms(uint32_t ms);
// The device clock: milliseconds and sleeps in real time whatever the clock mode, for waits and
// timeouts against hardware, which answers in real time. An injected source still replaces it.
uint32_t os_device_ms();
void os_device_sleep_ms(uint32_t ms);
// Whether HB_CLOCK=fast is in force.
bool os_clock_is_fast();
void os_clock_set_fast(bool fast);  // overrides HB_CLOCK (bench programs)

// An injected clock for tests: `now_ticks` is read in place of the monotonic clock and `sleep`
// replaces sleeping (it should advance what now_ticks returns). Null restores the real clock.
struct os_clock_source {
  int64_t (*now_ticks)(void *user);
  void (*sleep)(void *user, uint32_t ms);
  void *user;
};
void os_clock_inject(const os_clock_source *src);

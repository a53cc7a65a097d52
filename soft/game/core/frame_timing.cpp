// 30 Hz pacing on the performance counter with a millisecond budget as a second bound; small
// errors are carried into the next frame so that the average rate stays exact.
#include "core/frame_timing.h"

#include <algorithm>
#include <atomic>

#include "platform/os/clock.h"

namespace {
int64_t g_freq = 0;
int64_t g_start = 0;
uint32_t g_start_ms = 0;
int64_t g_overshoot = 0;
double g_budget_acc = 0.0;
int g_last_budget = 0;
int64_t g_last_mark = 0;
std::atomic<uint32_t> g_frame_count{0};
}  // namespace

uint32_t frame_get_ms() { return os_ms(); }

int frame_start() {
  os_clock_drive_here();  // under the fast clock, the pacing thread's waits move the time
  g_freq = os_perf_frequency();
  g_start = os_perf_counter();
  return g_freq > 0 ? 0 : -1;
}

void frame_start_ms() { g_start_ms = frame_get_ms(); }

int frame_wait_pace() {
  int64_t period = g_freq / 30;
  int64_t target = g_start + period;
  g_budget_acc += 0.33;
  int budget = 33 + static_cast<int>(g_budget_acc);
  g_last_budget = budget;
  target -= g_overshoot;
  if (target < 0) target = 0;
  int64_t now = 0;
  bool first = true;
  for (;;) {
    now = os_perf_counter();
    if (now >= target) break;
    first = false;
    int32_t elapsed = static_cast<int32_t>(frame_get_ms() - g_start_ms);
    if (elapsed > 0 && elapsed >= budget) break;
    // Sleep to whichever bound comes first, the counter's target or the millisecond budget.
    const int64_t to_budget = static_cast<int64_t>(budget - elapsed) * (g_freq / 1000);
    os_sleep_ticks(std::max<int64_t>(std::min(target - now, to_budget), 1));
  }
  if (g_budget_acc >= 1.0) g_budget_acc -= 1.0;
  g_overshoot = first ? 0 : now - target;
  uint32_t n = g_frame_count.load(std::memory_order_relaxed) + 1;
  if (n == 0xFFFFFFFFu) n = 0;
  g_frame_count.store(n, std::memory_order_release);
  g_last_mark = now;
  return 1;
}

uint32_t frame_get_count() { return g_frame_count.load(std::memory_order_acquire); }
void frame_set_count(uint32_t n) { g_frame_count.store(n, std::memory_order_release); }
int frame_last_budget_ms() { return g_last_budget; }

void frame_timing_reset() {
  g_freq = g_start = 0;
  g_start_ms = 0;
  g_overshoot = 0;
  g_budget_acc = 0.0;
  g_last_budget = 0;
  g_last_mark = 0;
  g_frame_count.store(0);
}

// The process meter is a developer aid behind a switch that nothing turns on.
void frame_meter_set_color(uint32_t) {}
void frame_meter_mark() {}

// Monotonic clock with the fast mode's offset and the test injection.
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/settings.h"

namespace {
constexpr int64_t kFreq = 10'000'000;
std::atomic<int64_t> g_offset{0};  // ticks added by fast-mode sleeps
std::atomic<const os_clock_source *> g_source{nullptr};
const int64_t g_start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();

std::atomic<int> g_fast{-1};  // -1 until HB_CLOCK is read

bool fast_mode() {
  int f = g_fast.load(std::memory_order_acquire);
  if (f < 0) {
    const std::string v = os_setting_str("HB_CLOCK", "");
    f = v == "fast" ? 1 : 0;
    if (!v.empty() && v != "fast" && v != "real") os_setting_report("HB_CLOCK", v.c_str(), "using the real clock");
    g_fast.store(f, std::memory_order_release);
  }
  return f == 1;
}

int64_t real_ticks() {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count() - g_start;
  return ns / 100 + g_offset.load(std::memory_order_acquire);
}
}  // namespace

int64_t os_perf_frequency() { return kFreq; }

int64_t os_perf_counter() {
  const os_clock_source *s = g_source.load(std::memory_order_acquire);
  return s ? s->now_ticks(s->user) : real_ticks();
}

uint32_t os_ms() { return static_cast<uint32_t>(os_perf_counter() / (kFreq / 1000)); }

void os_sleep_ms(uint32_t ms) {
  const os_clock_source *s = g_source.load(std::memory_order_acquire);
  if (s) {
    s->sleep(s->user, ms);
    return;
  }
  if (fast_mode()) {
    // A zero-length sleep (a yield in a spin-wait) counts as a tenth of a millisecond, so that
    // spin-waits on the clock end without burning real time.
    int64_t ticks = ms ? static_cast<int64_t>(ms) * (kFreq / 1000) : kFreq / 10000;
    g_offset.fetch_add(ticks, std::memory_order_acq_rel);
    std::this_thread::yield();
    return;
  }
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void os_sleep_real_ms(uint32_t ms) {
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool os_clock_is_fast() { return fast_mode(); }
void os_clock_set_fast(bool fast) { g_fast.store(fast ? 1 : 0, std::memory_order_release); }

void os_clock_inject(const os_clock_source *src) { g_source.store(src, std::memory_order_release); }

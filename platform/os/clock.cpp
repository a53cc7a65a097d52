// Monotonic clock with the fast mode's offset and the test injection.
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/os/settings.h"

namespace {
constexpr int64_t kFreq = 10'000'000;
std::atomic<int64_t> g_offset{0};  // ticks added by fast-mode sleeps
std::atomic<const os_clock_source *> g_source{nullptr};
const int64_t g_start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();

std::atomic<int> g_fast{-1};  // -1 until HB_CLOCK is read

// Fast mode: the driving thread's sleeps advance the clock; other threads sleep until the clock
// (real time plus the advances) reaches their wake time, woken by each advance.
std::atomic<bool> g_has_driver{false};
thread_local bool t_driver = false;
std::mutex g_advance_lock;
std::condition_variable g_advanced;
std::atomic<int> g_sleepers{0};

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

int64_t monotonic_ticks() {
  return (std::chrono::duration_cast<std::chrono::nanoseconds>(
              std::chrono::steady_clock::now().time_since_epoch()).count() - g_start) / 100;
}
int64_t real_ticks() { return monotonic_ticks() + g_offset.load(std::memory_order_acquire); }
void fast_sleep(int64_t ticks) {
  if (t_driver || !g_has_driver.load(std::memory_order_acquire)) {
    g_offset.fetch_add(ticks);
    if (g_sleepers.load() > 0) {
      std::lock_guard<std::mutex> l(g_advance_lock);
      g_advanced.notify_all();
    }
    std::this_thread::yield();
    return;
  }
  const int64_t wake = real_ticks() + ticks;
  std::unique_lock<std::mutex> l(g_advance_lock);
  g_sleepers.fetch_add(1);
  for (int64_t left; (left = wake - real_ticks()) > 0;)
    g_advanced.wait_for(l, std::chrono::nanoseconds(left * 100));
  g_sleepers.fetch_sub(1);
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
    fast_sleep(ms ? static_cast<int64_t>(ms) * (kFreq / 1000) : kFreq / 10000);
    return;
  }
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void os_sleep_ticks(int64_t ticks) {
  if (ticks <= 0) return;
  const os_clock_source *s = g_source.load(std::memory_order_acquire);
  if (s) {
    s->sleep(s->user, static_cast<uint32_t>(ticks / (kFreq / 1000)));
    return;
  }
  if (fast_mode()) {
    fast_sleep(ticks);
    return;
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(ticks * 100));
}

void os_clock_drive_here() {
  t_driver = true;
  g_has_driver.store(true, std::memory_order_release);
}

void os_sleep_real_ms(uint32_t ms) {
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t os_device_ms() {
  const os_clock_source *s = g_source.load(std::memory_order_acquire);
  return static_cast<uint32_t>((s ? s->now_ticks(s->user) : monotonic_ticks()) / (kFreq / 1000));
}

void os_device_sleep_ms(uint32_t ms) {
  const os_clock_source *s = g_source.load(std::memory_order_acquire);
  if (s) s->sleep(s->user, ms);
  else os_sleep_real_ms(ms);
}

bool os_clock_is_fast() { return fast_mode(); }
void os_clock_set_fast(bool fast) { g_fast.store(fast ? 1 : 0, std::memory_order_release); }

void os_clock_inject(const os_clock_source *src) { g_source.store(src, std::memory_order_release); }

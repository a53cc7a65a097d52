// Fatal errors: the recorded codes and their dialogs.
#include "core/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/log.h"
#include "core/main_loop.h"
#include "core/window.h"
#include "haltpanel/haltpanel.h"
#include "io/input.h"
#include "platform/os/clock.h"

namespace {
constexpr int kPending = 8;  // codes kept for the dialogs; later ones are logged only
std::atomic<int> g_fatal{0};
std::mutex g_lock;
char g_text[kPending][kFatalTextMax + 1];
int g_recorded = 0;
int g_shown = 0;
char g_last[kFatalTextMax + 1];

const fatal_hw_probes kDefaultProbes = {input_watchdog_fired, nullptr, nullptr, nullptr, nullptr};
std::atomic<const fatal_hw_probes *> g_probes{&kDefaultProbes};
}  // namespace

int fatal_format_code(char *out, int kind, int code, int sub) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%1d-%04d-%04d", kind, code, sub);
  if (n < 0) n = 0;
  int cut = n > kFatalTextMax;
  if (cut) n = kFatalTextMax;
  std::memcpy(out, buf, static_cast<size_t>(n));
  out[n] = 0;
  return cut;
}

void fatal_halt(int kind, int code, int sub) {
  char text[kFatalTextMax + 1];
  fatal_format_code(text, kind, code, sub);
  {
    std::lock_guard<std::mutex> l(g_lock);
    // A failure the per-frame checks keep seeing (a dead board) is one fatal error, shown once.
    for (int i = 0; i < g_recorded; ++i)
      if (!std::strcmp(g_text[i], text)) return;
    sys_log("FATAL ERROR %s\n", text);
    std::memcpy(g_last, text, sizeof text);
    if (g_recorded < kPending) std::memcpy(g_text[g_recorded++], text, sizeof text);
  }
  sys_request_exit();
  g_fatal.store(1, std::memory_order_release);
}

void fatal_halt_sub(int sub) { fatal_halt(0, 0, sub); }

int fatal_is_set() { return g_fatal.load(std::memory_order_acquire); }

void fatal_last_text(char *out18) {
  std::lock_guard<std::mutex> l(g_lock);
  std::memcpy(out18, g_last, kFatalTextMax + 1);
}

int fatal_show_pending() {
  if (!fatal_is_set()) return 0;
  int shown = 0;
  for (;;) {
    char text[kFatalTextMax + 1];
    {
      std::lock_guard<std::mutex> l(g_lock);
      if (g_shown >= g_recorded) break;
      std::memcpy(text, g_text[g_shown++], sizeof text);
    }
    if (shown == 0 && sys_windows_exist()) sys_destroy_windows();
    sys_log("fatal error %s: showing the dialog\n", text);
    HaltPanel(text);
    os_sleep_ms(0);
    ++shown;
  }
  return shown;
}

void sys_check_fatal() {
  const fatal_hw_probes *p = g_probes.load(std::memory_order_acquire);
  if (p->io_thread_stopped && p->io_thread_stopped()) fatal_halt(5, 1070, 0);
  if (p->check_mode && p->check_mode()) return;
  if (p->main_board_failed && p->main_board_failed()) fatal_halt(5, 1010, 1);
  if (p->gun_board_failed && p->gun_board_failed()) fatal_halt(5, 1010, 2);
  int code = 0;
  if (p->gun_sensor_failed && p->gun_sensor_failed(&code)) fatal_halt(5, 1010, code + 5);
}

void fatal_set_hw_probes(const fatal_hw_probes *probes) {
  g_probes.store(probes ? probes : &kDefaultProbes, std::memory_order_release);
}

void fatal_reset_for_tests() {
  std::lock_guard<std::mutex> l(g_lock);
  g_recorded = g_shown = 0;
  g_last[0] = 0;
  g_fatal.store(0, std::memory_order_release);
}

// "LOCATION INFO REGIST": registers the cabinet's location once at start, up to ten tries 30 s
// of the program clock apart, ending early on the exit request.
#include <atomic>

#include "core/main_loop.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "net/req_local.h"
#include "net/requests.h"
#include "platform/os/clock.h"

namespace {

// The thread's state.
std::atomic<int> g_tries{0}, g_registered{0}, g_finished{0}, g_online{0};
int g_step = 0;

// Sleeps 30 s of the program clock; false when the exit request ended it.
bool sleep_retry() {
  for (uint32_t left = 30000; left > 0;) {
    if (sys_get_exit_request()) return false;
    const uint32_t slice = left < 50 ? left : 50;
    os_sleep_ms(slice);
    left -= slice;
  }
  return !sys_get_exit_request();
}

int locainfo_step() {
  if (g_registered.load()) return 0;
  switch (g_step) {
    case 0:
      if (!g_online.load()) {
        g_step = 3;
        return 0;
      }
      g_step = req_locainfo_regist() == -501 ? 2 : 1;
      return 0;
    case 1: {
      const int r = req_locainfo_regist_poll();
      if (r == 0) return 0;
      if (r == 1) {
        g_registered.store(1);
        g_step = 3;
        return 1;
      }
      g_step = 2;
      return 0;
    }
    case 2:
      if (g_tries.fetch_add(1) + 1 < 10) {
        if (!sleep_retry()) return 1;
        g_step = 0;
        return 0;
      }
      g_step = 3;
      return 1;
    default:
      return 1;
  }
}

int locainfo_thread(worker_thread *self, void *) {
  req_locainfo_run(g_online.load());
  thread_mark_finished(self);
  g_finished.store(1);
  return 0;
}

}  // namespace

int req_locainfo_run(int online) {
  g_online.store(online);
  g_step = 0;
  g_registered.store(0);
  g_tries.store(0);
  while (!sys_get_exit_request()) {
    if (locainfo_step() == 1) break;
    os_sleep_real_ms(5);  // the exchange runs in real time
  }
  return g_registered.load();
}

req_locainfo_progress req_locainfo_get_progress() {
  return {g_tries.load(), g_registered.load(), g_finished.load()};
}

int req_locainfo_start_thread() {
  g_online.store(cfg_is_online_enabled());
  g_finished.store(0);
  worker_thread *w = thread_create_arg(locainfo_thread, "LOCATION INFO REGIST", 4, nullptr);
  if (!w) return -1;
  w->start();
  return 0;
}

// Fatal errors (minimal: the code, the flags and the exit request; the dialog comes later).
#include "core/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/main_loop.h"

namespace {
std::atomic<int> g_fatal{0};
}

int fatal_format_code(char *out, int kind, int code, int sub) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%1d-%04d-%04d", kind, code, sub);
  int cut = n >= 18;
  std::memcpy(out, buf, cut ? 17 : static_cast<size_t>(n));
  out[cut ? 17 : n] = 0;
  return cut;
}

void fatal_halt(int kind, int code, int sub) {
  char text[18];
  fatal_format_code(text, kind, code, sub);
  sys_log("FATAL ERROR %s\n", text);
  sys_request_exit();
  g_fatal.store(1, std::memory_order_release);
}

void fatal_halt_sub(int sub) { fatal_halt(0, 0, sub); }
int fatal_is_set() { return g_fatal.load(std::memory_order_acquire); }
void sys_check_fatal() {}
void fatal_show_pending() {}

// Stand-ins for the frame services the I/O code calls, for the I/O tests.
#include "tests/soft/game/io/core_doubles.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "core/frame_timing.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/sema.h"
#include "core/thread_table.h"

namespace {
std::atomic<int> g_exit{0};
std::atomic<uint32_t> g_frames{0};
int g_no_iob = 0;
named_sema g_dummy_sema;
}  // namespace

void doubles_set_exit(int v) { g_exit.store(v); }
void doubles_set_frame_count(uint32_t n) { g_frames.store(n); }
void doubles_set_no_iob(int v) { g_no_iob = v; }

void sys_log(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
}
int sys_get_exit_request() { return g_exit.load(); }
int sys_get_no_iob() { return g_no_iob; }
uint32_t frame_get_count() { return g_frames.load(); }
named_sema *sema_create(int32_t, int32_t, const char *, named_sema *record) { return record ? record : &g_dummy_sema; }
void sema_destroy(named_sema *) {}
worker_thread *thread_create(thread_entry0, const char *, int) { return nullptr; }
void thread_sleep(worker_thread *, uint32_t) {}
void thread_mark_finished(worker_thread *) {}

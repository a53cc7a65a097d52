// Waiting helpers of the network threads.
#include <chrono>

#include "core/main_loop.h"
#include "core/thread_table.h"
#include "net/net_local.h"
#include "platform/os/clock.h"

// Parks a thread on its suspended flag and sleeps in real time. Both work in steps of at most 50
// ms, so an exit request is noticed without a wake-up.
bool net_park::park(worker_thread *self) {
  if (!self) return !sys_get_exit_request();
  std::unique_lock<std::mutex> l(lock);
  self->suspended.store(1);
  while (self->suspended.load() && !sys_get_exit_request()) wake.wait_for(l, std::chrono::milliseconds(50));
  self->suspended.store(0);
  return !sys_get_exit_request();
}

void net_park::unpark(worker_thread *w) {
  if (!w) return;
  std::lock_guard<std::mutex> l(lock);
  w->suspended.store(0);
  wake.notify_all();
}

// 120 ms is slept as 50, 50 and 20.
bool net_sleep_real(uint32_t ms) {
  while (ms > 0 && !sys_get_exit_request()) {
    uint32_t slice = ms < 50 ? ms : 50;
    os_sleep_real_ms(slice);
    ms -= slice;
  }
  return !sys_get_exit_request();
}

// The "I/O" and "EXTRA_IOB" threads: the lock-step hand-off of bus steps, the board drivers, the
// main-loop watchdog and the closing request at exit.
//
// "EXTRA_IOB" only steps the bus; "I/O" runs the drivers between hand-offs. Everything the two
// threads and "MAIN LOOP" share is atomic; the bus queue is the drivers' only channel to the bus.
#include "io/iothread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/fatal.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/sema.h"
#include "core/thread_table.h"
#include "io/cardrw.h"
#include "io/dio.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "io/iobus.h"
#include "io/wcdio.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace {

// Auto-reset event.
class auto_event {
 public:
  void set() {
    std::lock_guard<std::mutex> g(m_);
    state_ = true;
    cv_.notify_one();
  }
  void reset(bool on) {
    std::lock_guard<std::mutex> g(m_);
    state_ = on;
  }
  // Waits up to ms (0: without limit); true when taken.
  bool wait(uint32_t ms) {
    std::unique_lock<std::mutex> g(m_);
    if (ms == 0) {
      cv_.wait(g, [this] { return state_; });
    } else if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return state_; })) {
      return false;
    }
    state_ = false;
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool state_ = false;
};

std::atomic<int> g_run_drivers{0};
std::atomic<int> g_wd_armed{0}, g_wd_fired{0};
std::atomic<int> g_stop{0};
std::atomic<int> g_closing_done{0};
std::atomic<int> g_loop_ended{0};
uint32_t g_wd_last = 0;
int64_t g_wd_start = -1;
int g_closing_state = 0;
int64_t g_closing_since = -1;
std::atomic<uint8_t> g_nodes[4];
std::atomic<int> g_nodes_scanned{0};
std::mutex g_node_lock;
auto_event g_go, g_step_done;
worker_thread *g_extra = nullptr;
named_sema g_file_opr_record;
named_sema *g_file_opr = nullptr;

bool exit_or_stop() { return sys_get_exit_request() || g_stop.load(std::memory_order_acquire); }

void hand_off(bool wait) {
  if (!g_extra) {
    iobus_step();
    return;
  }
  g_go.set();
  if (wait) {
    g_step_done.wait(0);
    g_step_done.set();
  }
}

}  // namespace

int iobus_thread_main(worker_thread *) {
  for (;;) {
    // Wait for the previous step's done mark; a timed wait lets a stalled I/O loop end us.
    while (!g_step_done.wait(50))
      if (g_loop_ended.load(std::memory_order_acquire)) return 0;
    if (g_loop_ended.load(std::memory_order_acquire)) return 0;  // no traffic once the loop ended
    iobus_step();
    g_step_done.set();
    while (!g_go.wait(50))
      if (g_loop_ended.load(std::memory_order_acquire)) return 0;
    // At exit the bus keeps stepping until the closing request has gone out and been answered.
    if (exit_or_stop() && (g_closing_done.load(std::memory_order_acquire) ||
                           g_loop_ended.load(std::memory_order_acquire)))
      return 0;
  }
}

void iothread_init(int spawn_bus_thread) {
  g_closing_done.store(0);
  g_loop_ended.store(0);
  g_closing_state = 0;
  g_closing_since = -1;
  g_run_drivers.store(0);
  g_wd_fired.store(0);
  g_wd_start = -1;
  g_file_opr = sema_create(1, 1, "FILE OPR", &g_file_opr_record);
  for (auto &n : g_nodes) n.store(0);
  g_nodes_scanned.store(0);
  iobus_open(1, 115200, 4);
  g_go.reset(false);
  g_step_done.reset(true);
  g_extra = nullptr;
  if (spawn_bus_thread) {
    g_extra = thread_create(iobus_thread_main, "EXTRA_IOB", 3);
    if (g_extra) g_extra->start();
    else sys_log("IOB: \"EXTRA_IOB\" cannot be created, stepping the bus inline\n");
  }
  cardrw_init_all();
  dio_init();
  dio_reset_closing_seq();
  wcdio_init();
}

int input_watchdog_poll() {
  uint32_t count = frame_get_count();
  if (!iobus_is_finished() || !g_wd_armed.load(std::memory_order_acquire)) return 0;
  if (count != g_wd_last) {
    g_wd_start = -1;
    g_wd_last = count;
    return 0;
  }
  // Real time, also under the fast clock (where 30 s of the game's clock can pass in one slow frame).
  uint32_t now = os_device_ms();
  if (g_wd_start < 0) {
    g_wd_start = now;
    return 0;
  }
  if (now != static_cast<uint32_t>(g_wd_start) && now - static_cast<uint32_t>(g_wd_start) >= 30000) {
    sys_log("IOB: main loop stopped for 30 s, I/O loop ends\n");
    g_wd_fired.store(1, std::memory_order_release);
    return 1;
  }
  return 0;
}

int iothread_closing_step() {
  switch (g_closing_state) {
    case 0:
      if (dio_seq_closing() == 1) g_closing_state = 1;
      return 0;
    case 1: g_closing_state = 2; return 0;
    default: return 1;
  }
}

int iothread_pass() {
  hand_off(true);
  if (g_run_drivers.load(std::memory_order_acquire)) {
    cardrw_runner_step();
    dio_step();
    wcdio_step();
  }
  hand_off(false);
  if (g_run_drivers.load(std::memory_order_acquire) && iobus_get_error(nullptr, nullptr)) iobus_clear_error();
  if (input_watchdog_poll()) return 1;
  if (exit_or_stop()) {
    if (g_closing_done.load(std::memory_order_acquire)) return 1;
    if (g_closing_since < 0) g_closing_since = os_device_ms();
    if (iothread_closing_step()) {
      g_closing_done.store(1, std::memory_order_release);
      return 1;
    }
    if (os_device_ms() - static_cast<uint32_t>(g_closing_since) > kClosingLimitMs) {
      sys_log("IOB: closing request not completed, giving up\n");
      return 1;
    }
  }
  return 0;
}

void iothread_loop(worker_thread *self) {
  while (!iothread_pass()) thread_sleep(self, 8);
  g_loop_ended.store(1, std::memory_order_release);
  if (g_extra) {
    g_go.set();
    g_step_done.set();
    // The bus thread's last step must be over before the port is closed.
    if (g_extra->handle && !os_thread_wait_until(g_extra->handle, os_ms() + 500))
      sys_log("IOB: \"EXTRA_IOB\" did not stop\n");
    thread_mark_finished(g_extra);
    g_extra->has_run.store(1);
  }
}

void iothread_exit() {
  iobus_close();
  sema_destroy(g_file_opr);
  g_file_opr = nullptr;
}

namespace {
int gun_sensor_fatal(int *code) {
  if (!gunsensor_failed()) return 0;
  if (code) *code = gunsensor_get_error(nullptr);
  return 1;
}
const fatal_hw_probes kProbes = {input_watchdog_fired, nullptr, dio_failed, wcdio_failed, gun_sensor_fatal};
}  // namespace

const fatal_hw_probes *io_fatal_probes() { return &kProbes; }

int iothread_main(worker_thread *self) {
  iothread_init(1);
  iothread_loop(self);
  iothread_exit();
  thread_mark_finished(self);
  return 0;
}

int input_poll_bus_start() {
  if (!iobus_is_finished()) return 0;
  g_run_drivers.exchange(1);
  return iobus_is_ready() ? 1 : 2;
}

int input_check_boards(int *errbits) {
  int busy = 0;
  int bits = 0;
  int r = dio_start_result();
  if (r == 0) busy = 1;
  if (r < 0) bits |= 1;
  r = wcdio_start_result();
  if (r == 0) busy = 1;
  if (r < 0) bits |= 2;
  if (!cardrw_check_start(&bits)) busy = 1;
  if (errbits) *errbits |= bits;
  return !busy;
}

void input_arm_watchdog() {
  g_wd_armed.store(1, std::memory_order_release);
}
int input_watchdog_fired() { return g_wd_fired.load(std::memory_order_acquire); }
void input_request_stop() { g_stop.exchange(1); }
int input_stop_requested() { return g_stop.load(std::memory_order_acquire); }

int input_board_node(int role) {
  if (role < 0 || role > 3) return 255;
  if (!iobus_is_ready()) return 255;
  if (!g_nodes_scanned.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> g(g_node_lock);
    if (!g_nodes_scanned.load(std::memory_order_relaxed)) {
      uint8_t found[4] = {255, 255, 255, 255};  // every role unknown before the one scan
      for (int n = 1; n <= iobus_node_count(); ++n) {
        switch (iobus_node_kind(n)) {
          case kKindCardRw:
            if (found[0] == 255) found[0] = static_cast<uint8_t>(n);
            else if (found[1] == 255) found[1] = static_cast<uint8_t>(n);
            break;
          case kKindGunIo: if (found[2] == 255) found[2] = static_cast<uint8_t>(n); break;
          case kKindMainIo: if (found[3] == 255) found[3] = static_cast<uint8_t>(n); break;
          default: break;
        }
      }
      for (int i = 0; i < 4; ++i) g_nodes[i].store(found[i], std::memory_order_relaxed);
      g_nodes_scanned.store(1, std::memory_order_release);
    }
  }
  return g_nodes[role].load(std::memory_order_relaxed);
}

int bus_is_started() { return iobus_is_finished(); }

// The cabinet I/O's per-frame work: the snapshot refresh with the logical update, a gun reading,
// and the host's cost of one runtime packet against the in-memory simulator.
#include <benchmark/benchmark.h>

#include "io/gunsensor.h"
#include "io/input.h"
#include "io/iobus.h"
#include "io/iothread.h"
#include "platform/os/clock.h"
#include "tools/iobsim/iobsim.h"

namespace {

int64_t g_ticks = 0;
int64_t now_ticks(void *) { return g_ticks; }
void sleep_ms(void *, uint32_t ms) { g_ticks += int64_t(ms) * 10000; }
const os_clock_source kClock = {now_ticks, sleep_ms, nullptr};
iobsim *g_sim = nullptr;

int p_open(void *, const char *, int, int, int, int) { return 1; }
void p_close(void *) {}
int p_is_open(void *) { return 1; }
int p_write(void *, const uint8_t *b, int n) { iobsim_bus_feed(g_sim, b, n); return 0; }
int p_read(void *, uint8_t *b, int max) { return iobsim_bus_take(g_sim, b, max); }
void p_flush(void *) {}
void p_break(void *, int) {}
const io_port_ops kOps = {"bench", p_open, p_close, p_is_open, p_write, p_read, p_flush, p_break};

void bring_up() {
  static bool done = [] {
    os_clock_inject(&kClock);
    g_sim = iobsim_create();
    iobus_set_port(io_port{&kOps, nullptr});
    iothread_init(0);
    for (int i = 0; i < 5000 && input_poll_bus_start() == 0; ++i) {
      iothread_pass();
      g_ticks += 8 * 10000;
    }
    for (int i = 0; i < 500; ++i) {
      iothread_pass();
      g_ticks += 8 * 10000;
    }
    input_raw_reset();
    input_logical_reset();
    return true;
  }();
  (void)done;
}

void BM_RefreshAndLogicalUpdate(benchmark::State &state) {
  bring_up();
  for (auto _ : state) {
    input_raw_refresh();
    input_logical_update();
    benchmark::DoNotOptimize(input_get_switch(1));
  }
}
BENCHMARK(BM_RefreshAndLogicalUpdate);

void BM_IoPassWithPollsInFlight(benchmark::State &state) {
  bring_up();
  for (auto _ : state) {
    iothread_pass();
    g_ticks += 8 * 10000;
  }
}
BENCHMARK(BM_IoPassWithPollsInFlight);

void BM_GunReadSmoothed(benchmark::State &state) {
  gunsensor_set_calibration(0, gunsensor_cal{3, -2, -1.1f, 0.9f, -1.0f, 1.2f});
  gunsensor_set_smoothing(0, 2);
  float x, y;
  int off, rx, ry;
  for (auto _ : state) {
    gunsensor_read_gun(0, &x, &y, &off, &rx, &ry);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_GunReadSmoothed);

}  // namespace

BENCHMARK_MAIN();

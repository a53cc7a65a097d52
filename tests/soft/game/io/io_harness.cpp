// The I/O test rig: fake clock, in-memory lines, inline I/O loop.
#include "tests/soft/game/io/io_harness.h"

#include <gtest/gtest.h>

#include "io/gunsensor.h"
#include "io/input.h"
#include "io/iobus.h"
#include "io/iothread.h"
#include "platform/os/clock.h"

namespace {

int64_t g_ticks = 0;  // 10 MHz
int64_t now_ticks(void *) { return g_ticks; }
void sleep_ms(void *, uint32_t ms) { g_ticks += static_cast<int64_t>(ms) * 10000; }
const os_clock_source kClock = {now_ticks, sleep_ms, nullptr};

int bus_open(void *u, const char *, int, int, int, int) {
  auto *r = static_cast<io_rig *>(u);
  r->bus_open = !r->bus_port_fails;
  return r->bus_open;
}
void bus_close(void *u) { static_cast<io_rig *>(u)->bus_open = false; }
int bus_is_open(void *u) { return static_cast<io_rig *>(u)->bus_open; }
int bus_write(void *u, const uint8_t *b, int n) {
  auto *r = static_cast<io_rig *>(u);
  if (!r->bus_open) return 1;
  iobsim_bus_feed(r->sim, b, n);
  return 0;
}
int bus_read(void *u, uint8_t *b, int max) {
  auto *r = static_cast<io_rig *>(u);
  return r->bus_open ? iobsim_bus_take(r->sim, b, max) : 0;
}
void nop(void *) {}
void nop_break(void *, int) {}
const io_port_ops kBusOps = {"memory-bus", bus_open, bus_close, bus_is_open, bus_write, bus_read, nop, nop_break};

int sensor_open(void *u, const char *, int, int, int, int) {
  auto *r = static_cast<io_rig *>(u);
  r->sensor_open = !r->sensor_port_fails;
  return r->sensor_open;
}
void sensor_close(void *u) { static_cast<io_rig *>(u)->sensor_open = false; }
int sensor_is_open(void *u) { return static_cast<io_rig *>(u)->sensor_open; }
int sensor_write(void *u, const uint8_t *b, int n) {
  auto *r = static_cast<io_rig *>(u);
  if (!r->sensor_open) return 1;
  iobsim_sensor_feed(r->sim, b, n);
  return 0;
}
int sensor_read(void *u, uint8_t *b, int max) {
  auto *r = static_cast<io_rig *>(u);
  return r->sensor_open ? iobsim_sensor_take(r->sim, b, max) : 0;
}
const io_port_ops kSensorOps = {"memory-sensor", sensor_open, sensor_close, sensor_is_open, sensor_write, sensor_read, nop, nop_break};

}  // namespace

io_rig::io_rig() {
  g_ticks = 1000 * 10000;
  os_clock_inject(&kClock);
  sim = iobsim_create();
}

io_rig::~io_rig() {
  iobus_detach_port();
  gunsensor_detach_port();
  iobsim_destroy(sim);
  os_clock_inject(nullptr);
}

void io_rig::scenario(const std::string &text) {
  std::string err;
  ASSERT_TRUE(iobsim_load_scenario_text(sim, text, &err)) << err;
}

io_port io_rig::bus_port() { return io_port{&kBusOps, this}; }
io_port io_rig::sensor_port() { return io_port{&kSensorOps, this}; }

uint32_t rig_now() { return static_cast<uint32_t>(g_ticks / 10000); }
void rig_advance(uint32_t ms) { g_ticks += static_cast<int64_t>(ms) * 10000; }

void rig_start_io(io_rig &rig) {
  iobus_set_port(rig.bus_port());
  iothread_init(0);
}

bool rig_run_until(const std::function<bool()> &pred, uint32_t limit_ms) {
  uint32_t start = rig_now();
  while (rig_now() - start < limit_ms) {
    if (pred()) return true;
    input_poll_bus_start();
    iothread_pass();
    rig_advance(8);
  }
  return pred();
}

void rig_frame() {
  for (int i = 0; i < 4; ++i) {
    input_poll_bus_start();
    iothread_pass();
    rig_advance(8);
  }
  rig_advance(1);
  input_raw_refresh();
  input_logical_update();
}

// Fuzzer: arbitrary bytes as the boards' answers to the bus, through bring-up, download and runtime.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "io/dio.h"
#include "io/input.h"
#include "io/iobus.h"
#include "io/iothread.h"
#include "io/wcdio.h"
#include "platform/os/clock.h"

namespace {

int64_t g_ticks = 0;
int64_t now_ticks(void *) { return g_ticks; }
void sleep_ms(void *, uint32_t ms) { g_ticks += int64_t(ms) * 10000; }
const os_clock_source kClock = {now_ticks, sleep_ms, nullptr};

const uint8_t *g_data = nullptr;
size_t g_left = 0;

int p_open(void *, const char *, int, int, int, int) { return 1; }
void p_close(void *) {}
int p_is_open(void *) { return 1; }
int p_write(void *, const uint8_t *, int) { return 0; }
// Each read hands out a chunk whose length comes from the data itself.
int p_read(void *, uint8_t *b, int max) {
  if (!g_left) return 0;
  int n = g_data[0] % 64;
  ++g_data;
  --g_left;
  if (static_cast<size_t>(n) > g_left) n = static_cast<int>(g_left);
  if (n > max) n = max;
  std::memcpy(b, g_data, static_cast<size_t>(n));
  g_data += n;
  g_left -= static_cast<size_t>(n);
  return n;
}
void p_flush(void *) {}
void p_break(void *, int) {}
const io_port_ops kOps = {"fuzz", p_open, p_close, p_is_open, p_write, p_read, p_flush, p_break};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    os_clock_inject(&kClock);
    // Firmware files that differ from any version, so that answers also reach the loaders.
    static std::string dir = "/tmp/hb_fuzz_iobus_fw";
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/R58F_1-0-0.bin", std::ios::binary) << std::string(1500, '\x11');
    std::ofstream(dir + "/J42.bin", std::ios::binary) << std::string(300, '\x22');
    iobus_set_firmware_dir(dir.c_str());
    return true;
  }();
  (void)once;
  g_data = data;
  g_left = size;
  iobus_set_port(io_port{&kOps, nullptr});
  iothread_init(0);
  for (int i = 0; i < 20000 && (g_left || i < 2000); ++i) {
    input_poll_bus_start();
    iothread_pass();
    g_ticks += 8 * 10000;
    if (iobus_is_stopped() || iobus_state() == 12) break;
  }
  return 0;
}

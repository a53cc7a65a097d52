// Fuzzer: arbitrary bytes as the boards' answers to the bus, through bring-up, download and runtime.
// The first byte sets how far the clock moves in each pass, so that an input reaches the later
// bring-up states in a few dozen passes; once the answers run out the clock moves a second a pass
// and the run ends within a few passes more. Each read hands out one chunk: a length byte (modulo
// 64; 0 ends a drain of the line) and that many bytes. The seed brings four nodes up to the run
// state at 100 ms a pass.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "fuzz/io/chunked_port.h"
#include "io/card_cache.h"
#include "io/card_ops.h"
#include "io/card_units.h"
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

using chunked_port::g_left;
using chunked_port::kOps;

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
  if (size == 0) return 0;
  const int64_t step_ms = 1 + data[0] % 128;
  chunked_port::feed(data + 1, size - 1, 64);
  iobus_set_port(io_port{&kOps, nullptr});
  // The whole I/O start once; later inputs restart the bus, the drivers and the card units only
  // (as a bring-up after a firmware download does), without registering the card layout again.
  static bool started = false;
  if (!started) {
    iothread_init(0);
    started = true;
  } else {
    iobus_open(1, 115200, 4);
    cardrw_unit_init();
    cardcache_init();
    cardrw_ops_init();
    dio_init();
    dio_reset_closing_seq();
    wcdio_init();
  }
  for (int i = 0, tail = 0; i < 4000 && tail < 16; ++i) {
    input_poll_bus_start();
    iothread_pass();
    if (g_left) {
      g_ticks += step_ms * 10000;
    } else {
      g_ticks += 1000 * 10000;
      ++tail;
    }
    if (iobus_is_stopped() || iobus_state() == 12) break;
  }
  return 0;
}

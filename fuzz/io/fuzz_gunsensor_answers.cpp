// Fuzzer: arbitrary bytes as the gun-sensor units' answers.
#include <cstdint>
#include <cstring>

#include "fuzz/io/chunked_port.h"
#include "io/gunsensor.h"

namespace {
using chunked_port::g_left;
using chunked_port::kOps;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  chunked_port::feed(data, size, 9);
  gunsensor_set_port(io_port{&kOps, nullptr});
  gunsensor_init(2, 1);
  gunsensor_queue_command(static_cast<int>(size % 5));
  for (int i = 0; i < 4000 && g_left; ++i) gunsensor_poll_step();
  float x, y;
  int off, rx, ry;
  for (int g = 0; g < 4; ++g) gunsensor_read_gun(g, &x, &y, &off, &rx, &ry);
  return 0;
}

// Fuzzer: arbitrary bytes as the gun-sensor units' answers.
#include <cstdint>
#include <cstring>

#include "io/gunsensor.h"

namespace {
const uint8_t *g_data = nullptr;
size_t g_left = 0;
int p_open(void *, const char *, int, int, int, int) { return 1; }
void p_close(void *) {}
int p_is_open(void *) { return 1; }
int p_write(void *, const uint8_t *, int) { return 0; }
int p_read(void *, uint8_t *b, int max) {
  if (!g_left) return 0;
  int n = g_data[0] % 9;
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
  g_data = data;
  g_left = size;
  gunsensor_set_port(io_port{&kOps, nullptr});
  gunsensor_init(2, 1);
  gunsensor_queue_command(static_cast<int>(size % 5));
  for (int i = 0; i < 4000 && g_left; ++i) gunsensor_poll_step();
  float x, y;
  int off, rx, ry;
  for (int g = 0; g < 4; ++g) gunsensor_read_gun(g, &x, &y, &off, &rx, &ry);
  return 0;
}

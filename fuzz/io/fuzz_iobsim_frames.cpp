// Fuzzer: arbitrary host bytes to the simulated boards' frame parsers (bus and gun sensors).
#include <cstdint>

#include "tools/iobsim/iobsim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iobsim *s = iobsim_create();
  // Put the boards in every mode the frames can reach: running and in both loaders.
  size_t half = size / 2;
  iobsim_bus_feed(s, data, static_cast<int>(half));
  iobsim_sensor_feed(s, data + half, static_cast<int>(size - half));
  uint8_t out[4096];
  while (iobsim_bus_take(s, out, sizeof out) > 0) {
  }
  iobsim_destroy(s);
  return 0;
}

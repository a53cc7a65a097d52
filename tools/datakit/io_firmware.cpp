// Synthetic board firmware images.
#include "tools/datakit/io_firmware.h"

#include <cstddef>

std::vector<uint8_t> firmware_block_image(uint32_t length, firmware_version v, uint8_t seed) {
  std::vector<uint8_t> f(length);
  uint32_t x = 0x9E3779B9u ^ seed;
  for (auto &b : f) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  if (length >= 1031) {
    f[1028] = v.a;
    f[1029] = v.b;
    f[1030] = v.c;
  }
  return f;
}

std::vector<uint8_t> firmware_main_image(uint32_t body, firmware_version v) {
  std::vector<uint8_t> f(4096 + body, 0xFF);
  for (uint32_t i = 0; i < body; ++i) f[4096 + i] = static_cast<uint8_t>((i * 7 + 3) ^ (i >> 8));
  if (f.size() >= 4123) {
    f[4120] = v.a;
    f[4121] = v.b;
    f[4122] = v.c;
  }
  return f;
}

std::vector<uint8_t> firmware_main_loader() {
  std::vector<uint8_t> f(1024);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(0xA0 + (i % 32));  // many stuffed bytes
  return f;
}

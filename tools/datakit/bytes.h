// Little-endian byte writers of the kit's file formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Appends integers and floats to a byte vector, low byte first whatever the host's order.
inline void kit_put8(std::vector<uint8_t> &b, uint8_t v) { b.push_back(v); }
inline void kit_put16(std::vector<uint8_t> &b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void kit_put32(std::vector<uint8_t> &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void kit_putf(std::vector<uint8_t> &b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  kit_put32(b, v);
}
// Overwrites four bytes that must already exist, since it never grows the vector: append a zero
// first, then patch in the offset once known.
inline void kit_set32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

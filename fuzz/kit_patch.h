// Fuzz input over a good kit-written file: "RAW" first takes the input as the file; otherwise a
// 16-bit length cut of the good file, then (16-bit offset, byte) patches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> fuzz_patched_input(const std::vector<uint8_t> &good, const uint8_t *data, size_t size) {
  if (size >= 3 && std::memcmp(data, "RAW", 3) == 0) return std::vector<uint8_t>(data + 3, data + size);
  std::vector<uint8_t> b = good;
  if (size >= 2) {
    const size_t cut = static_cast<size_t>(data[0] | data[1] << 8);
    if (cut && cut < b.size()) b.resize(b.size() - cut);
    for (size_t i = 2; i + 3 <= size && !b.empty(); i += 3) b[(data[i] | data[i + 1] << 8) % b.size()] = data[i + 2];
  }
  return b;
}

// The platform's non-volatile memory kept in memory for the fuzzers of the store and of what is
// kept in it: these two definitions take the place of the platform library's. Include it in one
// source file of a fuzzer.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/zvk/zvk.h"

namespace {
std::map<std::pair<int, int>, std::vector<uint8_t>> g_area;  // (area, copy) -> bytes
int g_fail_at = -1;  // the platform write of this index fails (the copy keeps its bytes)
int g_writes = 0;    // platform writes so far

void memory_nvram_reset() {
  g_area.clear();
  g_fail_at = -1;
  g_writes = 0;
}
}  // namespace

extern "C" int zvk_nvram_read(void *buffer, int length, int copy, int area) {
  auto it = g_area.find({area, copy});
  std::memset(buffer, 0, size_t(length));
  if (it != g_area.end()) std::memcpy(buffer, it->second.data(), std::min(size_t(length), it->second.size()));
  return length;
}

extern "C" int zvk_nvram_write(const void *buffer, int length, int copy, int area) {
  if (g_writes++ == g_fail_at) return -1;
  auto *b = static_cast<const uint8_t *>(buffer);
  g_area[{area, copy}].assign(b, b + length);
  return length;
}

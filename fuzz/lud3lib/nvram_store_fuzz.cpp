// Fuzzer: the non-volatile store over arbitrary copies, then a run of writes, reads, wipes and
// re-opens, some with a platform write failing, on the platform area kept in memory. After any
// run, opening the store gives back what the last save wrote once any copy of it was written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/lud3lib/memory_nvram.h"
#include "lud3lib/nvram_store.h"

namespace {

struct reader {
  const uint8_t *p;
  size_t left;
  uint8_t next() {
    if (!left) return 0;
    --left;
    return *p++;
  }
};

using bytes = std::vector<uint8_t>;

bool contains(const std::vector<bytes> &set, const bytes &b) {
  for (const bytes &s : set)
    if (s == b) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  const int n = 5 + in.next() % 124;
  const int copies = 1 + in.next() % 3;
  const uint8_t reseal = in.next();
  memory_nvram_reset();
  for (int c = 0; c < copies; c++) {
    bytes b(static_cast<size_t>(n));
    for (uint8_t &x : b) x = in.next();
    if (reseal & (1 << c)) {  // a right CRC, so that generations and markers are reached
      const uint16_t crc = crc16_x25(b.data(), n - 2);
      b[size_t(n - 2)] = uint8_t(crc);
      b[size_t(n - 1)] = uint8_t(crc >> 8);
    }
    g_area[{7, c}] = b;
  }
  const int data_len = n - 4;
  bytes buffer(static_cast<size_t>(n));
  nvram_store st{};
  const int rc = nvram_store_open(&st, buffer.data(), n, copies, nullptr, 0, 7);
  if (rc < -3 || rc > 1) std::abort();
  if (rc == -2 && g_writes != 0) std::abort();  // no usable copy: nothing is written
  if (rc < 0) return 0;
  bytes mem(buffer.begin(), buffer.begin() + data_len);
  // `kept`: what a re-open may find, the last save once it wrote a copy. `held`: what any copy may
  // still hold (a copy that missed saves keeps an older state), which a wipe that failed part-way
  // can bring back; at first any intact copy that was there.
  std::vector<bytes> kept = {mem}, held = {mem};
  for (int c = 0; c < copies; c++) {
    const bytes &b = g_area[{7, c}];
    if (crc16_x25(b.data(), n) == 0x0F47) held.emplace_back(b.begin(), b.begin() + data_len);
  }
  kept = held;
  // Generations compare only within a window: until one save has reached every copy, the copies
  // given at the start may hold any generations, and a partial save need not outrank them.
  bool settled = g_writes == copies;

  for (int op = 0; op < 24 && in.left >= 3; op++) {
    const uint8_t kind = in.next(), a = in.next(), b = in.next();
    const bool fail = (kind & 0x80) != 0;
    g_fail_at = fail ? g_writes + a % copies : -1;
    switch (kind % 4) {
      case 0: {  // write
        const int off = data_len ? a % data_len : 0;
        const int len = std::min<int>(b % 17, data_len - off);
        bytes src(static_cast<size_t>(len) + 1);  // never empty: a null source is refused
        for (int i = 0; i < len; i++) src[size_t(i)] = uint8_t(kind ^ (i * 37));
        const int before = g_writes;
        const int w = nvram_store_write(&st, off, src.data(), len);
        if (w != len && w != -3) std::abort();
        if (w == -3 && !fail) std::abort();
        std::memcpy(mem.data() + off, src.data(), size_t(len));
        // A copy written by this save carries the newest generation: a re-open takes it.
        const int failed = (fail && g_fail_at >= before && g_fail_at < g_writes) ? 1 : 0;
        if (!failed) settled = true;
        if (g_writes - before > failed) {
          if (settled) kept = {mem};
          else kept.push_back(mem);
        }
        if (failed) held.push_back(mem);
        else held = {mem};
        break;
      }
      case 1: {  // read, in range and past it
        const int off = a % (data_len + 1), len = b % 20;
        bytes out(static_cast<size_t>(len) + 1);
        const int r = nvram_store_read(&st, off, out.data(), len);
        if (off + len > data_len) {
          if (r != -1) std::abort();
        } else if (r != len || std::memcmp(out.data(), mem.data() + off, size_t(len)) != 0) {
          std::abort();
        }
        break;
      }
      case 2: {  // wipe
        const int w = nvram_store_wipe(&st);
        if (w != 0 && !(w == -3 && fail)) std::abort();
        std::fill(mem.begin(), mem.end(), 0);
        if (w == 0) {
          kept = held = {mem};
          settled = true;
        } else {
          held.push_back(mem);
          kept = held;
        }
        break;
      }
      default: {  // re-open from the copies
        g_fail_at = -1;
        const int writes = g_writes;
        bytes again(static_cast<size_t>(n));
        nvram_store st2{};
        const int r = nvram_store_open(&st2, again.data(), n, copies, nullptr, 0, 7);
        if (r != 0 && r != 1) std::abort();
        bytes found(again.begin(), again.begin() + data_len);
        if (!contains(kept, found)) std::abort();
        st = st2;
        buffer = again;
        st.buffer = buffer.data();
        mem = found;
        if (g_writes != writes) {  // the open saved every copy again
          kept = held = {mem};
          settled = true;
        }
        break;
      }
    }
  }
  return 0;
}

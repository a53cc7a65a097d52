// CRC-16/X-25, eight bytes per step over slice tables (the same result as the byte-wise table).
#include "netpatch/crc16.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using slice_tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr slice_tables make_tables() {
  slice_tables t{};
  for (unsigned i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; k++) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0x8408) : static_cast<uint16_t>(c >> 1);
    t[0][i] = c;
  }
  for (unsigned i = 0; i < 256; i++)
    for (int s = 1; s < 8; s++) t[s][i] = static_cast<uint16_t>((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  return t;
}
constexpr slice_tables k_tab = make_tables();

// Runs the register (before the final complement) over the bytes.
uint16_t crc_update(uint16_t crc, const uint8_t *p, size_t n) {
  while (n >= 8) {
    crc = static_cast<uint16_t>(k_tab[7][(p[0] ^ crc) & 0xFF] ^ k_tab[6][(p[1] ^ (crc >> 8)) & 0xFF] ^
                                k_tab[5][p[2]] ^ k_tab[4][p[3]] ^ k_tab[3][p[4]] ^ k_tab[2][p[5]] ^
                                k_tab[1][p[6]] ^ k_tab[0][p[7]]);
    p += 8;
    n -= 8;
  }
  while (n--) crc = static_cast<uint16_t>((crc >> 8) ^ k_tab[0][(crc ^ *p++) & 0xFF]);
  return crc;
}

struct file_closer {
  void operator()(FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

}  // namespace

uint16_t netpatch_crc16_calc(const void *buffer, size_t length) {
  if (!buffer) return 0;
  return static_cast<uint16_t>(~crc_update(0xFFFF, static_cast<const uint8_t *>(buffer), length));
}

int netpatch_crc16_calc_file(const char *path) {
  if (!path) return -1;
  file_ptr f(std::fopen(path, "rb"));
  if (!f) return -1;
  uint8_t buf[65536];
  uint16_t crc = 0xFFFF;
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) crc = crc_update(crc, buf, got);
  if (std::ferror(f.get())) return -1;
  return static_cast<uint16_t>(~crc);
}

int netpatch_crc16_calc_file_alloc(uint16_t *crc, const char *path, size_t chunk_size) {
  if (!crc || !path || chunk_size == 0) return -1;
  file_ptr f(std::fopen(path, "rb"));
  if (!f) return -1;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return -1;
  std::unique_ptr<uint8_t, void (*)(void *)> buf(static_cast<uint8_t *>(std::malloc(chunk_size)), std::free);
  if (!buf) return -1;
  uint16_t reg = 0xFFFF;
  size_t left = static_cast<size_t>(size);
  while (left > 0) {
    size_t want = left < chunk_size ? left : chunk_size;
    size_t got = std::fread(buf.get(), 1, want, f.get());
    if (got != want) return -1;
    reg = crc_update(reg, buf.get(), got);
    left -= got;
  }
  *crc = static_cast<uint16_t>(~reg);
  return 0;
}

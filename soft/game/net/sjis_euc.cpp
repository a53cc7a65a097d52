// Shift-JIS (the game's texts) and EUC-JP (the wire), by the JIS row/cell arithmetic, so the
// NEC row-13 symbols of shop names travel too.
#include <cstring>

#include "net/requests.h"

namespace {

constexpr int kMaxText = 512;

bool sjis_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }
bool sjis_trail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool half_kana(uint8_t c) { return c >= 0xA1 && c <= 0xDF; }
bool euc_byte(uint8_t c) { return c >= 0xA1 && c <= 0xFE; }

// Converts a source of one encoding; `step` handles the character at s (returns the bytes it
// took, 0 for an invalid character) and writes at most two bytes to out[].
template <class Step>
int convert(char *dest, int size, const char *src, Step step) {
  if (!dest || size <= 0) return -1;
  dest[0] = 0;
  if (!src || size > kMaxText) return -1;
  const auto *s = reinterpret_cast<const uint8_t *>(src);
  int n = 0;
  while (*s) {
    uint8_t out[2];
    int len = 0;
    const int took = step(s, out, &len);
    if (took == 0 || n + len >= size) {
      dest[0] = 0;
      return -1;
    }
    std::memcpy(dest + n, out, size_t(len));
    n += len;
    s += took;
  }
  dest[n] = 0;
  return 0;
}

}  // namespace

int sjis_to_euc(char *dest, int size, const char *src) {
  return convert(dest, size, src, [](const uint8_t *s, uint8_t *out, int *len) {
    const uint8_t c = s[0];
    if (c < 0x80) {
      out[0] = c, *len = 1;
      return 1;
    }
    if (half_kana(c)) {
      out[0] = 0x8E, out[1] = c, *len = 2;
      return 1;
    }
    if (!sjis_lead(c) || !sjis_trail(s[1])) return 0;
    uint8_t c1 = uint8_t(c * 2), c2 = s[1];
    if (c2 >= 0x9F) {
      c1 = uint8_t(c1 < 0x3F ? c1 - 0x60 : c1 + 0x20);
      c2 = uint8_t(c2 + 2);
    } else {
      c1 = uint8_t(c1 < 0x3F ? c1 - 0x61 : c1 + 0x1F);
      c2 = uint8_t(c2 > 0x7E ? c2 + 0x60 : c2 + 0x61);
    }
    out[0] = c1, out[1] = c2, *len = 2;
    return 2;
  });
}

int euc_to_sjis(char *dest, int size, const char *src) {
  return convert(dest, size, src, [](const uint8_t *s, uint8_t *out, int *len) {
    const uint8_t c = s[0];
    if (c < 0x80) {
      out[0] = c, *len = 1;
      return 1;
    }
    if (c == 0x8E) {
      if (!half_kana(s[1])) return 0;
      out[0] = s[1], *len = 1;
      return 2;
    }
    if (!euc_byte(c) || !euc_byte(s[1])) return 0;
    uint8_t c1 = uint8_t(c / 2), c2 = s[1];
    if (c & 1) {
      c1 = uint8_t(c1 < 0x6F ? c1 + 0x31 : c1 + 0x71);
      c2 = uint8_t(c2 > 0xDF ? c2 - 0x60 : c2 - 0x61);
    } else {
      // Row 0xDE (the second half of lead byte 0x9F) still belongs below 0xE0.
      c1 = uint8_t(c1 < 0x70 ? c1 + 0x30 : c1 + 0x70);
      c2 = uint8_t(c2 - 2);
    }
    out[0] = c1, out[1] = c2, *len = 2;
    return 2;
  });
}

int text_append_bounded(char *dest, const char *src, int capacity) {
  const int len = int(std::strlen(src));
  if (capacity <= 0) return len;
  const int n = len < capacity ? len : capacity - 1;
  std::memcpy(dest, src, size_t(n));
  dest[n] = 0;
  return len;
}

// Slide decoding of arbitrary bytes: as a header plus LZSS data through the four-call decode,
// and as raw LZSS data into a capacity taken from the first byte. A decode that succeeds must
// re-encode and decode back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netpatch/slide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size >= 8) {
    uint32_t second, first;
    slide_mem_reset();
    slide_mem_read_header(data, &second, &first);
    uint32_t decoded = __builtin_bswap32(first), compressed = __builtin_bswap32(second);
    if (compressed > size - 8) compressed = static_cast<uint32_t>(size - 8);
    if (slide_decoded_size_ok(decoded, compressed)) {
      std::vector<uint8_t> out(decoded);
      slide_mem_set_sizes(decoded, compressed);
      slide_mem_decode(out.data(), data + 8);
    }
  }
  if (size >= 1) {
    size_t cap = (static_cast<size_t>(data[0]) << 6) + 1;
    std::vector<uint8_t> out(cap);
    size_t n = 0;
    if (slide_decode_block(out.data(), cap, data + 1, size - 1, &n) == 1 && n > 0) {
      std::vector<uint8_t> lz(n * 9 / 8 + 64), back(n);
      size_t ln = 0, bn = 0;
      if (slide_encode_block(lz.data(), lz.size(), out.data(), n, &ln) != 1) std::abort();
      if (slide_decode_block(back.data(), n, lz.data(), ln, &bn) != 1 || bn != n) std::abort();
      if (std::memcmp(back.data(), out.data(), n) != 0) std::abort();
    }
  }
  return 0;
}

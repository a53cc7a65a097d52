// Fuzzes the settings loader: the input is split into copy 0 and copy 1 (first byte: which are
// present, 4: pad short copies from a sealed default block, 8: reseal them); the load must give a
// result and mask it defines, and a block whose checked fields are in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;
  const size_t half = size / 2;
  const uint8_t *image[2] = {(flags & 1) ? data : nullptr, (flags & 2) ? data + half : nullptr};
  size_t length[2] = {half, size - half};
  // Short inputs are padded from a sealed default block so that the section checks are reached.
  static settings_block padded[2];
  for (int n = 0; n < 2; ++n) {
    if (!image[n] || !(flags & 4)) continue;
    settings_block d;
    cfg_fill_defaults(&d);
    cfg_seal(&d);
    padded[n] = d;
    std::memcpy(padded[n].bytes, image[n], length[n] < kCfgSize ? length[n] : kCfgSize);
    if (flags & 8) {  // CRCs made right: the field checks get arbitrary values
      cfg_seal(&padded[n]);
    }
    image[n] = padded[n].bytes;
    length[n] = kCfgSize;
  }
  int r = cfg_load_images(image, length);
  int mask = cfg_get_bad_sections();
  if (r < 0 || r > 2 || mask < -1 || mask > 0x0F) std::abort();
  if (r == 2) {
    const settings_block *b = cfg_get_block();
    int8_t h = static_cast<int8_t>(b->bytes[kCfgClockOffset + 1]);
    if (h < -23 || h > 23 || b->bytes[kCfgCoinOptions + 4] == 0 || b->bytes[kCfgSoundOptions + 1] > 30) std::abort();
  }
  return 0;
}

// Feeds arbitrary bytes to the image decoder and the Shift-JIS decoder.
#include "platform/d3dx/font.h"
#include "platform/d3dx/texture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  d3dx_image img;
  std::string err;
  if (d3dx_decode_image(data, size, &img, &err) == d3d_ok && img.argb.size() != (size_t)img.width * img.height)
    __builtin_trap();
  std::vector<uint32_t> cps(size + 1);
  int n = 0;
  d3dx_decode_sjis(reinterpret_cast<const char *>(data), (int)size, cps.data(), &n, (int)cps.size());
  return 0;
}

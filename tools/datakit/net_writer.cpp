// The online client's files: net/adapters.txt and the error panel's icon.
//
// net/adapters.txt: the adapter record of a desk cabinet for HB_NET_ADAPTERS (one DHCP
// adapter 10.0.0.2/24 behind router 10.0.0.1, the DNS server on loopback, no DNS suffix, a fixed
// locally administered MAC).
#include "tools/datakit/datakit.h"
#include "tools/datakit/image_write.h"

namespace {
int write_adapters(const datakit_context &ctx) {
  const std::string text =
      "# The cabinet's network adapter (HB_NET_ADAPTERS)\n"
      "name=eth0 index=2 ip=10.0.0.2 mask=255.255.255.0 gateway=10.0.0.1 dns=127.0.0.1 dhcp=1 "
      "dhcp_server=10.0.0.1 mac=02:00:00:00:00:01\n";
  return datakit_write_text(ctx.root / "net" / "adapters.txt", text) ? 0 : -1;
}
}  // namespace

DATAKIT_WRITER("net_adapters", write_adapters);

// bin/error_icons32.bmp: the network error panel's icon, 32x36 in 24 bits: a red warning sign
// (a triangle with a white bar and dot) on black.
namespace {
int write_error_icon(const datakit_context &ctx) {
  dk_image img;
  img.width = 32, img.height = 36;
  img.argb.assign(32 * 36, 0xFF000000u);
  for (uint32_t y = 2; y < 34; ++y) {
    const int half = static_cast<int>(y - 2) / 2;  // the triangle widens downwards
    for (int x = 16 - half; x < 16 + half; ++x) img.argb[y * 32 + static_cast<uint32_t>(x)] = 0xFFFF0000u;
  }
  for (uint32_t y = 12; y < 26; ++y)
    for (uint32_t x = 15; x < 17; ++x) img.argb[y * 32 + x] = 0xFFFFFFFFu;
  for (uint32_t y = 28; y < 31; ++y)
    for (uint32_t x = 15; x < 17; ++x) img.argb[y * 32 + x] = 0xFFFFFFFFu;
  return dk_write_bmp(ctx.root / "bin" / "error_icons32.bmp", img, 24) ? 0 : -1;
}
}  // namespace

DATAKIT_WRITER("net_error_icon", write_error_icon);

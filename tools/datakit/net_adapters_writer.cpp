// Writes net/adapters.txt: the adapter record of a desk cabinet for HB_NET_ADAPTERS (one DHCP
// adapter 10.0.0.2/24 behind router 10.0.0.1, the DNS server on loopback, no DNS suffix, a fixed
// locally administered MAC).
#include "tools/datakit/datakit.h"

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

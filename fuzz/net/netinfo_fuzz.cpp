// The network information's readers of outside input: adapter records, the service URLs, dotted
// address texts, the 248 network-option bytes and ICMP replies. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/keepalive.h"
#include "net/netinfo.h"
#include "platform/os/adapters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0] % 5;
  ++data, --size;
  std::string text(reinterpret_cast<const char *>(data), size);
  switch (pick) {
    case 0: {
      os_adapter a[kOsAdaptersMax];
      std::string problems;
      os_adapter_parse(text.data(), text.size(), "fuzz", a, kOsAdaptersMax, &problems);
      break;
    }
    case 1: {
      keepalive_url k;
      keepalive_url_parse(&k, text.c_str());
      char host[32];
      url_get_host(host, sizeof host, text.c_str());
      break;
    }
    case 2: {
      ipv4_address a;
      ipv4_set_text(&a, text.c_str());
      uint32_t v;
      os_parse_ipv4(text.c_str(), &v);
      break;
    }
    case 3: {
      uint8_t b[kNetOptSize] = {};
      std::memcpy(b, data, size < sizeof b ? size : sizeof b);
      netinfo_from_settings(b);
      break;
    }
    default:
      keepalive_reply_ok(data, static_cast<int>(size), size & 1, static_cast<uint16_t>(size));
      break;
  }
  return 0;
}

// The host's network adapters as the online client scans them: IPv4 address, mask, interface
// index and MAC from the interfaces, the default gateway from the routing table, the DNS servers
// and suffix from the resolver configuration, and DHCP from settings. HB_NET_ADAPTERS names a file
// of adapter records to use instead. Addresses are 32-bit values whose bytes in memory are the
// address in network order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kOsAdaptersMax = 16;
constexpr int kOsAdapterDns = 3;
constexpr int kOsAdapterLineMax = 512;

struct os_adapter {
  char name[32];
  int index;              // interface index
  uint32_t address;       // first unicast address, 0 for none
  uint32_t mask;
  uint32_t gateway;       // 0 for none
  int dhcp_enabled;
  uint32_t dhcp_server;
  uint32_t dns[kOsAdapterDns];
  int dns_count;
  char dns_suffix[64];    // at most 63 characters
  uint8_t mac[6];
};

// Fills out[0..max) with the adapters in the host's order; the count, or -1 when the query (or the
// record file) cannot be read. Lines of the record file that cannot be used are described in
// *problems ("file:line: why", one per line) when it is given. Any thread.
//   HB_NET_ADAPTERS      a file of adapter records instead of the host's interfaces
//   HB_NET_DHCP          1 (default): the host's adapters count as DHCP-enabled; 0 not
//   HB_NET_DHCP_SERVER   dotted address of the DHCP server (default: the adapter's gateway)
int os_adapter_query(os_adapter *out, int max, std::string *problems);

// The record text: one adapter a line, `key=value` items separated by blanks (name, index, ip,
// mask, gateway, dhcp 0/1, dhcp_server, dns (comma-separated, at most 3), suffix, mac
// aa:bb:cc:dd:ee:ff); "#" starts a comment. At most kOsAdaptersMax records and lines of
// kOsAdapterLineMax characters; a bad line is skipped and described. The count of records.
int os_adapter_parse(const char *text, size_t length, const char *file, os_adapter *out, int max,
                     std::string *problems);

// A dotted IPv4 text, all four parts 0..255 and nothing after them. False otherwise.
bool os_parse_ipv4(const char *text, uint32_t *address);

// Adapter query over getifaddrs, /proc/net/route and /etc/resolv.conf, or from a record file.
#include "platform/os/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/settings.h"

namespace {

// Adds one line to the collected problems; a null pointer means the caller does not want them. A
// very long file name is cut by the fixed buffer, but the reason is still added in full.
void note(std::string *problems, const char *file, int line, const std::string &why) {
  if (!problems) return;
  char head[300];
  std::snprintf(head, sizeof head, "%s:%d: ", file ? file : "?", line);
  *problems += head + why + "\n";
}

// Cuts text that does not fit and always ends it with a NUL. The size must be at least 1, since
// size - 1 would wrap at 0.
void copy_text(char *dst, size_t size, const std::string &src) {
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

bool parse_mac(const std::string &v, uint8_t mac[6]) {
  unsigned b[6];
  char tail;
  // The extra %c catches trailing text: a last part of "556" reads as 55 with the 6 left over,
  // which gives 7 items instead of 6 and is refused.
  if (std::sscanf(v.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
    return false;
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
  return true;
}

bool parse_int(const std::string &v, int lo, int hi, int *out) {
  // Nine digits at most keep atoi within int, as 999999999 still fits. Signs and blanks are
  // refused below, and out is written only on success.
  if (v.empty() || v.size() > 9) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  int n = std::atoi(v.c_str());
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

// One record line; false with the reason when an item cannot be used.
bool parse_line(const std::string &line, os_adapter *a, std::string *why) {
  *a = os_adapter{};
  std::istringstream items(line);
  std::string item;
  while (items >> item) {
    // The split is at the first '=', so a value may contain more of them. When a key is repeated
    // the last value wins, except that dns entries add up.
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
      *why = "item \"" + item + "\" has no '='";
      return false;
    }
    std::string key = item.substr(0, eq), v = item.substr(eq + 1);
    bool ok = true;
    if (key == "name") copy_text(a->name, sizeof a->name, v);
    else if (key == "index") ok = parse_int(v, 0, 1 << 24, &a->index);
    else if (key == "ip") ok = os_parse_ipv4(v.c_str(), &a->address);
    else if (key == "mask") ok = os_parse_ipv4(v.c_str(), &a->mask);
    else if (key == "gateway") ok = os_parse_ipv4(v.c_str(), &a->gateway);
    else if (key == "dhcp") ok = parse_int(v, 0, 1, &a->dhcp_enabled);
    else if (key == "dhcp_server") ok = os_parse_ipv4(v.c_str(), &a->dhcp_server);
    else if (key == "suffix") {
      // A suffix that is too long makes the line invalid, while a long name is merely cut.
      ok = v.size() < sizeof a->dns_suffix;
      copy_text(a->dns_suffix, sizeof a->dns_suffix, v);
    }
    else if (key == "mac") ok = parse_mac(v, a->mac);
    else if (key == "dns") {
      std::istringstream list(v);
      std::string one;
      while (ok && std::getline(list, one, ',')) {
        // The count is checked before the slot is written, so one server too many fails the line
        // and does not run past the array. An empty entry between two commas fails as well.
        if (a->dns_count == kOsAdapterDns) ok = false;
        else ok = os_parse_ipv4(one.c_str(), &a->dns[a->dns_count++]);
      }
    } else {
      *why = "unknown key \"" + key + "\"";
      return false;
    }
    if (!ok) {
      *why = "bad value of \"" + key + "\"";
      return false;
    }
  }
  return true;
}

// Default gateway per interface name from the routing table ("Iface Destination Gateway ...").
uint32_t route_gateway(const char *ifname) {
  std::ifstream f("/proc/net/route");
  std::string line;
  // The first line holds the column titles.
  std::getline(f, line);
  while (std::getline(f, line)) {
    char name[64];
    unsigned long dest, gw;
    // Destination 0 marks the default route. The first such route of the interface wins, and 0 is
    // returned when it has none.
    if (std::sscanf(line.c_str(), "%63s %lx %lx", name, &dest, &gw) == 3 && dest == 0 &&
        std::strcmp(name, ifname) == 0)
      return static_cast<uint32_t>(gw);  // printed in host order of the network-order word
  }
  return 0;
}

// The file applies to the whole host, so each adapter filled by query_host gets the same servers
// and suffix.
void resolver(uint32_t dns[kOsAdapterDns], int *count, char suffix[64]) {
  *count = 0;
  suffix[0] = '\0';
  std::ifstream f("/etc/resolv.conf");
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream w(line);
    std::string key, value;
    w >> key >> value;
    if (key == "nameserver" && *count < kOsAdapterDns) {
      uint32_t a;
      // Entries that are not IPv4, such as IPv6 servers, are passed over without using up a place.
      if (os_parse_ipv4(value.c_str(), &a)) dns[(*count)++] = a;
    } else if ((key == "search" || key == "domain") && !suffix[0]) {
      // The first search or domain line that gives a name wins, and of a search list only its
      // first name is kept.
      copy_text(suffix, 64, value);
    }
  }
}

// Makes one entry per IPv4 address, so an interface with two addresses appears twice. Returns -1
// when the system call fails; 0 means that no address was found.
int query_host(os_adapter *out, int max) {
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0) return -1;
  int n = 0;
  for (ifaddrs *i = list; i && n < max; i = i->ifa_next) {
    // ifa_addr can be null for an interface without an address.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    os_adapter &a = out[n];
    a = os_adapter{};
    copy_text(a.name, sizeof a.name, i->ifa_name);
    a.index = static_cast<int>(::if_nametoindex(i->ifa_name));
    a.address = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
    if (i->ifa_netmask) a.mask = reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr;
    // The hardware address sits in a separate AF_PACKET entry of the same list, matched by
    // interface name. Without one of 6 bytes the mac stays zero.
    for (ifaddrs *p = list; p; p = p->ifa_next) {
      if (p->ifa_addr && p->ifa_addr->sa_family == AF_PACKET && std::strcmp(p->ifa_name, i->ifa_name) == 0) {
        const auto *ll = reinterpret_cast<const sockaddr_ll *>(p->ifa_addr);
        if (ll->sll_halen == 6) std::memcpy(a.mac, ll->sll_addr, 6);
      }
    }
    a.gateway = route_gateway(a.name);
    resolver(a.dns, &a.dns_count, a.dns_suffix);
    a.dhcp_enabled = os_setting_int("HB_NET_DHCP", 1, 0, 1);
    std::string server = os_setting_str("HB_NET_DHCP_SERVER", "");
    // The gateway stands in when the setting is empty or not an address; only the second case is
    // reported.
    if (server.empty() || !os_parse_ipv4(server.c_str(), &a.dhcp_server)) {
      if (!server.empty()) os_setting_report("HB_NET_DHCP_SERVER", server.c_str(), "the gateway");
      a.dhcp_server = a.gateway;
    }
    ++n;
  }
  ::freeifaddrs(list);
  return n;
}

}  // namespace

// Takes exactly four decimal parts of 1 to 3 digits, each up to 255. The address is written only
// on success.
bool os_parse_ipv4(const char *text, uint32_t *address) {
  if (!text) return false;
  uint8_t b[4];
  const char *p = text;
  for (int i = 0; i < 4; ++i) {
    int v = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 4) v = v * 10 + (*p++ - '0'), ++digits;
    if (digits == 0 || digits > 3 || v > 255) return false;
    b[i] = static_cast<uint8_t>(v);
    if (i < 3 && *p++ != '.') return false;
  }
  if (*p) return false;
  // Copying the bytes in text order gives network byte order, the same form as s_addr in
  // query_host.
  std::memcpy(address, b, 4);
  return true;
}

// Reads one adapter per line and returns how many were stored. A bad line is reported and skipped,
// and the lines after it still count.
int os_adapter_parse(const char *text, size_t length, const char *file, os_adapter *out, int max,
                     std::string *problems) {
  int n = 0, line_no = 0;
  size_t pos = 0;
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    ++line_no;
    std::string line(text + pos, end - pos);
    pos = end + 1;
    // The length is checked before the comment is cut off, so the comment counts towards it.
    if (line.size() > static_cast<size_t>(kOsAdapterLineMax)) {
      note(problems, file, line_no, "line longer than 512 characters");
      continue;
    }
    // A '#' starts a comment anywhere, even in the middle of a value.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    for (char &c : line)
      if (c == '\t' || c == '\r') c = ' ';
    // The value parsers work on C strings and would silently ignore whatever follows a NUL.
    if (line.find('\0') != std::string::npos) {
      note(problems, file, line_no, "line holds a NUL byte");
      continue;
    }
    // Tested before parsing, because parse_line writes straight into out[n].
    if (n >= max) {
      note(problems, file, line_no, "more adapters than fit; the rest are left out");
      break;
    }
    std::string why;
    // A failed line may leave out[n] half filled; n stays put, so the next good line overwrites it
    // and the returned count excludes it.
    if (parse_line(line, &out[n], &why)) ++n;
    else note(problems, file, line_no, why);
  }
  return n;
}

int os_adapter_query(os_adapter *out, int max, std::string *problems) {
  if (!out || max <= 0) return -1;
  if (max > kOsAdaptersMax) max = kOsAdaptersMax;
  std::string file = os_setting_str("HB_NET_ADAPTERS", "");
  // A record file replaces the host query completely; the two are not merged.
  if (file.empty()) return query_host(out, max);
  std::ifstream f(file, std::ios::binary);
  if (!f) {
    note(problems, file.c_str(), 0, "cannot be read");
    return -1;
  }
  std::string text;
  char buf[4096];
  // Bounded: more lines than a record file can hold are never read.
  const size_t limit = static_cast<size_t>(kOsAdaptersMax) * 4 * kOsAdapterLineMax;
  while (text.size() < limit) {
    f.read(buf, sizeof buf);
    // The last read usually comes up short and sets the fail state, but its bytes still count.
    // Only a read of 0 bytes ends the loop.
    if (f.gcount() <= 0) break;
    text.append(buf, static_cast<size_t>(f.gcount()));
  }
  return os_adapter_parse(text.data(), text.size(), file.c_str(), out, max, problems);
}

// The cabinet's network information: the IPv4 address holder that the LAN link and the service
// mode share, the one network-information record (own address, mask, router, domain, DNS, DHCP
// and NTP servers, MAC, the three keep-alive addresses and their parameters), its text form in
// the settings block's 248 network-option bytes, and the readers of the service URLs.
#pragma once
#include <cstddef>
#include <cstdint>

// One IPv4 address: `address` holds the four bytes in network order (the first byte first in
// memory); `text` its dotted form.
struct ipv4_address {
  uint32_t address = 0;
  char text[16] = {};
};

void ipv4_address_init(ipv4_address *a);                      // 0.0.0.0, empty text
void ipv4_address_init_u32(ipv4_address *a, uint32_t address);
void ipv4_address_destroy(ipv4_address *a);
void ipv4_set_u32(ipv4_address *a, uint32_t address);         // stores it and rebuilds the text
void ipv4_set_bytes(ipv4_address *a, const uint8_t bytes[4]);
// Parses up to 31 characters split at '.', each part (atoi) into the next byte; only the first
// four parts count. Fewer than four parts, or a part outside 0..255: false with `text` unchanged
// (the bytes before the bad part are taken). Else the text is rebuilt and true.
bool ipv4_set_text(ipv4_address *a, const char *text);
uint32_t ipv4_get_u32(const ipv4_address *a);
bool ipv4_equals(const ipv4_address *a, const ipv4_address *other);  // false when other is null
const char *ipv4_text(const ipv4_address *a);

// The address fields of the record, by index.
enum netinfo_field : int {
  kNetOwnIp = 0,
  kNetMask,
  kNetGateway,
  kNetDns,
  kNetDhcp,
  kNetNtp,
  kNetKaPa,    // keep-alive target 0
  kNetKaGa,    // keep-alive target 1
  kNetKaHost,  // keep-alive target 2
  kNetFieldCount,
};

// A copy of the record (what the getters hand out).
struct network_info {
  int32_t source = 1;  // 1 values loaded from the settings, 0 refreshed from the adapter
  ipv4_address addr[kNetFieldCount];
  char domain[256] = {};
  uint8_t mac[6] = {};
  int32_t t1 = 0, t2 = 0, rt = 0;
};

// The one record, built on first use and copied under its own lock: every call below may come
// from any thread.
void netinfo_init();     // clears it (all addresses 0.0.0.0)
void netinfo_destroy();  // the same; kept for the exit path
network_info netinfo_get();
void netinfo_put(const network_info &info);  // replaces the whole record
void netinfo_get_addr(netinfo_field f, ipv4_address *out);
void netinfo_set_addr(netinfo_field f, const ipv4_address *in);
void netinfo_set_source(int32_t source);
void netinfo_set_domain(const char *text, size_t length);  // at most 255 characters stay
int netinfo_get_mac(uint8_t *out, size_t size);            // -1 for a buffer below 6 bytes
int netinfo_set_mac(const uint8_t *in, size_t size);
void netinfo_set_keepalive(int32_t t1, int32_t t2, int32_t rt);

inline void netinfo_get_own_ip(ipv4_address *out) { netinfo_get_addr(kNetOwnIp, out); }
inline void netinfo_set_own_ip(const ipv4_address *in) { netinfo_set_addr(kNetOwnIp, in); }

// Offsets of the 248 network-option bytes (the settings block's stored format).
constexpr int kNetOptSwitch = 0;
constexpr int kNetOptOwnIp = 4, kNetOptMask = 20, kNetOptGateway = 36, kNetOptDomain = 52;
constexpr int kNetOptDns = 116, kNetOptDash = 132, kNetOptDhcp = 148, kNetOptNtp = 164;
constexpr int kNetOptMac = 180, kNetOptKaPa = 188, kNetOptKaGa = 204, kNetOptKaHost = 220;
constexpr int kNetOptT1 = 236, kNetOptT2 = 240, kNetOptRt = 244;
constexpr int kNetOptSize = 248;

// Writes the record as text into the 248 bytes (bytes 0..3 and the unused ones untouched); the
// domain written is the caller's (the client's chosen suffix), at most 63 characters.
void netinfo_to_settings(const network_info &info, const char *domain, uint8_t *bytes248);
// Reads the 248 bytes into the record (all but the "-" at +132); each text is read within its
// field; one that does not parse stays 0.0.0.0 and is logged with its offset.
void netinfo_from_settings(const uint8_t *bytes248);

// The "keepalive" service URL, scheme://address[/path]?pa=..&ga=..&t1=..&t2=..&rt=..
struct keepalive_url {
  char scheme[12] = {};
  ipv4_address ga, pa, host;
  int32_t t1 = 0, t2 = 0, rt = 0;
};
// Parses url into out. Fields the URL does not give (no "//", no "?", a key missing) keep the
// values they had; a part that cannot be read is refused and keeps its value too. 0, or -1 for a
// URL of 374 characters or more (nothing read).
int keepalive_url_parse(keepalive_url *out, const char *url);
// The host of scheme://host[:port][/path][?query]: the text after "//" up to the first '/', ':'
// or '?', copied into out of size bytes. 0, or -1 without "://", with an empty host, or with a
// host of size characters or more.
int url_get_host(char *out, size_t size, const char *url);

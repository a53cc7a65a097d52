// IPv4 address holders, the network-information record, its settings form and the URL readers.
#include "net/netinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/log.h"

// Converts IPv4 addresses between number and dotted text, keeps one network record behind a mutex,
// and reads and writes that record's settings bytes and the service URLs. Every access to the
// shared record copies in or out under the mutex, so callers never hold a pointer into it. The
// settings reader and writer share one field table. URL parsing fills only the caller's own
// structures, and its addresses go through the same text reader as the settings.
void ipv4_address_init(ipv4_address *a) {
  if (!a) return;
  a->address = 0;
  std::memset(a->text, 0, sizeof a->text);
}

void ipv4_address_init_u32(ipv4_address *a, uint32_t address) {
  ipv4_address_init(a);
  ipv4_set_u32(a, address);
}

void ipv4_address_destroy(ipv4_address *a) { ipv4_address_init(a); }

// Keeps number and text in step. The bytes are printed in memory order, which is network order, so
// the text is the same on any host.
void ipv4_set_u32(ipv4_address *a, uint32_t address) {
  if (!a) return;
  a->address = address;
  uint8_t b[4];
  std::memcpy(b, &address, 4);
  std::snprintf(a->text, sizeof a->text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

void ipv4_set_bytes(ipv4_address *a, const uint8_t bytes[4]) {
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  ipv4_set_u32(a, v);
}

// Reads four dotted parts of 0..255 from at most 31 characters. Each part ends at its first
// non-digit, so a last part "4:80" counts as 4. On failure the parts already read are stored in
// the number while the text stays old: "10.20" changes two bytes. Callers that must keep the old
// address parse into a spare holder.
bool ipv4_set_text(ipv4_address *a, const char *text) {
  if (!a || !text) return false;
  char copy[32];
  size_t n = strnlen(text, sizeof copy - 1);
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  uint8_t b[4];
  std::memcpy(b, &a->address, 4);
  int parts = 0;
  char *p = copy;
  while (parts < 4) {
    char *dot = std::strchr(p, '.');
    if (dot) *dot = '\0';
    int v = std::atoi(p);
    if (v < 0 || v > 255) break;
    b[parts++] = static_cast<uint8_t>(v);
    if (!dot) break;
    p = dot + 1;
  }
  if (parts < 4) {
    std::memcpy(&a->address, b, 4);
    return false;
  }
  ipv4_set_bytes(a, b);
  return true;
}

uint32_t ipv4_get_u32(const ipv4_address *a) { return a ? a->address : 0; }

bool ipv4_equals(const ipv4_address *a, const ipv4_address *other) {
  return a && other && a->address == other->address;
}

const char *ipv4_text(const ipv4_address *a) { return a ? a->text : ""; }

// ---- the record ----
namespace {
// A function-local static is built on first call, so the lock works even for callers that run
// before main.
std::mutex &info_lock() {
  static std::mutex m;
  return m;
}
network_info &info() {
  static network_info i = [] {
    network_info n;
    for (ipv4_address &a : n.addr) ipv4_set_u32(&a, 0);
    return n;
  }();
  return i;
}
}  // namespace

void netinfo_init() {
  std::lock_guard<std::mutex> l(info_lock());
  info() = network_info{};
  for (ipv4_address &a : info().addr) ipv4_set_u32(&a, 0);
}

void netinfo_destroy() { netinfo_init(); }

network_info netinfo_get() {
  std::lock_guard<std::mutex> l(info_lock());
  return info();
}

void netinfo_put(const network_info &n) {
  std::lock_guard<std::mutex> l(info_lock());
  info() = n;
  // Ends the domain by force, since the caller's array may be filled to its last byte.
  info().domain[sizeof info().domain - 1] = '\0';
}

void netinfo_get_addr(netinfo_field f, ipv4_address *out) {
  if (!out || f < 0 || f >= kNetFieldCount) return;
  std::lock_guard<std::mutex> l(info_lock());
  ipv4_set_u32(out, info().addr[f].address);
}

void netinfo_set_addr(netinfo_field f, const ipv4_address *in) {
  if (!in || f < 0 || f >= kNetFieldCount) return;
  std::lock_guard<std::mutex> l(info_lock());
  // The text is rebuilt from the number; the caller's text is not used.
  ipv4_set_u32(&info().addr[f], in->address);
}

void netinfo_set_source(int32_t source) {
  std::lock_guard<std::mutex> l(info_lock());
  info().source = source;
}

void netinfo_set_domain(const char *text, size_t length) {
  std::lock_guard<std::mutex> l(info_lock());
  char *d = info().domain;
  // At most 255 characters are kept, leaving room for the terminator; null text empties the
  // domain.
  size_t n = text ? strnlen(text, length < 255 ? length : 255) : 0;
  std::memcpy(d, text ? text : "", n);
  d[n] = '\0';
}

int netinfo_get_mac(uint8_t *out, size_t size) {
  if (!out || size < 6) return -1;
  std::lock_guard<std::mutex> l(info_lock());
  std::memcpy(out, info().mac, 6);
  return 0;
}

int netinfo_set_mac(const uint8_t *in, size_t size) {
  if (!in || size < 6) return -1;
  std::lock_guard<std::mutex> l(info_lock());
  std::memcpy(info().mac, in, 6);
  return 0;
}

void netinfo_set_keepalive(int32_t t1, int32_t t2, int32_t rt) {
  std::lock_guard<std::mutex> l(info_lock());
  info().t1 = t1, info().t2 = t2, info().rt = rt;
}

// ---- settings form ----
namespace {
struct text_field {
  netinfo_field field;
  int offset;
};
constexpr text_field kTextFields[] = {
    {kNetOwnIp, kNetOptOwnIp}, {kNetMask, kNetOptMask}, {kNetGateway, kNetOptGateway},
    {kNetDns, kNetOptDns},     {kNetDhcp, kNetOptDhcp}, {kNetNtp, kNetOptNtp},
    {kNetKaPa, kNetOptKaPa},   {kNetKaGa, kNetOptKaGa}, {kNetKaHost, kNetOptKaHost},
};
// Stops the build when an address field is added without a row here, which would otherwise be left
// out of the settings.
static_assert(sizeof kTextFields / sizeof kTextFields[0] == kNetFieldCount);

// Clears the whole field, so no rest of a longer old text remains, and keeps the last byte zero: a
// 16-byte field holds 15 characters, enough for the longest dotted address.
void put_text(uint8_t *bytes, int offset, int size, const char *text) {
  std::memset(bytes + offset, 0, static_cast<size_t>(size));
  size_t n = strnlen(text, static_cast<size_t>(size - 1));
  std::memcpy(bytes + offset, text, n);
}

// Low byte first on any host: 300 becomes 2C 01 00 00.
void put_i32(uint8_t *b, int off, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t get_i32(const uint8_t *b, int off) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[off + i]) << (8 * i);
  return static_cast<int32_t>(u);
}
}  // namespace

void netinfo_to_settings(const network_info &n, const char *domain, uint8_t *b) {
  for (const text_field &t : kTextFields) put_text(b, t.offset, 16, n.addr[t.field].text);
  put_text(b, kNetOptDomain, 64, domain ? domain : "");
  put_text(b, kNetOptDash, 16, "-");
  std::memcpy(b + kNetOptMac, n.mac, 6);
  put_i32(b, kNetOptT1, n.t1);
  put_i32(b, kNetOptT2, n.t2);
  // Only the low byte is kept, so 300 would come back as 44.
  b[kNetOptRt] = static_cast<uint8_t>(n.rt);
}

void netinfo_from_settings(const uint8_t *b) {
  // The record is built locally and stored in one step, so other threads see the old or the new
  // one, never a mixture.
  network_info n;
  for (const text_field &t : kTextFields) {
    // One byte more than the field, which may fill all 16 bytes without a terminator.
    char text[17];
    std::memcpy(text, b + t.offset, 16);
    text[16] = '\0';
    ipv4_address a;
    if (ipv4_set_text(&a, text)) {
      ipv4_set_u32(&n.addr[t.field], a.address);
    } else {
      ipv4_set_u32(&n.addr[t.field], 0);
      if (text[0]) sys_log("network options: the address at +%d cannot be read; 0.0.0.0 taken\n", t.offset);
    }
  }
  std::memcpy(n.domain, b + kNetOptDomain, 64);
  n.domain[64] = '\0';
  std::memcpy(n.mac, b + kNetOptMac, 6);
  n.t1 = get_i32(b, kNetOptT1);
  n.t2 = get_i32(b, kNetOptT2);
  n.rt = b[kNetOptRt];  // stored as a 32-bit value elsewhere; its low byte here
  n.source = 1;
  netinfo_put(n);
}

// ---- URLs ----
int url_get_host(char *out, size_t size, const char *url) {
  if (!out || size == 0 || !url) return -1;
  out[0] = '\0';
  const char *colon = std::strchr(url, ':');
  const char *query = std::strchr(url, '?');
  // A colon after the question mark belongs to the query and does not end a scheme.
  if (!colon || (query && query < colon) || std::strncmp(colon + 1, "//", 2) != 0) return -1;
  const char *host = colon + 3;
  size_t n = std::strcspn(host, "/:?");
  // An exact fit is refused because the terminator needs a byte: size 16 takes 15 characters. On
  // this path out is left empty.
  if (n == 0 || n >= size) return -1;
  std::memcpy(out, host, n);
  out[n] = '\0';
  return 0;
}

namespace {
// Counts the terminator, so the longest URL accepted has 373 characters.
constexpr size_t kKeepaliveUrlMax = 374;

void take_address(ipv4_address *a, const char *text) {
  // Parses into a copy, so unreadable text leaves the address unchanged.
  ipv4_address parsed = *a;
  if (ipv4_set_text(&parsed, text)) *a = parsed;
}
}  // namespace

// Returns -1 only for null or overlong input. Anything absent keeps the value the caller had in
// out, so the defaults must be set beforehand.
int keepalive_url_parse(keepalive_url *out, const char *url) {
  if (!out || !url) return -1;
  size_t len = strnlen(url, kKeepaliveUrlMax);
  if (len >= kKeepaliveUrlMax) return -1;
  char copy[kKeepaliveUrlMax];
  std::memcpy(copy, url, len + 1);
  char *query = std::strchr(copy, '?');
  if (query) *query++ = '\0';
  char *colon = std::strchr(copy, ':');
  if (!colon) return 0;
  size_t scheme = static_cast<size_t>(colon - copy);
  // A scheme that does not fit is skipped, not cut, and parsing goes on.
  if (scheme < sizeof out->scheme) {
    std::memcpy(out->scheme, copy, scheme);
    out->scheme[scheme] = '\0';
  }
  if (std::strncmp(colon + 1, "//", 2) != 0) return 0;
  take_address(&out->host, colon + 3);
  if (!query) return 0;
  for (char *pair = query; pair && *pair;) {
    char *amp = std::strchr(pair, '&');
    if (amp) *amp = '\0';
    char *eq = std::strchr(pair, '=');
    // A pair without "=" ends the reading: "t1=5&x&t2=7" sets t1 only. For a repeated key the last
    // readable value counts.
    if (!eq) break;
    *eq = '\0';
    const char *v = eq + 1;
    if (!std::strcmp(pair, "pa")) take_address(&out->pa, v);
    else if (!std::strcmp(pair, "ga")) take_address(&out->ga, v);
    else if (!std::strcmp(pair, "t1")) out->t1 = std::atoi(v);
    else if (!std::strcmp(pair, "t2")) out->t2 = std::atoi(v);
    else if (!std::strcmp(pair, "rt")) out->rt = std::atoi(v);
    pair = amp ? amp + 1 : nullptr;
  }
  return 0;
}

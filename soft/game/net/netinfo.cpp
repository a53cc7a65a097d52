// IPv4 address holders.
#include "net/netinfo.h"

#include <cstdio>
#include <cstring>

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

void ipv4_set_u32(ipv4_address *a, uint32_t address) {
  if (!a) return;
  a->address = address;
  uint8_t b[4];
  std::memcpy(b, &address, 4);
  std::snprintf(a->text, sizeof a->text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

uint32_t ipv4_get_u32(const ipv4_address *a) { return a ? a->address : 0; }

bool ipv4_equals(const ipv4_address *a, const ipv4_address *other) {
  return a && other && a->address == other->address;
}

const char *ipv4_text(const ipv4_address *a) { return a ? a->text : ""; }

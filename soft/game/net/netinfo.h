// The cabinet's network information; for now the IPv4 address holder that the LAN link and the
// service mode share.
#pragma once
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
uint32_t ipv4_get_u32(const ipv4_address *a);
bool ipv4_equals(const ipv4_address *a, const ipv4_address *other);  // false when other is null
const char *ipv4_text(const ipv4_address *a);

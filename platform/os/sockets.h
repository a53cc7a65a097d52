// Datagram sockets for the cabinet LAN link: the socket layer's start, one datagram to an IPv4
// address, and the host's own name and address. IPv4 addresses are 32-bit values whose bytes in
// memory are the address in network order (the first byte first).
#pragma once
#include <cstddef>
#include <cstdint>

// The UDP port of the cabinet LAN link: HB_LAN_PORT, default 50400, 1..65535.
int os_lan_port();

// Starts the socket layer (opens and closes a datagram socket to show that sockets can be had):
// true when it could. os_net_stop ends it; both may be called from any thread.
bool os_net_start();
void os_net_stop();

// Sends `length` bytes as one UDP datagram to address:port. Bytes sent, or -1.
int os_udp_send(uint32_t address, int port, const void *data, int length);

// The host's name, copied into out (at most size - 1 characters, always terminated). False when
// the name cannot be read or out has no room.
bool os_host_name(char *out, size_t size);
// The first IPv4 address the name resolves to. False when the look-up fails.
bool os_host_ipv4(const char *name, uint32_t *address);

// Test seam: makes the next calls of the chosen steps fail until cleared (0 clears all).
enum os_net_failure : unsigned {
  kNetFailStart = 1u << 0,
  kNetFailHostName = 1u << 1,
  kNetFailLookup = 1u << 2,
};
void os_net_inject_failures(unsigned mask);

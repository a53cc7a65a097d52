// ICMP echo sockets for the keep-alive pings: a raw IPv4 ICMP socket (replies arrive with their
// IP header), or, where raw sockets are refused, a ping socket (replies without the IP header,
// the identifier chosen by the kernel). Addresses as in sockets.h.
#pragma once
#include <cstdint>

struct os_icmp;

constexpr int kIcmpTimedOut = -2;

// Opens a socket with the receive and send time-outs in ms (0: 60000). Null when neither kind can
// be had. Any thread.
os_icmp *os_icmp_open(int timeout_ms);
// Closes it; no other thread may use it any more.
void os_icmp_close(os_icmp *s);
bool os_icmp_is_raw(const os_icmp *s);
// The receive time-out in ms; setting returns false when the host refuses.
int os_icmp_recv_timeout(const os_icmp *s);
bool os_icmp_set_recv_timeout(os_icmp *s, int ms);
// Sends one ICMP message; the bytes sent or a negative value.
int os_icmp_send(os_icmp *s, uint32_t address, const void *data, int length);
// Reads one packet of at most size bytes; the bytes read, kIcmpTimedOut when the receive time-out
// passed, -1 for other failures. *from gets the source address.
int os_icmp_recv(os_icmp *s, void *buf, int size, uint32_t *from);

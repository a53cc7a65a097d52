// Datagram sockets, the socket layer's start and the host's name over BSD sockets.
#include "platform/os/sockets.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/os/settings.h"

namespace {
std::atomic<unsigned> g_failures{0};

bool failing(unsigned step) { return (g_failures.load(std::memory_order_acquire) & step) != 0; }
}  // namespace

int os_lan_port() { return os_setting_int("HB_LAN_PORT", 50400, 1, 65535); }

void os_net_inject_failures(unsigned mask) { g_failures.store(mask, std::memory_order_release); }

bool os_net_start() {
  if (failing(kNetFailStart)) return false;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void os_net_stop() {}

int os_udp_send(uint32_t address, int port, const void *data, int length) {
  if (port < 1 || port > 65535 || length < 0 || (length > 0 && !data)) return -1;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = address;  // already in network order
  ssize_t sent = ::sendto(fd, data, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  ::close(fd);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

bool os_host_name(char *out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (failing(kNetFailHostName)) return false;
  char name[256];
  if (::gethostname(name, sizeof name) != 0) return false;
  name[sizeof name - 1] = '\0';
  size_t n = std::strlen(name);
  if (n >= size) n = size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
  return n > 0;
}

bool os_host_ipv4(const char *name, uint32_t *address) {
  if (!name || !*name || !address || failing(kNetFailLookup)) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *list = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo *a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      *address = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr;
      found = true;
      break;
    }
  }
  ::freeaddrinfo(list);
  return found;
}

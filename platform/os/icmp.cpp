// ICMP echo sockets over BSD sockets.
#include "platform/os/icmp.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

struct os_icmp {
  int fd;
  bool raw;
  int recv_ms;
};

namespace {
bool set_timeout(int fd, int option, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}
}  // namespace

os_icmp *os_icmp_open(int timeout_ms) {
  if (timeout_ms <= 0) timeout_ms = 60000;
  bool raw = true;
  int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    raw = false;
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  }
  if (fd < 0) return nullptr;
  if (!set_timeout(fd, SO_RCVTIMEO, timeout_ms) || !set_timeout(fd, SO_SNDTIMEO, timeout_ms)) {
    ::close(fd);
    return nullptr;
  }
  return new os_icmp{fd, raw, timeout_ms};
}

void os_icmp_close(os_icmp *s) {
  if (!s) return;
  ::close(s->fd);
  delete s;
}

bool os_icmp_is_raw(const os_icmp *s) { return s && s->raw; }
int os_icmp_recv_timeout(const os_icmp *s) { return s ? s->recv_ms : 0; }

bool os_icmp_set_recv_timeout(os_icmp *s, int ms) {
  if (!s || ms <= 0 || !set_timeout(s->fd, SO_RCVTIMEO, ms)) return false;
  s->recv_ms = ms;
  return true;
}

int os_icmp_send(os_icmp *s, uint32_t address, const void *data, int length) {
  if (!s || !data || length <= 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  ssize_t n = ::sendto(s->fd, data, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  return n < 0 ? -1 : static_cast<int>(n);
}

int os_icmp_recv(os_icmp *s, void *buf, int size, uint32_t *from) {
  if (!s || !buf || size <= 0) return -1;
  sockaddr_in src{};
  socklen_t len = sizeof src;
  ssize_t n = ::recvfrom(s->fd, buf, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr *>(&src), &len);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? kIcmpTimedOut : -1;
  if (from) *from = src.sin_addr.s_addr;
  return static_cast<int>(n);
}

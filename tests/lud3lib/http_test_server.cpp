// The scripted loopback HTTP server of the client's tests.
#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {
int listen_on_loopback(uint16_t *port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  if (backlog >= 0) ::listen(fd, backlog);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
  *port = ntohs(sa.sin_port);
  return fd;
}

// Reads the request head and its body (Content-length); what arrived when the peer stops.
std::string read_request(int fd) {
  std::string req;
  char buf[4096];
  size_t want = std::string::npos;
  for (;;) {
    if (want == std::string::npos) {
      const size_t end = req.find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t body = 0;
        const size_t cl = req.find("Content-length: ");
        if (cl != std::string::npos && cl < end) body = std::strtoul(req.c_str() + cl + 16, nullptr, 10);
        want = end + 4 + body;
      }
    }
    if (want != std::string::npos && req.size() >= want) return req;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return req;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return req;
    req.append(buf, size_t(n));
  }
}
}  // namespace

http_test_server::http_test_server(script s) : script_(std::move(s)) {
  listen_fd_ = listen_on_loopback(&port_, 16);
  thread_ = std::thread([this] { run(); });
}

http_test_server::~http_test_server() {
  stop_.store(true);
  thread_.join();
  ::close(listen_fd_);
}

std::vector<std::string> http_test_server::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void http_test_server::run() {
  while (!stop_.load()) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.fetch_add(1);
    const std::string req = read_request(fd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req);
    }
    script_(fd, req);
    ::close(fd);
  }
}

void http_test_server::send_all(int fd, const std::string &bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += size_t(n);
  }
}

void http_test_server::sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint16_t unused_port() {
  uint16_t port;
  const int fd = listen_on_loopback(&port, -1);
  ::close(fd);
  return port;
}

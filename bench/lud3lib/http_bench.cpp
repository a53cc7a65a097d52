// HTTP requests per second of the library's client against a loopback server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "lud3lib/httpac/httpac.h"

namespace {

// Answers every connection with a small XML response once the request head has arrived.
class loopback_server {
 public:
  loopback_server() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    ::listen(fd_, 64);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~loopback_server() {
    stop_.store(true);
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void run() {
    static const std::string answer =
        "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
        "<?xml version=\"1.0\"?><response><ok/></response>";
    char buf[2048];
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      while (req.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_;
  uint16_t port_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_HttpRequest(benchmark::State &state) {
  loopback_server server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  httpac *h = httpac_new(url.c_str(), nullptr);
  char buf[1024];
  for (auto _ : state) {
    if (httpac_request(h, HTTPAC_METHOD_GET, "/rpc", nullptr) != 0) {
      state.SkipWithError("request failed");
      break;
    }
    if (httpac_get(h, HTTPAC_STATUS_CODE, buf, int(sizeof buf)) != 3) state.SkipWithError("bad head");
    while (httpac_get(h, HTTPAC_BODY, buf, int(sizeof buf)) > 0) {
    }
  }
  httpac_dispose(h);
  state.counters["requests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HttpRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

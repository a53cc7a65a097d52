// A scripted HTTP server on loopback for the client's tests: each connection's request is read
// whole (head and Content-length body), recorded, and handed with the socket to the test's script.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class http_test_server {
 public:
  using script = std::function<void(int fd, const std::string &request)>;
  explicit http_test_server(script s);
  ~http_test_server();

  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }
  std::vector<std::string> requests();

  static void send_all(int fd, const std::string &bytes);
  static void sleep_ms(int ms);

 private:
  void run();
  script script_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A free loopback port with nothing listening on it.
uint16_t unused_port();

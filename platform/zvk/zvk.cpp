// The platform library over POSIX and the C++ runtime.
#include "platform/zvk/zvk.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/os/settings.h"

namespace {
std::atomic<uint64_t> g_allocs{0}, g_frees{0}, g_resolves{0}, g_assertions{0};

struct time_source {
  void (*now)(void *user, zvk_time *out);
  void *user;
};
std::atomic<const time_source *> g_time{nullptr};
time_source g_time_slots[2];
std::mutex g_time_mutex;
int g_time_slot = 0;

int64_t usec_of(const zvk_time &t) { return int64_t(t.sec) * 1000000 + t.usec; }
}  // namespace

struct zvk_event {
  std::mutex m;
  std::condition_variable cv;
  uint32_t bits = 0;
};

struct zvk_mutex {
  std::mutex m;
};

extern "C" {

void *zvk_stdc_malloc(size_t size) {
  void *p = std::malloc(size ? size : 1);
  if (p) g_allocs.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void zvk_stdc_free(void *block) {
  if (!block) return;
  g_frees.fetch_add(1, std::memory_order_relaxed);
  std::free(block);
}

void zvk_time_get(zvk_time *out) {
  if (const time_source *src = g_time.load(std::memory_order_acquire)) {
    src->now(src->user, out);
    return;
  }
  timeval tv;
  gettimeofday(&tv, nullptr);
  out->sec = uint32_t(tv.tv_sec);
  out->usec = uint32_t(tv.tv_usec);
}

void zvk_time_inject(void (*now)(void *user, zvk_time *out), void *user) {
  std::lock_guard<std::mutex> lock(g_time_mutex);
  if (!now) {
    g_time.store(nullptr, std::memory_order_release);
    return;
  }
  // Two slots so that a reader of the previous source never sees it rewritten under it.
  g_time_slot ^= 1;
  g_time_slots[g_time_slot] = {now, user};
  g_time.store(&g_time_slots[g_time_slot], std::memory_order_release);
}

zvk_event *zvk_event_new() { return new (std::nothrow) zvk_event; }

void zvk_event_signal(zvk_event *ev, uint32_t bits) {
  if (!ev) return;
  {
    std::lock_guard<std::mutex> lock(ev->m);
    ev->bits |= bits;
  }
  ev->cv.notify_all();
}

int zvk_event_timedwait(zvk_event *ev, uint32_t *bits, uint32_t mask, const zvk_time *deadline) {
  if (!ev) return -1;
  const bool injected = g_time.load(std::memory_order_acquire) != nullptr;
  std::unique_lock<std::mutex> lock(ev->m);
  for (;;) {
    if (ev->bits & mask) {
      if (bits) *bits = ev->bits & mask;
      ev->bits &= ~mask;
      return 0;
    }
    if (!deadline) {
      ev->cv.wait(lock);
      continue;
    }
    zvk_time now;
    zvk_time_get(&now);
    int64_t left = usec_of(*deadline) - usec_of(now);
    if (left <= 0) {
      if (bits) *bits = 0;
      return -1;
    }
    if (injected && left > 5000) left = 5000;
    ev->cv.wait_for(lock, std::chrono::microseconds(left));
  }
}

void zvk_event_dispose(zvk_event *ev) { delete ev; }

zvk_mutex *zvk_mutex_new() { return new (std::nothrow) zvk_mutex; }
void zvk_mutex_lock(zvk_mutex *m) { m->m.lock(); }
void zvk_mutex_unlock(zvk_mutex *m) { m->m.unlock(); }
void zvk_mutex_dispose(zvk_mutex *m) { delete m; }

int zvk_thread_create(void (*routine)(void *arg), void *arg) {
  if (!routine) return -1;
  try {
    std::thread(routine, arg).detach();
  } catch (...) {
    return -1;
  }
  return 0;
}

}  // extern "C"

// ---- non-volatile memory ----
namespace {
const std::string &nvram_dir() {
  static const std::string dir = [] {
    std::string d = os_setting_str("HB_NVRAM_DIR", "");
    if (d.empty()) d = os_state_dir() + "/nvram";
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    return d;
  }();
  return dir;
}

std::string nvram_path(int area, int copy) {
  return nvram_dir() + "/area" + std::to_string(area) + "_copy" + std::to_string(copy) + ".bin";
}

bool write_all(int fd, const uint8_t *p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}
}  // namespace

extern "C" {

int zvk_nvram_read(void *buffer, int length, int copy, int area) {
  if (!buffer || length < 0 || copy < 0 || area < 0) return -1;
  int fd = ::open(nvram_path(area, copy).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return -1;
    std::memset(buffer, 0, size_t(length));  // a copy never written: blank memory
    return length;
  }
  int got = 0;
  auto *p = static_cast<uint8_t *>(buffer);
  while (got < length) {
    ssize_t r = ::read(fd, p + got, size_t(length - got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += int(r);
  }
  ::close(fd);
  return got;
}

int zvk_nvram_write(const void *buffer, int length, int copy, int area) {
  if (!buffer || length < 0 || copy < 0 || area < 0) return -1;
  const std::string path = nvram_path(area, copy);
  const std::string tmp = path + ".new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  bool ok = write_all(fd, static_cast<const uint8_t *>(buffer), size_t(length)) &&
            ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return -1;
  }
  int dfd = ::open(nvram_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return length;
}

// ---- sockets ----

int zvk_socket_tcpclient() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return s < 0 ? -1 : s;
}

int zvk_socket_connect(int s, const uint8_t addr[4], uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::memcpy(&sa.sin_addr, addr, 4);
  int r = ::connect(s, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
  if (r == 0 || errno == EINPROGRESS || errno == EINTR) return 0;
  return -1;
}

int zvk_socket_timeout(int s, int option, int seconds) {
  int opt;
  if (option == ZVK_SO_SNDTIMEO) opt = SO_SNDTIMEO;
  else if (option == ZVK_SO_RCVTIMEO) opt = SO_RCVTIMEO;
  else return -1;
  timeval tv{};
  tv.tv_sec = seconds > 0 ? seconds : 0;
  return ::setsockopt(s, SOL_SOCKET, opt, &tv, sizeof tv) == 0 ? 0 : -1;
}

int zvk_socket_send(int s, const void *buffer, int length) {
  const auto *p = static_cast<const uint8_t *>(buffer);
  int sent = 0;
  while (sent < length) {
    ssize_t w = ::send(s, p + sent, size_t(length - sent), MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    sent += int(w);
  }
  return (sent == 0 && length > 0) ? -1 : sent;
}

int zvk_socket_recv(int s, void *buffer, int length) {
  for (;;) {
    ssize_t r = ::recv(s, buffer, size_t(length), 0);
    if (r >= 0) return int(r);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  }
}

void zvk_socket_close(int s) {
  if (s >= 0) ::close(s);
}

int zvk_socket_nonblocking(int s, int on) {
  int fl = ::fcntl(s, F_GETFL);
  if (fl < 0) return -1;
  fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  return ::fcntl(s, F_SETFL, fl) == 0 ? 0 : -1;
}

int zvk_socket_wait_writable(int s, int seconds) {
  pollfd p{s, POLLOUT, 0};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now()).count();
    int r = ::poll(&p, 1, left > 0 ? int(left) : 0);
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int zvk_socket_error(int s) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno ? errno : -1;
  return err;
}

int zvk_socket_resolve(const char *host, uint8_t addr[4]) {
  if (!host || !addr) return -1;
  g_resolves.fetch_add(1, std::memory_order_relaxed);
  in_addr a;
  if (::inet_pton(AF_INET, host, &a) == 1) {
    std::memcpy(addr, &a, 4);
    return 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *res = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return -1;
  std::memcpy(addr, &reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr, 4);
  ::freeaddrinfo(res);
  return 0;
}

void zvk_util_assertion_failed(const char *file, int line, const char *expr) {
  g_assertions.fetch_add(1, std::memory_order_relaxed);
  std::printf("assertion failed: %s:%d: %s\n", file ? file : "?", line, expr ? expr : "?");
  std::fflush(stdout);
}

void zvk_util_stats(zvk_stats *out) {
  if (!out) return;
  out->allocs = g_allocs.load(std::memory_order_relaxed);
  out->frees = g_frees.load(std::memory_order_relaxed);
  out->resolves = g_resolves.load(std::memory_order_relaxed);
  out->assertions = g_assertions.load(std::memory_order_relaxed);
}

}  // extern "C"

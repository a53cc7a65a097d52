// Host threads over std::thread, the single-instance lock (flock) and the immediate exit.
#include "platform/os/thread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/settings.h"

struct os_thread {
  std::thread thread;
  std::mutex lock;
  std::condition_variable done_cv;
  bool done = false;
  std::atomic<uint32_t> tid{0};
  void (*fn)(void *) = nullptr;
  void *arg = nullptr;
  char name[16] = {};
};

namespace {
void thread_body(os_thread *t) {
  pthread_setname_np(pthread_self(), t->name);
  t->tid.store(os_current_thread_id(), std::memory_order_release);
  t->fn(t->arg);
  {
    std::lock_guard<std::mutex> l(t->lock);
    t->done = true;
  }
  t->done_cv.notify_all();
}
}  // namespace

os_thread *os_thread_start(void (*fn)(void *), void *arg, const char *name, os_thread **publish) {
  auto *t = new os_thread;
  if (publish) *publish = t;
  t->fn = fn;
  t->arg = arg;
  std::snprintf(t->name, sizeof t->name, "%s", name ? name : "");
  try {
    t->thread = std::thread(thread_body, t);
  } catch (...) {
    if (publish) *publish = nullptr;
    delete t;
    return nullptr;
  }
  return t;
}

void os_thread_join(os_thread *t) {
  if (!t) return;
  if (t->thread.joinable()) t->thread.join();
  delete t;
}

bool os_thread_wait_until(os_thread *t, uint32_t deadline_ms) {
  if (!t) return true;
  std::unique_lock<std::mutex> l(t->lock);
  while (!t->done) {
    int32_t left = static_cast<int32_t>(deadline_ms - os_ms());
    if (left <= 0) return false;
    // Real time, even under the fast clock: this waits for another thread's work.
    t->done_cv.wait_for(l, std::chrono::milliseconds(left > 10 ? 10 : left));
  }
  return true;
}

bool os_thread_done(os_thread *t) {
  if (!t) return true;
  std::lock_guard<std::mutex> l(t->lock);
  return t->done;
}

uint32_t os_thread_id(os_thread *t) { return t ? t->tid.load(std::memory_order_acquire) : 0; }

uint32_t os_current_thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

namespace {
int g_instance_fd = -1;
}

int os_instance_lock(const char *name, std::string *why) {
  std::string path = os_state_dir() + "/" + name + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (why) *why = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return 0;
    if (why) *why = "cannot lock " + path + ": " + std::strerror(err);
    return -1;
  }
  g_instance_fd = fd;
  return 1;
}

void os_instance_unlock() {
  if (g_instance_fd >= 0) {
    ::flock(g_instance_fd, LOCK_UN);
    ::close(g_instance_fd);
    g_instance_fd = -1;
  }
}

void os_exit_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

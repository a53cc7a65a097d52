// Named counting semaphores on a mutex and condition variable. Blocks are kept in a process-wide
// registry by name ("QMV_MSECT_MMF_" + name), so creators of one name share one count; a block
// lives while a record refers to it. The program runs as a single instance, so the sharing never
// needs to cross processes.
#include "core/sema.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/clock.h"

struct named_sema_shm {
  std::mutex lock;
  std::condition_variable wake;
  int32_t waiters = 0;
  int32_t count = 0;
  int32_t maximum = 0;
  int refs = 0;          // records attached; guarded by the registry lock
  std::string key;       // registry key, empty for an anonymous block
};

namespace {
std::mutex g_registry_lock;
std::map<std::string, named_sema_shm *> g_registry;
thread_local int g_last_error = 0;

void set_error(int e) { g_last_error = e; }
}  // namespace

int sema_last_error() { return g_last_error; }

int sema_named_count() {
  std::lock_guard<std::mutex> l(g_registry_lock);
  return static_cast<int>(g_registry.size());
}

named_sema *sema_create(int32_t initial, int32_t maximum, const char *name, named_sema *record) {
  if (maximum < 1 || initial > maximum || initial < 0 || (name && std::strlen(name) > 128)) {
    set_error(kErrorInvalidParameter);
    return nullptr;
  }
  bool mine = false;
  if (!record) {
    record = new (std::nothrow) named_sema{};
    if (!record) return nullptr;
    mine = true;
  }
  record->allocated_here = mine ? 1 : 0;
  std::lock_guard<std::mutex> l(g_registry_lock);
  named_sema_shm *shm = nullptr;
  if (name) {
    std::string key = std::string("QMV_MSECT_MMF_") + name;
    auto it = g_registry.find(key);
    if (it != g_registry.end()) {
      shm = it->second;  // attach: its count and maximum stay as they are
    } else {
      shm = new named_sema_shm;
      shm->count = initial;
      shm->maximum = maximum;
      shm->key = key;
      g_registry[key] = shm;
    }
  } else {
    shm = new named_sema_shm;
    shm->count = initial;
    shm->maximum = maximum;
  }
  ++shm->refs;
  record->view = shm;
  return record;
}

uint32_t sema_wait(named_sema *s, uint32_t timeout_ms) {
  if (!s || !s->view) return 0;
  named_sema_shm *b = s->view;
  std::unique_lock<std::mutex> l(b->lock);
  if (b->count >= 1) {
    --b->count;
    return 0;
  }
  if (timeout_ms == 0) return kWaitTimeout;
  ++b->waiters;
  uint32_t result = 0;
  if (timeout_ms == kWaitInfinite) {
    b->wake.wait(l, [b] { return b->count >= 1; });
  } else if (os_clock_is_fast()) {
    // Under the fast clock a time-out is measured on the program's clock, which moves only with sleeps.
    uint32_t deadline = os_ms() + timeout_ms;
    while (b->count < 1) {
      if (static_cast<int32_t>(deadline - os_ms()) <= 0) {
        result = kWaitTimeout;
        break;
      }
      b->wake.wait_for(l, std::chrono::milliseconds(1));
      l.unlock();
      os_sleep_ms(1);
      l.lock();
    }
  } else if (!b->wake.wait_for(l, std::chrono::milliseconds(timeout_ms), [b] { return b->count >= 1; })) {
    result = kWaitTimeout;
  }
  --b->waiters;
  if (result == 0) --b->count;
  return result;
}

int sema_release(named_sema *s, int32_t n, int32_t *previous) {
  if (!s || !s->view) return 0;
  named_sema_shm *b = s->view;
  int32_t woken = 0;
  {
    std::lock_guard<std::mutex> l(b->lock);
    if (previous) *previous = b->count;
    if (n < 0 || static_cast<int64_t>(b->count) + n > b->maximum) {
      set_error(kErrorInvalidParameter);
      return 0;
    }
    b->count += n;
    woken = n < b->waiters ? n : b->waiters;
  }
  for (int32_t i = 0; i < woken; ++i) b->wake.notify_one();
  return 1;
}

int sema_release_yield(named_sema *s, int32_t n, int32_t *previous) {
  int r = sema_release(s, n, previous);
  if (r) std::this_thread::yield();
  return r;
}

void sema_destroy(named_sema *s) {
  if (!s) return;
  if (named_sema_shm *b = s->view) {
    std::lock_guard<std::mutex> l(g_registry_lock);
    if (--b->refs == 0) {
      if (!b->key.empty()) g_registry.erase(b->key);
      delete b;
    }
    s->view = nullptr;
  }
  if (s->allocated_here) delete s;
}

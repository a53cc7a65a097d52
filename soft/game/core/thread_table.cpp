// The 200-slot worker-thread table. One lock guards registration, slot search and reaping; a
// reaped thread's host handle is joined once its function has returned, so none leaks.
#include "core/thread_table.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/clock.h"

namespace {
worker_thread g_objects[kThreadSlots];
worker_thread *g_slots[kThreadSlots];
uint32_t g_registered = 0;
uint32_t g_live = 0;
int32_t g_hint = 0;
std::mutex g_lock;
std::vector<os_thread *> g_to_join;  // reaped handles whose thread may still be unwinding

int default_entry(worker_thread *) { return 1; }

void thread_proc(void *arg) { static_cast<worker_thread *>(arg)->run(); }

// Joins the reaped handles whose function has returned. Under g_lock.
void join_done_locked() {
  for (size_t i = 0; i < g_to_join.size();) {
    if (os_thread_done(g_to_join[i])) {
      os_thread_join(g_to_join[i]);
      g_to_join[i] = g_to_join.back();
      g_to_join.pop_back();
    } else {
      ++i;
    }
  }
}

void reap_slot_locked(int i) {
  worker_thread *w = g_slots[i];
  if (w->reaped.exchange(1) != 0) return;
  --g_live;
  g_slots[i] = nullptr;
  if (w->handle) {
    g_to_join.push_back(w->handle);
    w->handle = nullptr;
  }
}

int find_free_slot_locked() {
  int32_t result = g_hint;
  g_hint = -1;
  for (int i = 0; i < kThreadSlots; ++i) {
    if (i == result) continue;
    worker_thread *w = g_slots[i];
    if (w && w->finished.load() == 1 && w->reaped.load() == 0) reap_slot_locked(i);
    if (g_slots[i]) continue;
    // After a full table the hint is -1: the first free slot becomes the result, so that a slot
    // freed since is not refused once.
    if (result < 0) result = i;
    else if (g_hint < 0) g_hint = i;
  }
  return g_hint >= 0 ? result : -1;
}

int add_locked(worker_thread *w) {
  if (g_live >= kThreadSlots || w->slot_index < 0) return -1;
  g_slots[w->slot_index] = w;
  w->entry_kind = 0;
  w->entry0 = default_entry;
  w->in_use.store(1);
  w->registered.store(1);
  ++g_live;
  ++g_registered;
  return w->slot_index;
}
}  // namespace

worker_thread_base::~worker_thread_base() = default;

void worker_thread_base::mark_stopped() {
  if (!handle) return;
  in_use.store(0);
  running.store(0);
}

void worker_thread_base::run() {
  while (!stop_request.load(std::memory_order_acquire)) os_sleep_ms(static_cast<uint32_t>(delay_ms));
}

void worker_thread_base::start() {
  std::lock_guard<std::mutex> l(g_lock);
  if (handle) return;
  running.store(1);
  stop_request.store(0);
  os_thread_start(thread_proc, this, name, &handle);
  thread_id = os_thread_id(handle);
  // Thread priorities need privileges on Linux; the index is kept for diagnostics only.
}

os_thread *worker_thread_base::request_stop() {
  if (!handle) return nullptr;
  stop_request.store(1, std::memory_order_release);
  return handle;
}

void worker_thread::run() {
  if (delay_ms > 0) os_sleep_ms(static_cast<uint32_t>(delay_ms));
  uint32_t gen;
  {
    std::lock_guard<std::mutex> l(g_lock);
    gen = generation;
  }
  if (has_run.load() == 0) {
    switch (entry_kind) {
      case 0: if (entry0) entry0(this); break;
      case 1: if (entry1) entry1(this, user); break;
      case 2: if (entry2) entry2(this, user, user_value); break;
      default: break;
    }
    // Once the entry has marked itself finished, the slot may be reaped and registered again
    // while this thread unwinds: then the object belongs to its new user and is left alone.
    std::lock_guard<std::mutex> l(g_lock);
    if (generation == gen) {
      mark_stopped();
      has_run.store(1);
    }
  }
}

worker_thread *thread_register(const char *name, int priority_index, void *user, int32_t user_value,
                               int entry_kind) {
  std::lock_guard<std::mutex> l(g_lock);
  join_done_locked();
  int slot = find_free_slot_locked();
  if (slot < 0 || slot >= kThreadSlots) return nullptr;
  worker_thread *w = &g_objects[slot];
  // A reused slot starts clean; its earlier host handle was handed to the join list when reaped.
  w->handle = nullptr;
  w->thread_id = 0;
  w->running.store(0);
  w->registered.store(0);
  w->finished.store(0);
  w->reaped.store(0);
  w->in_use.store(0);
  w->stop_request.store(0);
  w->suspended.store(0);
  w->delay_ms = 0;
  w->slot_index = slot;
  w->user = user;
  w->user_value = user_value;
  w->entry0 = nullptr;
  w->entry1 = nullptr;
  w->entry2 = nullptr;
  std::memset(w->user_buffer, 0, sizeof w->user_buffer);
  w->user_index = 0;
  w->has_run.store(0);
  ++w->generation;
  if (add_locked(w) < 0) return nullptr;
  w->entry_kind = entry_kind;
  std::snprintf(w->name, sizeof w->name, "%s", name ? name : "");
  w->priority_index = priority_index;
  return w;
}

worker_thread *thread_create(thread_entry0 entry, const char *name, int priority_index) {
  worker_thread *w = thread_register(name, priority_index, nullptr, 0, 0);
  if (w) w->entry0 = entry;
  return w;
}

worker_thread *thread_create_arg(thread_entry1 entry, const char *name, int priority_index, void *user) {
  worker_thread *w = thread_register(name, priority_index, user, 0, 1);
  if (w) w->entry1 = entry;
  return w;
}

int thread_add(worker_thread *w) {
  std::lock_guard<std::mutex> l(g_lock);
  return add_locked(w);
}

int thread_find_free_slot() {
  std::lock_guard<std::mutex> l(g_lock);
  return find_free_slot_locked();
}

void thread_reap() {
  std::lock_guard<std::mutex> l(g_lock);
  for (int i = 0; i < kThreadSlots; ++i) {
    worker_thread *w = g_slots[i];
    if (w && w->finished.load() == 1 && w->reaped.load() == 0) reap_slot_locked(i);
  }
  join_done_locked();
}

void thread_start_all() {
  std::vector<worker_thread *> list;
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (auto *w : g_slots)
      if (w) list.push_back(w);
  }
  for (auto *w : list) w->start();
}

int thread_wait_all() {
  // Handles are only touched under the lock: the main loop's reaping may free them meanwhile.
  auto main_loop_done = [] {
    std::lock_guard<std::mutex> l(g_lock);
    for (auto *w : g_slots)
      if (w && w->handle && !std::strcmp(w->name, "MAIN LOOP")) return os_thread_done(w->handle);
    return true;
  };
  while (!main_loop_done()) os_sleep_real_ms(5);
  uint32_t deadline = os_ms() + 1500;
  for (;;) {
    int left = 0;
    {
      std::lock_guard<std::mutex> l(g_lock);
      join_done_locked();
      for (auto *w : g_slots)
        if (w && w->handle && !os_thread_done(w->handle)) ++left;
    }
    if (left == 0 || static_cast<int32_t>(deadline - os_ms()) <= 0) return left;
    os_sleep_real_ms(5);
  }
}

void thread_stop_all() {
  std::lock_guard<std::mutex> l(g_lock);  // mark_stopped takes no lock
  for (auto *w : g_slots)
    if (w) w->mark_stopped();
}

void thread_join_all_done() {
  std::lock_guard<std::mutex> l(g_lock);
  for (auto *w : g_slots) {
    if (w && w->handle && os_thread_done(w->handle)) {
      g_to_join.push_back(w->handle);
      w->handle = nullptr;
    }
  }
  join_done_locked();
}

void thread_mark_finished(worker_thread *w) {
  if (!w) return;
  w->has_run.store(1);
  w->finished.store(1, std::memory_order_release);
}

void thread_sleep(worker_thread *w, uint32_t ms) {
  if (w && w->handle) os_sleep_ms(ms);
}

// Host threads cannot be suspended from outside on Linux; the flag is kept so the callers' protocol
// holds, and the threads that use it poll it.
void thread_suspend(worker_thread *w) {
  if (w && w->handle) w->suspended.store(1);
}

void thread_resume(worker_thread *w) {
  if (w && w->handle) w->suspended.store(0);
}

void thread_set_priority(worker_thread *w, int index) {
  if (w && w->handle && index >= 1 && index <= 5) w->priority_index = index;
}

uint32_t thread_live_count() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_live;
}

uint32_t thread_registered_count() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_registered;
}

worker_thread *thread_slot(int index) {
  std::lock_guard<std::mutex> l(g_lock);
  return index >= 0 && index < kThreadSlots ? g_slots[index] : nullptr;
}

void thread_table_reset_for_tests() {
  std::lock_guard<std::mutex> l(g_lock);
  for (int i = 0; i < kThreadSlots; ++i) {
    worker_thread *w = g_slots[i];
    if (w && w->handle) g_to_join.push_back(w->handle);
    if (w) w->handle = nullptr;
    g_slots[i] = nullptr;
  }
  for (auto *h : g_to_join) os_thread_join(h);
  g_to_join.clear();
  g_live = 0;
  g_registered = 0;
  g_hint = 0;
}

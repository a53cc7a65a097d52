// The worker-thread table: every thread of the program is a named worker taken from one table of
// 200 slots. Registration, reaping and slot search are guarded by one lock; flags are atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/os/thread.h"

class worker_thread;
using thread_entry0 = int (*)(worker_thread *);
using thread_entry1 = int (*)(worker_thread *, void *);
using thread_entry2 = int (*)(worker_thread *, void *, int32_t);

constexpr int kThreadSlots = 200;

class worker_thread_base {
 public:
  virtual ~worker_thread_base();
  virtual void mark_stopped();     // clears in-use and running when the thread exists
  virtual void run();              // base: sleeps the delay until a stop is requested
  virtual void start();            // creates the host thread unless it exists
  virtual os_thread *request_stop();  // sets the stop request; the thread handle or null

  os_thread *handle = nullptr;     // null until started; joined when the slot is reaped
  uint32_t thread_id = 0;
  std::atomic<int32_t> running{0};
  std::atomic<int32_t> registered{0};
  std::atomic<int32_t> finished{0};
  std::atomic<int32_t> reaped{0};
  std::atomic<int32_t> in_use{0};
  int32_t delay_ms = 1000;
  std::atomic<int32_t> stop_request{0};
  std::atomic<uint8_t> suspended{0};
  char name[64] = {};
  thread_entry0 entry0 = nullptr;
  thread_entry1 entry1 = nullptr;
  thread_entry2 entry2 = nullptr;
  int32_t slot_index = -1;
  int32_t entry_kind = 0;
  void *user = nullptr;
  int32_t user_value = 0;
  uint8_t user_buffer[512] = {};   // filled by the creator before start (file reads keep their request here)
  int32_t user_index = 0;
  std::atomic<int32_t> has_run{1};
  int32_t priority_index = 0;
  uint32_t generation = 0;         // bumped at each registration of the slot; under the table lock
};

class worker_thread : public worker_thread_base {
 public:
  void run() override;
};

// Creates a worker (not running: call start()). Null when the table is full. Any thread.
worker_thread *thread_create(thread_entry0 entry, const char *name, int priority_index);
worker_thread *thread_create_arg(thread_entry1 entry, const char *name, int priority_index, void *user);
worker_thread *thread_register(const char *name, int priority_index, void *user, int32_t user_value,
                               int entry_kind);
int thread_add(worker_thread *w);          // slot index or -1
int thread_find_free_slot();               // slot index or -1; reaps finished slots on the way
void thread_reap();                        // frees the slots of threads that marked themselves finished
void thread_start_all();                   // starts every occupied slot not yet started
// Waits for "MAIN LOOP" without limit (when present), then for the others until one deadline of
// 1500 ms; returns the number of threads still running.
int thread_wait_all();
void thread_stop_all();                    // mark-stopped on every occupied slot
void thread_join_all_done();               // at exit: joins every host thread that has ended
void thread_mark_finished(worker_thread *w);  // the entry's last act
void thread_sleep(worker_thread *w, uint32_t ms);  // sleeps only when w has a host thread
void thread_suspend(worker_thread *w);
void thread_resume(worker_thread *w);
void thread_set_priority(worker_thread *w, int index);

// Inspection for tests and diagnostics.
uint32_t thread_live_count();
uint32_t thread_registered_count();
worker_thread *thread_slot(int index);     // null when free
void thread_table_reset_for_tests();       // all slots free (joins finished threads)

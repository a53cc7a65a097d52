// The per-frame task list: a fixed pool of 128 nodes, a free ring and a finish queue.
#include "core/task.h"

#include <cstring>

#include "platform/os/clock.h"

namespace {
task_node g_pool[kTaskPool];
task_node *g_ring[kTaskPool];
int g_take = 0;  // next node to hand out
int g_give = 0;  // where the next freed node goes
int g_ring_count = 0;
task_node *g_finish[kTaskPool];
int g_finish_count = 0;
task_node *g_head = nullptr;
task_node *g_tail = nullptr;
task_trace_fn g_trace = nullptr;
uint32_t g_pass = 0;
bool g_timing = false;
task_time g_times[kTaskTimes];
int g_time_count = 0;

int32_t task_nothing(task_node *) { return 1; }

void clear_node(task_node *n) { std::memset(n, 0, sizeof *n); }

// The neighbours the new id goes between, or false when the id cannot be linked.
bool find_place(int32_t id, task_node **prev, task_node **next) {
  if (id < 1 || id > kTaskIdTail - 1) return false;
  task_node *n = g_head;
  for (int walked = 0; n && walked < kTaskPool; ++walked, n = n->next) {
    if (n->id == id && n != g_head) return false;
    if (n->id > id) {
      *next = n;
      *prev = n->prev;
      return true;
    }
    if (n == g_tail) return false;
  }
  return false;
}

task_node *link(const char *name, task_callback cb, int32_t id) {
  if (g_ring_count == 0) return nullptr;
  task_node *node = g_ring[g_take];
  task_node *prev = nullptr, *next = nullptr;
  if (!node || !find_place(id, &prev, &next) || node->used) return nullptr;
  clear_node(node);
  node->used = 1;
  node->name = name;
  node->id = id;
  node->callback = cb;
  node->prev = prev;
  node->next = next;
  prev->next = node;
  next->prev = node;
  g_ring[g_take] = nullptr;
  g_take = (g_take + 1) % kTaskPool;
  --g_ring_count;
  return node;
}

void reap_finished() {
  for (int i = 0; i < g_finish_count; ++i) {
    task_node *n = g_finish[i];
    if (!n->finished) continue;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    clear_node(n);
    g_ring[g_give] = n;
    g_give = (g_give + 1) % kTaskPool;
    ++g_ring_count;
  }
  g_finish_count = 0;
}
}  // namespace

void task_list_init() {
  std::memset(g_pool, 0, sizeof g_pool);
  for (int i = 0; i < kTaskPool; ++i) g_ring[i] = &g_pool[i];
  g_finish_count = 0;
  g_head = &g_pool[0];
  g_tail = &g_pool[1];
  g_head->used = g_tail->used = 1;
  g_head->name = "HEAD";
  g_tail->name = "TAIL";
  g_head->id = 0;
  g_tail->id = kTaskIdTail;
  g_head->callback = g_tail->callback = task_nothing;
  g_head->next = g_tail;
  g_tail->prev = g_head;
  g_ring[0] = g_ring[1] = nullptr;
  g_take = 2;
  g_give = 0;
  g_ring_count = kTaskPool - 2;
  g_pass = 0;
}

task_node *task_register(const char *name, task_callback cb, int32_t id) { return link(name, cb, id); }

task_node *task_register_delayed(const char *name, task_callback cb, int32_t id, int32_t frames) {
  task_node *n = link(name, cb, id);
  if (n) n->start_delay = frames;
  return n;
}

task_node *task_register_always(const char *name, task_callback cb, int32_t id) {
  task_node *n = link(name, cb, id);
  if (n) n->always_run = 1;
  return n;
}

int task_finish(task_node *node) {
  if (node->finished) return 1;
  node->finished = 1;
  if (g_trace) g_trace(node, g_pass, true);
  if (g_finish_count < kTaskPool) g_finish[g_finish_count++] = node;
  return 1;
}

int task_is_paused() { return 0; }

int task_run_all() {
  bool paused = task_is_paused() != 0;
  bool failed = false;
  ++g_pass;
  g_time_count = 0;
  if (g_timing) std::memset(g_times, 0, sizeof g_times);
  task_node *n = g_head;
  for (int walked = 0; n && walked < kTaskPool; ++walked) {
    task_node *next = n->next;
    if (!n->finished) {
      if (n->start_delay > 0) {
        --n->start_delay;
      } else if (!paused || n->always_run) {
        if (g_trace && n != g_head && n != g_tail) g_trace(n, g_pass, false);
        const int64_t t0 = g_timing ? os_perf_counter() : 0;
        if (n->callback(n) < 0) failed = true;
        if (g_timing && n != g_head && n != g_tail) {
          const int64_t dt = os_perf_counter() - t0;
          if (g_time_count < kTaskTimes) {
            g_times[g_time_count++] = {n->name, n->id, dt};
          } else {
            g_times[kTaskTimes - 1].name = "MORE";
            g_times[kTaskTimes - 1].ticks += dt;
          }
        }
      }
    }
    if (n->id >= kTaskIdTail || failed) break;
    n = next;
  }
  reap_finished();
  return failed ? -1 : 1;
}

void task_list_clear() {
  std::memset(g_pool, 0, sizeof g_pool);
  std::memset(g_ring, 0, sizeof g_ring);
  g_finish_count = 0;
  g_ring_count = 0;
  g_take = g_give = 0;
  g_head = g_tail = nullptr;
}

int task_free_count() { return g_ring_count; }

task_node *task_find(int32_t id) {
  for (task_node *n = g_head; n; n = n->next) {
    if (n->id == id) return n;
    if (n == g_tail) break;
  }
  return nullptr;
}

void task_set_trace(task_trace_fn fn) { g_trace = fn; }
void task_set_timing(bool on) { g_timing = on; }

const task_time *task_last_times(int *count) {
  if (count) *count = g_time_count;
  return g_times;
}
void sys_nop() {}
int sys_zero_stub() { return 0; }

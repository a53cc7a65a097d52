// The per-frame task list: named nodes sorted by id, each called once per frame with its node.
// "MAIN LOOP" only; no locks, no allocation.
#pragma once
#include <cstdint>

struct task_node;
using task_callback = int32_t (*)(task_node *);  // 0 go on, 1 done or idle, negative: stop the pass

struct task_node {
  int32_t used;
  const char *name;
  int32_t id;              // run order; 1..0x0FFFFFFE, HEAD 0, TAIL 0x0FFFFFFF
  task_callback callback;
  task_node *prev;
  task_node *next;
  int32_t finished;
  int32_t step;            // the callback's own progress
  int32_t step2;           // second counter, free for the callback
  int32_t start_delay;     // frames still to wait before the first run
  int32_t always_run;
};

constexpr int kTaskPool = 128;
constexpr int32_t kTaskIdTail = 0x0FFFFFFF;

void task_list_init();
task_node *task_register(const char *name, task_callback cb, int32_t id);
task_node *task_register_delayed(const char *name, task_callback cb, int32_t id, int32_t frames);
task_node *task_register_always(const char *name, task_callback cb, int32_t id);
int task_finish(task_node *node);
int task_run_all();         // 1, or -1 when a callback failed
void task_list_clear();
int task_is_paused();
int task_free_count();      // nodes left in the free ring
task_node *task_find(int32_t id);
void sys_nop();
int sys_zero_stub();

// Observer of the pass for traces and the bench: called before each callback (finished = false)
// and when a task finishes (finished = true). May be null.
using task_trace_fn = void (*)(const task_node *node, uint32_t pass, bool finished);
void task_set_trace(task_trace_fn fn);

// Work time of each callback in the last pass, in performance-counter ticks (HB_TRACE_FRAMES and
// the bench). Off by default; the pass reads the counter twice per task when on.
struct task_time {
  const char *name;
  int32_t id;
  int64_t ticks;
};
constexpr int kTaskTimes = 32;  // tasks timed per pass; the rest are summed into the last entry
void task_set_timing(bool on);
const task_time *task_last_times(int *count);

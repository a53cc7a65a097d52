// Program start, the start-up threads, the main loop with its ten frame tasks, and the two-phase
// exit: an exit request seen at the end of frame N makes frame N+1 the closing frame, in which every
// task that reaches its running step releases what it holds; then the loop ends.
#include "core/main_loop.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bookkeep.h"
#include "core/boot.h"
#include "core/fatal.h"
#include "core/file_table.h"
#include "core/frame_timing.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/movie.h"
#include "core/region.h"
#include "core/run_trace.h"
#include "core/settings.h"
#include "core/sound.h"
#include "core/task.h"
#include "core/thread_table.h"
#include "core/window.h"
#include "game/game_flow.h"
#include "game/ranking.h"
#include "gfx/display.h"
#include "gfx/load.h"
#include "gfx/math.h"
#include "gfx/model_table.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "net/lan.h"
#include "net/requests.h"
#include "platform/crt/rand.h"
#include "platform/os/clock.h"
#include "platform/os/settings.h"
#include "platform/os/thread.h"
#include "platform/video/window.h"
#include "testmode/test_mode.h"

namespace {
std::atomic<int> g_exit_request{0};
std::atomic<int> g_closing{0};
std::atomic<int> g_mode{2};
int g_start_in_test_mode = 0;
std::atomic<int> g_display_stage{0};
bool g_trace = false;
sys_mode_runner g_run_test_mode = test_mode_step;
sys_mode_runner g_run_game_mode = game_main_run;

void trace_task(const task_node *node, uint32_t pass, bool finished) {
  if (finished) sys_log("TASK finish %s\n", node->name);
  else sys_log("TASK pass=%u id=0x%04X %s%s\n", pass, static_cast<unsigned>(node->id), node->name,
               g_closing.load() ? " closing" : "");
}

bool finish_on_closing(task_node *node) {
  if (!sys_is_closing()) return false;
  task_finish(node);
  return true;
}

// The per-frame "force foreground" of the full-screen two-screen cabinet.
bool wants_foreground() {
  return gfx_is_fullscreen() && gfx_get_configured_screens() > 1;  // the display record's copies
}
}  // namespace

void sys_request_exit() { g_exit_request.store(1, std::memory_order_release); }
int sys_get_exit_request() { return g_exit_request.load(std::memory_order_acquire); }

int sys_should_stop() {
  if (g_closing.load(std::memory_order_acquire)) return 1;
  if (sys_get_exit_request()) g_closing.store(1, std::memory_order_release);
  return 0;
}

int sys_is_closing() { return g_closing.load(std::memory_order_acquire); }
int sys_get_mode() { return g_mode.load(std::memory_order_acquire); }
void sys_choose_mode() { g_mode.store(g_start_in_test_mode ? 0 : 1); }
void sys_toggle_mode() { g_mode.store(g_mode.load() == 0 ? 1 : 0); }
void sys_set_start_in_test_mode() { g_start_in_test_mode = 1; }
int sys_get_start_in_test_mode() { return g_start_in_test_mode; }
void sys_set_display_stage(int stage) { g_display_stage.store(stage); }
int sys_get_display_stage() { return g_display_stage.load(); }

void sys_set_mode_runners(sys_mode_runner test_mode, sys_mode_runner game_mode) {
  g_run_test_mode = test_mode ? test_mode : test_mode_step;
  g_run_game_mode = game_mode ? game_mode : game_main_run;
}

void sys_reset_for_tests() {
  g_exit_request.store(0);
  g_closing.store(0);
  g_mode.store(2);
  g_start_in_test_mode = 0;
  g_display_stage.store(0);
  sys_set_mode_runners(nullptr, nullptr);
}

void sys_start_system_mode() {
  g_mode.store(2);
  file_close_all();
  // HB_SEED replaces both random sources' seeds for a whole run (0, and the C runtime's 1).
  const int seed = os_setting_int("HB_SEED", -1, -1, 0x7FFFFFFF);
  rnd_seed(seed < 0 ? 0u : static_cast<uint32_t>(seed));
  if (seed >= 0) crt_srand(static_cast<uint32_t>(seed));
}

void sys_close_system() { file_close_all(); }

int32_t task_boot_step(task_node *node) {
  boot_run();
  input_arm_watchdog();
  task_finish(node);
  return 0;
}

int32_t task_system_step(task_node *node) {
  if (node->step == 0) {
    sys_start_system_mode();
    node->step = 1;
    return 0;
  }
  if (sys_is_closing()) {
    sys_close_system();
    finish_on_closing(node);
  }
  return 0;
}

int32_t task_disp_step(task_node *node) {
  if (node->step <= 2 && boot_get_show_id()) machine_draw_id_boot();
  // A close before the running step (the renderer's start-up, the boot load or the steps between
  // them) ends the task as a close after it: the frame the close comes in may be any of them.
  if (node->step < 4 && sys_is_closing()) {
    gfx_shutdown();
    finish_on_closing(node);
    return 0;
  }
  switch (node->step) {
    case 0: {
      int r = gfx_init_step();
      if (r < 0) return r;
      if (r == 1) {
        sys_set_display_stage(1);
        node->step = 1;
      }
      return 0;
    }
    case 1:
      load_reset_arena();
      node->step = 2;
      return 0;
    case 2:
      if (load_run_step() == 1) {
        sys_set_display_stage(2);
        node->step = 3;
      }
      return 0;
    case 3:
      mdl_set_resident_mark();
      node->step = 4;
      return 0;
    default:
      gfx_render_frame();
      if (sys_is_closing()) {
        gfx_shutdown();
        finish_on_closing(node);
      }
      return 0;
  }
}

int32_t task_gamemain_step(task_node *node) {
  if (node->step2 == 0) {
    if (sys_get_display_stage() != 2) return 0;
    gunsensor_load_calibration();
    sys_choose_mode();
    ranking_fill_fallback();
    req_locainfo_start_thread();
    game_reset_event_schedule();
    node->step2 = 1;
    return 0;
  }
  int mode = sys_get_mode();
  int32_t r = 0;
  if (mode == 0) r = g_run_test_mode(node);
  else if (mode == 1) r = g_run_game_mode(node);
  else return 0;
  if (r > 0) {
    task_finish(node);
  } else if (r < 0) {
    node->step = 0;
    if (r != -2) sys_toggle_mode();
    if (g_trace) sys_log("GAMEMAIN result %d: mode %d\n", r, sys_get_mode());
  }
  return 0;
}

int32_t task_keyboard_step(task_node *node) {
  task_keyboard_step_read();
  finish_on_closing(node);
  return 0;
}

int32_t task_io_step(task_node *node) {
  if (node->step == 0) {
    input_raw_reset();
    input_logical_reset();
    node->step = 1;
  }
  if (sys_is_closing()) {
    input_raw_reset();
    finish_on_closing(node);
    return 0;
  }
  input_raw_refresh();
  input_logical_update();
  return 0;
}

int32_t task_bookkeep_step(task_node *node) {
  if (node->step == 0) {
    bookkeep_init();
    node->step = 1;
  }
  if (finish_on_closing(node)) return 0;
  bookkeep_update();
  return 0;
}

int32_t task_message_loop_step(task_node *node) {
  sys_pump_messages();
  finish_on_closing(node);
  return 0;
}

void task_register_all() {
  task_register_always("BOOT", task_boot_step, 0x0001);
  task_register("SYSTEM", task_system_step, 0x0002);
  task_register_always("MESSAGE_LOOP", task_message_loop_step, 0x6001);
  task_register_delayed("DISP", task_disp_step, 0x2001, 90);
  task_register_always("KEYBOARD", task_keyboard_step, 0x5001);
  task_register_always("SOUND", task_sound_step, 0x5002);
  task_register_delayed("GAMEMAIN", task_gamemain_step, 0x3001, 1);
  if (!sys_get_no_iob()) task_register("I/O", task_io_step, 0x5003);
  task_register("BOOKKEEP", task_bookkeep_step, 0x5004);
  task_register("MOVIE", task_movie_step, 0x2002);
}

int sys_main_loop(worker_thread *self) {
  g_trace = os_setting_int("HB_TRACE_TASKS", 0, 0, 1) != 0;
  task_set_trace(g_trace ? trace_task : nullptr);
  const bool time_frames = trace_frames_on() != 0;
  task_set_timing(time_frames);
  task_list_init();
  // The INI is read before the tasks are registered so that "NOT_USE_IOB" can leave out the I/O
  // task; the boot reads it again (reading is idempotent).
  ini_load();
  machine_apply_region_setting();  // installation settings apply before the boot
  machine_apply_install_settings();
  task_register_all();
  frame_get_ms();
  for (;;) {
    if (wants_foreground()) vid_window_raise(0);
    thread_reap();
    frame_start();
    frame_start_ms();
    const int64_t work_start = time_frames ? os_perf_counter() : 0;
    task_run_all();
    cfg_main_loop_step();  // settings changes posted by other threads are saved here
    thread_reap();
    if (time_frames) trace_frame_work(frame_get_count(), os_perf_counter() - work_start);
    frame_wait_pace();
    thread_reap();
    sys_check_fatal();
    fatal_show_pending();  // before the closing frame: windows gone, dialog per recorded code
    if (sys_should_stop()) break;
  }
  if (g_trace) {
    for (task_node *n = task_find(0); n; n = n->next) {
      if (n->id != 0 && n->id != kTaskIdTail) sys_log("TASK still linked %s\n", n->name);
      if (n->id == kTaskIdTail) break;
    }
  }
  sys_log("main loop ended after %u frames\n", frame_get_count());
  trace_memory_peak();
  task_list_clear();
  sys_destroy_windows();
  fatal_show_pending();
  vid_shutdown();
  thread_mark_finished(self);
  return 1;
}

int sys_run_threads() {
  worker_thread *io = thread_create(iothread_main, "I/O", 5);
  worker_thread *main_loop = thread_create(sys_main_loop, "MAIN LOOP", 5);
  worker_thread *net = thread_create(lan_network_thread, "NETWORK", 5);
  worker_thread *model = thread_create(mdl_loader_thread, "MODELLOAD", 2);
  (void)io;
  (void)net;
  (void)model;
  if (!main_loop) return 0;
  thread_start_all();
  int left = thread_wait_all();
  thread_stop_all();
  if (left == 0) thread_join_all_done();
  return left == 0 ? 1 : 2;
}

int sys_win_main(int, char **) {
  std::string why;
  const int locked = os_instance_lock("HALBERN_Instance", &why);
  if (locked == 0) return 0;  // another copy is running
  if (locked < 0) {
    sys_log("HALBERN: the state folder cannot be used (%s); set HB_STATE_DIR to a writable folder\n", why.c_str());
    return 1;
  }
  int r = sys_run_threads();
  os_instance_unlock();
  sys_log_flush();
  // Threads still running after their 1500 ms must not see the globals destroyed under them.
  if (r != 1) os_exit_now(0);
  return 0;
}

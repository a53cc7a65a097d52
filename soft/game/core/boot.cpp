// The boot sequence: one step (or one wait of a step) per call of boot_step, with the online boot
// check and the drive copy on threads of their own. Those threads talk to the boot only through
// the record's atomic words, which the boot polls once per step.
#include "core/boot.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/cpu_info.h"
#include "core/drive_info.h"
#include "core/fatal.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "core/window.h"
#include "gfx/math.h"
#include "io/dio.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "net/online.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "platform/video/boot_canvas.h"
#include "platform/video/window.h"
#include "testmode/test_mode.h"

namespace {
// Key codes of the left and right arrow keys, which step 2 looks at once.
constexpr int kVkLeft = 37, kVkRight = 39;
constexpr uint32_t kBootStatusLimitMs = 60000;  // no boot status by then: "no network"
constexpr uint32_t kPollMs = 16;                // a waiting step sleeps this long

// The boot thread owns the plain fields. Fields that a worker thread writes, such as check_done
// and data_updated, are atomic.
boot_record g_rec;
std::atomic<int> g_show_id{0};
std::atomic<int> g_no_mirror_flip{0};
std::atomic<int> g_copy_done{0};
// Valid only once g_copy_done is set: both writers store the failure flag first and the done flag
// after it.
std::atomic<int> g_copy_failed{0};
// Set once the boot has left the online check behind. The check thread, which may still be
// running, reads it so that it starts no update by then.
std::atomic<int> g_past_check{0};
fatal_hw_probes g_probes;

// The online check's own state.
struct online_check {
  // 0 connects, 1 starts the updater, 2 waits for its question and answers it, 3 waits for the
  // result, 4 waits until it is idle and cleans up, 5 reports the end.
  int state;
  // Survives boot_online_check_reset, so a second check after the same boot_reset does not run the
  // updater again.
  int update_handled;
  int thread_started;
};
online_check g_oc;

// Every step change must come through here: clearing sub makes the new step begin at its first
// phase instead of inheriting the old one's.
void go(int step) {
  g_rec.step = static_cast<int16_t>(step);
  g_rec.sub = 0;
  vid_script_boot_step(step);
}

// The error screen is a step of its own, so the step to continue with has to be kept in the record
// until the operator leaves the screen.
void board_error(int resume) {
  g_rec.resume_step = resume;
  go(kBootStepBoardError);
}

// A board's boot command failed: it counts as a main I/O board error.
void command_failed(int resume) {
  // Bit 0 is the same bit boot_poll_main_board sets when the main board fails to start.
  g_rec.board_errors |= 1;
  boot_log_line("<<< IOB inititalize error. >>>");
  board_error(resume);
}

// Steps 8 and 11: ready goes on at `next`; an error shows the board error screen first; a fatal
// bus the fatal screen. The poll's result.
int board_poll_result(int r, int next) {
  // An error also continues at `next` once its screen is left, so a failed board is not polled
  // again by the same step.
  switch (r) {
    case 0: break;
    case 1: go(next); break;
    case 2:
      boot_log_line("<<< IOB inititalize error. >>>");
      board_error(next);
      break;
    default:
      boot_log_line("<<< IOB inititalize fatal error. >>>");
      go(kBootStepBoardFatal);
      break;
  }
  return r;
}

// Thread body of the online check: repeats boot_online_check_step until it reports the end or the
// program is asked to exit. After an exit request check_done may still be 0.
int online_check_thread(worker_thread *self) {
  boot_online_check_reset();
  while (!boot_online_check_step() && !sys_get_exit_request()) os_sleep_ms(0);
  thread_mark_finished(self);
  return 0;
}

// Thread body that copies drive E: to drive F:. An unmapped F: is a failure, while an unmapped E:
// leaves nothing to copy and counts as success.
int mirror_copy_thread(worker_thread *self) {
  const std::string e = os_drive_folder('E'), f = os_drive_folder('F');
  int ok = 1;
  if (f.empty()) {
    sys_log("boot: drive F: is not mapped; nothing copied\n");
    ok = 0;
  } else if (!e.empty()) {
    ok = boot_copy_tree(e.c_str(), f.c_str());
  }
  // The order matters: whoever sees g_copy_done through its acquire load is then sure to see this
  // value as well.
  g_copy_failed.store(ok ? 0 : 1, std::memory_order_release);
  g_copy_done.store(1, std::memory_order_release);
  thread_mark_finished(self);
  return 0;
}

bool wait_done(uint32_t since, uint32_t ms) { return os_ms() - since >= ms; }

// Where the sequence stands: step, screen step, gun check and settings check.
int where() {
  // Packs four small counters into one word so that boot_run can compare them at once. Step 12
  // with sub 1 and both checks at 0 gives 0x0C010000. A change means progress, and boot_run then
  // skips its 16 ms wait.
  return (g_rec.step & 0xFF) << 24 | (g_rec.sub & 0xFF) << 16 | (g_rec.gun_state & 0xFF) << 8 | (g_rec.cfg_state & 0xFF);
}
}  // namespace

boot_record *boot_get_record() { return &g_rec; }
int boot_get_test_button() { return g_rec.input[4]; }
int boot_get_show_id() { return g_show_id.load(); }
int boot_get_no_mirror_flip() { return g_no_mirror_flip.load(); }
void boot_set_no_mirror_flip(int on) { g_no_mirror_flip.store(on ? 1 : 0); }
void boot_set_show_id(int on) { g_show_id.store(on ? 1 : 0); }
int boot_past_online_check() { return g_past_check.load(std::memory_order_acquire); }
int boot_mirror_copy_done() { return g_copy_done.load(std::memory_order_acquire); }
int boot_mirror_copy_failed() { return g_copy_failed.load(std::memory_order_acquire); }

// Clears the record field by field, because its atomic members rule out assigning a fresh record.
// Call it before any worker thread runs, since it also clears the words those threads write.
void boot_reset() {
  g_rec.step = g_rec.sub = g_rec.gun_state = g_rec.cfg_state = 0;
  g_rec.settings = nullptr;
  std::memset(g_rec.input, 0, sizeof g_rec.input);
  g_rec.data_updated.store(0);
  g_rec.check_result.store(0);
  g_rec.check_done.store(0);
  g_rec.board_errors = 0;
  g_rec.bios_unit.store(0);
  g_rec.bios_type.store(-1);
  g_rec.bios_status.store(0);
  g_rec.bios_drawn = 0;
  g_rec.gun_error = g_rec.gun_thread_failed = g_rec.io_fatal_accepted = g_rec.net_panel_shown = 0;
  g_rec.release_prompts = g_rec.hold_timed = 0;
  g_rec.hold_start = g_rec.wait_start = 0;
  g_rec.save_failures = 0;
  g_rec.resume_step = 0;
  g_rec.inputs_live = 0;
  g_show_id.store(0);
  g_no_mirror_flip.store(0);
  g_copy_done.store(0);
  g_copy_failed.store(0);
  g_past_check.store(0);
  // Unlike boot_online_check_reset, this also forgets update_handled, so the updater may run once
  // more.
  g_oc = online_check{0, 0, 0};
  // The sequence starts at 1. Step 0 has no case in boot_step and would end the boot as a bad
  // step.
  g_rec.step = 1;
}

// Runs the whole boot on the calling thread. The font is open only while a step runs, and the
// picture is presented after each step, so a step that blocks shows nothing new until it returns.
void boot_run() {
  boot_reset();
  boot_create_windows();
  for (;;) {
    boot_font_open();
    const int before = where();
    int done = boot_step();
    boot_font_close();
    vid_boot_present();
    if (done) break;
    // A close (SIGTERM, SIGINT, the windows closed) ends a boot that waits for an operator.
    if (vid_quit_pending()) {
      sys_log("boot: ended by a close request at step %d\n", g_rec.step);
      sys_request_exit();
      break;
    }
    // A step that is still waiting yields a frame's worth; one that moved on goes on at once.
    os_sleep_ms(where() == before ? kPollMs : 0);
  }
  boot_destroy_windows();
}

// Gives 0 while waiting, 1 ready, 2 board error and 3 fatal bus, the codes board_poll_result
// expects. The bus has to be up before the board's own start result is asked for.
int boot_poll_main_board() {
  int r = input_poll_bus_start();
  if (r == 0) return 0;
  if (r == 2) return 3;
  int d = dio_start_result();
  if (d == 0) return 0;
  if (d < 0) {
    g_rec.board_errors |= 1;
    return 2;
  }
  return 1;
}

// Same result codes as boot_poll_main_board, but for the whole set of boards. Nothing is decided
// until input_check_boards reports that its answer is complete.
int boot_poll_all_boards() {
  int r = input_poll_bus_start();
  if (r == 0) return 0;
  if (r == 2) return 3;
  int bits = 0;
  if (!input_check_boards(&bits)) return 0;
  // Outside regions J and A only the two lowest error bits count. With bits = 4 the mask leaves 0
  // and the poll reports ready; with bits = 5 it leaves 1 and reports an error.
  if (!machine_is_region_j_or_a()) bits &= 3;
  g_rec.board_errors |= bits;
  return bits ? 2 : 1;
}

// Returns 0 while the units are still starting or the error screen is up, and 1 when the boot may
// go on. gun_state 1 means the decision is made and only the screen is left to run.
int boot_check_guns() {
  if (g_rec.gun_state == 0) {
    if (!g_rec.gun_thread_failed) {
      int units = gunsensor_get_unit_count(), failed = 0;
      for (int u = 0; u < units; ++u) {
        int s = gunsensor_get_unit_status(u);
        // One unit without an answer postpones the verdict, even if an earlier unit has failed, so
        // the error screen appears only when all have reported. With no units at all the check
        // passes.
        if (s == 0) return 0;
        if (s == 2) failed = 1;
      }
      if (!failed) return 1;
      g_rec.gun_error = 1;
    }
    // Remembered so that later calls go straight to the screen. A sensor thread that could not be
    // created gets here too, but without gun_error.
    g_rec.gun_state = 1;
    g_rec.sub = 0;
  }
  if (!boot_screen_gun_error()) return 0;
  sys_log("boot: the gun error screen was left\n");
  gunsensor_mark_failed();
  sys_set_start_in_test_mode();
  test_set_reboot_needed(2);
  return 1;
}

// cfg_state 0 loads, 1 shows the screen for damaged settings and 2 the one for any other bad load.
// Returns 1 once usable settings are in place, either loaded, repaired or reset.
int boot_check_settings() {
  switch (g_rec.cfg_state) {
    case 0: {
      int r = cfg_load();
      if (r == kCfgGood) {
        // A failed rewrite is only logged, since the settings in memory loaded well and the boot
        // can use them.
        if (cfg_last_load_needs_rewrite() && !cfg_save()) sys_log("boot: the settings could not be rewritten\n");
        return 1;
      }
      g_rec.cfg_state = r == kCfgDamaged ? 1 : 2;
      g_rec.sub = 0;
      return 0;
    }
    case 1:
      if (!boot_screen_cfg_broken()) return 0;
      // The repair waits until the screen is left. The last argument tells a failed repair (2)
      // from a failed reset (3).
      if (!cfg_repair()) fatal_halt(2, 1005, 2);
      return 1;
    default:
      if (!boot_screen_cfg_missing()) return 0;
      if (!cfg_reset_all()) fatal_halt(2, 1005, 3);
      return 1;
  }
}

// Holds the machine on its last picture until a close request comes. The request is still pending
// on return, so boot_run sees it too and leaves its loop.
void boot_halt() {
  input_arm_watchdog();
  while (!vid_quit_pending()) os_sleep_real_ms(kPollMs);
  sys_log("boot: ended by a close request while halted\n");
  sys_request_exit();
}

void boot_start_online_check() {
  worker_thread *w = thread_create(online_check_thread, "LUDNET BOOT CHECK", 4);
  if (w) {
    w->start();
    return;
  }
  sys_log("boot: the online check thread cannot be created\n");
  // Without a thread nobody else would set check_done, and step 18 would wait forever. The result
  // goes in before the flag.
  g_rec.check_result.store(911);
  g_rec.check_done.store(1, std::memory_order_release);
}

void boot_online_check_reset() { g_oc = online_check{0, g_oc.update_handled, 0}; }

// Nonzero once the update is over, whatever its outcome. Only status 7 sets data_updated, which
// later makes step 20 copy the drive and halt instead of starting the game.
int boot_update_result() {
  int s = upd_get_status();
  if (s == 7) {
    g_rec.data_updated.store(1, std::memory_order_release);
    return 1;
  }
  return s == 8 || s == 6 || s < 0;
}

// One step of the check, run on its own thread. It returns 1 when the thread may end, and 0 to be
// called again.
int boot_online_check_step() {
  switch (g_oc.state) {
    case 0: {
      if (boot_past_online_check()) return 1;  // the boot went on without us; the next boot checks again
      int r = net_services_check();
      if (r == 0) return 0;
      if (r == 1) {
        int none = 0;  // connected at the first try: the last result is the connection
        // Writes 1 only over 0, so the result of an earlier failed try stays in place when a later
        // one connects.
        g_rec.check_result.compare_exchange_strong(none, 1);
        sys_log("<<< check OLupdate. >>>\n");
        g_oc.state = 1;
        return 0;
      }
      g_rec.check_result.store(r, std::memory_order_release);
      // Lets the boot go on after the first failure, while this thread tries again about once a
      // second until it connects or boot_past_online_check ends it.
      g_rec.check_done.store(1, std::memory_order_release);
      os_sleep_ms(1000);
      return 0;
    }
    case 1:
      if (g_oc.update_handled || boot_past_online_check()) {
        g_oc.state = 5;
        return 0;
      }
      upd_init();
      g_oc.thread_started = upd_start_thread() == 0;
      g_oc.state = 2;
      return 0;
    case 2: {
      if (!g_oc.thread_started) {
        g_oc.state = 4;
        return 0;
      }
      const int status = upd_get_status();
      if (status < 0) {  // a failed init never reaches the decision
        g_oc.state = 4;
        return 0;
      }
      if (status != 2) return 0;
      int flags = upd_get_source_flags();
      // Bit 1 wins over bit 0: flags 3 or 2 give decision 2, flags 1 give 1, and flags 0 give 3.
      int decision = (flags & 2) ? 2 : (flags & 1) ? 1 : 3;
      // The boot may have moved on while the updater was preparing. The answer is then the one for
      // no source at all.
      if (boot_past_online_check()) decision = 3;
      upd_set_decision(decision);
      // The string is split after some escapes because a hex escape takes in every hex digit that
      // follows: \x83 directly before f would be read as one longer number. Keep the breaks when
      // editing.
      sys_log("%s\n", cfg_get_language() == 6 ? "<<< \x83""f\x81[\x83^\x83_\x83""E\x83\x93\x83\x8D\x81[\x83h\x92\x86\x82\xC5\x82\xB7. >>>"
                                              : "<<< DATA DOWNLOADING. >>>");
      g_oc.state = 3;
      return 0;
    }
    case 3:
      if (boot_update_result()) g_oc.state = 4;
      return 0;
    case 4:
      // The updater is released only when it is no longer busy. A start that failed comes through
      // this state too.
      if (upd_is_busy()) return 0;
      upd_cleanup();
      g_oc.update_handled = 1;
      g_oc.state = 5;
      return 0;
    default:
      // State 5 is the normal end. An unknown state ends the same way, so that step 18 is not left
      // waiting.
      if (g_oc.state != 5) sys_log("boot: online check in bad state %d\n", g_oc.state);
      g_rec.check_done.store(1, std::memory_order_release);
      return 1;
  }
}

void boot_start_mirror_copy() {
  worker_thread *w = thread_create(mirror_copy_thread, "RENEW MILLOR", 5);
  if (w) {
    w->start();
    return;
  }
  sys_log("boot: the drive copy thread cannot be created\n");
  // Done is reported together with the failure, so step 20 still reaches its reboot screen.
  g_copy_failed.store(1);
  g_copy_done.store(1, std::memory_order_release);
}

// Copies a folder with everything below it and returns 1 if nothing failed. It carries on after a
// file that cannot be copied, overwrites existing files, and leaves alone files that exist only in
// the destination.
int boot_copy_tree(const char *src, const char *dst) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Looks at the entry itself, so a link to a folder is not followed. A source that is missing or
  // not a folder counts as nothing to copy.
  if (!fs::is_directory(fs::symlink_status(src, ec))) return 1;
  fs::create_directories(dst, ec);
  // This test decides, not the error of the call before it: a folder that already exists is as
  // good as a new one.
  if (!fs::is_directory(dst, ec)) {
    sys_log("boot: copy: cannot make the folder %s\n", dst);
    return 0;
  }
  int ok = 1;
  fs::directory_iterator it(src, ec), end;
  if (ec) {
    sys_log("boot: copy: cannot read %s: %s\n", src, ec.message().c_str());
    return 0;
  }
  for (; it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    const std::string name = p.filename().string();
    const std::string to = (fs::path(dst) / name).string();
    fs::file_status st = fs::symlink_status(p, ec);
    if (name.empty() || name[0] == '.') {
      sys_log("boot: copy: hidden entry %s skipped\n", p.c_str());
    } else if (fs::is_symlink(st)) {
      sys_log("boot: copy: link %s skipped\n", p.c_str());
    } else if (fs::is_directory(st)) {
      if (!boot_copy_tree(p.c_str(), to.c_str())) ok = 0;
    } else if (fs::is_regular_file(st)) {
      // A separate error code, because one left in ec would end the loop at the first file that
      // fails.
      std::error_code cec;
      fs::copy_file(p, to, fs::copy_options::overwrite_existing, cec);
      if (cec) {
        sys_log("boot: copy: %s not copied: %s\n", p.c_str(), cec.message().c_str());
        ok = 0;
      }
    } else {
      sys_log("boot: copy: special file %s skipped\n", p.c_str());
    }
    os_sleep_ms(0);
    // ec holds the status error of this entry here. Leaving now keeps the increment from
    // overwriting it, so the listing counts as failed below.
    if (ec) break;
  }
  if (ec) {
    sys_log("boot: copy: reading %s failed: %s\n", src, ec.message().c_str());
    ok = 0;
  }
  return ok;
}

// Runs one step and returns 1 when the boot is finished. A step that must wait breaks without
// calling go and is entered again by the next call, so its code must bear repeating.
int boot_step() {
  boot_record &r = g_rec;
  if (r.inputs_live) dio_copy_inputs(r.input);
  int done = 0;
  switch (r.step) {
    case 1:
      vid_hide_cursor();
      go(2);
      break;
    case 2:
      // The left key turns on both modes, since the flag it sets also satisfies the next
      // condition. The right key turns on the check mode alone.
      if (sys_async_key_down(kVkLeft)) {
        boot_set_no_mirror_flip(1);
        boot_set_text_colour(kBootRed);
        boot_log_line("<<< NOT MILLOR FLIP >>>");
      }
      if (boot_get_no_mirror_flip() || sys_async_key_down(kVkRight)) {
        boot_set_text_colour(kBootRed);
        boot_log_line("<<< PRODUCTION CHECK MODE ON >>>");
        test_set_check_mode();
        test_set_reboot_needed(2);
      }
      boot_set_text_colour(kBootWhite);
      go(3);
      break;
    case 3:
      cpu_identify();
      mtx_init_dispatch();
      go(4);
      break;
    case 4:
      file_scan_drives();
      go(5);
      break;
    case 5:
      ini_load();
      go(6);
      break;
    case 6:
      // The per-frame fatal checks ask the cabinet I/O and the test mode's production check flag.
      g_probes = *io_fatal_probes();
      // Changes the boot's own copy of the probes. It is a global, so the pointer handed over next
      // stays valid after this step.
      g_probes.check_mode = test_get_check_mode;
      fatal_set_hw_probes(&g_probes);
      sys_read_develop_mode();
      sys_read_log_switches();
      net_read_develop_client();
      sys_open_debug_logs();
      go(7);
      break;
    case 7:
      if (sys_get_no_iob()) {
        boot_log_line("<<< IOB not use. >>>");
        // Without I/O boards steps 8 to 12 are skipped and inputs_live stays 0, so the inputs
        // remain all zero for the rest of the boot.
        go(13);
      } else {
        boot_log_line("<<< IOB initialized check and wait. >>>");
        r.inputs_live = 1;
        go(8);
      }
      break;
    case 8:
      board_poll_result(boot_poll_main_board(), 9);
      break;
    case 9:
      // The first poll answer, so that inputs held at power-on are seen (at most 500 ms).
      if (!dio_polls_taken() && !r.hold_timed) {
        // Marks the wait as started. Otherwise each call would set wait_start anew and the 500 ms
        // would never pass.
        r.hold_timed = 1;
        r.wait_start = os_ms();
      }
      if (!dio_polls_taken() && !wait_done(r.wait_start, 500) && !dio_failed()) break;
      r.hold_timed = 0;
      // Copied again because the copy at the top of this call may be older than the first poll
      // answer.
      dio_copy_inputs(r.input);
      dio_reset_boot_seq();
      if (r.input[9]) {
        sys_log("boot: digital input 0 held: the machine id is shown\n");
        boot_set_show_id(1);
      }
      go(10);
      break;
    case 10: {
      int s = dio_seq_read_id(0);
      if (s == 0) break;
      // Needed after success and failure alike, so that the next board command starts from a fresh
      // sequence.
      dio_reset_boot_seq();
      if (s == 2) {
        command_failed(11);
        break;
      }
      machine_compose_id();
      {
        uint8_t id[kMachineIdSize];
        char text[kMachineIdTextSize];
        int missing = machine_get_id(id);
        machine_format_id(id, text);
        sys_log("boot: machine id %s%s\n", text, missing ? " (missing)" : "");
      }
      os_sleep_ms(8);
      go(11);
      break;
    }
    case 11:
      if (board_poll_result(boot_poll_all_boards(), 12) == 1) boot_log_line("<<< IOB inititalize completed. >>>");
      break;
    case 12: {
      // Sends two commands in turn, with sub choosing which. If either fails, the error screen
      // leads on to step 13 and a command not yet sent is dropped.
      int s = r.sub == 0 ? dio_seq_request6('0', 0) : dio_seq_request1(0, 0);
      if (s == 0) break;
      dio_reset_boot_seq();
      if (s == 2) command_failed(13);
      else if (r.sub == 0) r.sub = 1;
      else go(13);
      break;
    }
    case 13:
      if (boot_check_settings()) go(14);
      break;
    case 14: {
      worker_thread *w = thread_create(gunsensor_thread_main, "OHMIC SENSOR", 4);
      if (w) w->start();
      else r.gun_thread_failed = 1;
      os_sleep_ms(4000);
      gunsensor_load_calibration();
      go(15);
      break;
    }
    case 15:
      if (sys_get_no_iob()) {
        go(17);
        break;
      }
      if (!boot_check_guns()) break;
      gunsensor_set_frequency_id(cfg_get_u16(cfg_get_block(), kCfgGunFrequency));
      if (r.gun_error) os_sleep_ms(3000);
      go(16);
      break;
    case 16:
      // The button counts only while sub is 0, so letting go of it does not close the screen once
      // that has moved past its first phase.
      if (r.sub == 0 && !r.input[4]) {
        go(17);
        break;
      }
      if (boot_screen_backup_init()) go(17);
      break;
    case 17:
      if (r.sub == 0) {
        net_create_thread();
        net_start_thread();
        machine_decide_variant();
        // With online play off or in another region the boot goes straight to step 20, past the
        // wait, the check and the error panel.
        if (!cfg_is_online_enabled() || !machine_is_region_j_or_a()) {
          go(20);
          break;
        }
        test_set_online_booted();
        boot_log_line("<<< LUDNET Boot wait. >>>");
        r.wait_start = os_ms();
        r.sub = 1;
        break;
      } else {
        int s = net_get_boot_status();
        // The limit turns a missing answer into error 2000, so that a silent network cannot hold
        // up the boot.
        if (s == 0 && wait_done(r.wait_start, kBootStatusLimitMs)) {
          sys_log("boot: no boot status from the online client within 60 s\n");
          s = 2000;
        }
        if (s == 1) {
          go(18);
        } else if (s != 0) {
          boot_show_net_error(s);
          go(19);
        }
      }
      break;
    case 18:
      if (r.sub == 0) {
        boot_start_online_check();
        r.sub = 1;
      } else if (r.check_done.load(std::memory_order_acquire)) {
        // Tells the check thread to stop trying, since after a failed connection it is still
        // running.
        g_past_check.store(1, std::memory_order_release);
        boot_show_net_error(r.check_result.load());
        go(19);
      }
      break;
    case 19:
      // Step 17 can come here directly on an error, without passing step 18, so the flag is set
      // here as well.
      g_past_check.store(1, std::memory_order_release);
      if (!r.net_panel_shown) {
        go(20);
      } else if (r.sub == 0) {
        boot_blit_net_error();
        r.sub = 1;
      } else if (r.input[4] || r.input[7] || sys_get_no_iob()) {
        // Without the I/O boards neither button can come: the panel stays one step.
        if (r.input[4]) sys_set_start_in_test_mode();
        net_errpanel_free();
        go(20);
      }
      break;
    case 20:
      // Pairs with the release store in boot_update_result. Without new data the boot simply goes
      // on to the game windows.
      if (!r.data_updated.load(std::memory_order_acquire)) {
        go(21);
      } else if (r.sub == 0) {
        boot_log_line("%s", cfg_get_language() == 6
                                ? "<<< \x83""f\x81[\x83^\x82\xF0\x8DX\x90V\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81""B"
                                  "\x82\xB5\x82\xCE\x82\xE7\x82\xAD\x82\xA8\x91\xD2\x82\xBF\x89\xBA\x82\xB3\x82\xA2\x81""B "
                                  "\x81i\x93""d\x8C\xB9\x82\xF0\x90\xD8\x82\xE7\x82\xC8\x82\xA2\x82\xC5\x89\xBA\x82\xB3\x82"
                                  "\xA2\x81j>>>"
                                : "<<< DATA UPDATING. \x81iPlease, Don't Turn Power Switch Off\x81j>>>");
        boot_start_mirror_copy();
        r.sub = 1;
      } else if (boot_mirror_copy_done()) {
        // boot_halt keeps control from here on, so the drawing and presenting that boot_run does
        // after a step must be done first or the reboot screen would never be seen.
        boot_screen_reboot();
        boot_draw_info_line();
        boot_font_close();
        vid_boot_present();
        sys_log("boot: new data installed; the machine is to be switched off\n");
        boot_halt();
      }
      break;
    case 21:
      if (sys_create_windows() != 0) sys_log("boot: the game windows could not be created\n");
      go(22);
      break;
    case 22:
      // An unfinished setup does not stop the boot; it only makes the program start in test mode.
      if (test_setup_incomplete()) {
        sys_set_start_in_test_mode();
        test_set_reboot_needed(1);
      }
      go(23);
      break;
    case 23:
      sys_log("boot: done: %s mode, reboot needed %d, check mode %d, variant %d\n",
              sys_get_start_in_test_mode() ? "test" : "game", test_get_reboot_needed(), test_get_check_mode(),
              machine_get_cabinet_variant());
      done = 1;
      break;
    case kBootStepBoardError:
      if (boot_screen_board_error()) {
        sys_set_start_in_test_mode();
        // Continues with the step stored by board_error. The boot is completed, but into test
        // mode.
        go(r.resume_step);
      }
      break;
    case kBootStepBoardFatal:
      if (boot_screen_board_fatal()) {
        // Leaving the fatal screen stops the input side and jumps to the settings check, past the
        // remaining board steps.
        r.io_fatal_accepted = 1;
        input_request_stop();
        go(13);
      }
      break;
    default:
      sys_log("boot: bad step %d\n", r.step);
      // An unknown step ends the boot instead of looping on it forever.
      done = 1;
      break;
  }
  boot_draw_info_line();
  boot_draw_bios_status();
  return done;
}

// Fatal errors: a three-part code "%1d-%04d-%04d", the exit request and the hardware-error dialog.
//
// Threads: fatal_halt only records the code and sets the exit request and the fatal flag, from
// any thread. "MAIN LOOP" shows the dialogs: it calls fatal_show_pending once per frame after its
// hardware checks (before the closing frame), which destroys the game windows and runs the
// dialog of the fatal-error library for every recorded code, one after the other.
#pragma once

constexpr int kFatalTextMax = 17;  // characters of the code text, without the terminator

// Records the code (formatted by fatal_format_code), sets the exit request and the fatal flag.
// Returns at once; the caller goes on with its own failure result. Any thread.
void fatal_halt(int kind, int code, int sub);
void fatal_halt_sub(int sub);  // fatal_halt(0, 0, sub)
// Formats the code into out (18 bytes); 1 when the text was cut to 17 characters, else 0.
int fatal_format_code(char *out, int kind, int code, int sub);
int fatal_is_set();  // the fatal flag; never cleared. Any thread.
// The text of the last recorded code, "" before the first. Any thread.
void fatal_last_text(char *out18);
// Shows the recorded codes not yet shown: destroys the game windows first, then the dialog per
// code (each call returns when the operator closed it). The number shown. MAIN LOOP only.
int fatal_show_pending();

// The main loop's per-frame hardware checks (once per frame after the frame wait).
void sys_check_fatal();
// What the per-frame check asks of the cabinet I/O; a null entry is a check that is skipped.
struct fatal_hw_probes {
  int (*io_thread_stopped)();   // 1 when the I/O thread has stopped (its watchdog fired)
  int (*check_mode)();          // 1 in production check mode (skips the board checks)
  int (*main_board_failed)();   // 1 when the main I/O board's driver is in its failed state
  int (*gun_board_failed)();    // 1 when the gun I/O board's driver is in its failed state
  int (*gun_sensor_failed)(int *code);  // 1 and the error code (0, 100, 200) on a failure
};
// Replaces the probes (the cabinet I/O registers its own at start). Before that, only the I/O
// thread's watchdog is checked.
void fatal_set_hw_probes(const fatal_hw_probes *probes);

// Forgets the recorded codes and the flag (tests only).
void fatal_reset_for_tests();

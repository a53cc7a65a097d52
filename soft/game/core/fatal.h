// Fatal errors: a three-part code "%1d-%04d-%04d", the exit request and the hardware-error dialog.
#pragma once

// Keeps the code, sets the exit request and the fatal flag, and shows the dialog. Any thread.
void fatal_halt(int kind, int code, int sub);
void fatal_halt_sub(int sub);
// Formats the code into out (18 bytes); 1 when the text was cut to 17 characters, else 0.
int fatal_format_code(char *out, int kind, int code, int sub);
int fatal_is_set();
// After the main loop: shows the dialog of a fatal error raised on any thread ("MAIN LOOP" only).
void fatal_show_pending();
// The main loop's per-frame hardware checks.
void sys_check_fatal();

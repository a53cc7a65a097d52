// The program's log output: plain text on standard output, which the INI switches can send to the
// serial debug port ("COM1", 19200 8N1) or to "./LOG/GAMELOG.txt".
#pragma once

// printf-style line to the log. Any thread.
void sys_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void sys_read_log_switches();  // from the INI table
void sys_open_debug_logs();    // redirects standard output when the switches say so
int sys_log_on();
int sys_log_serial_on();
int sys_log_file_on();
void sys_log_flush();

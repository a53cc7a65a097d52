// Moving standard output to another file or device: the new target is opened first, so a failed
// open leaves standard output as it was.
#pragma once

// Opens path for writing (truncating a regular file) and makes it standard output. True on success.
bool os_redirect_stdout(const char *path);
// Sets the serial device at path to baud, 8 data bits, no parity, 1 stop bit, then makes it
// standard output. True on success; on failure standard output is unchanged.
bool os_redirect_stdout_serial(const char *path, int baud);

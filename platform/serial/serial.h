// Serial ports: "COM1".."COM4" mapped to host devices (a tty, a USB adapter or a pseudo-terminal)
// through the HB_COM1..HB_COM4 settings, with termios line settings, DTR and break.
#pragma once
#include <cstdint>
#include <string>

struct os_serial;

enum os_serial_parity { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };

// The host device behind a port name: HB_COMn when set, else /dev/ttyS(n-1). A name that is not
// "COM1".."COM4" (any case) is taken as a device path as it stands; empty for null or "".
std::string os_serial_device_path(const char *com_name);

// Opens a port by name ("COM2") or by device path, exclusive, for reading and writing, without
// becoming the controlling terminal. Reads never block. Null when the device cannot be opened.
os_serial *os_serial_open(const char *com_name);
// Line settings: baud (a standard rate), data bits 5..8, parity, stop bits 1 or 2; raw mode.
// False when the device refuses them.
bool os_serial_set_line(os_serial *s, int baud, int data_bits, int parity, int stop_bits);
// Raises or drops DTR, sets or clears the break condition. Devices without modem lines
// (pseudo-terminals) accept and ignore both. False on any other failure.
bool os_serial_set_dtr(os_serial *s, bool on);
bool os_serial_set_break(os_serial *s, bool on);
// Reads up to max waiting bytes without waiting; the count (0 when none), -1 on a port error.
int os_serial_read(os_serial *s, uint8_t *buf, int max);
// Waits up to timeout_ms for a byte to read; true when one is waiting.
bool os_serial_wait_readable(os_serial *s, int timeout_ms);
// Writes len bytes; the count written (short only when the device stopped taking bytes), -1 on
// a port error.
int os_serial_write(os_serial *s, const uint8_t *buf, int len);
// Waits until what was written has left the port, then drops what waits to be read (written
// bytes are never thrown away). False on a port error.
bool os_serial_flush(os_serial *s);
// The device path the port was opened on.
const char *os_serial_path(const os_serial *s);
// Closes and frees; null is ignored.
void os_serial_close(os_serial *s);

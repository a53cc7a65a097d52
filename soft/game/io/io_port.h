// The serial port seam of the bus and the gun sensors: the host's serial layer by default, an
// in-memory line in tests.
#pragma once
#include <cstdint>

struct io_port_ops {
  const char *name;
  // Opens the named port with its line settings, raises DTR; 1 done, 0 failed.
  int (*open)(void *user, const char *com_name, int baud, int data_bits, int parity, int stop_bits);
  void (*close)(void *user);
  int (*is_open)(void *user);
  // Writes all bytes; 0 written, non-zero when the port is not open or refused them.
  int (*write)(void *user, const uint8_t *buf, int len);
  // Reads up to max waiting bytes without waiting; the count.
  int (*read)(void *user, uint8_t *buf, int max);
  void (*flush)(void *user);
  void (*set_break)(void *user, int on);
};

struct io_port {
  const io_port_ops *ops;
  void *user;
};

// A port over the host's serial layer; `user` of the result owns one host handle.
io_port io_port_serial();
void io_port_serial_free(io_port *p);

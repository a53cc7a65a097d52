// The default port: the platform's serial layer.
#include "io/io_port.h"

#include "platform/serial/serial.h"

namespace {

struct serial_user {
  os_serial *s = nullptr;
};

int sp_open(void *u, const char *com, int baud, int data, int parity, int stop) {
  auto *su = static_cast<serial_user *>(u);
  os_serial_close(su->s);
  su->s = os_serial_open(com);
  if (!su->s) return 0;
  if (!os_serial_set_line(su->s, baud, data, parity, stop) || !os_serial_set_dtr(su->s, true)) {
    os_serial_close(su->s);
    su->s = nullptr;
    return 0;
  }
  return 1;
}
void sp_close(void *u) {
  auto *su = static_cast<serial_user *>(u);
  os_serial_close(su->s);
  su->s = nullptr;
}
int sp_is_open(void *u) { return static_cast<serial_user *>(u)->s != nullptr; }
int sp_write(void *u, const uint8_t *b, int n) {
  auto *su = static_cast<serial_user *>(u);
  if (!su->s) return 1;
  return os_serial_write(su->s, b, n) == n ? 0 : 1;
}
int sp_read(void *u, uint8_t *b, int max) {
  auto *su = static_cast<serial_user *>(u);
  if (!su->s) return 0;
  int n = os_serial_read(su->s, b, max);
  return n < 0 ? 0 : n;
}
void sp_flush(void *u) { os_serial_flush(static_cast<serial_user *>(u)->s); }
void sp_set_break(void *u, int on) { os_serial_set_break(static_cast<serial_user *>(u)->s, on != 0); }

const io_port_ops kSerialOps = {"serial", sp_open, sp_close, sp_is_open, sp_write, sp_read, sp_flush, sp_set_break};

}  // namespace

io_port io_port_serial() { return io_port{&kSerialOps, new serial_user}; }

void io_port_serial_free(io_port *p) {
  if (!p || p->ops != &kSerialOps) return;
  auto *su = static_cast<serial_user *>(p->user);
  os_serial_close(su->s);
  delete su;
  p->user = nullptr;
}

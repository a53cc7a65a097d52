// SYSTEM INFORMATION, and SERIAL CHECK: both serial ports through a loopback plug.
#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "gfx/text.h"
#include "platform/serial/serial.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"

namespace {
// Runs two service screens, each with an init and a run function called repeatedly until it
// returns 1. One prints the machine's model and id; the other tests COM1 and then COM2, with
// serial_check_run choosing the port and port_test_step moving that port through open, quiet check
// and loopback. Both share the close inputs tested here, and both ignore them on their first run,
// because the press that opened the screen may still be seen. One handle serves both ports, so a
// port is closed before the next is opened.
bool close_pressed() {
  return tm_in().switch_pressed(0) || tm_in().service_pressed() || tm_in().key_pressed(kVkLControl);
}

// ---- SYSTEM INFORMATION ----
int32_t g_system_info = 0;
}  // namespace

void system_info_init() { g_system_info = 0; }

void system_info_text(char *model, int model_size, char *id, int id_size) {
  std::snprintf(model, static_cast<size_t>(model_size), "%s-%c%c-%c:%s", "J42", machine_get_region_char(),
                machine_get_spec_char(), machine_get_revision_char(), "20040113");
  uint8_t b[kMachineIdSize] = {};
  machine_get_id(b);
  int n = 0;
  // Each pass can add a dash, two digits and the final zero, so it needs 4 free characters. Bytes
  // 01 23 45 give "0123-45".
  for (int i = 0; i < kMachineIdSize && n + 4 < id_size; ++i) {
    if (i >= 2 && i % 2 == 0) id[n++] = '-';
    n += std::snprintf(id + n, static_cast<size_t>(id_size - n), "%02x", b[i]);
  }
  id[n] = 0;
}

int32_t system_info_run() {
  tm_at(1, text_align_hcentre, kTmWhite, 320, 48, "%s", "SYSTEM INFORMATION");
  char model[40], id[40];
  system_info_text(model, sizeof model, id, sizeof id);
  tm_cell(24, 5, kTmWhite, "SOFT MODEL");
  tm_cell(41, 5, kTmWhite, "%s", model);
  tm_cell(24, 6, kTmWhite, "SYSTEM ID");
  tm_cell(41, 6, kTmWhite, "%s", id);
  test_draw_help(0, 3);
  if (g_system_info == 0) {  // the menu's own press opened the screen
    g_system_info = 1;
    return 0;
  }
  return close_pressed() ? 1 : 0;
}

// ---- SERIAL CHECK ----

int serial_check_pattern(int n) { return n < 256 ? n : (n * (n + 11) + 3) & 0xFF; }

namespace {
// The phases are 0 open, 1 quiet check, 2 loopback and 100 finished. Error bits are 1 for set-up,
// 2 for unsent bytes and 4 for wrong, missing or unexpected ones. Result 0 means still running, 1
// good, 2 bad.
struct port_test {
  int32_t port, sent, received, drain_frames, phase, result, timeout, errors;
};
struct serial_screen {
  int16_t step;
  int16_t first;
  int32_t port_index;
  int32_t result[2];
};
serial_screen g_serial;
port_test g_port;
os_serial *g_open = nullptr;

void close_port() {
  os_serial_close(g_open);
  g_open = nullptr;
}

int32_t finish(port_test &t) {
  t.phase = 100;
  t.result = t.errors ? 2 : 1;
  return t.result;
}

int32_t port_test_step() {
  port_test &t = g_port;
  switch (t.phase) {
    case 0: {
      const char *name = t.port == 1 ? "COM1" : "COM2";
      g_open = os_serial_open(name);
      // The checks stop at the first failure. A handle that did open is left for serial_check_run
      // to close.
      if (!g_open || !os_serial_set_line(g_open, 19200, 8, kParityNone, 1) || !os_serial_set_dtr(g_open, true)) {
        t.errors |= 1;
        return finish(t);
      }
      t.drain_frames = 0;
      t.phase = 1;
      return 0;
    }
    case 1: {
      int arrived = 0;
      uint8_t b;
      // Nothing has been sent yet, so one byte arriving within these 16 calls fails the port.
      for (int i = 0; i < 32; ++i) arrived += os_serial_read(g_open, &b, 1) > 0;
      if (++t.drain_frames < 16) return 0;
      if (arrived) {
        t.errors |= 4;  // the line is not quiet
        return finish(t);
      }
      t.phase = 2;
      return 0;
    }
    case 2: {
      for (int i = 0; i < 32; ++i) {
        if (t.sent < 512) {
          // The first 256 bytes count 0 to 255; after that the formula takes over, giving 3 for
          // 256 and 15 for 257.
          const uint8_t out = static_cast<uint8_t>(serial_check_pattern(t.sent));
          if (os_serial_write(g_open, &out, 1) == 1) ++t.sent;
        }
        uint8_t in;
        if (t.received < 512 && os_serial_read(g_open, &in, 1) == 1) {
          if (in != serial_check_pattern(t.received)) t.errors |= 4;
          ++t.received;
        }
      }
      if (t.sent == 512 && t.received == 512) return finish(t);
      // Set to 120 at the start, so the 121st unfinished call gives up. The bit tells a stalled
      // send from a missing reply.
      if (--t.timeout < 0) {
        t.errors |= t.sent < 512 ? 2 : 4;
        return finish(t);
      }
      return 0;
    }
    default:
      return t.result;
  }
}
}  // namespace

void serial_check_init() {
  close_port();
  std::memset(&g_serial, 0, sizeof g_serial);
}
void serial_check_exit() { close_port(); }

int32_t serial_check_run() {
  serial_screen &s = g_serial;
  tm_at(1, text_align_hcentre, kTmWhite, 320, 48, "%s", "SERIAL CHECK");
  if (s.step == 0) {
    s.port_index = 0;
    s.step = 1;
  }
  if (s.step == 1) {
    std::memset(&g_port, 0, sizeof g_port);
    g_port.port = s.port_index + 1;
    g_port.timeout = 120;
    s.step = 3;
  }
  if (s.step == 3) {
    const int32_t r = port_test_step();
    if (r) {
      s.result[s.port_index] = r;
      close_port();
      s.step = 4;
    }
  } else if (s.step == 4) {
    // Port index 0 becomes 1 and starts a new test; 1 becomes 2 and ends at step 5.
    s.step = ++s.port_index < 2 ? 1 : 5;
  }
  for (int i = 0; i < 2; ++i) {
    const int y = 180 + 32 * i;
    tm_at(1, text_align_hcentre, kTmWhite, 320, y, "COM %d :         ", i + 1);
    const int r = s.result[i];
    const char *t = r == 1 ? "OK      " : r == 2 ? "BAD     " : i == s.port_index && s.step < 5 ? "CHECKING" : "-";
    tm_at(1, text_align_hcentre, r == 1 ? kTmGreen : r == 2 ? kTmRed : kTmWhite, 320, y, "         %s", t);
  }
  test_draw_help(0, 14);
  if (!s.first) {
    s.first = 1;
    return 0;
  }
  // Leaving is possible in the middle of a test, so the port may still be open here.
  if (close_pressed()) {
    close_port();
    return 1;
  }
  return 0;
}

// The gun I/O board driver: reset, identification and DIP switches once, then input polls with
// the lamp requests between them.
#include "io/wcdio.h"

#include <cstring>

#include "core/log.h"
#include "io/board_link.h"
#include "io/input.h"
#include "io/iobus.h"

namespace {

struct wcdio_context {
  int state = 0;
  int node = 255;
  std::atomic<int> drv_state{0};
  std::atomic<int> failed{0};
  bool pending = false;
  board_queue queue;
  bus_request req, poll, reset;
  int reset_errors = 0, reset_wait = 0;
  int reset_opcode = 0x00;
  std::atomic<uint8_t> input[44];
  std::atomic<uint8_t> dip[2];
  uint8_t ident[9] = {};
  std::atomic<int> last_lamps{-1};
};

wcdio_context g;

void clear_records() {
  for (auto &b : g.input) b.store(0, std::memory_order_relaxed);
}

void fail(const char *why) {
  if (g.state != 7) sys_log("IOB: gun I/O board stopped: %s\n", why);
  g.queue.fail_all(3);  // nobody waits for a request that will never be sent
  g.state = 7;
  g.failed.store(1, std::memory_order_release);
  g.drv_state.store(7, std::memory_order_release);
  clear_records();
}

void set_state(int s) {
  g.state = s;
  g.drv_state.store(s, std::memory_order_release);
}

// A request: 0 pending, else its result (1, 2, 4 go on; others stop).
int request_step(bus_request &br, int code, const uint8_t *arg) {
  uint8_t payload[2] = {0x00, 0x00};
  int len = 1, answer, opcode;
  switch (code) {
    case kWcdioDip: opcode = 0x40; answer = 2; break;
    case kWcdioIdentify: opcode = 0x46; answer = 9; break;
    case kWcdioLamps: opcode = 0x47; payload[0] = 0x01; payload[1] = arg[0]; len = 2; answer = 1; break;
    case kWcdioPoll: opcode = 0x49; answer = 17; break;
    default:
      sys_log("IOB: gun board request %d unknown\n", code);
      return 4;
  }
  int r = br.step(g.node, opcode, payload, len, answer);
  if (r == 0) return 0;
  if (r < 0) return 3;
  const uint8_t *a = br.reply;
  switch (code) {
    case kWcdioDip:
      g.dip[0].store(a[1] & 1, std::memory_order_relaxed);
      g.dip[1].store((a[1] >> 1) & 1, std::memory_order_relaxed);
      break;
    case kWcdioIdentify:
      if (a[1] == 1 || a[1] == 2) g.ident[0] = a[1];
      else std::memcpy(g.ident + 1, a + 1, 8);
      break;
    case kWcdioPoll: {
      uint8_t rec[44] = {};
      wcdio_decode_inputs(a + 1, rec);
      for (int i = 0; i < 44; ++i) g.input[i].store(rec[i], std::memory_order_relaxed);
      break;
    }
    default: break;
  }
  return 1;
}

}  // namespace

void wcdio_decode_inputs(const uint8_t d[15], uint8_t *rec) {
  for (int gun = 0; gun < 4; ++gun) {
    int bit = 3 - gun;
    rec[5 + gun] = !((d[12] >> bit) & 1);
    rec[9 + gun] = !((d[13] >> bit) & 1);
    rec[13 + gun] = !((d[14] >> bit) & 1);
    for (int grp = 0; grp < 3; ++grp) {
      rec[18 + grp * 8 + gun * 2] = d[grp * 4 + gun];
      rec[18 + grp * 8 + gun * 2 + 1] = 0;
    }
  }
}

void wcdio_init() {
  set_state(0);
  g.node = 255;
  g.failed.store(0);
  g.pending = false;
  g.queue.reset();
  g.req.reset();
  g.poll.reset();
  g.reset.reset();
  g.reset_errors = g.reset_wait = 0;
  g.reset_opcode = 0x00;
  clear_records();
  g.dip[0].store(0);
  g.dip[1].store(0);
  std::memset(g.ident, 0, sizeof g.ident);
  g.last_lamps.store(-1);
}

// Driver states: 0 wait for the bus; 1 reset; 2 -> 3; 3 identification; 4 DIP switches;
// 5 pending flag; 6 polls and requests; 7 stopped (failed).
void wcdio_step() {
  if (g.state != 0 && g.state != 7 && iobus_is_dead()) fail("the bus is dead");
  switch (g.state) {
    case 0:
      if (!iobus_is_finished()) return;
      g.node = iobus_is_ready() ? input_board_node(2) : 255;
      if (g.node == 255) {
        fail("no board on the bus");
        return;
      }
      set_state(1);
      [[fallthrough]];
    case 1: {
      if (g.reset_wait > 0) {
        --g.reset_wait;
        return;
      }
      static const uint8_t arg[] = {0x00};
      int r = g.reset.step(g.node, g.reset_opcode, arg, 1, 2);
      if (r == 0) return;
      if (r < 0) {
        fail("reset not answered");
        return;
      }
      if (g.reset.reply[1] != 0) {
        if (++g.reset_errors >= 6) fail("reset refused six times");
        else g.reset_wait = 30;
        g.reset_opcode = 0x01;  // after an error the board is reset with opcode 0x01
        return;
      }
      if (g.reset.reply[0] != 1) return;
      g.queue.open.store(1, std::memory_order_release);
      set_state(2);
      return;
    }
    case 2: set_state(3); return;
    case 3: case 4: {
      int r = request_step(g.req, g.state == 3 ? kWcdioIdentify : kWcdioDip, nullptr);
      if (r == 0) return;
      if (r == 1 || r == 2 || r == 4) set_state(g.state + 1);
      else fail(g.state == 3 ? "identification failed" : "DIP switches not read");
      return;
    }
    case 5:
      g.pending = g.queue.pending();
      set_state(6);
      return;
    case 6:
      if (!g.pending) {
        int r = request_step(g.poll, kWcdioPoll, nullptr);
        if (r == 3) fail("input poll not answered");
        else if (r != 0) g.pending = g.queue.pending();
      } else {
        board_request &e = g.queue.front();
        int r = request_step(g.req, e.code, e.arg);
        if (r == 0) return;
        g.queue.complete(r);
        g.pending = false;
        if (r != 1 && r != 2 && r != 4) fail("request failed");
      }
      return;
    case 7: return;
    default:
      sys_log("IOB: bad gun board state %d\n", g.state);
      fail("bad state");
  }
}

int32_t wcdio_enqueue(const uint8_t *arg, int arg_len, int code, std::atomic<int32_t> *result) {
  return g.queue.push(static_cast<uint8_t>(code), arg, arg_len, result);
}

int32_t wcdio_set_lamps(uint8_t lamps) {
  if (g.last_lamps.load(std::memory_order_relaxed) == lamps) return -1;
  return wcdio_force_lamps(lamps);
}

int32_t wcdio_force_lamps(uint8_t lamps) {
  g.last_lamps.store(lamps, std::memory_order_relaxed);
  return g.queue.push(kWcdioLamps, &lamps, 1, nullptr);
}

void wcdio_copy_inputs(uint8_t *out) {
  for (int i = 0; i < 44; ++i) out[i] = g.input[i].load(std::memory_order_relaxed);
}

void input_get_dipsw(uint32_t out[2]) {
  out[0] = 0;
  out[1] = g.dip[0].load(std::memory_order_relaxed) | (g.dip[1].load(std::memory_order_relaxed) << 8);
}

int wcdio_start_result() {
  if (g.failed.load(std::memory_order_acquire)) return -1;
  return g.drv_state.load(std::memory_order_acquire) < 5 ? 0 : 1;
}
int wcdio_failed() { return g.drv_state.load(std::memory_order_acquire) == 7; }
int wcdio_state() { return g.drv_state.load(std::memory_order_acquire); }
const uint8_t *wcdio_ident() { return g.ident; }

// The main I/O board driver: reset, one input poll always in flight, queued requests between
// polls, coin meter pulses.
#include "io/dio.h"

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "io/board_link.h"
#include "io/input.h"
#include "io/iobus.h"

namespace {

// Input bit table: snapshot byte 4 + i reads input byte kBits[i][0], bit kBits[i][1].
constexpr uint8_t kBits[31][2] = {
    {1, 1},                                          // 4 TEST
    {1, 0}, {3, 0},                                  // 5-6 coin switches
    {0, 6}, {2, 6},                                  // 7-8 service switches
    {0, 7}, {2, 7}, {0, 5}, {2, 5}, {0, 4}, {2, 4},  // 9-14 din 0-5
    {0, 3}, {2, 3}, {0, 2}, {2, 2}, {0, 1}, {2, 1},  // 15-20 din 6-11
    {0, 0}, {2, 0}, {1, 7}, {3, 7}, {1, 6}, {3, 6},  // 21-26 din 12-17
    {1, 5}, {3, 5}, {1, 4}, {3, 4},                  // 27-30 extra 0-3
    {0, 0}, {0, 0}, {0, 0}, {0, 0},                  // 31-34 extra 4-7
};

struct dio_seq {
  int state = 0;
  int sub = 0;
  int32_t ticket = -1;
  std::atomic<int32_t> result{0};
};

struct dio_context {
  int state = 0;
  int node = 255;
  std::atomic<int> failed{0};
  std::atomic<int> drv_state{0};
  bool pending = false;
  board_queue queue;
  bus_request req;          // the current queued request's packet
  bus_request poll;
  bus_request reset;
  int reset_errors = 0;
  int reset_wait = 0;
  std::atomic<uint8_t> input[48];
  std::atomic<uint8_t> latched[48];
  std::atomic<uint8_t> analog[20];
  uint16_t last_counter = 0, last_counter2 = 0;
  bool counters_seen = false;
  // Coin meters.
  std::atomic<int> meter_state{0};
  int32_t meter_ticket = -1;
  std::atomic<int32_t> meter_result{0};
  std::atomic<int> meter_pending[4];
  int meter_flight[4] = {};
  // Sequences.
  dio_seq boot_seq, closing_seq;
  uint8_t id_block[76] = {};
};

dio_context g;

void clear_records() {
  for (auto &b : g.input) b.store(0, std::memory_order_relaxed);
  for (auto &b : g.latched) b.store(0, std::memory_order_relaxed);
}

void fail(const char *why) {
  if (g.state != 5) sys_log("IOB: main I/O board stopped: %s\n", why);
  g.queue.fail_all(3);  // nobody waits for a request that will never be sent
  g.state = 5;
  g.failed.store(1, std::memory_order_release);
  g.drv_state.store(5, std::memory_order_release);
  clear_records();
}

std::atomic<uint32_t> g_polls_taken{0};

void take_poll(const uint8_t *a) {
  g_polls_taken.fetch_add(1, std::memory_order_release);
  uint8_t rec[48] = {};
  dio_decode_inputs(a + 2, rec);
  uint16_t c1 = static_cast<uint16_t>(a[6] << 8 | a[7]);
  rec[38] = static_cast<uint8_t>(c1);
  rec[39] = static_cast<uint8_t>(c1 >> 8);
  // The second counter at 40-41 is never filled by the board's answer.
  uint16_t c2 = 0;
  if (g.counters_seen) {
    uint16_t d1 = static_cast<uint16_t>(c1 - g.last_counter);
    uint16_t d2 = static_cast<uint16_t>(c2 - g.last_counter2);
    if (d1) dio_meter_add(0, d1);
    if (d2) dio_meter_add(1, d2);
  }
  g.counters_seen = true;
  g.last_counter = c1;
  g.last_counter2 = c2;
  for (int i = 0; i < 48; ++i) g.input[i].store(rec[i], std::memory_order_relaxed);
  for (int i = 9; i <= 26; ++i)
    if (rec[i]) g.latched[i].fetch_or(rec[i], std::memory_order_relaxed);
}

// The input poll: 0 waiting, 1 a poll completed, -1 failed.
int poll_step() {
  static const uint8_t arg[] = {0x01, 0x38};
  int r = g.poll.step(g.node, 0x28, arg, 2, iobus_round_up_pow2(64) + 2);
  if (r == 1) take_poll(g.poll.reply);
  return r;
}

// The queued request at the front: 0 pending, else its result (1, 2, 4 go on; 3 stops).
int request_step(board_request &e) {
  uint8_t payload[8];
  int len, answer, opcode;
  switch (e.code) {
    case kDioOutput: opcode = 0x10; payload[0] = 0x01; payload[1] = e.arg[0]; len = 2; answer = 2; break;
    case kDioRequest1: opcode = 0x11; payload[0] = 0x02; payload[1] = e.arg[0]; payload[2] = e.arg[1]; len = 3; answer = 2; break;
    case kDioRequest6: opcode = 0x30; payload[0] = 0x02; payload[1] = e.arg[0]; payload[2] = e.arg[1]; len = 3; answer = 1; break;
    case kDioMeters:
      opcode = 0x32; payload[0] = 0x03;
      std::memcpy(payload + 1, e.arg, 4);
      len = 5; answer = 1; break;
    case kDioIdIndex: opcode = 0x40; payload[0] = 0x01; payload[1] = e.arg[0]; len = 2; answer = 1; break;
    case kDioIdentify: opcode = 0x48; payload[0] = 0x00; len = 1; answer = 65; break;
    default:
      sys_log("IOB: main board request %d unknown\n", e.code);
      return 4;
  }
  int r = g.req.step(g.node, opcode, payload, len, answer);
  if (r == 0) return 0;
  if (r < 0) return 3;
  const uint8_t *a = g.req.reply;
  switch (e.code) {
    case kDioOutput: case kDioRequest1:
      if (a[1] == 0) return 1;
      if (a[1] == 1) return 2;
      return 4;  // an unknown status completes as failed instead of blocking the queue
    case kDioIdentify:
      std::memcpy(g.id_block, a + 1, 64);
      return 1;
    default: return 1;
  }
}

// Coin meters: 0 not started, 1 idle, 3 request in flight, 4 stopped.
void meter_step() {
  int st = g.meter_state.load(std::memory_order_relaxed);
  if (st == 0) g.meter_state.store(st = 1, std::memory_order_relaxed);
  if (st == 1) {
    int any = 0;
    for (auto &p : g.meter_pending) any |= p.load(std::memory_order_relaxed);
    if (!any) return;
    uint8_t counts[4];
    for (int m = 0; m < 4; ++m) {
      int p = g.meter_pending[m].load(std::memory_order_relaxed);
      int n = p < 255 ? p : 255;
      g.meter_pending[m].fetch_sub(n, std::memory_order_relaxed);
      g.meter_flight[m] = n;
      counts[m] = static_cast<uint8_t>(n);
    }
    g.meter_ticket = g.queue.push(kDioMeters, counts, 4, &g.meter_result);
    if (g.meter_ticket < 0) {
      for (int m = 0; m < 4; ++m) g.meter_pending[m].fetch_add(g.meter_flight[m]);
      g.meter_state.store(4, std::memory_order_relaxed);
      return;
    }
    g.meter_state.store(3, std::memory_order_relaxed);
  } else if (st == 3) {
    if (!g.queue.is_done(g.meter_ticket)) return;
    if (g.meter_result.load(std::memory_order_acquire) == 1) {
      g.meter_state.store(1, std::memory_order_relaxed);
    } else {
      for (int m = 0; m < 4; ++m) g.meter_pending[m].fetch_add(g.meter_flight[m]);
      g.meter_state.store(4, std::memory_order_relaxed);
      sys_log("IOB: coin meters stopped\n");
    }
  }
}

// A one-request sequence: 0 queue, 2 wait for result 1.
int seq_single(dio_seq &s, int code, const uint8_t *arg, int arg_len) {
  if (!g.queue.open.load(std::memory_order_acquire)) return 1;
  if (s.state == 0) {
    s.ticket = g.queue.push(static_cast<uint8_t>(code), arg, arg_len, &s.result);
    if (s.ticket < 0) return 0;
    s.state = 2;
    return 0;
  }
  return g.queue.is_done(s.ticket) && s.result.load(std::memory_order_acquire) == 1;
}

// The boot's commands: as seq_single, but a request that completed without result 1 gives 2.
int seq_checked(dio_seq &s, int code, const uint8_t *arg, int arg_len) {
  int r = seq_single(s, code, arg, arg_len);
  if (r == 0 && s.state == 2 && g.queue.is_done(s.ticket)) return 2;
  return r;
}

}  // namespace

void dio_decode_inputs(const uint8_t in4[4], uint8_t *rec) {
  for (int i = 0; i < 31; ++i) rec[4 + i] = (in4[kBits[i][0]] >> kBits[i][1]) & 1;
}

void dio_init() {
  g.state = 0;
  g.node = 255;
  g.failed.store(0);
  g.drv_state.store(0);
  g.pending = false;
  g.queue.reset();
  g.req.reset();
  g.poll.reset();
  g.reset.reset();
  g.reset_errors = 0;
  g.reset_wait = 0;
  clear_records();
  for (auto &b : g.analog) b.store(0);
  g.counters_seen = false;
  g.last_counter = g.last_counter2 = 0;
  g.meter_state.store(0);
  g.meter_ticket = -1;
  for (auto &p : g.meter_pending) p.store(0);
  std::memset(g.meter_flight, 0, sizeof g.meter_flight);
  // The boot sequence belongs to "MAIN LOOP", which resets it before use; it starts reset.
  dio_reset_closing_seq();
  std::memset(g.id_block, 0, sizeof g.id_block);
  g.id_block[64] = 4;
}

// Driver states: 0 wait for the bus; 1 board reset; 2 -> 3; 3 pending flag; 4 polls and
// requests; 5 stopped (failed).
void dio_step() {
  if (g.state != 0 && g.state != 5 && iobus_is_dead()) fail("the bus is dead");
  switch (g.state) {
    case 0:
      if (!iobus_is_finished()) return;
      g.node = iobus_is_ready() ? input_board_node(3) : 255;
      if (g.node == 255) {
        fail("no board on the bus");
        return;
      }
      g.state = 1;
      [[fallthrough]];
    case 1: {
      if (g.reset_wait > 0) {
        --g.reset_wait;
        return;
      }
      static const uint8_t arg[] = {0x00};
      int r = g.reset.step(g.node, 0x00, arg, 1, 2);
      if (r == 0) return;
      if (r < 0) {
        fail("reset not answered");
        return;
      }
      if (g.reset.reply[1] != 0) {
        if (++g.reset_errors >= 6) fail("reset refused six times");
        else g.reset_wait = 30;
        return;
      }
      if (g.reset.reply[0] != 1) return;  // not done yet: ask again
      g.queue.open.store(1, std::memory_order_release);
      g.state = 2;
      g.drv_state.store(2, std::memory_order_release);
      return;
    }
    case 2:
      g.state = 3;
      g.drv_state.store(3, std::memory_order_release);
      break;
    case 3:
      g.pending = g.queue.pending();
      g.state = 4;
      g.drv_state.store(4, std::memory_order_release);
      break;
    case 4:
      if (!g.pending) {
        int r = poll_step();
        if (r < 0) {
          fail("input poll not answered");
          return;
        }
        if (r == 1) {
          g.pending = g.queue.pending();
          if (!g.pending) poll_step();  // next poll in flight at once
        }
      } else {
        int r = request_step(g.queue.front());
        if (r == 0) break;
        g.queue.complete(r);
        g.pending = false;
        if (r == 3) {
          fail("request failed");
          return;
        }
        poll_step();
      }
      break;
    case 5: return;
    default:
      sys_log("IOB: bad main board state %d\n", g.state);
      fail("bad state");
      return;
  }
  if (g.state >= 3 && g.state != 5) meter_step();
}

int32_t dio_enqueue(const uint8_t *arg, int arg_len, int code, std::atomic<int32_t> *result) {
  return g.queue.push(static_cast<uint8_t>(code), arg, arg_len, result);
}
int dio_request_done(int32_t ticket) { return g.queue.is_done(ticket); }

void dio_copy_inputs(uint8_t *out) {
  for (int i = 0; i < 48; ++i) out[i] = g.input[i].load(std::memory_order_relaxed);
}
void dio_copy_latched(uint8_t *out) {
  // Taken and cleared in one exchange, so that a press landing between copy and clear is kept.
  for (int i = 0; i < 48; ++i) out[i] = g.latched[i].exchange(0, std::memory_order_relaxed);
}
void dio_copy_analog(uint8_t *out) {
  for (int i = 0; i < 20; ++i) out[i] = g.analog[i].load(std::memory_order_relaxed);
}
void dio_clear_latch() {
  for (auto &b : g.latched) b.store(0, std::memory_order_relaxed);
}

int dio_start_result() {
  if (g.failed.load(std::memory_order_acquire)) return -1;
  return g.drv_state.load(std::memory_order_acquire) < 3 ? 0 : 1;
}
uint32_t dio_polls_taken() { return g_polls_taken.load(std::memory_order_acquire); }
int dio_failed() { return g.drv_state.load(std::memory_order_acquire) == 5; }
int dio_state() { return g.drv_state.load(std::memory_order_acquire); }

void dio_meter_add(int meter, int n) {
  if (meter < 0 || meter > 3 || n <= 0) return;
  g.meter_pending[meter].fetch_add(n, std::memory_order_relaxed);
}
int dio_meter_state() { return g.meter_state.load(std::memory_order_relaxed); }
int dio_meter_pending(int meter) {
  return meter >= 0 && meter < 4 ? g.meter_pending[meter].load(std::memory_order_relaxed) : 0;
}

void dio_reset_boot_seq() {
  g.boot_seq.state = 0;
  g.boot_seq.sub = 0;
  g.boot_seq.ticket = -1;
}

int dio_seq_output(int value) {
  uint8_t a = static_cast<uint8_t>(value);
  return seq_single(g.boot_seq, kDioOutput, &a, 1);
}
int dio_seq_request1(uint8_t b0, uint8_t b1) {
  uint8_t a[2] = {b0, b1};
  return seq_checked(g.boot_seq, kDioRequest1, a, 2);
}
int dio_seq_request6(uint8_t b0, uint8_t b1) {
  uint8_t a[2] = {b0, b1};
  return seq_checked(g.boot_seq, kDioRequest6, a, 2);
}

int dio_seq_read_id(int index) {
  dio_seq &s = g.boot_seq;
  if (!g.queue.open.load(std::memory_order_acquire)) return 1;
  switch (s.state) {
    case 0: {
      uint8_t a = static_cast<uint8_t>(index);
      s.ticket = g.queue.push(kDioIdIndex, &a, 1, &s.result);
      if (s.ticket >= 0) s.state = 1;
      return 0;
    }
    case 1:
      if (!g.queue.is_done(s.ticket)) return 0;
      if (s.result.load(std::memory_order_acquire) != 1) { s.state = 6; return 2; }
      s.ticket = g.queue.push(kDioIdentify, nullptr, 0, &s.result);
      if (s.ticket >= 0) s.state = 2;
      return 0;
    case 2:
      if (!g.queue.is_done(s.ticket)) return 0;
      if (s.result.load(std::memory_order_acquire) != 1) { s.state = 6; return 2; }
      std::memcpy(g.id_block + 64, g.id_block, 12);
      s.state = 3;
      return 1;
    case 3: return 1;
    default: return 2;
  }
}

const uint8_t *dio_get_seq_block() { return g.id_block; }

void dio_reset_closing_seq() {
  g.closing_seq.state = 0;
  g.closing_seq.ticket = -1;
}

int dio_seq_closing() {
  if (g.state == 5) return 1;
  uint8_t a = 1;
  return seq_single(g.closing_seq, kDioOutput, &a, 1);
}

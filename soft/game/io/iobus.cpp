// The serial I/O bus: transaction engine, bring-up states, runtime queue.
#include "io/iobus.h"

#include <cstring>

#include "core/log.h"
#include "io/iobus_local.h"
#include "platform/os/clock.h"

namespace {
bus_context g_bus_object;
}
bus_context *const g_bus = &g_bus_object;

namespace {

io_port g_port_choice{};
bool g_port_chosen = false;
io_port g_serial_port{};

bus_context &bus() { return *g_bus; }

int port_write(const uint8_t *b, int n) {
  io_port &p = bus().port;
  return p.ops ? p.ops->write(p.user, b, n) : 1;
}
int port_read(uint8_t *b, int max) {
  io_port &p = bus().port;
  return p.ops ? p.ops->read(p.user, b, max) : 0;
}
void port_flush() {
  io_port &p = bus().port;
  if (p.ops) p.ops->flush(p.user);
}
void port_set_break(int on) {
  io_port &p = bus().port;
  if (p.ops) p.ops->set_break(p.user, on);
}

// Receive ring.
void ring_clear() {
  bus_context &b = bus();
  b.ring_read = b.ring_write = b.ring_count = 0;
}
void ring_fill() {
  bus_context &b = bus();
  uint8_t tmp[256];
  int n = port_read(tmp, sizeof tmp);
  for (int i = 0; i < n && b.ring_count < kRingSize; ++i) {
    b.ring[b.ring_write] = tmp[i];
    b.ring_write = (b.ring_write + 1) % kRingSize;
    ++b.ring_count;
  }
}
void ring_take(uint8_t *out, int n) {
  bus_context &b = bus();
  for (int i = 0; i < n; ++i) {
    out[i] = b.ring[b.ring_read];
    b.ring_read = (b.ring_read + 1) % kRingSize;
  }
  b.ring_count -= n;
}
void port_drain() {
  uint8_t tmp[256];
  for (int i = 0; i < 64 && port_read(tmp, sizeof tmp) > 0; ++i) {
  }
}

void stop_with_error(int code) {
  bus_context &b = bus();
  b.error_code.store(code, std::memory_order_relaxed);
  b.error_detail.store(code == kBusErrNoEcho ? 0 : b.txn.error_kind, std::memory_order_relaxed);
  b.error.store(1, std::memory_order_release);
  b.finished.store(1, std::memory_order_release);
  b.phase = 2;
  sys_log("IOB: bus stopped, error %d-%d\n", code, b.error_detail.load());
}

// Reply checks.
bool check_reset(const bus_txn &, const uint8_t *r) {
  return r[0] == 0xAA && r[1] == 0xAA && r[2] == 0xAA && r[3] == 0x55;
}
bool check_idle(const bus_txn &, const uint8_t *r) {
  return r[0] == 0xAA && r[1] == 0xAA && r[2] == 0x00 && r[3] == 0x00;
}
bool check_enumerate(const bus_txn &, const uint8_t *r) {
  static const uint8_t head[] = {0xAA, 0xAA, 0x00, 0x01, 0x01};
  return std::memcmp(r, head, 5) == 0 && r[6] == iobus_sum(r + 1, 5) && r[5] > 0 &&
         r[5] <= kIobusMaxNodes;
}
bool check_node_info(const bus_txn &, const uint8_t *r) { return r[27] == iobus_sum(r + 7, 20); }
bool check_start(const bus_txn &, const uint8_t *r) {
  return r[12] == iobus_sum(r + 7, 5) && r[11] == 0;
}
bool check_runtime(const bus_txn &t, const uint8_t *r) {
  const uint8_t *a = r + t.echo_len;
  int answer_len = t.reply_len - t.echo_len - 5;
  return r[0] == 0xAA && r[1] == 0x00 && a[0] == 0xAA && a[1] == 0x01 &&
         a[4 + answer_len] == iobus_sum(a + 1, 3 + answer_len);
}

void bringup_txn(const uint8_t *f, int len, bool cs, int reply_len, uint32_t extra, int retries,
                 reply_check check) {
  txn_setup(f, len, cs, reply_len, extra, retries, 0, check, false);
}

// Bring-up states (enter / run / next), stepped by iobus_step.
//  0 clear the context body; -> 1
//  1 64 zero bytes and a flush; -> 2
//  2 break for 500 ms, then 10 ms more; -> 3
//  3 reset frames for 6 s, OR-ing the echoes, then 40 ms; echo -> 4, else error 1
//  4 idle check; -> 5, else restart at 1 (3 times), then error 2
//  5 enumeration; count mismatch restarts at 1 (3 times); -> 6, failure -> 1 (3 times), error 3
//  6 node information of every node, version comparison; download -> 7, else 10; error 4
//  7 boot status 3, 3000 ms pause; -> 8
//  8 pre-download; -> 9, else error 6
//  9 firmware download; done flag -> 12, else -> 0 (bring-up again)
// 10 start every node; -> 11, else error 8
// 11 run state: the runtime queue; a failed packet -> error 9 (the bus is dead)
// 12 halted: power must be switched off
void state_enter(int s) {
  bus_context &b = bus();
  b.sub = 0;
  switch (s) {
    case 3: b.t0 = bus_now(); b.flag = false; break;
    case 6: case 10: b.node_index = 0; b.failed = false; break;
    case 7: boot_set_bios_status(b.fw.node_index, 3); break;
    case 9: fw_prepare(); break;
    case 11:
      b.write_count.store(0, std::memory_order_relaxed);
      b.read_count.store(0, std::memory_order_relaxed);
      b.queue_sub = 0;
      b.ready.store(1, std::memory_order_release);
      b.finished.store(1, std::memory_order_release);
      sys_log("IOB: bus running, %d nodes\n", b.node_count.load());
      break;
    case 12: boot_set_bios_status(-1, 4); sys_log("IOB: bus halted\n"); break;
    default: break;
  }
}

int run_queue();

int state_run(int s) {
  bus_context &b = bus();
  switch (s) {
    case 0: {
      b.ready.store(0, std::memory_order_release);
      b.node_count.store(0, std::memory_order_relaxed);
      std::memset(b.nodes, 0, sizeof b.nodes);
      b.restarts4 = b.restarts5 = b.restarts_count = 0;
      b.write_count.store(0, std::memory_order_relaxed);
      b.read_count.store(0, std::memory_order_relaxed);
      b.fw.node_index = -1;
      b.fw.needed = false;
      b.fw.done = false;
      b.halt = false;
      ring_clear();
      return 1;
    }
    case 1: {
      uint8_t zeros[64] = {};
      port_write(zeros, sizeof zeros);
      port_flush();
      return 1;
    }
    case 2: {
      if (b.sub == 0) {
        port_set_break(1);
        b.t0 = bus_now();
        b.sub = 1;
      }
      uint32_t el = bus_now() - b.t0;
      if (b.sub == 1 && el > 500) {
        port_set_break(0);
        b.sub = 2;
      }
      return b.sub == 2 && el > 510;
    }
    case 3: {
      static const uint8_t reset[] = {0xAA, 0xAA, 0xAA, 0x55};
      if (b.sub == 0) {
        if (bus_now() - b.t0 >= 6000) {
          b.t1 = bus_now();
          b.sub = 2;
          return 0;
        }
        bringup_txn(reset, 4, false, 4, 40, -1, check_reset);
        b.sub = 1;
      }
      if (b.sub == 1) {
        if (txn_run(0)) {
          if (txn_result()) b.flag = true;
          b.sub = 0;
        }
        return 0;
      }
      return bus_now() - b.t1 >= 40;
    }
    case 4: case 5: {
      static const uint8_t idle[] = {0xAA, 0xAA, 0x00, 0x00};
      static const uint8_t enumerate[] = {0xAA, 0xAA, 0x00, 0x01, 0x01, 0x00};
      if (b.sub == 0) {
        if (s == 4) bringup_txn(idle, 4, false, 4, 100, 3, check_idle);
        else bringup_txn(enumerate, 6, true, 7, 1000, 3, check_enumerate);
        b.sub = 1;
      }
      if (!txn_run(0)) return 0;
      b.sub = 0;
      if (s == 5 && txn_result()) b.node_count.store(b.txn.reply[5], std::memory_order_relaxed);
      return 1;
    }
    case 6: case 10: {
      int count = b.node_count.load(std::memory_order_relaxed);
      if (b.node_index >= count) return 1;
      int n = b.node_index + 1;
      if (b.sub == 0) {
        uint8_t f[4] = {0xAA, 0xAA, static_cast<uint8_t>(n), static_cast<uint8_t>(s == 6 ? 0x02 : 0x03)};
        bringup_txn(f, 4, true, s == 6 ? 28 : 13, 100, 3, s == 6 ? check_node_info : check_start);
        b.sub = 1;
      }
      if (!txn_run(0)) return 0;
      b.sub = 0;
      if (!txn_result()) {
        b.failed = true;
        return 1;
      }
      if (s == 6) {
        const uint8_t *r = b.txn.reply;
        iobus_node_record &rec = b.nodes[b.node_index];
        rec.board_type = (uint32_t(r[11]) << 24) | (uint32_t(r[12]) << 16) | (uint32_t(r[13]) << 8) | r[14];
        rec.info_byte = r[15];
        std::memcpy(rec.version, r + 16, 3);
        rec.word0 = r[19] | (uint32_t(r[20]) << 8) | (uint32_t(r[21]) << 16) | (uint32_t(r[22]) << 24);
        rec.word1 = r[23] | (uint32_t(r[24]) << 8) | (uint32_t(r[25]) << 16) | (uint32_t(r[26]) << 24);
        rec.download_needed = 0;
        fw_compare_version(b.node_index);
      }
      ++b.node_index;
      return b.node_index >= count;
    }
    case 7:
      bus_block(3000);
      return 1;
    case 8: {
      if (b.sub == 0) {
        uint8_t f[4] = {0xAA, 0xAA, static_cast<uint8_t>(b.fw.node_index + 1), 0x04};
        bringup_txn(f, 4, true, 13, 100, 3, check_start);
        b.sub = 1;
      }
      if (!txn_run(0)) return 0;
      b.sub = 0;
      return 1;
    }
    case 9: return iobus_download_step();
    case 11: return run_queue();
    case 12: return 0;
    default:
      sys_log("IOB: bad bus state %d\n", s);
      return 1;
  }
}

// The next state, or 13 and above to stop (the error is set here).
int state_next(int s) {
  bus_context &b = bus();
  switch (s) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3:
      if (b.flag) return 4;
      stop_with_error(kBusErrNoEcho);
      return 13;
    case 4:
      if (txn_result()) return 5;
      if (b.restarts4 < 3) { ++b.restarts4; return 1; }
      stop_with_error(kBusErrIdle);
      return 13;
    case 5: {
      if (!txn_result()) {
        if (b.restarts5 < 3) { ++b.restarts5; return 1; }
        stop_with_error(kBusErrEnumerate);
        return 13;
      }
      int found = b.node_count.load(std::memory_order_relaxed);
      if (b.expected_nodes != 0 && b.expected_nodes != found && b.restarts_count < 3) {
        ++b.restarts_count;
        sys_log("IOB: %d nodes found, %d expected\n", found, b.expected_nodes);
        return 1;
      }
      return 6;
    }
    case 6:
      if (b.failed) { stop_with_error(kBusErrNodeInfo); return 13; }
      if (b.halt) return 12;
      return b.fw.needed ? 7 : 10;
    case 7: return 8;
    case 8:
      if (txn_result()) return 9;
      stop_with_error(kBusErrPreDownload);
      return 13;
    case 9: return b.fw.done ? 12 : 0;
    case 10:
      if (b.failed) { stop_with_error(kBusErrStart); return 13; }
      return 11;
    case 11:
      b.dead.store(1, std::memory_order_release);
      b.ready.store(0, std::memory_order_release);
      stop_with_error(kBusErrRuntime);
      return 13;
    default: stop_with_error(kBusErrRuntime); return 13;
  }
}

// Runtime queue: one packet at a time, in ticket order.
int run_queue() {
  bus_context &b = bus();
  switch (b.queue_sub) {
    case 0:
      if (b.write_count.load(std::memory_order_acquire) == b.read_count.load(std::memory_order_relaxed))
        return 0;
      b.queue_sub = 1;
      [[fallthrough]];
    case 1: {
      auto &e = b.queue[b.read_count.load(std::memory_order_relaxed) % kIobusQueueSize];
      uint8_t f[kFrameMax];
      f[0] = 0xAA;
      f[1] = 0x00;
      f[2] = e.node;
      f[3] = e.opcode;
      std::memcpy(f + 4, e.payload, static_cast<size_t>(e.len));
      txn_setup(f, 4 + e.len, true, e.len + e.reply_len + 10, 700, 12, 50, check_runtime, false);
      b.txn.echo_len = e.len + 5;
      b.queue_sub = 2;
      return 0;
    }
    case 2: {
      if (!txn_run(0)) return 0;
      if (!txn_result()) return 1;
      auto &e = b.queue[b.read_count.load(std::memory_order_relaxed) % kIobusQueueSize];
      if (e.reply) std::memcpy(e.reply, b.txn.reply + b.txn.echo_len + 4, static_cast<size_t>(e.reply_len));
      b.read_count.fetch_add(1, std::memory_order_release);
      b.queue_sub = 0;
      return 0;
    }
    default:
      sys_log("IOB: bad queue state %d\n", b.queue_sub);
      b.queue_sub = 0;
      return 0;
  }
}

}  // namespace

// Bus waits and timeouts are against the boards, which answer in real time.
uint32_t bus_now() { return os_device_ms(); }
void bus_block(uint32_t ms) { os_device_sleep_ms(ms); }

uint8_t iobus_sum(const uint8_t *p, int n) {
  uint32_t s = 0;
  for (int i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

int iobus_stuff(const uint8_t *in, int n, uint8_t *out) {
  if (n <= 0) return 0;
  int o = 0;
  out[o++] = in[0];
  for (int i = 1; i < n; ++i) {
    if ((in[i] & 0xF0) == 0xA0) {
      out[o++] = 0xA5;
      out[o++] = static_cast<uint8_t>(~in[i]);
    } else {
      out[o++] = in[i];
    }
  }
  return o;
}

int iobus_round_up_pow2(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

void txn_setup(const uint8_t *frame, int len, bool add_checksum, int reply_len, uint32_t extra_ms,
               int max_retries, uint32_t retry_delay, reply_check check, bool stuff) {
  bus_txn &t = bus().txn;
  if (len > kFrameMax - 1) len = kFrameMax - 1;
  if (reply_len > kReplyMax) reply_len = kReplyMax;
  std::memcpy(t.frame, frame, static_cast<size_t>(len));
  t.len = len;
  t.add_checksum = add_checksum;
  t.reply_len = reply_len;
  t.echo_len = 0;
  t.timeout = extra_ms + 3;
  t.max_retries = max_retries;
  t.retry_delay = retry_delay;
  t.check = check;
  t.stuff = stuff;
  t.retry_count = 0;
  t.result = 0;
  t.error_kind = 0;
  t.phase = kTxnSend;
}

int txn_run(uint32_t pause_ms) {
  bus_txn &t = bus().txn;
  switch (t.phase) {
    case kTxnSend: {
      ring_clear();
      port_drain();
      uint8_t plain[kFrameMax];
      int n = t.len;
      std::memcpy(plain, t.frame, static_cast<size_t>(n));
      if (t.add_checksum) {
        plain[n] = iobus_sum(plain + 1, n - 1);
        ++n;
      }
      int rc;
      if (t.stuff) {
        static uint8_t stuffed[kStuffedMax];
        int sn = iobus_stuff(plain, n, stuffed);
        rc = port_write(stuffed, sn);
      } else {
        rc = port_write(plain, n);
      }
      if (rc != 0) return 0;  // port not open: stay here
      t.start = bus_now();
      if (t.reply_len == 0) {
        if (pause_ms) bus_block(pause_ms);
        t.phase = kTxnSentNoReply;
      } else {
        t.phase = kTxnWait;
      }
      return 0;
    }
    case kTxnWait: {
      ring_fill();
      bus_context &b = bus();
      bool failure = false;
      if (b.ring_count >= t.reply_len) {
        ring_take(t.reply, t.reply_len);
        if (!t.check || t.check(t, t.reply)) {
          t.result = 1;
          return 1;
        }
        failure = true;
      } else if (bus_now() - t.start > t.timeout) {
        if (t.max_retries < 0) {
          t.result = 0;
          t.error_kind = 2;
          return 1;
        }
        failure = true;
      }
      if (!failure) return 0;
      if (t.max_retries >= 0 && t.retry_count < t.max_retries) {
        ++t.retry_count;
        t.fail_time = bus_now();
        t.phase = kTxnRetryWait;
        return 0;
      }
      t.result = 0;
      t.error_kind = 1;
      return 1;
    }
    case kTxnRetryWait:
      if (bus_now() - t.fail_time > t.retry_delay || t.retry_delay == 0) t.phase = kTxnSend;
      return 0;
    case kTxnSentNoReply:
      t.result = 1;
      return 1;
    default:
      sys_log("IOB: bad transaction phase %d\n", t.phase);
      t.result = 0;
      t.error_kind = 1;
      return 1;
  }
}

int txn_result() { return bus().txn.result; }

void iobus_set_port(const io_port &port) {
  g_port_choice = port;
  g_port_chosen = true;
}

void iobus_use_default_port() { g_port_chosen = false; }

void iobus_detach_port() {
  bus_context &b = bus();
  if (b.port.ops) b.port.ops->close(b.port.user);
  b.port = io_port{};
  b.phase = 2;
  g_port_chosen = false;
}

int iobus_open(int use, int baud, int expected_nodes) {
  bus_context &b = bus();
  if (b.port.ops) b.port.ops->close(b.port.user);
  b.phase = 0;
  b.state = 0;
  b.baud = 1;
  b.finished.store(0);
  b.ready.store(0);
  b.error.store(0);
  b.dead.store(0);
  b.error_code.store(0);
  b.error_detail.store(0);
  b.node_count.store(0);
  b.write_count.store(0);
  b.read_count.store(0);
  b.queue_sub = 0;
  b.sub = 0;
  std::memset(b.downloads, 0, sizeof b.downloads);
  std::memset(b.nodes, 0, sizeof b.nodes);
  b.expected_nodes = expected_nodes;
  ring_clear();
  if (g_port_chosen) {
    b.port = g_port_choice;
  } else {
    if (!g_serial_port.ops) g_serial_port = io_port_serial();
    b.port = g_serial_port;
  }
  if (!use) {
    b.finished.store(1, std::memory_order_release);
    b.phase = 2;
    return 1;
  }
  if (b.port.ops->open(b.port.user, "COM2", baud, 8, 0, 1)) {
    b.baud = baud;
    return 0;
  }
  b.error_code.store(kBusErrPort);
  b.error_detail.store(0);
  b.error.store(1, std::memory_order_release);
  b.finished.store(1, std::memory_order_release);
  b.phase = 2;
  b.port.ops->close(b.port.user);
  sys_log("IOB: COM2 cannot be opened\n");
  return 1;
}

void iobus_step() {
  bus_context &b = bus();
  if (b.phase == 2) return;
  if (b.phase == 0) {
    state_enter(b.state);
    b.phase = 1;
  }
  if (state_run(b.state)) {
    int next = state_next(b.state);
    if (next >= 13) {
      b.phase = 2;
    } else {
      b.state = next;
      b.phase = 0;
    }
  }
}

void iobus_close() {
  bus_context &b = bus();
  if (b.port.ops) b.port.ops->close(b.port.user);
}

int iobus_is_finished() { return bus().finished.load(std::memory_order_acquire); }
int iobus_is_ready() { return bus().ready.load(std::memory_order_acquire); }
int iobus_is_dead() { return bus().dead.load(std::memory_order_acquire); }
int iobus_state() { return bus().state; }
int iobus_is_stopped() { return bus().phase == 2; }

int iobus_get_error(int *code, int *detail) {
  bus_context &b = bus();
  int e = b.error.load(std::memory_order_acquire);
  if (code) *code = e ? b.error_code.load() : 0;
  if (detail) *detail = e ? b.error_detail.load() : 0;
  return e;
}

void iobus_clear_error() { bus().error.store(0, std::memory_order_release); }

int iobus_node_count() { return bus().node_count.load(std::memory_order_acquire); }

const iobus_node_record *iobus_node_info(int node) {
  if (node < 1 || node > iobus_node_count() || node > kIobusMaxNodes) return nullptr;
  return &bus().nodes[node - 1];
}

int iobus_node_kind(int node) {
  if (node == 255) return kKindNone;
  const iobus_node_record *r = iobus_node_info(node);
  if (!r) return kKindNone;
  switch (r->board_type) {
    case kBoardCardRw: return kKindCardRw;
    case kBoardGunIo: return kKindGunIo;
    case kBoardMainIo: return kKindMainIo;
    default: return kKindOther;
  }
}

int32_t iobus_enqueue(int node, int opcode, const uint8_t *payload, int len, uint8_t *reply,
                      int reply_len) {
  if (node == 255) return 0;
  bus_context &b = bus();
  if (!iobus_is_ready() || iobus_is_dead()) return -1;
  if (len < 0 || len > kIobusMaxPayload || reply_len < 0 || reply_len > kIobusMaxAnswer) return -1;
  uint32_t w = b.write_count.load(std::memory_order_relaxed);
  if (w - b.read_count.load(std::memory_order_acquire) >= kIobusQueueSize) {
    sys_log("IOB: queue full\n");
    return -1;
  }
  auto &e = b.queue[w % kIobusQueueSize];
  e.node = static_cast<uint8_t>(node);
  e.opcode = static_cast<uint8_t>(opcode);
  if (len) std::memcpy(e.payload, payload, static_cast<size_t>(len));
  e.len = len;
  e.reply = reply;
  e.reply_len = reply_len;
  b.write_count.store(w + 1, std::memory_order_release);
  return static_cast<int32_t>(w & 0x7FFFFFFF);
}

int iobus_is_done(int32_t ticket) {
  if (ticket < 0) return 0;
  uint32_t diff = (bus().read_count.load(std::memory_order_acquire) - static_cast<uint32_t>(ticket)) & 0x7FFFFFFF;
  return diff != 0 && diff < 0x40000000;
}

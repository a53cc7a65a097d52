// The card unit runner: board and unit resets at start-up, then the queued commands one at a time
// per board (the board token), each as a step machine over bus packets with busy polls, resends
// after 60 passes and unit resets.
//
// Requesters write a queue entry under the unit's lock and then advance the queued count; the
// runner steps a unit under the same lock, writes the result word before it advances the done
// count, so a requester that sees its ticket done also sees the result and any filled buffer.
#include "io/card_units.h"

#include <cstring>
#include <mutex>

#include "core/log.h"
#include "io/board_link.h"
#include "io/cardrw.h"
#include "io/card_data.h"
#include "io/card_cache.h"
#include "io/card_ops.h"
#include "io/input.h"
#include "io/iobus.h"
#include "platform/os/clock.h"

namespace {

constexpr int kResendPasses = 60;
constexpr int kResetErrorLimit = 5;    // a reset fails at its fifth error
constexpr int kMotionErrorLimit = 5;   // other commands give up after more than five
constexpr int kAcceptResetLimit = 5;
constexpr uint32_t kReadPollMs = 2000;
constexpr int kReadAnswer = 130;
constexpr int kDataPayload = 129;

// Unit states.
enum unit_state : int {
  kStateStart = 0,       // waits for the bus bring-up
  kStateBoardReset = 1,
  kStateUnitReset = 2,
  kStateIdle = 3,
  kStateToken = 4,       // waits for the board's token
  kStateCommand = 5,
  kStateFailed = 7,
};

struct queue_entry {
  int code = 0;
  int slot = 0;
  cardrw_arg arg;
  std::atomic<int32_t> *result = nullptr;
};

// One level of a nested step machine: its phase, error count, unit resets and passes to wait.
struct level {
  int phase = 0;
  int errors = 0;
  int resets = 0;
  int wait = 0;
};

struct cardrw_unit {
  std::mutex lock;
  std::atomic<int> state{kStateStart};
  std::atomic<int> running{0}, failed{0};
  std::atomic<int> fail_slot{0}, fail_command{0};
  int slot = 0;
  queue_entry entries[kCardrwQueueSize];
  std::atomic<uint32_t> queued{0}, done{0};
  // The current command: its levels (command, accept, reset) and the exchange in flight.
  level top, acc, rst;
  int ex_phase = 0;          // 0 command, 1 wait before the poll, 2 poll
  uint32_t ex_poll_at = 0;
  int pk_phase = 0;          // 0 send, 1 wait for the answer
  int32_t pk_ticket = -1;
  uint32_t pk_since = 0;
  uint8_t reply[kReadAnswer] = {};
  std::atomic<uint8_t> flags[7] = {};
  std::atomic<int> held{0}, waiting{0}, taken{0};
  int token = 0;

  void clear_work() {
    top = level{};
    acc = level{};
    rst = level{};
    ex_phase = 0;
    pk_phase = 0;
    pk_ticket = -1;
  }
};

cardrw_unit g_units[kCardSlots];
int g_tokens[kCardrwBoards];
std::atomic<int> g_failures[kCardrwBoards][3];

bool slot_ok(int slot) { return slot >= 0 && slot < kCardSlots; }
int board_of(int slot) { return slot / 2; }
int unit_of(int slot) { return slot & 1; }
int board_node(int slot) { return input_board_node(board_of(slot)); }
uint8_t op(const cardrw_unit &u, int base) { return static_cast<uint8_t>(unit_of(u.slot) * 64 + base); }

void clear_status_words(cardrw_unit &u) {
  u.held.store(0, std::memory_order_release);
  u.waiting.store(0, std::memory_order_release);
  u.taken.store(0, std::memory_order_release);
}

// One bus packet to the unit's board: 0 waiting, 1 answered (u.reply), -1 the bus cannot carry
// it (not running, dead, or the answer overdue).
int packet(cardrw_unit &u, uint8_t opcode, const uint8_t *payload, int len, int reply_len) {
  if (u.pk_phase == 0) {
    int node = board_node(u.slot);
    if (node == 255) return -1;
    std::memset(u.reply, 0, sizeof u.reply);
    u.pk_ticket = iobus_enqueue(node, opcode, payload, len, u.reply, reply_len);
    if (u.pk_ticket < 0) {
      // A full bus queue clears; a bus that is not running does not.
      return iobus_is_ready() && !iobus_is_dead() ? 0 : -1;
    }
    u.pk_since = os_device_ms();
    u.pk_phase = 1;
    return 0;
  }
  if (iobus_is_done(u.pk_ticket)) {
    u.pk_phase = 0;
    return 1;
  }
  if (iobus_is_dead() || os_device_ms() - u.pk_since > kDriverTimeoutMs) {
    u.pk_phase = 0;
    return -1;
  }
  return 0;
}

// One opcode with its busy polls (poll_op < 0: busy is an error): 0 running, 1 done (status 0),
// 2 error status, 3 the bus failed.
int exchange(cardrw_unit &u, uint8_t opcode, const uint8_t *payload, int len, int reply_len, int poll_op,
             uint32_t poll_ms) {
  if (u.ex_phase == 1) {
    if (static_cast<int32_t>(os_device_ms() - u.ex_poll_at) < 0) return 0;
    u.ex_phase = 2;
  }
  uint8_t sent = u.ex_phase == 2 ? static_cast<uint8_t>(poll_op) : opcode;
  int r = packet(u, sent, payload, len, reply_len);
  if (r == 0) return 0;
  if (r < 0) {
    u.ex_phase = 0;
    return 3;
  }
  uint8_t status = u.reply[1];
  if (status == 0) {
    u.ex_phase = 0;
    return 1;
  }
  if (status == 1 && poll_op >= 0) {
    u.ex_phase = 1;
    u.ex_poll_at = os_device_ms() + poll_ms;
    return 0;
  }
  u.ex_phase = 0;
  return 2;
}

int motion(cardrw_unit &u, uint8_t m, bool with_poll, uint32_t poll_ms = 0) {
  const uint8_t arg[2] = {0x01, m};
  return exchange(u, op(u, 0x14), arg, 2, 2, with_poll ? op(u, 0x15) : -1, poll_ms);
}

// Passes to wait before a resend; true while waiting.
bool waiting_out(level &l) {
  if (l.wait <= 0) return false;
  --l.wait;
  return true;
}

// Status read: 0 running, 1 flags stored, 3 failed.
int status_read(cardrw_unit &u) {
  const uint8_t arg = 0x00;
  int r = packet(u, op(u, 0x12), &arg, 1, 2);
  if (r == 0) return 0;
  if (r < 0) return 3;
  static const int kBits[7] = {7, 6, 5, 4, 2, 1, 0};
  for (int i = 0; i < 7; ++i) u.flags[i].store(u.reply[1] >> kBits[i] & 1, std::memory_order_relaxed);
  return 1;
}

// Board reset (board-level opcodes) or unit reset: 0 running, 1 done (status words cleared),
// 3 failed after five errors or a bus failure.
int reset(cardrw_unit &u, level &l, bool board) {
  if (waiting_out(l)) return 0;
  const uint8_t arg = 0x00;
  int r = board ? exchange(u, 0x00, &arg, 1, 2, 0x01, 0) : exchange(u, op(u, 0x10), &arg, 1, 2, op(u, 0x11), 0);
  if (r == 0) return 0;
  if (r == 1) {
    clear_status_words(u);
    l = level{};
    return 1;
  }
  if (r == 3 || ++l.errors >= kResetErrorLimit) {
    l = level{};
    return 3;
  }
  l.wait = kResendPasses;
  return 0;
}

// Accept (motion 1, no poll): resends after errors, a unit reset after the sixth, at most five
// resets. 0 running, 1 done (waiting set), 3 failed.
int accept(cardrw_unit &u) {
  level &l = u.acc;
  if (waiting_out(l)) return 0;
  if (l.phase == 1) {
    int r = reset(u, u.rst, false);
    if (r == 0) return 0;
    if (r == 3) {
      l = level{};
      return 3;
    }
    l.phase = 0;
    l.errors = 0;
    return 0;
  }
  int r = motion(u, 0x01, false);
  if (r == 0) return 0;
  if (r == 1) {
    u.waiting.store(1, std::memory_order_release);
    l = level{};
    return 1;
  }
  if (r == 3) {
    l = level{};
    return 3;
  }
  if (++l.errors > kMotionErrorLimit) {
    if (l.resets >= kAcceptResetLimit) {
      l = level{};
      return 3;
    }
    ++l.resets;
    l.phase = 1;
  }
  l.wait = kResendPasses;
  return 0;
}

// Read, write and header write after more than five errors: a unit reset when retry is allowed
// (result 4, the board's failure counter + 1), else 3.
int give_up(cardrw_unit &u, const queue_entry &e, int kind) {
  if (!e.arg.retry_allowed) return kCardrwFailed;
  int r = reset(u, u.rst, false);
  if (r == 0) return 0;
  if (r == 3) return kCardrwFailed;
  g_failures[board_of(u.slot)][kind].fetch_add(1, std::memory_order_relaxed);
  return kCardrwResetDone;
}

// Counts an error of a read or write phase; true when the command gives up.
bool count_error(level &l, int restart_phase) {
  if (++l.errors > kMotionErrorLimit) {
    l.phase = 9;
    return true;
  }
  l.wait = kResendPasses;
  l.phase = restart_phase;
  return false;
}

// The answer r to phase 1 of a read or write: on to phase 2 when done, else an error counted and
// phase 1 again. 0 while running, kCardrwFailed when the unit failed.
int first_phase_answer(level &l, int r) {
  if (r == 0) return 0;
  if (r == 3) return kCardrwFailed;
  if (r == 1) l.phase = 2;
  else count_error(l, 1);
  return 0;
}

int cmd_take_in(cardrw_unit &u) {
  level &l = u.top;
  int r;
  switch (l.phase) {
    case 0:  // status read first
      r = status_read(u);
      if (r != 1) return r == 3 ? kCardrwFailed : 0;
      l.phase = u.flags[6].load(std::memory_order_relaxed) ? 1 : 2;
      return 0;
    case 1:  // fault: a unit reset ends the command
      r = reset(u, u.rst, false);
      if (r == 0) return 0;
      return r == 1 ? kCardrwDone : kCardrwFailed;
    case 2:
      if (u.held.load(std::memory_order_relaxed) || !u.waiting.load(std::memory_order_relaxed)) return kCardrwRefused;
      l.phase = 3;
      [[fallthrough]];
    case 3:
      if (waiting_out(l)) return 0;
      r = motion(u, 0x00, false);
      if (r == 0) return 0;
      if (r == 3) return kCardrwFailed;
      if (r == 1) {
        l.phase = 4;
      } else if (++l.errors > kMotionErrorLimit) {
        l.phase = 5;
      } else {
        l.wait = kResendPasses;
      }
      return 0;
    case 4:
    case 5:  // the status after the motion (4) or after its errors (5)
      r = status_read(u);
      if (r != 1) return r == 3 ? kCardrwFailed : 0;
      if (u.flags[6].load(std::memory_order_relaxed)) {
        l.phase = 1;
        return 0;
      }
      if (l.phase == 4) {
        u.waiting.store(0, std::memory_order_release);
        u.held.store(u.flags[0].load(std::memory_order_relaxed), std::memory_order_release);
        return kCardrwDone;
      }
      if (u.flags[0].load(std::memory_order_relaxed)) {
        u.held.store(1, std::memory_order_release);
        u.waiting.store(0, std::memory_order_release);
        return kCardrwRefused;
      }
      return kCardrwFailed;
    default: return kCardrwFailed;
  }
}

int cmd_eject(cardrw_unit &u) {
  level &l = u.top;
  int r;
  if (l.phase == 0) {
    if (!u.held.load(std::memory_order_relaxed)) return kCardrwRefused;
    l.phase = 1;
  }
  if (l.phase == 1) {
    r = motion(u, 0x02, true);
    if (r == 0) return 0;
    if (r == 3) return kCardrwFailed;
    if (r == 1) {
      clear_status_words(u);
      return kCardrwDone;
    }
    l.phase = 2;  // an error: a unit reset, then as done
    return 0;
  }
  r = reset(u, u.rst, false);
  if (r == 0) return 0;
  return r == 1 ? kCardrwDone : kCardrwFailed;
}

int cmd_read(cardrw_unit &u, const queue_entry &e) {
  level &l = u.top;
  int r;
  switch (l.phase) {
    case 0:
      if (!u.held.load(std::memory_order_relaxed)) return kCardrwRefused;
      l.phase = 1;
      [[fallthrough]];
    case 1:
      if (waiting_out(l)) return 0;
      return first_phase_answer(l, motion(u, 0x04, true, kReadPollMs));
    case 2: {
      const uint8_t arg = 0x00;
      r = packet(u, op(u, 0x18), &arg, 1, kReadAnswer);
      if (r == 0) return 0;
      if (r < 0) return kCardrwFailed;
      if (u.reply[1] != 0) {
        count_error(l, 1);
        return 0;
      }
      if (e.arg.target) {
        std::memcpy(e.arg.target, u.reply + 2, 64);
        e.arg.target[64] = u.reply[66];
      }
      return kCardrwDone;
    }
    default: return give_up(u, e, 0);
  }
}

// Write (7) and header write (9): the data transfer, then motion 5 or the header opcode.
int cmd_write(cardrw_unit &u, const queue_entry &e, bool header) {
  level &l = u.top;
  int r;
  switch (l.phase) {
    case 0:
      if (!u.held.load(std::memory_order_relaxed)) return kCardrwRefused;
      l.phase = 1;
      [[fallthrough]];
    case 1: {
      if (waiting_out(l)) return 0;
      uint8_t payload[kDataPayload] = {0x08};
      if (e.arg.source) std::memcpy(payload + 1, e.arg.source, header ? kCardHeaderSize : kCardImageSize);
      return first_phase_answer(l, exchange(u, op(u, 0x16), payload, kDataPayload, 2, -1, 0));
    }
    case 2: {
      const uint8_t arg = 0x00;
      r = header ? exchange(u, op(u, 0x1E), &arg, 1, 2, op(u, 0x1F), 0) : motion(u, 0x05, true);
      if (r == 0) return 0;
      if (r == 3) return kCardrwFailed;
      if (r == 1) return kCardrwDone;
      count_error(l, 1);
      return 0;
    }
    default: return give_up(u, e, header ? 2 : 1);
  }
}

int cmd_check_inserted(cardrw_unit &u) {
  level &l = u.top;
  int r;
  switch (l.phase) {
    case 0:
      if (u.held.load(std::memory_order_relaxed) || !u.waiting.load(std::memory_order_relaxed)) return kCardrwRefused;
      l.phase = 1;
      [[fallthrough]];
    case 1:
      r = status_read(u);
      if (r != 1) return r == 3 ? kCardrwFailed : 0;
      if (u.flags[6].load(std::memory_order_relaxed)) {
        l.phase = 2;  // fault: a unit reset, accept again, then check again
        return 0;
      }
      if (u.flags[0].load(std::memory_order_relaxed)) {
        u.held.store(1, std::memory_order_release);
        u.waiting.store(0, std::memory_order_release);
      }
      return kCardrwDone;
    case 2:
      r = reset(u, u.rst, false);
      if (r == 0) return 0;
      if (r == 3) return kCardrwFailed;
      l.phase = 3;
      return 0;
    default:
      r = accept(u);
      if (r == 0) return 0;
      if (r == 3) return kCardrwFailed;
      l.phase = 1;
      return 0;
  }
}

int cmd_check_taken(cardrw_unit &u) {
  level &l = u.top;
  int r;
  switch (l.phase) {
    case 0:
      if (u.held.load(std::memory_order_relaxed)) return kCardrwRefused;
      l.phase = 1;
      [[fallthrough]];
    case 1:
      r = status_read(u);
      if (r != 1) return r == 3 ? kCardrwFailed : 0;
      if (u.flags[6].load(std::memory_order_relaxed)) {
        l.phase = 2;
        return 0;
      }
      if (!u.flags[5].load(std::memory_order_relaxed)) u.taken.store(1, std::memory_order_release);
      return kCardrwDone;
    default:
      r = reset(u, u.rst, false);
      if (r == 0) return 0;
      return r == 1 ? kCardrwDone : kCardrwFailed;
  }
}

// One step of the queued command: 0 running, else its result.
int run_command(cardrw_unit &u, const queue_entry &e) {
  int r;
  switch (e.code) {
    case kCardrwBoardReset:
      r = reset(u, u.rst, true);
      return r == 0 ? 0 : r == 1 ? kCardrwDone : kCardrwFailed;
    case kCardrwUnitReset:
      r = reset(u, u.rst, false);
      return r == 0 ? 0 : r == 1 ? kCardrwDone : kCardrwFailed;
    case kCardrwStatusRead:
      r = status_read(u);
      return r == 0 ? 0 : r == 1 ? kCardrwDone : kCardrwFailed;
    case kCardrwAccept:
      if (u.top.phase == 0) {
        if (u.held.load(std::memory_order_relaxed) || u.waiting.load(std::memory_order_relaxed)) return kCardrwRefused;
        u.top.phase = 1;
      }
      r = accept(u);
      return r == 0 ? 0 : r == 1 ? kCardrwDone : kCardrwFailed;
    case kCardrwTakeIn: return cmd_take_in(u);
    case kCardrwEject: return cmd_eject(u);
    case kCardrwRead: return cmd_read(u, e);
    case kCardrwWrite: return cmd_write(u, e, false);
    case kCardrwCheckInserted: return cmd_check_inserted(u);
    case kCardrwWriteHeader: return cmd_write(u, e, true);
    case kCardrwCheckTaken: return cmd_check_taken(u);
    default:
      sys_log("CARD: slot %d: unknown command %d\n", u.slot, e.code);
      return kCardrwFailed;
  }
}

void fail_unit(cardrw_unit &u, int slot, int command) {
  sys_log("CARD: slot %d: unit failed in command %d\n", u.slot, command);
  u.fail_slot.store(slot, std::memory_order_relaxed);
  u.fail_command.store(command, std::memory_order_relaxed);
  u.failed.store(1, std::memory_order_release);
  u.state.store(kStateFailed, std::memory_order_release);
}

void unit_step(int slot) {
  cardrw_unit &u = g_units[slot];
  std::lock_guard<std::mutex> g(u.lock);
  switch (u.state.load(std::memory_order_relaxed)) {
    case kStateStart:
      if (slot & 1) {
        // The second unit of a board waits for the first one's board reset and takes over its
        // context, so each board is reset once.
        cardrw_unit &first = g_units[slot - 1];
        int s = first.state.load(std::memory_order_acquire);
        if (s < kStateUnitReset) return;
        if (s == kStateFailed && first.fail_command.load(std::memory_order_relaxed) == kCardrwBoardReset) {
          u.running.store(0, std::memory_order_release);
          fail_unit(u, slot, kCardrwBoardReset);
          return;
        }
        clear_status_words(u);
        u.clear_work();
        u.state.store(kStateUnitReset, std::memory_order_release);
        return;
      }
      if (!iobus_is_finished()) return;
      if (iobus_is_ready() && board_node(slot) != 255) {
        u.state.store(kStateBoardReset, std::memory_order_release);
        return;
      }
      u.running.store(0, std::memory_order_release);
      fail_unit(u, slot, kCardrwBoardReset);  // no board: both units of it fail
      return;
    case kStateBoardReset: {
      int r = reset(u, u.rst, true);
      if (r == 0) return;
      u.clear_work();
      if (r == 3) fail_unit(u, slot, kCardrwBoardReset);
      else u.state.store(kStateUnitReset, std::memory_order_release);
      return;
    }
    case kStateUnitReset: {
      int r = reset(u, u.rst, false);
      if (r == 0) return;
      u.clear_work();
      if (r == 3) {
        fail_unit(u, slot, kCardrwUnitReset);
        return;
      }
      u.running.store(1, std::memory_order_release);
      u.state.store(kStateIdle, std::memory_order_release);
      return;
    }
    case kStateIdle:
      if (u.done.load(std::memory_order_relaxed) == u.queued.load(std::memory_order_acquire)) return;
      u.state.store(kStateToken, std::memory_order_release);
      [[fallthrough]];
    case kStateToken: {
      int &tokens = g_tokens[board_of(slot)];
      if (tokens <= 0) return;
      --tokens;
      u.token = 1;
      u.clear_work();
      u.state.store(kStateCommand, std::memory_order_release);
    }
      [[fallthrough]];
    case kStateCommand: {
      queue_entry &e = u.entries[u.done.load(std::memory_order_relaxed) % kCardrwQueueSize];
      int r = run_command(u, e);
      if (r == 0) return;
      u.token = 0;
      int &tokens = g_tokens[board_of(slot)];
      if (tokens < 1) ++tokens;
      u.clear_work();
      if (e.result) e.result->store(r, std::memory_order_release);
      u.done.fetch_add(1, std::memory_order_release);
      if (r != kCardrwFailed) {
        u.state.store(kStateIdle, std::memory_order_release);
        return;
      }
      // A failing command completes with 3, and so does every entry queued behind it, so that no
      // requester waits for a unit that has stopped and nothing stale runs after its reset.
      fail_unit(u, e.slot, e.code);
      while (u.done.load(std::memory_order_relaxed) != u.queued.load(std::memory_order_acquire)) {
        queue_entry &rest = u.entries[u.done.load(std::memory_order_relaxed) % kCardrwQueueSize];
        if (rest.result) rest.result->store(kCardrwFailed, std::memory_order_release);
        u.done.fetch_add(1, std::memory_order_release);
      }
      return;
    }
    case kStateFailed:
    default:
      return;
  }
}

int32_t enqueue_locked(cardrw_unit &u, const cardrw_arg *arg, int slot, int command,
                       std::atomic<int32_t> *result) {
  if (!u.running.load(std::memory_order_acquire) || u.failed.load(std::memory_order_acquire)) return -1;
  uint32_t q = u.queued.load(std::memory_order_relaxed);
  if (q - u.done.load(std::memory_order_acquire) >= kCardrwQueueSize) return -1;
  queue_entry &e = u.entries[q % kCardrwQueueSize];
  e.code = command;
  e.slot = slot;
  e.arg = arg ? *arg : cardrw_arg{};
  e.result = result;
  if (result) result->store(0, std::memory_order_relaxed);
  u.queued.store(q + 1, std::memory_order_release);
  return static_cast<int32_t>(q & 0x7FFFFFFF);
}

}  // namespace

int32_t cardrw_enqueue(const cardrw_arg *arg, int slot, int command, std::atomic<int32_t> *result) {
  if (!slot_ok(slot) || command < 0 || command >= kCardrwCommandCount) return -1;
  cardrw_unit &u = g_units[slot];
  std::lock_guard<std::mutex> g(u.lock);
  return enqueue_locked(u, arg, slot, command, result);
}

int cardrw_op_done(int slot, int32_t ticket) {
  if (!slot_ok(slot) || ticket < 0) return 0;
  uint32_t diff = (g_units[slot].done.load(std::memory_order_acquire) - static_cast<uint32_t>(ticket)) & 0x7FFFFFFF;
  return diff != 0 && diff < 0x40000000;
}

int cardrw_command_step(int slot, int32_t *ticket, std::atomic<int32_t> *result, int command,
                        const cardrw_arg *arg) {
  if (*ticket < 0) {
    *ticket = cardrw_enqueue(arg, slot, command, result);
    return *ticket < 0 ? kCardrwFailed : 0;
  }
  if (cardrw_op_done(slot, *ticket)) {
    *ticket = -1;
    return result->load(std::memory_order_acquire);
  }
  if (!cardrw_unit_ready(slot)) {
    *ticket = -1;
    return kCardrwFailed;
  }
  return 0;
}

int32_t cardrw_queue_card_check(int slot, std::atomic<int32_t> *result) {
  return cardrw_enqueue(nullptr, slot, kCardrwCheckInserted, result);
}

int32_t cardrw_queue_intake(int slot, std::atomic<int32_t> *result) {
  return cardrw_enqueue(nullptr, slot, kCardrwAccept, result);
}

int32_t cardrw_request_reset(int slot) {
  if (!slot_ok(slot)) return -1;
  cardrw_unit &u = g_units[slot];
  std::lock_guard<std::mutex> g(u.lock);
  if (u.failed.load(std::memory_order_relaxed) &&
      u.fail_command.load(std::memory_order_relaxed) != kCardrwBoardReset) {
    u.failed.store(0, std::memory_order_release);
    u.fail_slot.store(0, std::memory_order_relaxed);
    u.fail_command.store(0, std::memory_order_relaxed);
    u.clear_work();
    u.running.store(1, std::memory_order_release);  // also a unit whose first unit reset failed
    u.state.store(kStateIdle, std::memory_order_release);
  }
  return enqueue_locked(u, nullptr, slot, kCardrwUnitReset, nullptr);
}

void cardrw_reset_all() {
  for (int s = 0; s < kCardSlots; ++s) cardrw_request_reset(s);
}

int cardrw_unit_ready(int slot) {
  if (!slot_ok(slot)) return 0;
  int node = board_node(slot);
  if (node == 255 || node < 1 || node > iobus_node_count()) return 0;
  return !g_units[slot].failed.load(std::memory_order_acquire);
}

int cardrw_card_held(int slot) { return slot_ok(slot) ? g_units[slot].held.load(std::memory_order_acquire) : 0; }
int cardrw_card_waiting(int slot) { return slot_ok(slot) ? g_units[slot].waiting.load(std::memory_order_acquire) : 0; }
int cardrw_card_taken(int slot) { return slot_ok(slot) ? g_units[slot].taken.load(std::memory_order_acquire) : 0; }

int cardrw_unit_start_result(int slot) {
  if (!slot_ok(slot)) return -1;
  int s = g_units[slot].state.load(std::memory_order_acquire);
  if (s == kStateFailed) return -1;
  return s < kStateIdle ? 0 : 1;
}

int cardrw_unit_state(int slot) { return slot_ok(slot) ? g_units[slot].state.load(std::memory_order_acquire) : -1; }

int cardrw_unit_failure(int slot, int *failed_slot, int *command) {
  if (!slot_ok(slot) || !g_units[slot].failed.load(std::memory_order_acquire)) return 0;
  if (failed_slot) *failed_slot = g_units[slot].fail_slot.load(std::memory_order_relaxed);
  if (command) *command = g_units[slot].fail_command.load(std::memory_order_relaxed);
  return 1;
}

int cardrw_status_flag(int slot, int flag) {
  if (!slot_ok(slot) || flag < 0 || flag > 6) return 0;
  return g_units[slot].flags[flag].load(std::memory_order_relaxed);
}

int cardrw_failure_count(int board, int kind) {
  if (board < 0 || board >= kCardrwBoards || kind < 0 || kind > 2) return 0;
  return g_failures[board][kind].load(std::memory_order_relaxed);
}

void cardrw_unit_init() {
  for (int s = 0; s < kCardSlots; ++s) {
    cardrw_unit &u = g_units[s];
    std::lock_guard<std::mutex> g(u.lock);
    u.state.store(kStateStart, std::memory_order_release);
    u.running.store(0);
    u.failed.store(0);
    u.fail_slot.store(0);
    u.fail_command.store(0);
    u.slot = s;
    for (auto &e : u.entries) e = queue_entry{};
    u.queued.store(0);
    u.done.store(0);
    u.clear_work();
    for (auto &f : u.flags) f.store(0);
    clear_status_words(u);
    u.token = 0;
  }
  for (int &t : g_tokens) t = 1;
  for (auto &b : g_failures)
    for (auto &c : b) c.store(0);
}

void cardrw_run_units() {
  for (int s = 0; s < kCardSlots; ++s) unit_step(s);
}

// ---- the I/O thread's calls ----

void cardrw_init_all() {
  cardrw_unit_init();
  carddata_init();
  carddata_select_layout(4);
  carddata_register_unit_check();
  cardcache_init();
  cardrw_ops_init();
}

void cardrw_runner_step() { cardrw_run_units(); }

int cardrw_check_start(int *errbits) {
  int busy = 0;
  for (int s = 0; s < kCardSlots; ++s) {
    int r = cardrw_unit_start_result(s);
    if (r == 0) busy = 1;
    if (r < 0 && errbits) *errbits |= s < 2 ? 4 : 8;
  }
  return !busy;
}

// The board drivers' request queue and packet helper.
#include "io/board_link.h"

#include <cstring>

#include "io/iobus.h"
#include "platform/os/clock.h"

void board_queue::reset() {
  std::lock_guard<std::mutex> g(lock);
  queued.store(0, std::memory_order_relaxed);
  done.store(0, std::memory_order_relaxed);
  open.store(0, std::memory_order_release);
}

int32_t board_queue::push(uint8_t code, const uint8_t *arg, int arg_len, std::atomic<int32_t> *result) {
  std::lock_guard<std::mutex> g(lock);
  if (!open.load(std::memory_order_acquire)) return -1;
  uint32_t q = queued.load(std::memory_order_relaxed);
  if (q - done.load(std::memory_order_acquire) >= kBoardQueueSize) return -1;
  board_request &e = entries[q % kBoardQueueSize];
  e.code = code;
  std::memset(e.arg, 0, sizeof e.arg);
  if (arg && arg_len > 0) std::memcpy(e.arg, arg, static_cast<size_t>(arg_len > 64 ? 64 : arg_len));
  e.result = result;
  if (result) result->store(0, std::memory_order_relaxed);
  queued.store(q + 1, std::memory_order_release);
  return static_cast<int32_t>(q & 0x7FFFFFFF);
}

int board_queue::is_done(int32_t ticket) const {
  if (ticket < 0) return 0;
  uint32_t diff = (done.load(std::memory_order_acquire) - static_cast<uint32_t>(ticket)) & 0x7FFFFFFF;
  return diff != 0 && diff < 0x40000000;
}

void board_queue::complete(int32_t value) {
  board_request &e = front();
  if (e.result) e.result->store(value, std::memory_order_release);
  done.fetch_add(1, std::memory_order_release);
}

void board_queue::fail_all(int32_t value) {
  std::lock_guard<std::mutex> g(lock);
  open.store(0, std::memory_order_release);
  while (pending()) complete(value);
}

int bus_request::step(int node, int opcode, const uint8_t *payload, int len, int reply_len) {
  if (phase == 0) {
    std::memset(reply, 0, sizeof reply);
    if (reply_len > static_cast<int>(sizeof reply)) return -1;
    ticket = iobus_enqueue(node, opcode, payload, len, reply, reply_len);
    if (ticket < 0) return -1;
    since = os_device_ms();
    phase = 1;
    return 0;
  }
  if (iobus_is_done(ticket)) {
    phase = 0;
    return 1;
  }
  if (iobus_is_dead() || os_device_ms() - since > kDriverTimeoutMs) {
    phase = 0;
    return -1;
  }
  return 0;
}

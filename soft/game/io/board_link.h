// What the board drivers share: the request queue that other tasks fill, and one bus packet in
// flight with its time-out.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int kBoardQueueSize = 32;
// A packet that has not completed after this long (real time) fails its driver: the bus retries a packet for
// about 10 s, and one packet may wait behind another's retries.
constexpr uint32_t kDriverTimeoutMs = 20000;

struct board_request {
  uint8_t code;
  uint8_t arg[64];
  std::atomic<int32_t> *result;
};

// Filled by any thread, emptied by the "I/O" thread.
struct board_queue {
  std::mutex lock;
  board_request entries[kBoardQueueSize];
  std::atomic<uint32_t> queued{0}, done{0};
  std::atomic<int> open{0};

  void reset();
  // The ticket, or -1 while the queue is closed or full.
  int32_t push(uint8_t code, const uint8_t *arg, int arg_len, std::atomic<int32_t> *result);
  int is_done(int32_t ticket) const;  // 0 for -1
  bool pending() const { return done.load(std::memory_order_relaxed) != queued.load(std::memory_order_acquire); }
  board_request &front() { return entries[done.load(std::memory_order_relaxed) % kBoardQueueSize]; }
  void complete(int32_t value);       // writes the front's result and advances
  // Closes the queue and completes every waiting request with `value` (a stopped driver).
  void fail_all(int32_t value);
};

// One bus packet: enqueue, wait, answer; "I/O" thread.
struct bus_request {
  int32_t ticket = -1;
  int phase = 0;          // 0 send, 1 wait
  uint32_t since = 0;
  uint8_t reply[80];

  void reset() { phase = 0; ticket = -1; }
  // 0 waiting, 1 answered (reply holds the answer), -1 failed: bus not running, dead, or the
  // answer is overdue.
  int step(int node, int opcode, const uint8_t *payload, int len, int reply_len);
};

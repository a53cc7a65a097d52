// Shared state of the bus machine and its firmware download (iobus.cpp, fw_download.cpp only).
#pragma once
#include <atomic>
#include <cstdint>

#include "io/iobus.h"

constexpr int kRingSize = 4096;            // holds the longest runtime reply
constexpr int kFrameMax = 4 + kIobusMaxPayload + 1;
constexpr int kStuffedMax = 2 * kFrameMax + 1;
constexpr int kReplyMax = kIobusMaxPayload + kIobusMaxAnswer + 10;
constexpr uint32_t kFwBufferMax = 65536;
constexpr int kFwBlocksMax = 512;
constexpr int kRepeatLimit = 10;          // repeats of a status, map, loader or check query
constexpr int kResendRounds = 8;          // block-map rounds before a download gives up
constexpr int kDownloadsPerNode = 2;      // a download and one retry per node and power-up

struct bus_txn;
using reply_check = bool (*)(const bus_txn &t, const uint8_t *r);

// Transaction phases.
enum txn_phase { kTxnSend = 0, kTxnWait = 3, kTxnRetryWait = 4, kTxnSentNoReply = 5 };

struct bus_txn {
  uint8_t frame[kFrameMax];
  int len = 0;
  bool add_checksum = false;
  int reply_len = 0;
  int echo_len = 0;            // runtime packets: the echo before the answer
  uint32_t start = 0;
  uint32_t timeout = 0;
  int max_retries = 0;         // -1: none
  uint32_t retry_delay = 0;
  reply_check check = nullptr;
  int retry_count = 0;
  int result = 0;
  int error_kind = 0;          // 1 retries used up, 2 time-out without retries
  int phase = kTxnSend;
  uint32_t fail_time = 0;
  bool stuff = false;
  uint8_t reply[kReplyMax];
};

struct fw_state {
  int node_index = -1;         // node to download, 0-based
  bool needed = false;
  const uint8_t *value16 = nullptr;
  int loader_kind = 0;         // 0 block loader, 1 main board loader
  int sub = 0;
  bool done = false;
  const char *file = nullptr;
  uint8_t buf[kFwBufferMax];
  uint32_t length = 0;
  int block_count = 0;
  int last_bytes = 0;
  int block = 0;
  uint32_t pos = 0;
  bool confirmed[kFwBlocksMax];
  bool board_error = false;
  bool all_confirmed = false;
  uint32_t byte_sum = 0;
  uint32_t top = 0;            // main board block address
  uint32_t progress_start = 0;
  int progress_stage = 0;
  int repeats = 0;             // repeats of the current query
  int rounds = 0;              // block-map rounds
};

struct bus_context {
  // Header: survives the clear of state 0.
  io_port port{};
  int expected_nodes = 0;
  int downloads[kIobusMaxNodes] = {};  // downloads started per node since iobus_open
  // Body.
  int phase = 0;               // 0 enter, 1 run, 2 stopped
  int state = 0;
  int baud = 1;
  std::atomic<int> finished{0}, ready{0}, error{0}, dead{0};
  std::atomic<int> error_code{0}, error_detail{0};
  uint8_t ring[kRingSize];
  int ring_read = 0, ring_write = 0, ring_count = 0;
  bus_txn txn;
  std::atomic<int> node_count{0};
  int sub = 0;
  uint32_t t0 = 0, t1 = 0;
  bool flag = false;
  bool failed = false;
  bool halt = false;           // a node that still differs after its retry: halt the bus
  int node_index = 0;
  iobus_node_record nodes[kIobusMaxNodes] = {};
  int restarts4 = 0, restarts5 = 0, restarts_count = 0;
  fw_state fw;
  struct entry {
    uint8_t node, opcode;
    uint8_t payload[kIobusMaxPayload];
    uint8_t *reply;
    int len, reply_len;
  } queue[kIobusQueueSize];
  std::atomic<uint32_t> write_count{0}, read_count{0};
  int queue_sub = 0;
};

extern bus_context *const g_bus;

uint32_t bus_now();
void bus_block(uint32_t ms);
void txn_setup(const uint8_t *frame, int len, bool add_checksum, int reply_len, uint32_t extra_ms,
               int max_retries, uint32_t retry_delay, reply_check check, bool stuff);
// One step of the current transaction: 0 running, 1 finished (see result).
int txn_run(uint32_t pause_ms);
int txn_result();

// Firmware download (fw_download.cpp).
void fw_compare_version(int node_index);
void fw_prepare();
int iobus_download_step();   // 0 running, 1 the state is finished

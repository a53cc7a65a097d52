// The serial I/O bus: port, frames and checksums, the transaction engine, the bring-up machine
// with its firmware download, and the runtime packet queue of the board drivers.
#pragma once
#include <cstdint>

#include "io/io_port.h"

constexpr int kIobusMaxNodes = 4;
constexpr int kIobusQueueSize = 16;
constexpr int kIobusMaxPayload = 2046;
constexpr int kIobusMaxAnswer = 2046;

// Board types of the node information reply.
constexpr uint32_t kBoardCardRw = 0x000201;
constexpr uint32_t kBoardGunIo = 0x000601;
constexpr uint32_t kBoardMainIo = 0x010000;

// Kinds of iobus_node_kind.
enum iobus_kind { kKindNone = 0, kKindOther = 1, kKindCardRw = 2, kKindGunIo = 3, kKindMainIo = 4 };

// Error codes (iobus_get_error).
enum iobus_error {
  kBusErrNoEcho = 1,       // no reset echo within 6 s
  kBusErrIdle = 2,         // idle check failed
  kBusErrEnumerate = 3,    // enumeration failed (also a node count above four)
  kBusErrNodeInfo = 4,
  kBusErrPreDownload = 6,
  kBusErrStart = 8,
  kBusErrRuntime = 9,      // a runtime packet failed after its retries: the bus is dead
  kBusErrPort = 12,        // the port cannot be opened
};

struct iobus_node_record {
  uint32_t board_type;     // information reply bytes 11-14, big-endian
  uint8_t info_byte;       // byte 15
  uint8_t version[3];      // bytes 16-18
  uint32_t word0, word1;   // bytes 19-22 and 23-26, little-endian
  int32_t download_needed;
};

// The port the next iobus_open uses (tests put an in-memory line here); the serial layer's
// "COM2" by default. Not while the bus runs.
void iobus_set_port(const io_port &port);
void iobus_use_default_port();
// Closes the current port and forgets it (tests, before the port's owner goes away).
void iobus_detach_port();

// The folder the firmware files are read from: the working directory (empty, the default) or
// another one (tests and fuzzers). Not while the bus runs.
void iobus_set_firmware_dir(const char *dir);

// Clears the context and opens "COM2" at `baud` 8N1. use 0: no bus (finished, stopped, baud 1);
// returns 1. Port opened: 0. Port failed: error 12, finished, stopped; 1.
int iobus_open(int use, int baud, int expected_nodes);
// One step of the machine. "EXTRA_IOB" only (or the I/O thread when it runs the bus inline).
void iobus_step();
void iobus_close();

// Status, any thread.
int iobus_is_finished();   // 1 in the run state or after a stop with an error; never in state 12
int iobus_is_ready();      // 1 in the run state
int iobus_get_error(int *code, int *detail);  // the error flag; code and detail 0, 0 when clear
void iobus_clear_error();
// Latched once the runtime queue failed (error 9): no packet is sent and no ticket completes any
// more. Cleared only by iobus_open.
int iobus_is_dead();
int iobus_state();         // the current state 0..12 (tests, boot screens)
int iobus_is_stopped();    // the machine stopped (error or no bus)

// Node queries; node is 1-based. Written by the bring-up, read once the bus is ready.
int iobus_node_count();
const iobus_node_record *iobus_node_info(int node);  // null outside 1..node count
int iobus_node_kind(int node);                         // iobus_kind; 0 for no such node or 255

// Runtime queue, "I/O" thread. Queues a packet AA 00 node opcode payload; the answer's data
// (reply_len bytes) go to reply when it completes. Node 255: 0, nothing queued. Not running (not
// ready, dead), queue full or sizes out of range: -1. Else the ticket (0 or above).
int32_t iobus_enqueue(int node, int opcode, const uint8_t *payload, int len, uint8_t *reply,
                      int reply_len);
// 1 once the packet of `ticket` completed (its reply is filled); 0 otherwise, also for -1.
int iobus_is_done(int32_t ticket);

// The node index and status code of the firmware display (the boot screens).
void boot_set_bios_status(int node_index, int code);

// The 8-bit sum of a byte range (the bus frame checksum).
uint8_t iobus_sum(const uint8_t *p, int n);
// Byte stuffing of the main board's loader frames: the first byte as is, every later byte of
// 0xA0..0xAF as 0xA5 and its complement. out must hold 2 * n + 1 bytes; the stuffed length.
int iobus_stuff(const uint8_t *in, int n, uint8_t *out);
// The smallest power of two not below n (answer sizes of the main board's input poll).
int iobus_round_up_pow2(int n);

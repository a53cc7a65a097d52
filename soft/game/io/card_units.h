// The four card reader/writer units (two per card board on the serial bus): per-slot command
// queues, the unit state machine and the eleven unit commands. The runner is the "I/O" thread's;
// the queue and status calls may come from any thread (the card operations use "MAIN LOOP").
#pragma once
#include <atomic>
#include <cstdint>

constexpr int kCardrwQueueSize = 32;
constexpr int kCardrwBoards = 2;

// Queue codes of the unit commands.
enum cardrw_command : int {
  kCardrwBoardReset = 0,
  kCardrwUnitReset = 1,
  kCardrwStatusRead = 2,
  kCardrwAccept = 3,
  kCardrwTakeIn = 4,
  kCardrwEject = 5,
  kCardrwRead = 6,
  kCardrwWrite = 7,
  kCardrwCheckInserted = 8,
  kCardrwWriteHeader = 9,
  kCardrwCheckTaken = 10,
  kCardrwCommandCount = 11,
};

// Results written to a requester's word when its command completes (0 until then).
enum cardrw_result : int {
  kCardrwDone = 1,
  kCardrwRefused = 2,     // the unit is not in the state the command needs (no card held, ...)
  kCardrwFailed = 3,      // the unit failed and stopped
  kCardrwResetDone = 4,   // failed, the unit brought back by a unit reset
};

// A command's argument: read: retry flag and a 65-byte target; write: retry flag and the 65-byte
// image; write header: retry flag and the 5 header bytes. The buffers must stay valid until the
// command completes.
struct cardrw_arg {
  int retry_allowed = 0;
  uint8_t *target = nullptr;
  const uint8_t *source = nullptr;
};

// Queues a command for slot 0..3; the argument is copied (none: zeros). The ticket, or -1 when
// the unit is not running (not started, failed, or its queue full).
int32_t cardrw_enqueue(const cardrw_arg *arg, int slot, int command, std::atomic<int32_t> *result);
// 1 once the command of `ticket` has completed; 0 otherwise and for -1.
int cardrw_op_done(int slot, int32_t ticket);
// Queue-and-wait for the card operations: with *ticket -1 queues the command and keeps its
// ticket; later calls wait for it. 0 while it runs, then its result with *ticket back at -1;
// 3 when the unit is not running (the command could not be queued) or has failed.
int cardrw_command_step(int slot, int32_t *ticket, std::atomic<int32_t> *result, int command,
                        const cardrw_arg *arg);
// Commands 8 (check inserted) and 3 (accept, arms the intake); ticket or -1 as cardrw_enqueue.
int32_t cardrw_queue_card_check(int slot, std::atomic<int32_t> *result);
int32_t cardrw_queue_intake(int slot, std::atomic<int32_t> *result);
// When the unit failed in anything but the board reset: clears the failure and sets it back to
// idle. Then queues a unit reset (command 1); the ticket or -1. A unit whose board failed stays
// failed. cardrw_reset_all does it for the four slots.
int32_t cardrw_request_reset(int slot);
void cardrw_reset_all();

// 1 when the slot's board has a node on the bus and the unit has not failed.
int cardrw_unit_ready(int slot);
// Status words: a card is held; the unit is open for a card; an ejected card has been taken.
int cardrw_card_held(int slot);
int cardrw_card_waiting(int slot);
int cardrw_card_taken(int slot);
// 0 while the unit starts (state below 3), -1 failed, else 1.
int cardrw_unit_start_result(int slot);

// The unit state 0..5, 7 (tests, service mode); the failure record: 1 and the slot and command
// code of the command that failed, 0 when the unit has not failed.
int cardrw_unit_state(int slot);
int cardrw_unit_failure(int slot, int *failed_slot, int *command);
// Status flag 0..6 of the last status read.
int cardrw_status_flag(int slot, int flag);
// Failures of board 0..1 that ended in a unit reset: kind 0 read, 1 write, 2 header write.
int cardrw_failure_count(int board, int kind);

// "I/O" thread: start-up (contexts cleared, board tokens to 1) and one pass over the four units.
void cardrw_unit_init();
void cardrw_run_units();

// The main I/O board: switches, coin counter, coin meters, outputs and identification block.
#pragma once
#include <atomic>
#include <cstdint>

// Driver ("I/O" thread).
void dio_init();
void dio_step();

// Request codes.
enum dio_request_code {
  kDioOutput = 0, kDioRequest1 = 1, kDioPoll = 5, kDioRequest6 = 6, kDioMeters = 8,
  kDioIdIndex = 9, kDioIdentify = 12,
};
// Queues request `code` with its argument bytes (any thread); the ticket, or -1 while the queue
// is closed. The result word, if any, is 0 until the request completes.
int32_t dio_enqueue(const uint8_t *arg, int arg_len, int code, std::atomic<int32_t> *result);
int dio_request_done(int32_t ticket);

// Snapshot refresh ("MAIN LOOP"): copies of the input record (48 bytes), the latched record
// (48 bytes; taking it clears it in the same exchange) and the analog block (20 bytes).
void dio_copy_inputs(uint8_t *out48);
void dio_copy_latched(uint8_t *out48);
void dio_copy_analog(uint8_t *out20);
void dio_clear_latch();

int dio_start_result();  // 0 while starting, -1 bring-up failed, 1 running
int dio_failed();
uint32_t dio_polls_taken();  // input poll answers taken so far (the boot's power-on inputs wait for one)        // 1 once the driver stopped (fatal 5-1010-0001)
int dio_state();

// Sequences of other tasks: step functions returning 1 when done (1 at once without a board),
// reset by dio_reset_boot_seq. "MAIN LOOP".
void dio_reset_boot_seq();
int dio_seq_output(int value);
int dio_seq_request1(uint8_t b0, uint8_t b1);  // 2 when the request ended without result 1
int dio_seq_request6(uint8_t b0, uint8_t b1);  // the same
int dio_seq_read_id(int index);        // 2 when a request did not report 1
const uint8_t *dio_get_seq_block();    // identification block: 64 bytes, then the 12-byte copy
// The I/O loop's closing request (output control 1) on its own sequence record; "I/O" thread.
void dio_reset_closing_seq();
int dio_seq_closing();

// Coin meters: adds pulses to meter 0..3.
void dio_meter_add(int meter, int n);
// Meter state and pending pulses (tests, service mode).
int dio_meter_state();
int dio_meter_pending(int meter);

// The decoded layout of a poll answer's input bytes 0-3 (tests and the simulator's checks):
// fills the 48-byte input record bytes 4-34.
void dio_decode_inputs(const uint8_t in4[4], uint8_t *record48);

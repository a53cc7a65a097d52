// The gun I/O board: the guns' option, shoulder and gun-data buttons with their counters, two DIP
// switches and the players' start lamps.
#pragma once
#include <atomic>
#include <cstdint>

void wcdio_init();   // "I/O" thread
void wcdio_step();

enum wcdio_request_code { kWcdioDip = 0, kWcdioIdentify = 1, kWcdioLamps = 2, kWcdioPoll = 3 };

// Queues a request (any thread); the ticket, -1 while the queue is closed.
int32_t wcdio_enqueue(const uint8_t *arg, int arg_len, int code, std::atomic<int32_t> *result);
// Lamp byte, bit 3 - p the start lamp of player p. set: nothing when equal to the last byte
// (-1); force: always queued. The byte is remembered even when the queue is closed.
int32_t wcdio_set_lamps(uint8_t lamps);
int32_t wcdio_force_lamps(uint8_t lamps);

void wcdio_copy_inputs(uint8_t *out44);  // "MAIN LOOP"
// Two 32-bit words: the first 0, the second holding DIP switch flags 1 and 2 in its first two
// bytes. "MAIN LOOP".
void input_get_dipsw(uint32_t out[2]);

int wcdio_start_result();  // 0 while starting, -1 failed, 1 running
int wcdio_failed();        // 1 once stopped (fatal 5-1010-0002)
int wcdio_state();
const uint8_t *wcdio_ident();  // status byte, then 8 identification bytes

// Decodes a poll answer's bytes 1-15 into the 44-byte input record (tests).
void wcdio_decode_inputs(const uint8_t d[15], uint8_t *record44);

// The per-slot card cache: reading a card image with its checksums into the slot's data area,
// and writing an image with read-back verification. Step functions of "MAIN LOOP".
#pragma once
#include <atomic>
#include <cstdint>

#include "io/card_data.h"

// Write modes.
constexpr int kCardWriteRewrite = 1;  // image, read-back
constexpr int kCardWriteCreate = 2;   // header, image, read-back

struct card_cache {
  // Read part.
  int read_state = 0;                     // 0 start, 1 waiting for the read
  uint8_t image[kCardImageSize] = {};     // the image read
  int32_t read_ticket = -1;
  std::atomic<int32_t> read_result{0};
  int valid = 0;
  int block_failures = 0;
  int read_retries = 0;                   // reads in a row that ended in a unit reset
  int has_header = 0;
  card_header header;
  // Write part.
  int write_state = 0;                    // 0-1 header, 2-3 image, 4-5 read-back, 6 finished
  uint8_t write_image[kCardImageSize] = {};
  uint8_t readback[kCardImageSize] = {};
  char gcode[4] = {};
  int compare_failures = 0;
  int mode = 0;
  int32_t write_ticket = -1;
  std::atomic<int32_t> write_results[3] = {};  // header, image, read-back
  int write_retries[3] = {};
  int write_result = 0;                   // 1 verified, 0 failed
  int compare_failures_total = 0;
};

void cardcache_init();
// The slot's cache (the developer card dump reads image and write_image); null outside 0..3.
const card_cache *cardcache_get(int slot);

// Read: reset, then step once per frame until it returns 1; the result is valid or not.
void cardcache_reset_read(int slot);
int cardcache_read_step(int slot);
int cardcache_read_valid(int slot);
// The parsed header of the last read whose CRC-8 matched; null otherwise.
const card_header *cardcache_get_header(int slot);

// Write: builds the image from the flags, area, game code (VER 1) and the slot's data area and
// starts in create mode at the header write, in rewrite mode at the image write.
void cardcache_start_write(int slot, int mode, int iduse, int data_area_use, int data_exist, int exhibition,
                           int death, int area, const char *gcode);
// 0 while the write runs, 1 when it has finished (verified or not).
int cardcache_write_step(int slot);
// 1 when the finished write was verified by its read-back.
int cardcache_write_ok(int slot);

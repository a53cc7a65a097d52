// One data block kept in several guarded copies of a non-volatile memory area: every save writes
// all copies in turn with rising generations, so an interrupted save leaves the copies written
// before it, or the older ones, intact; opening takes the newest intact copy.
//
// Block of n bytes: data 0..n-5, generation at n-4, marker at n-3 (1 saved, 0 wiped), then the
// CRC-16/X-25 of bytes 0..n-3, low byte first.
//
// Internal to the library (its sales reporting): not exported; tests link lud3lib_internal.
#pragma once
#include <cstdint>


struct nvram_store {
  uint8_t *buffer;  // n bytes, owned by the user of the store
  int size;         // n
  int copies;
  int next_copy;    // copy written next
  int save_copies;  // copies a save writes (all of them)
  int next_gen;     // generation written next
  int area;
};

extern "C" {

// CRC-16/X-25 (reflected 0x8408, init 0xFFFF, final complement).
uint16_t crc16_x25(const uint8_t *data, int length);

// Opens the store on `buffer` (block_size bytes, > 4) over `copies` copies of `area`.
// 0 ready; 1 ready with the default data (every copy was empty); -2 no usable copy (nothing is
// written); -3 a platform read or write failed.
int nvram_store_open(nvram_store *st, uint8_t *buffer, int block_size, int copies,
                              const void *defaults, int default_length, int area);
// Copies from the buffer: `length`, or -1 when offset < 0 or offset + length > n - 4.
int nvram_store_read(nvram_store *st, int offset, void *dst, int length);
// Copies into the buffer and saves every copy: `length`, -1 for the range error (nothing
// changes), -3 when a platform write failed.
int nvram_store_write(nvram_store *st, int offset, const void *src, int length);
// Zeroes the buffer and writes every copy as an empty block with a valid CRC, restarting at copy
// 0; later saves go on with rising generations. 0 or -3.
int nvram_store_wipe(nvram_store *st);

}  // extern "C"

// MD5 digests, one-shot or fed in pieces.
#pragma once
#include <cstddef>
#include <cstdint>

struct lud_md5_state {
  uint32_t h[4];
  uint64_t length;
  uint8_t block[64];
};

extern "C" {

// MD5 digest of `length` bytes.
void lud_md5(const void *data, size_t length, uint8_t digest[16]);
void lud_md5_init(lud_md5_state *st);
void lud_md5_update(lud_md5_state *st, const void *data, size_t length);
void lud_md5_final(lud_md5_state *st, uint8_t digest[16]);

}  // extern "C"

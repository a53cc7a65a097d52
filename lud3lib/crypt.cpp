// MD5, RC4 and the message cipher built from them.
#include "lud3lib/crypt.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lud3lib/stdc.h"
#include "platform/zvk/zvk.h"

namespace {

// ---- MD5 ----
constexpr uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void md5_block(uint32_t h[4], const uint8_t *blk) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++)
    w[i] = uint32_t(blk[4 * i]) | uint32_t(blk[4 * i + 1]) << 8 | uint32_t(blk[4 * i + 2]) << 16 |
           uint32_t(blk[4 * i + 3]) << 24;
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; i++) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kMd5K[i] + w[g], kMd5R[i]);
    a = t;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d;
}

// ---- key material ----
uint8_t g_key[LUDCRYPT_KEY_BYTES];
std::atomic<bool> g_have_key{false};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses exactly `digits` hex digits at `*p` into bytes.
bool take_hex(const char **p, int digits, uint8_t *out) {
  for (int i = 0; i < digits; i += 2) {
    const int hi = hex_value((*p)[i]);
    const int lo = hi < 0 ? -1 : hex_value((*p)[i + 1]);
    if (lo < 0) return false;
    out[i / 2] = uint8_t(hi << 4 | lo);
  }
  *p += digits;
  return true;
}

// ---- the cipher's operations ----
// Without key material no context can be made, so enciphered exchanges fail with -13.
void *op_new_context() {
  if (!g_have_key.load()) return nullptr;
  void *p = zvk_stdc_malloc(sizeof(lud_rc4));
  if (p) std::memset(p, 0, sizeof(lud_rc4));
  return p;
}

void op_free_context(void *cctx) {
  if (cctx) std::memset(cctx, 0, sizeof(lud_rc4));
  zvk_stdc_free(cctx);
}

int op_make_key_id(void *cctx, char *dst, int room) {
  zvk_time now;
  zvk_time_get(&now);
  const int n = stdc_snprintf(dst, size_t(room > 0 ? room : 0), "%08x-%04x", int(now.sec),
                              int(stdc_random() & 0xffff));
  if (n < room) ludcrypt_key(static_cast<lud_rc4 *>(cctx), dst);
  return n;
}

int op_set_key_id(void *cctx, const char *key_id) {
  return ludcrypt_key(static_cast<lud_rc4 *>(cctx), key_id);
}

void op_crypt(void *cctx, const void *src, void *dst, int length, int) {
  lud_rc4_crypt(static_cast<lud_rc4 *>(cctx), src, dst, length);
}

xrpc_crypt_adt g_record;

}  // namespace

extern "C" {

const xrpc_crypt_ops ludcrypt_ops = {op_new_context, op_free_context, op_make_key_id,
                                     op_set_key_id, op_crypt};

void lud_md5(const void *data, size_t length, uint8_t digest[16]) {
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto *p = static_cast<const uint8_t *>(data);
  size_t left = length;
  for (; left >= 64; left -= 64, p += 64) md5_block(h, p);
  uint8_t tail[128] = {};
  std::memcpy(tail, p, left);
  tail[left] = 0x80;
  const size_t tail_len = left < 56 ? 64 : 128;
  const uint64_t bits = uint64_t(length) * 8;
  for (int i = 0; i < 8; i++) tail[tail_len - 8 + i] = uint8_t(bits >> (8 * i));
  md5_block(h, tail);
  if (tail_len == 128) md5_block(h, tail + 64);
  for (int i = 0; i < 16; i++) digest[i] = uint8_t(h[i / 4] >> (8 * (i % 4)));
}

void lud_rc4_setup(lud_rc4 *rc, const uint8_t *key, int key_length) {
  for (int i = 0; i < 256; i++) rc->s[i] = uint8_t(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; i++) {
    j = uint8_t(j + rc->s[i] + key[i % key_length]);
    const uint8_t t = rc->s[i];
    rc->s[i] = rc->s[j];
    rc->s[j] = t;
  }
  rc->i = rc->j = 0;
}

void lud_rc4_crypt(lud_rc4 *rc, const void *src, void *dst, int length) {
  const auto *in = static_cast<const uint8_t *>(src);
  auto *out = static_cast<uint8_t *>(dst);
  uint8_t i = uint8_t(rc->i), j = uint8_t(rc->j);
  for (int n = 0; n < length; n++) {
    i = uint8_t(i + 1);
    j = uint8_t(j + rc->s[i]);
    const uint8_t t = rc->s[i];
    rc->s[i] = rc->s[j];
    rc->s[j] = t;
    out[n] = in[n] ^ rc->s[uint8_t(rc->s[i] + rc->s[j])];
  }
  rc->i = i, rc->j = j;
}

int ludcrypt_parse_key(const char *text, uint8_t key[LUDCRYPT_KEY_BYTES]) {
  if (!text) return -1;
  uint8_t out[LUDCRYPT_KEY_BYTES];
  int digits = 0;
  int hi = -1;
  for (const char *p = text; *p; p++) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') continue;
    const int v = hex_value(*p);
    if (v < 0 || digits >= 2 * LUDCRYPT_KEY_BYTES) return -1;
    if (hi < 0) {
      hi = v;
    } else {
      out[digits / 2] = uint8_t(hi << 4 | v);
      hi = -1;
    }
    digits++;
  }
  if (digits != 2 * LUDCRYPT_KEY_BYTES) return -1;
  std::memcpy(key, out, sizeof out);
  std::memset(out, 0, sizeof out);
  return 0;
}

int ludcrypt_load_key() {
  uint8_t key[LUDCRYPT_KEY_BYTES];
  int rc = -1;
  if (const char *text = std::getenv("HB_LUDNET_KEY"); text && *text) {
    rc = ludcrypt_parse_key(text, key);
  } else if (const char *file = std::getenv("HB_LUDNET_KEY_FILE"); file && *file) {
    if (FILE *f = std::fopen(file, "rb")) {
      char buf[512];
      const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      const bool whole = std::feof(f) != 0;
      std::fclose(f);
      buf[n] = 0;
      if (whole) rc = ludcrypt_parse_key(buf, key);
      std::memset(buf, 0, sizeof buf);
    }
  }
  if (rc == 0) ludcrypt_set_key(key);
  std::memset(key, 0, sizeof key);
  if (rc != 0) {
    std::printf("ludnet3: no usable cipher key material (HB_LUDNET_KEY or HB_LUDNET_KEY_FILE)\n");
    std::fflush(stdout);
  }
  return rc;
}

void ludcrypt_set_key(const uint8_t *key) {
  g_have_key.store(false);
  if (!key) {
    std::memset(g_key, 0, sizeof g_key);
    return;
  }
  std::memcpy(g_key, key, sizeof g_key);
  g_have_key.store(true);
}

int ludcrypt_key(lud_rc4 *rc, const char *key_id) {
  if (!rc || !key_id || !g_have_key.load()) return -1;
  uint8_t material[6 + LUDCRYPT_KEY_BYTES];
  const char *p = key_id;
  if (!take_hex(&p, 8, material) || *p++ != '-' || !take_hex(&p, 4, material + 4) || *p != 0)
    return -1;
  std::memcpy(material + 6, g_key, LUDCRYPT_KEY_BYTES);
  uint8_t digest[16];
  lud_md5(material, sizeof material, digest);
  lud_rc4_setup(rc, digest, int(sizeof digest));
  std::memset(digest, 0, sizeof digest);
  std::memset(material, 0, sizeof material);
  return 0;
}

int ludcrypt_register() { return xrpc_crypt_add(&g_record, LUDCRYPT_ID, &ludcrypt_ops); }

}  // extern "C"

// MD5, RC4 and the message cipher built from them.
#include "lud3lib/crypt.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lud3lib/stdc.h"
#include "platform/zvk/zvk.h"

namespace {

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

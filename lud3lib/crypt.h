// The message cipher of enciphered request modules: RC4 keyed with the MD5 digest of the
// exchange's key id and the key material shared with the service, registered as cipher 1.
// The key material is a setting, never in the source tree and never logged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lud3lib/md5.h"
#include "lud3lib/xrpc/xrpc.h"

enum { LUDCRYPT_ID = 1, LUDCRYPT_KEY_BYTES = 26 };

struct lud_rc4 {
  uint8_t s[256];
  uint32_t i, j;
};

extern "C" {

// RC4 key schedule (key of 1..256 bytes; i and j start at 0), and the keystream XORed over
// `length` bytes (`src` and `dst` may be the same).
void lud_rc4_setup(lud_rc4 *rc, const uint8_t *key, int key_length);
void lud_rc4_crypt(lud_rc4 *rc, const void *src, void *dst, int length);

// Key material from its hex text (52 hex digits, white space ignored). 0 or -1.
int ludcrypt_parse_key(const char *text, uint8_t key[LUDCRYPT_KEY_BYTES]);
// Loads the key material from HB_LUDNET_KEY (the hex text) or else HB_LUDNET_KEY_FILE (a file of
// it). 0, or -1 when neither gives usable material (enciphered exchanges then fail with -13).
int ludcrypt_load_key();
// Sets the key material directly (tests); NULL forgets it.
void ludcrypt_set_key(const uint8_t *key);
// Keys `rc` from a key id text "hhhhhhhh-hhhh" (either case). 0, or -1 for a malformed key id or
// missing key material (`rc` unchanged).
int ludcrypt_key(lud_rc4 *rc, const char *key_id);
// The cipher's operations and its registration under id 1. 0 or -1.
extern const xrpc_crypt_ops ludcrypt_ops;
int ludcrypt_register();

}  // extern "C"

// Fuzzer: arbitrary bytes as the message-key file (HB_LUDNET_KEY_FILE) and as the key text itself.
// The key is taken only when the text is exactly 52 hex digits among white space, and a file is
// read whole or not at all.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "lud3lib/crypt.h"

namespace {

// The rule on its own: 0 and the key bytes, or -1.
int reference(const std::string &text, uint8_t *key) {
  int digits = 0;
  for (unsigned char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (!std::isxdigit(c) || digits >= 2 * LUDCRYPT_KEY_BYTES) return -1;
    const int v = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (digits % 2 == 0) key[digits / 2] = uint8_t(v << 4);
    else key[digits / 2] |= uint8_t(v);
    digits++;
  }
  return digits == 2 * LUDCRYPT_KEY_BYTES ? 0 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/hb_fuzz_key_" + std::to_string(getpid());
  const std::string text(reinterpret_cast<const char *>(data), size);
  // The text up to its first NUL, as the parser sees a C string.
  const std::string c_text(text.c_str());
  uint8_t want[LUDCRYPT_KEY_BYTES] = {}, got[LUDCRYPT_KEY_BYTES] = {};
  const int want_rc = reference(c_text, want);
  if (ludcrypt_parse_key(c_text.c_str(), got) != want_rc) std::abort();
  if (want_rc == 0 && std::memcmp(want, got, sizeof got) != 0) std::abort();

  // The same bytes as a file: read whole when shorter than the reader's 511 bytes, else refused.
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  unsetenv("HB_LUDNET_KEY");
  setenv("HB_LUDNET_KEY_FILE", path.c_str(), 1);
  ludcrypt_set_key(nullptr);
  const int rc = ludcrypt_load_key();
  if (rc != (size < 511 ? want_rc : -1)) std::abort();
  // A loaded key keys the cipher; a refused one leaves none.
  lud_rc4 rc4;
  if ((ludcrypt_key(&rc4, "0123abcd-00ff") == 0) != (rc == 0)) std::abort();
  return 0;
}

// UTF-8 to code page 932 through the C library's converter.
#include "platform/os/text_codec.h"

#include <iconv.h>

#include <cstring>

int os_utf8_to_cp932(const char *utf8, char *out, size_t out_size) {
  if (!out || out_size == 0) return -1;
  out[0] = 0;
  if (!utf8) return -1;
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  char *in = const_cast<char *>(utf8);
  size_t in_left = std::strlen(utf8);
  char *to = out;
  size_t to_left = out_size - 1;
  size_t r = iconv(cd, &in, &in_left, &to, &to_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || in_left != 0) {
    out[0] = 0;
    return -1;
  }
  *to = 0;
  return static_cast<int>(to - out);
}

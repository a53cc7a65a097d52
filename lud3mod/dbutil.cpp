// Base64 and the date-time texts of stored user data.
#include <time.h>

#include "lud3lib/ludtime.h"
#include "lud3lib/stdc.h"
#include "lud3mod/lud3mod.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return 64;
  return -1;
}

bool skipped(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Reads an unsigned decimal number: false without a digit or above `max`.
bool number(const char *&p, int max, int *out) {
  int v = 0, digits = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > max) return false;
    digits++;
  }
  if (!digits) return false;
  *out = v;
  return true;
}

}  // namespace

extern "C" {

int base64_encode(char *dst, int size, const void *src, int length) {
  if (length < 0) length = 0;
  const int total = (length + 2) / 3 * 4;
  if (!dst || size <= 0) return total;
  const auto *s = static_cast<const uint8_t *>(src);
  const int limit = size - 1;
  int n = 0;
  for (int i = 0; i < length && n < limit; i += 3) {
    const uint32_t b0 = s[i], b1 = i + 1 < length ? s[i + 1] : 0, b2 = i + 2 < length ? s[i + 2] : 0;
    const uint32_t w = b0 << 16 | b1 << 8 | b2;
    const char group[4] = {kAlphabet[w >> 18], kAlphabet[(w >> 12) & 63],
                           i + 1 < length ? kAlphabet[(w >> 6) & 63] : '=',
                           i + 2 < length ? kAlphabet[w & 63] : '='};
    for (int k = 0; k < 4 && n < limit; k++) dst[n++] = group[k];
  }
  dst[n] = '\0';
  return total;
}

int base64_decode(void *dst, int size, const char *text, int length) {
  if (!text || length < 0 || size < 0 || (size > 0 && !dst)) return -1;
  auto *d = static_cast<uint8_t *>(dst);
  int out = 0, have = 0;
  int v[4];
  for (int i = 0; i < length; i++) {
    if (skipped(text[i])) continue;
    const int x = value_of(text[i]);
    if (x < 0) return -1;
    if (x == 64 && have < 2) return -1;
    if (have >= 2 && v[have - 1] == 64 && x != 64) return -1;  // data after padding
    v[have++] = x;
    if (have < 4) continue;
    const int bytes = v[2] == 64 ? 1 : v[3] == 64 ? 2 : 3;
    if (bytes > size - out) return -1;
    const uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 |
                       uint32_t(v[2] & 63) << 6 | uint32_t(v[3] & 63);
    d[out++] = uint8_t(w >> 16);
    if (bytes > 1) d[out++] = uint8_t(w >> 8);
    if (bytes > 2) d[out++] = uint8_t(w);
    have = 0;
    if (bytes < 3) return out;
  }
  return have == 0 ? out : -1;
}

int dbutil_time2str(int32_t t, char *dst, int size) {
  const time_t tt = time_t(uint32_t(t));
  struct tm lt;
  if (!localtime_r(&tt, &lt)) return -1;
  const long off = lt.tm_gmtoff / 3600;
  const size_t room = size_t(size > 0 ? size : 0);
  // The library's formatter has no sign flag: the sign of the zone is written here.
  return stdc_snprintf(dst, room, "%04d-%02d-%02d %02d:%02d:%02d%s%d", int32_t(lt.tm_year + 1900),
                       int32_t(lt.tm_mon + 1), int32_t(lt.tm_mday), int32_t(lt.tm_hour),
                       int32_t(lt.tm_min), int32_t(lt.tm_sec), off < 0 ? "-" : "+",
                       int32_t(off < 0 ? -off : off));
}

int dbutil_str2time(int32_t *t, const char *text) {
  if (!text) return -1;
  const char *p = text;
  int f[6];
  static const char seps[] = "-- ::";
  static const int max[6] = {2099, 12, 31, 23, 59, 60};
  for (int i = 0; i < 6; i++) {
    if (!number(p, max[i], &f[i])) return -1;
    if (i < 5 && *p++ != seps[i]) return -1;
  }
  if (f[0] < 1970 || f[1] < 1 || f[2] < 1) return -1;
  int zone = 0;
  if (*p == '+' || *p == '-') {
    const bool neg = *p++ == '-';
    if (!number(p, 24, &zone)) return -1;
    if (neg) zone = -zone;
  }
  if (*p) return -1;
  lud_tm tm{};
  tm.year = f[0] - 1900;
  tm.mon = f[1] - 1;
  tm.mday = f[2];
  tm.hour = f[3];
  tm.min = f[4];
  tm.sec = f[5];
  const uint32_t secs = ludtime_mkgmtime(&tm) - uint32_t(zone * 3600);
  if (t) *t = int32_t(secs);
  return 0;
}

}  // extern "C"

// String, formatting and number helpers of the library.
#include "lud3lib/stdc.h"

#include <atomic>

#include "platform/zvk/zvk.h"

extern "C" {

size_t stdc_strlen(const char *s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

char *stdc_strcpy(char *dst, const char *src) {
  char *d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

char *stdc_strncpy(char *dst, const char *src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; i++) dst[i] = src[i];
  for (; i < n; i++) dst[i] = 0;
  return dst;
}

char *stdc_strcat(char *dst, const char *src) {
  stdc_strcpy(dst + stdc_strlen(dst), src);
  return dst;
}

char *stdc_strncat(char *dst, const char *src, size_t n) {
  char *d = dst + stdc_strlen(dst);
  size_t i = 0;
  for (; i < n && src[i]; i++) d[i] = src[i];
  d[i] = 0;
  return dst;
}

int stdc_strcmp(const char *a, const char *b) {
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && *x == *y) x++, y++;
  return int(*x) - int(*y);
}

int stdc_strncmp(const char *a, const char *b, size_t n) {
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  for (; n; n--, x++, y++) {
    if (*x != *y || !*x) return int(*x) - int(*y);
  }
  return 0;
}

void *stdc_memcpy(void *dst, const void *src, size_t n) {
  auto *d = static_cast<unsigned char *>(dst);
  const auto *s = static_cast<const unsigned char *>(src);
  for (size_t i = 0; i < n; i++) d[i] = s[i];
  return dst;
}

void *stdc_memmove(void *dst, const void *src, size_t n) {
  auto *d = static_cast<unsigned char *>(dst);
  const auto *s = static_cast<const unsigned char *>(src);
  if (d < s) {
    for (size_t i = 0; i < n; i++) d[i] = s[i];
  } else if (d > s) {
    for (size_t i = n; i > 0; i--) d[i - 1] = s[i - 1];
  }
  return dst;
}

int stdc_memcmp(const void *a, const void *b, size_t n) {
  const auto *x = static_cast<const unsigned char *>(a);
  const auto *y = static_cast<const unsigned char *>(b);
  for (size_t i = 0; i < n; i++) {
    if (x[i] != y[i]) return int(x[i]) - int(y[i]);
  }
  return 0;
}

void *stdc_memchr(const void *s, int c, size_t n) {
  const auto *p = static_cast<const unsigned char *>(s);
  for (size_t i = 0; i < n; i++) {
    if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char *>(p + i);
  }
  return nullptr;
}

void *stdc_memset(void *s, int c, size_t n) {
  auto *p = static_cast<unsigned char *>(s);
  for (size_t i = 0; i < n; i++) p[i] = static_cast<unsigned char>(c);
  return s;
}

char *stdc_strchr(const char *s, int c) {
  const char ch = char(c);
  if (!ch) return nullptr;
  for (; *s; s++) {
    if (*s == ch) return const_cast<char *>(s);
  }
  return nullptr;
}

char *stdc_strrchr(const char *s, int c) {
  const char ch = char(c);
  if (!ch) return nullptr;
  const char *last = nullptr;
  for (; *s; s++) {
    if (*s == ch) last = s;
  }
  return const_cast<char *>(last);
}

int stdc_strcasecmp(const char *a, const char *b) {
  auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && fold(*x) == fold(*y)) x++, y++;
  return int(fold(*x)) - int(fold(*y));
}

size_t stdc_strlcpy(char *dst, const char *src, size_t size) {
  size_t n = stdc_strlen(src);
  if (size) {
    size_t k = n < size - 1 ? n : size - 1;
    stdc_memcpy(dst, src, k);
    dst[k] = 0;
  }
  return n;
}

char *stdc_strdup(const char *s) {
  size_t n = stdc_strlen(s) + 1;
  auto *d = static_cast<char *>(zvk_stdc_malloc(n));
  if (d) stdc_memcpy(d, s, n);
  return d;
}

uint32_t stdc_strtoul(const char *text, char **end, int base) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = (*p++ == '-');
  uint32_t v = 0;
  const char *digits = p;
  if (base == 0 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    digits = p;
    for (;; p++) {
      unsigned d;
      if (*p >= '0' && *p <= '9') d = unsigned(*p - '0');
      else if (*p >= 'a' && *p <= 'f') d = unsigned(*p - 'a' + 10);
      else if (*p >= 'A' && *p <= 'F') d = unsigned(*p - 'A' + 10);
      else break;
      v = v * 16 + d;
    }
  } else if (base == 0 && p[0] == '0') {
    for (; *p >= '0' && *p <= '7'; p++) v = v * 8 + unsigned(*p - '0');
  } else {
    for (; *p >= '0' && *p <= '9'; p++) v = v * 10 + unsigned(*p - '0');
  }
  if (p == digits) {
    if (end) *end = const_cast<char *>(text);
    return 0;
  }
  if (end) *end = const_cast<char *>(p);
  return neg ? 0u - v : v;
}

int32_t stdc_strtol(const char *text, char **end, int base) {
  return static_cast<int32_t>(stdc_strtoul(text, end, base));
}

}  // extern "C"

namespace {
// Bounded output: counts every character, stores what fits below size - 1.
struct sink {
  char *buf;
  size_t size;
  size_t n = 0;
  void put(char c) {
    if (size && n < size - 1) buf[n] = c;
    n++;
  }
  void puts(const char *s) {
    while (*s) put(*s++);
  }
};
}  // namespace

extern "C" {

int stdc_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap) {
  sink out{buf, size};
  for (const char *f = fmt; *f; f++) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    const char c = *++f;
    if (!c) break;
    if (c == 's') {
      const char *s = va_arg(ap, const char *);
      out.puts(s ? s : "(null)");
    } else if (c == 'd') {
      int32_t v = va_arg(ap, int32_t);
      uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
      char tmp[12];
      int k = 0;
      do {
        tmp[k++] = char('0' + m % 10);
        m /= 10;
      } while (m);
      if (v < 0) out.put('-');
      while (k) out.put(tmp[--k]);
    } else if (c == '0') {
      const char w = f[1];
      const char t = w ? f[2] : 0;
      if (w >= '1' && w <= '8' && (t == 'x' || t == 'd' || t == 'D')) {
        const int width = w - '0';
        char tmp[8];
        if (t == 'x') {
          uint32_t v = va_arg(ap, uint32_t);
          for (int i = width - 1; i >= 0; i--, v >>= 4) tmp[i] = "0123456789abcdef"[v & 15];
        } else {
          int32_t sv = va_arg(ap, int32_t);
          uint32_t v = sv < 0 ? 0u - uint32_t(sv) : uint32_t(sv);
          for (int i = width - 1; i >= 0; i--, v /= 10) tmp[i] = char('0' + v % 10);
        }
        for (int i = 0; i < width; i++) out.put(tmp[i]);
        f += 2;
      } else {
        out.put('0');
      }
    } else {
      out.put(c);
    }
  }
  if (size) buf[out.n < size ? out.n : size - 1] = 0;
  return int(out.n);
}

int stdc_snprintf(char *buf, size_t size, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = stdc_vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

}  // extern "C"

namespace {
std::atomic<uint32_t> g_random_state{0};
}

extern "C" int32_t stdc_random() {
  uint32_t s = g_random_state.load(std::memory_order_acquire);
  uint32_t a, b;
  do {
    uint32_t cur = s;
    if (cur == 0) {
      zvk_time t;
      zvk_time_get(&t);
      cur = t.sec ^ t.usec;
    }
    a = cur * 1103515245u + 12345u;
    b = a * 1103515245u + 12345u;
  } while (!g_random_state.compare_exchange_weak(s, b, std::memory_order_acq_rel,
                                                 std::memory_order_acquire));
  return int32_t((((a >> 15) & 0x7FFFu) << 16) | ((b >> 15) & 0xFFFFu));
}

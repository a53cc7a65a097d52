// File-list line parser and line-end trimmer.
#include "netpatch/flst.h"

#include <climits>
#include <cstring>

namespace {

// Decimal with leading white space and a sign, digits up to the first other character;
// saturates at the int range. *digits tells whether any digit was read.
int read_int(const char *s, bool *digits) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  long long v = 0;
  *digits = false;
  for (; *s >= '0' && *s <= '9'; s++) {
    *digits = true;
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*s - '0');
  }
  if (neg) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

bool hb_chomp(char *s, int size) {
  if (!s || size <= 0) return true;
  size_t n = strnlen(s, static_cast<size_t>(size));
  if (n < static_cast<size_t>(size)) {
    if (n > 0 && s[n - 1] == '\n') {
      s[n - 1] = '\0';
      return false;
    }
    return true;
  }
  for (int i = size - 1; i >= 1; i--) {
    if (s[i] == '\n') {
      s[i] = '\0';
      return false;
    }
  }
  return true;
}

int np_parse_flst(char *path, char *name, int *a, int *b, const char *line) {
  char buf[256];
  if (!line) return NP_FLST_SHORT;
  std::strncpy(buf, line, 255);
  buf[255] = '\0';
  hb_chomp(buf, 256);
  if (buf[0] == '#') return NP_FLST_COMMENT;
  bool digits = false;
  if (buf[0] == '!') {
    char *comma = std::strchr(buf + 1, ',');
    if (comma) *comma = '\0';
    int v = read_int(buf + 1, &digits);
    if (!digits) return NP_FLST_SHORT;
    if (a) *a = v;
    return NP_FLST_COUNT;
  }
  int field = 0;
  char *p = buf;
  while (field < 4) {
    while (*p == ',') p++;
    if (*p == '\0') break;
    char *start = p;
    while (*p && *p != ',') p++;
    if (*p) *p++ = '\0';
    switch (field) {
      case 0:
        if (name) std::strcpy(name, start);
        break;
      case 1:
        if (path) std::strcpy(path, start);
        break;
      case 2:
        if (a) *a = read_int(start, &digits);
        break;
      case 3:
        if (b) *b = read_int(start, &digits);
        break;
    }
    field++;
  }
  return field < 4 ? NP_FLST_SHORT : NP_FLST_FILE;
}

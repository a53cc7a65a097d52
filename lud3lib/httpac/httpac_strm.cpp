// The HTTP client's response stream.
#include "lud3lib/httpac/httpac_strm.h"

#include <cstring>

#include "lud3lib/httpac/httpac.h"
#include "lud3lib/httpac/strpack.h"
#include "lud3lib/stdc.h"

namespace {
// Moves the unread bytes to the front when the buffer is full, then fills the free part once.
// Returns false when the stream has ended (or failed) and nothing more can come.
bool refill(httpac_strm *s) {
  if (s->state != 1) return false;
  if (s->held == s->size && s->rpos > 0) {
    const int keep = s->held - s->rpos;
    s->buf[-1] = s->buf[s->rpos - 1];  // a CR before the unread bytes stays visible
    std::memmove(s->buf, s->buf + s->rpos, size_t(keep));
    s->scan -= s->rpos;
    if (s->scan < 0) s->scan = 0;
    s->held = keep;
    s->rpos = 0;
  }
  if (s->held == s->size) return true;
  const int n = s->read(s->user, s->buf + s->held, s->size - s->held);
  if (n <= 0) {
    s->state = n;
    return false;
  }
  s->held += n > s->size - s->held ? s->size - s->held : n;
  return true;
}
}  // namespace

void httpac_strm_init(httpac_strm *s, int (*read)(void *, char *, int), void *user) {
  s->buf = s->raw + 4;
  s->size = HTTPAC_STRM_SIZE;
  s->read = read;
  s->user = user;
  httpac_strm_reset(s);
}

void httpac_strm_reset(httpac_strm *s) {
  s->held = s->rpos = s->scan = 0;
  s->toolong = 0;
  s->state = 1;
  std::memset(s->raw, 0, 4);
}

int httpac_strm_line(httpac_strm *s, const char **line) {
  for (;;) {
    if (s->scan < s->rpos) s->scan = s->rpos;
    for (int i = s->scan; i < s->held; i++) {
      if (s->buf[i] == '\n' && s->buf[i - 1] == '\r') {  // buf[-1] is the kept byte
        const int start = s->rpos;
        s->rpos = s->scan = i + 1;
        if (s->toolong) {
          s->toolong = 0;
          return HTTPAC_LINE_TOO_LONG;
        }
        *line = s->buf + start;
        return i + 1 - start;
      }
    }
    s->scan = s->held;
    if (s->rpos == 0 && s->held == s->size) {
      // The unread bytes fill the whole buffer without a line end: drop them.
      s->toolong = 1;
      s->buf[-1] = s->buf[s->held - 1];
      s->held = s->rpos = s->scan = 0;
    }
    if (!refill(s)) {
      const int left = s->held - s->rpos;
      *line = s->buf + s->rpos;
      s->rpos = s->scan = s->held;
      return left;
    }
  }
}

int httpac_strm_read(httpac_strm *s, char *dst, int len) {
  int got = 0;
  while (got < len) {
    if (s->rpos == s->held) {
      s->held = s->rpos = s->scan = 0;
      if (!refill(s)) break;
      continue;
    }
    int n = s->held - s->rpos;
    if (n > len - got) n = len - got;
    if (dst) std::memcpy(dst + got, s->buf + s->rpos, size_t(n));
    s->rpos += n;
    got += n;
  }
  if (got == 0 && s->state != 1) return s->state;
  return got;
}

int httpac_read_head(httpac_strm *s, strpack *store) {
  for (;;) {
    const char *line = nullptr;
    const int n = httpac_strm_line(s, &line);
    if (n == HTTPAC_LINE_TOO_LONG) continue;
    const bool complete = n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n';
    if (complete && n > 2) {
      strpack_add(store, line, n - 2);  // dropped when the store is full
      continue;
    }
    if (complete) return 0;
    strpack_reset(store);
    return s->state < 0 ? s->state : HTTPAC_ERR_BAD_HEAD;
  }
}

namespace {
// Copies at most size - 1 characters of [s, s + n) and terminates: the count copied.
int copy_part(char *dst, int size, const char *s, int n) {
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, s, size_t(n));
  dst[n] = 0;
  return n;
}
}  // namespace

int httpac_head_item(const strpack *store, int type, char *dst, int size, int index,
                     const char *name) {
  if (type == HTTPAC_HEADER_LINE) {
    const char *line = strpack_get(store, index);
    if (!line) return HTTPAC_ERR_NO_ITEM;
    return int(stdc_strlcpy(dst, line, size_t(size)));
  }
  if (type == HTTPAC_HEADER_VALUE) {
    const size_t n = stdc_strlen(name);
    for (int i = 0;; i++) {
      const char *line = strpack_get(store, i);
      if (!line) return HTTPAC_ERR_NO_ITEM;
      if (!stdc_strncmp(line, name, n) && line[n] == ':' && line[n + 1] == ' ')
        return int(stdc_strlcpy(dst, line + n + 2, size_t(size)));
    }
  }
  const char *line = strpack_get(store, 0);
  if (!line) return HTTPAC_ERR_NO_ITEM;
  const char *sp1 = stdc_strchr(line, ' ');
  if (!sp1) return HTTPAC_ERR_NO_ITEM;
  if (type == HTTPAC_HTTP_VERSION) return copy_part(dst, size, line, int(sp1 - line));
  const char *sp2 = stdc_strchr(sp1 + 1, ' ');
  if (type == HTTPAC_STATUS_CODE) {
    const char *end = sp2 ? sp2 : sp1 + 1 + stdc_strlen(sp1 + 1);
    return copy_part(dst, size, sp1 + 1, int(end - sp1 - 1));
  }
  if (type == HTTPAC_REASON_PHRASE && sp2) return copy_part(dst, size, sp2 + 1, int(stdc_strlen(sp2 + 1)));
  return HTTPAC_ERR_NO_ITEM;
}

// The HTTP/1.0 client.
#include "lud3lib/httpac/httpac.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "lud3lib/httpac/httpac_strm.h"
#include "lud3lib/httpac/strpack.h"
#include "lud3lib/stdc.h"
#include "platform/zvk/zvk.h"

namespace {
constexpr int kStoreSize = 1024;
constexpr int kRecvChunk = 1536;
constexpr int kUrlMax = 1022;

// Client states.
enum {
  ST_NEW = 0,        // address not yet resolved
  ST_IDLE = 1,       // no connection
  ST_SENT = 2,       // request sent, head not yet read
  ST_HEAD = 3,       // head read, body pending
  ST_DEAD = 4,       // the host could not be resolved
};
}  // namespace

struct httpac {
  int scheme;  // 0 = http
  char *host;
  int port;
  char *proxy_host;
  int proxy_port;
  int state;
  int sock;
  uint8_t addr[4];
  uint16_t connect_port;
  httpac_strm strm;
  char block[kStoreSize];
  strpack store;
  int conn_timeout, send_timeout, recv_timeout;
  bool has_deadline;
  zvk_time deadline;
  int applied_recv_timeout;  // the socket's receive time-out now, in seconds
};

#define HTTPAC_CHECK(file, cond, ret)                     \
  do {                                                    \
    if (!(cond)) {                                        \
      zvk_util_assertion_failed(file, __LINE__, #cond);   \
      return ret;                                         \
    }                                                     \
  } while (0)

namespace {

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A URL taken apart: each part as a span of the text, absent parts with a negative start.
struct url_parts {
  int start[4];
  int len[4];
};

// Splits `text` (scheme "://", host, ':' port, then with `with_path` the path). Returns the number
// of the last part found (1 scheme .. 4 path), or -1 when the path step fails.
int split_url(const char *text, bool with_path, url_parts *u) {
  for (int i = 0; i < 4; i++) u->start[i] = -1, u->len[i] = 0;
  int i = 0, last = 0;
  while (is_alnum(text[i]) || text[i] == '-') i++;
  if (i > 0 && text[i] == ':' && text[i + 1] == '/' && text[i + 2] == '/') {
    u->start[0] = 0, u->len[0] = i;
    i += 3;
    last = 1;
  } else {
    i = 0;
  }
  u->start[1] = i;
  while (is_alnum(text[i]) || text[i] == '-' || text[i] == '.') i++;
  u->len[1] = i - u->start[1];
  last = 2;
  if (text[i] == ':' && is_digit(text[i + 1])) {
    u->start[2] = ++i;
    while (is_digit(text[i])) i++;
    u->len[2] = i - u->start[2];
    last = 3;
  }
  if (!with_path) return last;
  if (text[i] == 0) {
    u->start[3] = i;
    return 4;
  }
  if (text[i] != '/') return -1;
  u->start[3] = i;
  while (is_alnum(text[i]) || text[i] == '-' || text[i] == '.' || text[i] == '/' || text[i] == '_' ||
         text[i] == '~')
    i++;
  u->len[3] = i - u->start[3];
  return 4;
}

// A port of 1..65535 from its digits, or -1.
int port_of(const char *s, int len) {
  if (len <= 0 || len > 5) return -1;
  int v = 0;
  for (int i = 0; i < len; i++) v = v * 10 + (s[i] - '0');
  return (v >= 1 && v <= 65535) ? v : -1;
}

char *dup_span(const char *s, int len) {
  auto *d = static_cast<char *>(zvk_stdc_malloc(size_t(len) + 1));
  if (d) {
    std::memcpy(d, s, size_t(len));
    d[len] = 0;
  }
  return d;
}

void close_conn(httpac *htp) {
  if (htp->sock >= 0) zvk_socket_close(htp->sock);
  htp->sock = -1;
}

// Shortens the socket's receive time-out to what is left before the deadline: false once it
// has passed.
bool apply_deadline(httpac *htp) {
  if (!htp->has_deadline) return true;
  zvk_time now;
  zvk_time_get(&now);
  const int64_t left_us = (int64_t(int32_t(htp->deadline.sec - now.sec)) * 1000000) +
                          (int64_t(htp->deadline.usec) - int64_t(now.usec));
  if (left_us <= 0) return false;
  int secs = int((left_us + 999999) / 1000000);
  if (htp->recv_timeout > 0 && secs > htp->recv_timeout) secs = htp->recv_timeout;
  if (secs != htp->applied_recv_timeout) {
    zvk_socket_timeout(htp->sock, ZVK_SO_RCVTIMEO, secs);
    htp->applied_recv_timeout = secs;
  }
  return true;
}

// The stream's read routine: receives until the room is full or the peer closes.
int recv_fill(void *user, char *buf, int room) {
  auto *htp = static_cast<httpac *>(user);
  int got = 0;
  while (got < room) {
    if (!apply_deadline(htp)) return HTTPAC_ERR_RECV_TIMEOUT;
    const int want = room - got < kRecvChunk ? room - got : kRecvChunk;
    const int n = zvk_socket_recv(htp->sock, buf + got, want);
    if (n == 0) break;
    if (n < 0) return n == -1 ? HTTPAC_ERR_RECV_TIMEOUT : HTTPAC_ERR_RECV;
    got += n > want ? want : n;
  }
  return got;
}

// Request head assembly into the store's block; once a piece does not fit every later one fails.
struct head_writer {
  char *buf;
  int used = 0;
  bool overflow = false;
  void put(const char *s) {
    const int n = int(stdc_strlen(s));
    if (overflow || used + n > kStoreSize) {
      overflow = true;
      return;
    }
    std::memcpy(buf + used, s, size_t(n));
    used += n;
  }
};

int read_head(httpac *htp) {
  const int rc = httpac_read_head(&htp->strm, &htp->store);
  if (rc < 0) {
    close_conn(htp);
    htp->state = ST_IDLE;
    return rc;
  }
  htp->state = ST_HEAD;
  return 0;
}

}  // namespace

extern "C" {

int httpac_init(void *, int) { return 0; }

httpac *httpac_new(const char *url, const char *proxy) {
  HTTPAC_CHECK("httpac", url != NULL, nullptr);
  if (stdc_strlen(url) > size_t(kUrlMax) || (proxy && stdc_strlen(proxy) > size_t(kUrlMax)))
    return nullptr;
  url_parts u;
  split_url(url, false, &u);
  if (u.start[0] >= 0 && !(u.len[0] == 4 && !stdc_strncmp(url, "http", 4))) return nullptr;
  if (u.len[1] == 0) return nullptr;
  int port = 80;
  if (u.start[2] >= 0 && (port = port_of(url + u.start[2], u.len[2])) < 0) return nullptr;
  int proxy_port = 8080;
  url_parts pu{};
  if (proxy) {
    split_url(proxy, false, &pu);
    if (pu.start[0] >= 0 || pu.len[1] == 0) return nullptr;
    if (pu.start[2] >= 0 && (proxy_port = port_of(proxy + pu.start[2], pu.len[2])) < 0)
      return nullptr;
  }
  auto *htp = static_cast<httpac *>(zvk_stdc_malloc(sizeof(httpac)));
  if (!htp) return nullptr;
  std::memset(static_cast<void *>(htp), 0, sizeof *htp);
  htp->host = dup_span(url + u.start[1], u.len[1]);
  if (proxy) htp->proxy_host = dup_span(proxy + pu.start[1], pu.len[1]);
  if (!htp->host || (proxy && !htp->proxy_host)) {
    httpac_dispose(htp);
    return nullptr;
  }
  htp->scheme = 0;
  htp->port = port;
  htp->proxy_port = proxy_port;
  htp->state = ST_NEW;
  htp->sock = -1;
  httpac_strm_init(&htp->strm, recv_fill, htp);
  strpack_init(&htp->store, htp->block, kStoreSize);
  htp->conn_timeout = htp->send_timeout = htp->recv_timeout = 30;
  return htp;
}

void httpac_dispose(httpac *htp) {
  if (!htp) return;
  close_conn(htp);
  zvk_stdc_free(htp->host);
  zvk_stdc_free(htp->proxy_host);
  zvk_stdc_free(htp);
}

int httpac_set_conn_timeout(httpac *htp, int seconds) {
  HTTPAC_CHECK("httpac", htp != NULL, HTTPAC_ERR_ARGUMENT);
  const int old = htp->conn_timeout;
  htp->conn_timeout = seconds;
  return old;
}

int httpac_set_send_timeout(httpac *htp, int seconds) {
  HTTPAC_CHECK("httpac", htp != NULL, HTTPAC_ERR_ARGUMENT);
  const int old = htp->send_timeout;
  htp->send_timeout = seconds;
  return old;
}

int httpac_set_recv_timeout(httpac *htp, int seconds) {
  HTTPAC_CHECK("httpac", htp != NULL, HTTPAC_ERR_ARGUMENT);
  const int old = htp->recv_timeout;
  htp->recv_timeout = seconds;
  return old;
}

void httpac_set_deadline(httpac *htp, const zvk_time *deadline) {
  HTTPAC_CHECK("httpac", htp != NULL, );
  htp->has_deadline = deadline != nullptr;
  if (deadline) htp->deadline = *deadline;
}

int httpac_request(httpac *htp, int method, const char *path, const char *const *headers, ...) {
  HTTPAC_CHECK("httpac", htp != NULL && method >= 0 && method < HTTPAC_METHOD_NUM && path != NULL,
               HTTPAC_ERR_ARGUMENT);
  const void *body = nullptr;
  int body_len = 0;
  if (method == HTTPAC_METHOD_POST) {
    va_list ap;
    va_start(ap, headers);
    body = va_arg(ap, const void *);
    body_len = va_arg(ap, int);
    va_end(ap);
    HTTPAC_CHECK("httpac", body_len >= 0 && (body != NULL || body_len == 0), HTTPAC_ERR_ARGUMENT);
  }
  if (htp->state == ST_DEAD) return HTTPAC_ERR_DEAD;

  // The path may live in the scratch block (httpac_parse_url), which the head overwrites.
  char path_copy[kStoreSize + 1];
  const bool path_fits = stdc_strlcpy(path_copy, path, sizeof path_copy) < sizeof path_copy;

  int rc = 0;
  if (htp->state == ST_NEW) {
    const char *name = htp->proxy_host ? htp->proxy_host : htp->host;
    if (zvk_socket_resolve(name, htp->addr) != 0) {
      htp->state = ST_DEAD;
      rc = HTTPAC_ERR_RESOLVE;
      goto done;
    }
    htp->connect_port = uint16_t(htp->proxy_host ? htp->proxy_port : htp->port);
    htp->state = ST_IDLE;
  } else if (htp->state == ST_SENT || htp->state == ST_HEAD) {
    close_conn(htp);
    htp->state = ST_IDLE;
  }

  {
    static const char *const kMethods[HTTPAC_METHOD_NUM] = {"GET", "HEAD", "POST"};
    head_writer w{htp->block};
    w.put(kMethods[method]);
    w.put(" ");
    w.put(path_fits ? path_copy : "");
    if (!path_fits) w.overflow = true;
    w.put(" HTTP/1.0\r\nHost: ");
    w.put(htp->host);
    w.put("\r\nUser-Agent:LUDNET.Httpac/1.0\r\n");
    if (method == HTTPAC_METHOD_POST) {
      char cl[40];
      stdc_snprintf(cl, sizeof cl, "Content-length: %d\r\n", body_len);
      w.put(cl);
    }
    for (int i = 0; headers && headers[i]; i++) {
      w.put(headers[i]);
      w.put("\r\n");
    }
    w.put("\r\n");
    if (w.overflow) {
      rc = HTTPAC_ERR_HEAD_TOO_LONG;
      goto done;
    }

    const int s = zvk_socket_tcpclient();
    if (s < 0) {
      rc = HTTPAC_ERR_SOCKET;
      goto done;
    }
    htp->sock = s;
    if (zvk_socket_nonblocking(s, 1) != 0) {
      rc = HTTPAC_ERR_BLOCKING;
    } else if (zvk_socket_connect(s, htp->addr, htp->connect_port) != 0) {
      rc = HTTPAC_ERR_CONNECT;  // refused at once
    } else if (zvk_socket_nonblocking(s, 0) != 0) {
      rc = HTTPAC_ERR_BLOCKING;
    } else if (zvk_socket_wait_writable(s, htp->conn_timeout) != 1 || zvk_socket_error(s) != 0) {
      rc = HTTPAC_ERR_CONNECT;  // time-out, refused, or unreachable
    } else {
      zvk_socket_timeout(s, ZVK_SO_RCVTIMEO, htp->recv_timeout);
      htp->applied_recv_timeout = htp->recv_timeout;
      zvk_socket_timeout(s, ZVK_SO_SNDTIMEO, htp->send_timeout);
      int n = zvk_socket_send(s, htp->block, w.used);
      if (n < 0) rc = HTTPAC_ERR_SEND;
      else if (n < w.used) rc = HTTPAC_ERR_SHORT_SEND;
      else if (body_len > 0) {
        n = zvk_socket_send(s, body, body_len);
        if (n < 0) rc = HTTPAC_ERR_SEND;
        else if (n < body_len) rc = HTTPAC_ERR_SHORT_SEND;
      }
    }
    if (rc < 0) {
      close_conn(htp);
      htp->state = ST_IDLE;
    } else {
      htp->state = ST_SENT;
    }
  }
done:
  httpac_strm_reset(&htp->strm);
  strpack_reset(&htp->store);
  return rc;
}

int httpac_get(httpac *htp, int type, void *dst, int size, ...) {
  HTTPAC_CHECK("httpac", htp != NULL && type >= 0 && type < HTTPAC_TYPE_NUM && dst != NULL && size > 0,
               HTTPAC_ERR_ARGUMENT);
  if (htp->state == ST_DEAD) return HTTPAC_ERR_DEAD;
  int index = 0;
  const char *name = nullptr;
  if (type == HTTPAC_HEADER_LINE || type == HTTPAC_HEADER_VALUE) {
    va_list ap;
    va_start(ap, size);
    if (type == HTTPAC_HEADER_LINE) index = va_arg(ap, int);
    else name = va_arg(ap, const char *);
    va_end(ap);
    HTTPAC_CHECK("httpac", index >= 0, HTTPAC_ERR_ARGUMENT);
    HTTPAC_CHECK("httpac", type != HTTPAC_HEADER_VALUE || name != NULL, HTTPAC_ERR_ARGUMENT);
  }
  if (htp->state == ST_NEW || htp->state == ST_IDLE)
    return type == HTTPAC_BODY ? 0 : HTTPAC_ERR_NO_ITEM;
  if (htp->state == ST_SENT) {
    const int rc = read_head(htp);
    if (rc < 0) return rc;
  }
  if (type != HTTPAC_BODY)
    return httpac_head_item(&htp->store, type, static_cast<char *>(dst), size, index, name);
  const int n = httpac_strm_read(&htp->strm, static_cast<char *>(dst), size);
  if (n <= 0) {
    close_conn(htp);
    htp->state = ST_IDLE;
  }
  return n;
}

const char *httpac_parse_url(httpac *htp, const char *url, int part) {
  HTTPAC_CHECK("httpac", htp != NULL && url != NULL, nullptr);
  if (part < 0 || part > 3 || stdc_strlen(url) > size_t(kUrlMax)) return nullptr;
  url_parts u;
  if (split_url(url, true, &u) != 4) return nullptr;
  strpack_reset(&htp->store);
  int idx;
  if (part == 3 && u.len[3] == 0) idx = strpack_add(&htp->store, "/", 1);
  else if (u.start[part] < 0) idx = strpack_add(&htp->store, "", 0);
  else idx = strpack_add(&htp->store, url + u.start[part], u.len[part]);
  return idx < 0 ? nullptr : strpack_get(&htp->store, idx);
}

}  // extern "C"

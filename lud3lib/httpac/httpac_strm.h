// Response stream of the HTTP client: a fixed buffer refilled from a read routine, taken apart
// into CR LF lines (a line longer than the buffer is dropped whole) and then into body bytes.
#pragma once

struct strpack;

constexpr int HTTPAC_STRM_SIZE = 1024;

struct httpac_strm {
  char raw[4 + HTTPAC_STRM_SIZE + 4];  // 4 spare bytes each side; raw[3] keeps the last byte
  char *buf;                           // raw + 4
  int size;
  int held;
  int rpos;    // read position
  int scan;    // how far a line search has looked
  int toolong; // the line being searched for did not fit and was discarded so far
  int state;   // 1 more data may come, 0 end, < 0 receive error
  int (*read)(void *user, char *buf, int room);
  void *user;
};

void httpac_strm_init(httpac_strm *s, int (*read)(void *, char *, int), void *user);
void httpac_strm_reset(httpac_strm *s);

enum { HTTPAC_LINE_TOO_LONG = -1000 };
// The next line with its CR LF: its length with *line pointing at it (valid until the next call);
// HTTPAC_LINE_TOO_LONG for a line that did not fit (dropped); at the end of data the number of
// unread bytes left (0 or a partial line, *line at them, consumed).
int httpac_strm_line(httpac_strm *s, const char **line);
// Copies (dst) or skips (dst NULL) up to `len` bytes, refilling as needed: the bytes taken, or
// with none the stream state when it is not 1 (0 at the end, or the receive error).
int httpac_strm_read(httpac_strm *s, char *dst, int len);

// Reads the answer's head into `store`: lines ending in CR LF up to the empty line; a line
// longer than the buffer is dropped whole, and lines that no longer fit the store are dropped.
// 0; the receive error when the stream failed first; -22 when the data ended (or a stray line
// end came) before the empty line, the store then reset.
int httpac_read_head(httpac_strm *s, strpack *store);
// An item of a read head (types of httpac_get other than the body): a length, or -21.
int httpac_head_item(const strpack *store, int type, char *dst, int size, int index,
                     const char *name);

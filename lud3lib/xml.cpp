// The streaming XML parser. Tokens that the parser may have to hand out (start tags, the text
// between two markup boundaries, end tags, the declaration) are pinned in the read buffer by a
// mark; positions are stream offsets, turned into pointers only when a routine is called, so a
// refill that compacts the buffer never leaves a stale pointer behind.
#include "lud3lib/xml.h"

#include <cstring>

#include "lud3lib/stdc.h"
#include "platform/zvk/zvk.h"

namespace {

// ---- decoders: length of the character at p (>= 1), 0 when more bytes are needed, -1 invalid.
typedef int (*decode_fn)(const uint8_t *p, int avail, uint32_t *ch);

int dec_binary(const uint8_t *p, int, uint32_t *ch) {
  *ch = p[0];
  return 1;
}

int dec_ascii(const uint8_t *p, int, uint32_t *ch) {
  *ch = p[0];
  return p[0] < 0x80 ? 1 : -1;
}

int dec_utf8(const uint8_t *p, int avail, uint32_t *ch) {
  const uint8_t b = p[0];
  int n;
  uint32_t v;
  if (b < 0x80) {
    *ch = b;
    return 1;
  } else if (b < 0xC0) {
    return -1;
  } else if (b < 0xE0) {
    n = 2, v = b & 0x1F;
  } else if (b < 0xF0) {
    n = 3, v = b & 0x0F;
  } else if (b < 0xF8) {
    n = 4, v = b & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < n; i++) {
    if (i >= avail) return 0;
    if ((p[i] & 0xC0) != 0x80) return -1;
    v = (v << 6) | (p[i] & 0x3F);
  }
  *ch = v;
  return n;
}

int dec_sjis(const uint8_t *p, int avail, uint32_t *ch) {
  const uint8_t b = p[0];
  if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
    *ch = b;
    return 1;
  }
  if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
    if (avail < 2) return 0;
    const uint8_t t = p[1];
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
      *ch = uint32_t(b) << 8 | t;
      return 2;
    }
  }
  return -1;
}

int dec_eucjp(const uint8_t *p, int avail, uint32_t *ch) {
  const uint8_t b = p[0];
  auto high = [](uint8_t c) { return c >= 0xA1 && c <= 0xFE; };
  if (high(b) || b == 0x8E) {
    if (avail < 2) return 0;
    const bool ok = b == 0x8E ? (p[1] >= 0xA1 && p[1] <= 0xDF) : high(p[1]);
    if (!ok) return -1;
    *ch = uint32_t(b) << 8 | p[1];
    return 2;
  }
  if (b == 0x8F) {
    if (avail < 2) return 0;
    if (!high(p[1])) return -1;
    if (avail < 3) return 0;
    if (!high(p[2])) return -1;
    *ch = uint32_t(b) << 16 | uint32_t(p[1]) << 8 | p[2];
    return 3;
  }
  *ch = b;  // ASCII, and any other byte taken as one
  return 1;
}

struct decoder {
  const char *name;
  decode_fn fn;
};
const decoder kDecoders[] = {
    {"binary", dec_binary}, {"ascii", dec_ascii}, {"utf-8", dec_utf8},
    {"sjis", dec_sjis},     {"euc-jp", dec_eucjp},
};

const decoder *find_decoder(const char *name) {
  for (const decoder &d : kDecoders) {
    if (stdc_strcasecmp(d.name, name) == 0) return &d;
  }
  return nullptr;
}

// ---- character classes (values up to 255) ----
bool is_ws(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_letter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_name_start(uint32_t c) { return is_letter(c) || c == '_' || c == ':'; }
bool is_name_char(uint32_t c) {
  return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == ':' || c == '_';
}
// Valid inside comments and CDATA sections: white space, 0x21-0x7E, and any multi-byte character.
bool is_valid(uint32_t c, int len) { return len > 1 || is_ws(c) || (c >= 0x21 && c <= 0x7E); }

constexpr int kMaxDepth = 32;
constexpr int kMaxMarks = 4;

}  // namespace

struct xml_parser {
  // reader
  uint8_t *buf;
  int size;
  int held;
  int64_t base;  // stream offset of buf[0]
  int64_t pos;   // stream offset of the next character
  int64_t marks[kMaxMarks];
  int nmarks;
  xml_read_fn read;
  void *read_user;
  decode_fn decode;
  int last;  // 1 more may come, 0 end of input, < 0 the read routine failed

  int depth;
  int max_depth;
  int options;  // fixed: join text pieces, drop white-space-only text, no comments
  char *path;
  int path_size;
  int path_len;
  xml_attr *attrs;
  int64_t *attr_off;  // per pair: name offset, name length, value offset
  int attr_size;
  int attr_used;
  int attr_max;
  int64_t text_start, text_write;  // the pending text run and where its next piece goes

  void *user;
  xml_document_fn start_doc, end_doc;
  xml_start_element_fn start_el;
  xml_end_element_fn end_el;
  xml_characters_fn chars;
  xml_comment_fn comment;
  xml_decl_fn decl;
  bool used;
};

namespace {

#define TRY(x)         \
  do {                 \
    int rc_ = (x);     \
    if (rc_ < 0) return rc_; \
  } while (0)

uint8_t *at(xml_parser *p, int64_t off) { return p->buf + (off - p->base); }

void mark_push(xml_parser *p, int64_t off) { p->marks[p->nmarks++] = off; }
void mark_pop(xml_parser *p) { p->nmarks--; }

// Adds bytes to the buffer: 1 when some came, 0 at the end, -3 when the buffer is full of pinned
// bytes, -5 when the read routine failed.
int fill(xml_parser *p) {
  if (p->last <= 0) return p->last == 0 ? 0 : XML_ERR_READ;
  if (p->held == p->size) {
    int64_t keep = p->pos;
    for (int i = 0; i < p->nmarks; i++) {
      if (p->marks[i] < keep) keep = p->marks[i];
    }
    const int drop = int(keep - p->base);
    if (drop <= 0) return XML_ERR_TOKEN_TOO_LONG;
    std::memmove(p->buf, p->buf + drop, size_t(p->held - drop));
    p->held -= drop;
    p->base += drop;
  }
  const int room = p->size - p->held;
  const int n = p->read(reinterpret_cast<char *>(p->buf + p->held), room, p->read_user);
  if (n > room) {
    p->last = -1;
    return XML_ERR_READ;
  }
  if (n > 0) {
    p->held += n;
    return 1;
  }
  p->last = n;
  return n == 0 ? 0 : XML_ERR_READ;
}

// Makes `need` bytes from the current position available: 1, 0 when the input ends first, or
// an error.
int ensure(xml_parser *p, int need) {
  while (p->base + p->held - p->pos < need) {
    const int f = fill(p);
    if (f <= 0) return f;
  }
  return 1;
}

// Decodes the character at the current position: its length, 0 at the end of input, or an error.
int peek(xml_parser *p, uint32_t *ch) {
  for (;;) {
    const int avail = int(p->base + p->held - p->pos);
    if (avail > 0) {
      const int k = p->decode(at(p, p->pos), avail, ch);
      if (k > 0) return k;
      if (k < 0) return XML_ERR_ENCODING;
    }
    const int f = fill(p);
    if (f < 0) return f;
    if (f == 0) return avail > 0 ? XML_ERR_ENCODING : 0;
  }
}

// peek() where the end of input is an error (-6).
int peek_in(xml_parser *p, uint32_t *ch) {
  const int k = peek(p, ch);
  return k == 0 ? XML_ERR_EOF : k;
}

// Takes the next character, which must be `want`.
int expect(xml_parser *p, uint32_t want) {
  uint32_t c;
  const int k = peek_in(p, &c);
  if (k < 0) return k;
  if (c != want) return XML_ERR_SYNTAX;
  p->pos += k;
  return 0;
}

int expect_word(xml_parser *p, const char *w) {
  for (; *w; w++) TRY(expect(p, uint8_t(*w)));
  return 0;
}

int skip_ws(xml_parser *p) {
  for (;;) {
    uint32_t c;
    const int k = peek(p, &c);
    if (k <= 0) return k;
    if (!is_ws(c)) return 0;
    p->pos += k;
  }
}

// A name starting at the current position (its first character already checked); its length.
int read_name(xml_parser *p, int64_t *start) {
  *start = p->pos;
  for (;;) {
    uint32_t c;
    const int k = peek_in(p, &c);
    if (k < 0) return k;
    if (k != 1 || !is_name_char(c)) return int(p->pos - *start);
    p->pos += 1;
  }
}

// A reference after '&' (consumed): the byte it stands for (0..255) or an error.
int read_reference(xml_parser *p) {
  uint32_t c;
  int k = peek_in(p, &c);
  if (k < 0) return k;
  if (c == '#') {
    p->pos += k;
    TRY(k = peek_in(p, &c));
    const bool hex = c == 'x';
    if (hex) p->pos += k;
    uint32_t v = 0;
    int digits = 0;
    for (;;) {
      TRY(k = peek_in(p, &c));
      uint32_t d;
      if (is_digit(c)) d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      p->pos += k;
      digits++;
      v = v * (hex ? 16 : 10) + d;
      if (v > 255) v = 256;  // stays above the limit without overflowing
    }
    if (!digits || c != ';') return XML_ERR_SYNTAX;
    p->pos += k;
    return v > 255 ? XML_ERR_ENTITY : int(v);
  }
  char name[8];
  int n = 0;
  for (;;) {
    TRY(k = peek_in(p, &c));
    if (k != 1 || !is_name_char(c)) break;
    p->pos += 1;
    if (n < int(sizeof name) - 1) name[n] = char(c);
    n++;
  }
  if (!n || c != ';') return XML_ERR_SYNTAX;
  p->pos += 1;
  if (n >= int(sizeof name)) return XML_ERR_ENTITY;
  name[n] = 0;
  if (!stdc_strcmp(name, "amp")) return '&';
  if (!stdc_strcmp(name, "lt")) return '<';
  if (!stdc_strcmp(name, "gt")) return '>';
  if (!stdc_strcmp(name, "quot")) return '"';
  return XML_ERR_ENTITY;
}

// Moves the character at the current position (length k) to the write position.
void take_char(xml_parser *p, int k, int64_t *w) {
  if (*w != p->pos) std::memmove(at(p, *w), at(p, p->pos), size_t(k));
  *w += k;
  p->pos += k;
}

int path_push(xml_parser *p, int64_t name, int len) {
  if (p->path_len + len + 1 >= p->path_size) return XML_ERR_PATH;
  p->path[p->path_len] = '/';
  std::memcpy(p->path + p->path_len + 1, at(p, name), size_t(len));
  p->path_len += len + 1;
  p->path[p->path_len] = 0;
  return 0;
}

void path_pop(xml_parser *p) {
  int i = p->path_len;
  while (i > 0 && p->path[i - 1] != '/') i--;
  p->path_len = i > 0 ? i - 1 : 0;
  if (p->path_len == 0) {
    p->path[0] = '/';
    p->path[1] = 0;
  } else {
    p->path[p->path_len] = 0;
  }
}

// Whether the bytes at the current position start with `s` (ASCII).
int looking_at(xml_parser *p, const char *s) {
  const int n = int(stdc_strlen(s));
  const int e = ensure(p, n);
  if (e < 0) return e;
  if (e == 0) return 0;
  return std::memcmp(at(p, p->pos), s, size_t(n)) == 0 ? 1 : 0;
}

// A comment after "<!--" (consumed), up to the first '>' that follows two '-'.
int skip_comment(xml_parser *p) {
  int dashes = 0;
  for (;;) {
    uint32_t c;
    const int k = peek_in(p, &c);
    if (k < 0) return k;
    if (!is_valid(c, k)) return XML_ERR_SYNTAX;
    p->pos += k;
    if (c == '>' && dashes >= 2) return 0;
    dashes = (c == '-') ? dashes + 1 : 0;
  }
}

int parse_element(xml_parser *p, int64_t lt);

// The text run up to the next boundary is [text_start, text_write); reports it when it holds a
// byte that is not white space.
void flush_text(xml_parser *p) {
  const int64_t len = p->text_write - p->text_start;
  const uint8_t *s = at(p, p->text_start);
  bool blank = true;
  for (int64_t i = 0; i < len && blank; i++) blank = is_ws(s[i]);
  if (!blank && p->chars) {
    *at(p, p->text_write) = 0;  // at or before the '<' already taken
    p->chars(p, reinterpret_cast<const char *>(s), int(len), p->user);
  }
}

// An end tag after "</" (consumed; the mark at its '<' is held by the caller).
int parse_end_tag(xml_parser *p) {
  uint32_t c;
  TRY(peek_in(p, &c));
  if (!is_name_start(c)) return XML_ERR_SYNTAX;
  int64_t name;
  int len;
  TRY(len = read_name(p, &name));
  if (p->path_len == 0) return XML_ERR_NO_ELEMENT;
  int i = p->path_len;
  while (p->path[i - 1] != '/') i--;
  if (p->path_len - i != len || std::memcmp(p->path + i, at(p, name), size_t(len)) != 0)
    return XML_ERR_END_TAG;
  const int64_t term = p->pos;
  TRY(skip_ws(p));
  TRY(expect(p, '>'));
  *at(p, term) = 0;
  path_pop(p);
  if (p->end_el) p->end_el(p, reinterpret_cast<const char *>(at(p, name)), p->user);
  p->depth--;
  return 0;
}

// Content after the start tag, up to and including the end tag.
int parse_content(xml_parser *p) {
  for (;;) {
    p->text_start = p->text_write = p->pos;
    mark_push(p, p->pos);
    for (;;) {
      uint32_t c;
      int k;
      TRY(k = peek_in(p, &c));
      if (c == '<') {
        const int64_t lt = p->pos;
        p->pos += k;
        TRY(k = peek_in(p, &c));
        if (c == '!') {
          p->pos += k;
          TRY(k = peek_in(p, &c));
          if (c == '-') {
            p->pos += k;
            TRY(expect(p, '-'));
            TRY(skip_comment(p));
            continue;
          }
          if (c != '[') return XML_ERR_SYNTAX;
          p->pos += k;
          TRY(expect_word(p, "CDATA["));
          for (;;) {
            TRY(k = peek_in(p, &c));
            if (c == ']') {
              int m;
              TRY(m = looking_at(p, "]]>"));
              if (m) {
                p->pos += 3;
                break;
              }
            }
            if (!is_valid(c, k)) return XML_ERR_SYNTAX;
            take_char(p, k, &p->text_write);
          }
          continue;
        }
        if (c == '/') {
          p->pos += k;
          flush_text(p);
          mark_pop(p);
          mark_push(p, lt);
          const int rc = parse_end_tag(p);
          mark_pop(p);
          return rc;
        }
        if (k == 1 && is_name_start(c)) {
          flush_text(p);
          mark_pop(p);
          TRY(parse_element(p, lt));
          break;  // a new text run after the child
        }
        return XML_ERR_SYNTAX;
      }
      if (c == '&') {
        p->pos += k;
        int b;
        TRY(b = read_reference(p));
        *at(p, p->text_write) = uint8_t(b);
        p->text_write++;
        continue;
      }
      if (c == ']') {
        int m;
        TRY(m = looking_at(p, "]]>"));
        if (m) return XML_ERR_SYNTAX;
      }
      take_char(p, k, &p->text_write);
    }
  }
}

// An element whose '<' at `lt` was taken and whose name starts at the current position.
int parse_element(xml_parser *p, int64_t lt) {
  if (p->depth + 1 > p->max_depth) return XML_ERR_DEPTH;
  p->depth++;
  mark_push(p, lt);
  int64_t name;
  int len;
  TRY(len = read_name(p, &name));
  const int64_t name_term = p->pos;
  TRY(path_push(p, name, len));
  int count = 0;
  bool empty = false;
  for (;;) {
    uint32_t c;
    int k;
    TRY(k = peek_in(p, &c));
    if (c == '>') {
      p->pos += k;
      break;
    }
    if (c == '/') {
      p->pos += k;
      TRY(expect(p, '>'));
      empty = true;
      break;
    }
    if (!is_ws(c)) return XML_ERR_SYNTAX;
    TRY(skip_ws(p));
    TRY(k = peek_in(p, &c));
    if (c == '>' || c == '/') continue;
    if (k != 1 || !is_name_start(c)) return XML_ERR_SYNTAX;
    int64_t an;
    int alen;
    TRY(alen = read_name(p, &an));
    const int64_t an_term = p->pos;
    TRY(skip_ws(p));
    TRY(expect(p, '='));
    TRY(skip_ws(p));
    uint32_t quote;
    TRY(k = peek_in(p, &quote));
    if (quote != '"' && quote != '\'') return XML_ERR_SYNTAX;
    p->pos += k;
    const int64_t value = p->pos;
    int64_t w = value;
    for (;;) {
      TRY(k = peek_in(p, &c));
      if (c == quote) {
        p->pos += k;
        break;
      }
      if (c == '<') return XML_ERR_SYNTAX;
      if (c == '&') {
        p->pos += k;
        int b;
        TRY(b = read_reference(p));
        *at(p, w) = uint8_t(b);
        w++;
        continue;
      }
      take_char(p, k, &w);
    }
    *at(p, w) = 0;
    for (int i = 0; i < count; i++) {
      const int64_t *o = p->attr_off + 3 * i;
      if (o[1] == alen && std::memcmp(at(p, o[0]), at(p, an), size_t(alen)) == 0)
        return XML_ERR_ATTR_REPEATED;
    }
    if (count >= p->attr_max) return XML_ERR_ATTR_FULL;
    int64_t *o = p->attr_off + 3 * count;
    o[0] = an;
    o[1] = alen;
    o[2] = value;
    *at(p, an_term) = 0;  // the '=' or white space after the name, already taken
    count++;
    p->attr_used = 8 * count;
  }
  *at(p, name_term) = 0;
  const char *nm = reinterpret_cast<const char *>(at(p, name));
  for (int i = 0; i < count; i++) {
    p->attrs[i].name = reinterpret_cast<const char *>(at(p, p->attr_off[3 * i]));
    p->attrs[i].value = reinterpret_cast<const char *>(at(p, p->attr_off[3 * i + 2]));
  }
  p->attrs[count] = {nullptr, nullptr};
  if (p->start_el) p->start_el(p, nm, p->attrs, p->user);
  p->attr_used = 0;
  if (empty) {
    path_pop(p);
    if (p->end_el) p->end_el(p, nm, p->user);
    p->depth--;
    mark_pop(p);
    return 0;
  }
  mark_pop(p);
  return parse_content(p);
}

// The declaration after "<?" (consumed) at the start of the document.
int parse_decl(xml_parser *p) {
  TRY(expect_word(p, "xml"));
  uint32_t c;
  int k;
  TRY(k = peek_in(p, &c));
  if (!is_ws(c)) return XML_ERR_SYNTAX;
  TRY(skip_ws(p));
  TRY(expect_word(p, "version"));
  TRY(skip_ws(p));
  TRY(expect(p, '='));
  TRY(skip_ws(p));
  uint32_t q;
  TRY(k = peek_in(p, &q));
  if (q != '"' && q != '\'') return XML_ERR_SYNTAX;
  p->pos += k;
  const int64_t version = p->pos;
  for (;;) {
    TRY(k = peek_in(p, &c));
    if (k != 1 || !is_name_char(c)) break;
    p->pos += 1;
  }
  if (p->pos == version || c != q) return XML_ERR_SYNTAX;
  const int64_t version_end = p->pos;
  p->pos += 1;
  int64_t encoding = -1;
  TRY(k = peek_in(p, &c));
  if (is_ws(c)) {
    TRY(skip_ws(p));
    TRY(k = peek_in(p, &c));
    if (c == 'e') {
      TRY(expect_word(p, "encoding"));
      TRY(skip_ws(p));
      TRY(expect(p, '='));
      TRY(skip_ws(p));
      TRY(k = peek_in(p, &q));
      if (q != '"' && q != '\'') return XML_ERR_SYNTAX;
      p->pos += k;
      encoding = p->pos;
      TRY(k = peek_in(p, &c));
      if (!is_letter(c)) return XML_ERR_SYNTAX;
      for (;;) {
        TRY(k = peek_in(p, &c));
        if (k != 1 || !is_name_char(c)) break;
        p->pos += 1;
      }
      if (c != q) return XML_ERR_SYNTAX;
      *at(p, p->pos) = 0;
      p->pos += 1;
      const decoder *d = find_decoder(reinterpret_cast<const char *>(at(p, encoding)));
      if (!d) return XML_ERR_UNKNOWN_ENCODING;
      p->decode = d->fn;
      TRY(skip_ws(p));
    }
  }
  TRY(expect_word(p, "?>"));
  *at(p, version_end) = 0;
  if (p->decl) {
    p->decl(p, reinterpret_cast<const char *>(at(p, version)),
            encoding >= 0 ? reinterpret_cast<const char *>(at(p, encoding)) : nullptr, p->user);
  }
  return 0;
}

int parse_document(xml_parser *p) {
  if (p->start_doc) p->start_doc(p, p->user);
  bool root = false;
  for (;;) {
    uint32_t c;
    int k;
    TRY(k = peek(p, &c));
    if (k == 0) break;
    if (is_ws(c)) {
      p->pos += k;
      continue;
    }
    if (c != '<') return XML_ERR_SYNTAX;
    const int64_t lt = p->pos;
    p->pos += k;
    TRY(k = peek_in(p, &c));
    if (c == '!') {
      p->pos += k;
      TRY(expect_word(p, "--"));
      TRY(skip_comment(p));
    } else if (c == '?' && lt == 0) {
      p->pos += k;
      mark_push(p, lt);
      const int rc = parse_decl(p);
      mark_pop(p);
      TRY(rc);
    } else if (!root && k == 1 && is_name_start(c)) {
      TRY(parse_element(p, lt));
      root = true;
    } else {
      return XML_ERR_SYNTAX;
    }
  }
  if (!root) return XML_ERR_SYNTAX;
  if (p->end_doc) p->end_doc(p, p->user);
  return XML_OK;
}

}  // namespace

extern "C" {

xml_parser *xml_parser_new(int read_size, int path_size, int attr_size, xml_read_fn read,
                           void *read_user) {
  if (read_size <= 3 || !read) return nullptr;
  auto *p = static_cast<xml_parser *>(zvk_stdc_malloc(sizeof(xml_parser)));
  if (!p) return nullptr;
  std::memset(static_cast<void *>(p), 0, sizeof *p);
  p->size = read_size;
  p->path_size = path_size;
  p->attr_size = attr_size;
  p->attr_max = attr_size >= 16 ? (attr_size - 16) / 8 + 1 : 0;
  p->buf = static_cast<uint8_t *>(zvk_stdc_malloc(size_t(read_size)));
  p->path = static_cast<char *>(zvk_stdc_malloc(size_t(path_size > 2 ? path_size : 2)));
  p->attrs = static_cast<xml_attr *>(zvk_stdc_malloc(sizeof(xml_attr) * size_t(p->attr_max + 1)));
  p->attr_off = static_cast<int64_t *>(zvk_stdc_malloc(sizeof(int64_t) * 3 * size_t(p->attr_max + 1)));
  if (!p->buf || !p->path || !p->attrs || !p->attr_off) {
    xml_parser_dispose(p);
    return nullptr;
  }
  p->read = read;
  p->read_user = read_user;
  p->decode = dec_binary;
  p->last = 1;
  p->max_depth = kMaxDepth;
  p->options = 4;
  p->path[0] = '/';
  p->path[1] = 0;
  p->attrs[0] = {nullptr, nullptr};
  return p;
}

void xml_parser_dispose(xml_parser *p) {
  if (!p) return;
  zvk_stdc_free(p->buf);
  zvk_stdc_free(p->path);
  zvk_stdc_free(p->attrs);
  zvk_stdc_free(p->attr_off);
  zvk_stdc_free(p);
}

int xml_set_encoding(xml_parser *p, const char *name) {
  if (!p || !name) return XML_ERR_UNKNOWN_ENCODING;
  const decoder *d = find_decoder(name);
  if (!d) return XML_ERR_UNKNOWN_ENCODING;
  p->decode = d->fn;
  return 0;
}

void xml_set_startDocument(xml_parser *p, xml_document_fn fn) { if (p) p->start_doc = fn; }
void xml_set_endDocument(xml_parser *p, xml_document_fn fn) { if (p) p->end_doc = fn; }
void xml_set_startElement(xml_parser *p, xml_start_element_fn fn) { if (p) p->start_el = fn; }
void xml_set_endElement(xml_parser *p, xml_end_element_fn fn) { if (p) p->end_el = fn; }
void xml_set_characters(xml_parser *p, xml_characters_fn fn) { if (p) p->chars = fn; }
void xml_set_comment(xml_parser *p, xml_comment_fn fn) { if (p) p->comment = fn; }
void xml_set_xmlDecl(xml_parser *p, xml_decl_fn fn) { if (p) p->decl = fn; }

int xml_parse(xml_parser *p, void *user) {
  if (!p || p->used) return XML_ERR_ARGUMENT;
  p->used = true;
  p->user = user;
  return parse_document(p);
}

int xml_get_level(const xml_parser *p) { return p ? p->depth : 0; }
const char *xml_get_path(const xml_parser *p) { return p ? p->path : nullptr; }

int xml_attr_length(const xml_attr *attrs) {
  int n = 0;
  if (attrs) {
    while (attrs[n].name) n++;
  }
  return n;
}

int xml_attr_getindex_byname(const xml_attr *attrs, const char *name) {
  if (!attrs || !name) return -1;
  for (int i = 0; attrs[i].name; i++) {
    if (!stdc_strcmp(attrs[i].name, name)) return i;
  }
  return -1;
}

const char *xml_attr_getvalue_byname(const xml_attr *attrs, const char *name) {
  const int i = xml_attr_getindex_byname(attrs, name);
  return i >= 0 ? attrs[i].value : nullptr;
}

const char *xml_attr_getvalue_byindex(const xml_attr *attrs, int index) {
  return (index >= 0 && index < xml_attr_length(attrs)) ? attrs[index].value : nullptr;
}

const char *xml_attr_getname_byindex(const xml_attr *attrs, int index) {
  return (index >= 0 && index < xml_attr_length(attrs)) ? attrs[index].name : nullptr;
}

}  // extern "C"

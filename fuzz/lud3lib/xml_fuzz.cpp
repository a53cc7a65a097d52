// libFuzzer target of the XML parser: the first bytes choose the decoder, the read-buffer size
// and the size of the pieces the read routine hands out; the rest is the document.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lud3lib/xml.h"

namespace {
struct source {
  const uint8_t *data;
  size_t size, pos;
  int chunk;
};

int read_src(char *buf, int room, void *user) {
  auto *s = static_cast<source *>(user);
  size_t n = s->size - s->pos;
  if (n > size_t(room)) n = size_t(room);
  if (n > size_t(s->chunk)) n = size_t(s->chunk);
  std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return int(n);
}

// Touch every string handed out so that the sanitizer sees any stale or unterminated one.
size_t g_sink;
void on_start(xml_parser *p, const char *name, const xml_attr *attrs, void *) {
  g_sink += std::strlen(name) + std::strlen(xml_get_path(p)) + size_t(xml_get_level(p));
  for (int i = 0; i < xml_attr_length(attrs); i++)
    g_sink += std::strlen(xml_attr_getname_byindex(attrs, i)) +
              std::strlen(xml_attr_getvalue_byindex(attrs, i));
  if (xml_attr_getvalue_byname(attrs, "id")) g_sink++;
}
void on_end(xml_parser *, const char *name, void *) { g_sink += std::strlen(name); }
void on_chars(xml_parser *, const char *text, int len, void *) {
  g_sink += std::strlen(text) <= size_t(len) ? size_t(len) : 0;
  for (int i = 0; i < len; i++) g_sink += uint8_t(text[i]);
}
void on_decl(xml_parser *, const char *v, const char *e, void *) {
  g_sink += std::strlen(v) + (e ? std::strlen(e) : 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  static const char *const kEncodings[] = {"binary", "ascii", "utf-8", "sjis", "euc-jp"};
  static const int kBuffers[] = {4, 16, 64, 1024};
  source src{data + 3, size - 3, 0, 1 + data[2] % 64};
  xml_parser *p = xml_parser_new(kBuffers[data[1] % 4], 64 + data[1] / 4 % 4 * 64,
                                 data[1] & 0x40 ? 256 : 40, read_src, &src);
  if (!p) return 0;
  xml_set_encoding(p, kEncodings[data[0] % 5]);
  xml_set_startElement(p, on_start);
  xml_set_endElement(p, on_end);
  xml_set_characters(p, on_chars);
  xml_set_xmlDecl(p, on_decl);
  xml_parse(p, nullptr);
  xml_parser_dispose(p);
  return 0;
}

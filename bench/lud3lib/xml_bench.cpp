// XML parse throughput of the library's parser beside expat on the same documents.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstring>
#include <string>

#include "lud3lib/xml.h"

namespace {

// A response document of the usual shape: many short elements with attributes and text.
std::string make_document(size_t target) {
  std::string d = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<response status=\"0\">\n";
  for (int i = 0; d.size() < target; i++) {
    d += "  <rank no=\"" + std::to_string(i) + "\" name=\"player" + std::to_string(i % 97) +
         "\" score=\"" + std::to_string(i * 7919 % 1000000) + "\">\xb0\xa1 comment &amp; " +
         std::to_string(i) + "<flag/></rank>\n";
  }
  return d + "</response>\n";
}

const std::string &document() {
  static const std::string d = make_document(1 << 20);
  return d;
}

struct source {
  const std::string *doc;
  size_t pos;
};

int read_doc(char *buf, int room, void *user) {
  auto *s = static_cast<source *>(user);
  size_t n = s->doc->size() - s->pos;
  if (n > size_t(room)) n = size_t(room);
  std::memcpy(buf, s->doc->data() + s->pos, n);
  s->pos += n;
  return int(n);
}

size_t g_count;
void on_start(xml_parser *, const char *, const xml_attr *a, void *) { g_count += size_t(xml_attr_length(a)); }
void on_chars(xml_parser *, const char *, int len, void *) { g_count += size_t(len); }

void BM_XmlParse(benchmark::State &state) {
  const std::string &doc = document();
  for (auto _ : state) {
    source src{&doc, 0};
    xml_parser *p = xml_parser_new(1024, 256, 256, read_doc, &src);
    xml_set_startElement(p, on_start);
    xml_set_characters(p, on_chars);
    if (xml_parse(p, nullptr) != 1) state.SkipWithError("parse failed");
    xml_parser_dispose(p);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond);

void BM_ExpatParse(benchmark::State &state) {
  // expat has no EUC-JP decoder of its own: the same bytes, declared as ISO-8859-1.
  std::string doc = document();
  doc.replace(doc.find("EUC-JP"), 6, "ISO-8859-1");
  for (auto _ : state) {
    XML_Parser xp = XML_ParserCreate(nullptr);
    XML_SetElementHandler(
        xp, [](void *, const XML_Char *, const XML_Char **a) { while (*a) a++, g_count++; },
        [](void *, const XML_Char *) {});
    XML_SetCharacterDataHandler(xp, [](void *, const XML_Char *, int len) { g_count += size_t(len); });
    for (size_t off = 0; off < doc.size(); off += 1024) {
      const size_t n = doc.size() - off < 1024 ? doc.size() - off : 1024;
      if (XML_Parse(xp, doc.data() + off, int(n), off + n == doc.size()) != XML_STATUS_OK) {
        state.SkipWithError("expat failed");
        break;
      }
    }
    XML_ParserFree(xp);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_ExpatParse)->Unit(benchmark::kMillisecond);

}  // namespace

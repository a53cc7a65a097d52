// The XML parser's event traces over a table of documents, its limits, and the small stack.
#include "lud3lib/xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lud3lib/minstack.h"
#include "xml_trace.h"

namespace {

struct recorder {
  std::string out;
  void add(const std::string &e) {
    if (!out.empty()) out += ' ';
    out += e;
  }
};

struct source {
  const std::string *doc;
  size_t pos = 0;
  int chunk;
};

int read_doc(char *buf, int room, void *user) {
  auto *s = static_cast<source *>(user);
  size_t n = s->doc->size() - s->pos;
  if (n > size_t(room)) n = size_t(room);
  if (n > size_t(s->chunk)) n = size_t(s->chunk);
  std::memcpy(buf, s->doc->data() + s->pos, n);
  s->pos += n;
  return int(n);
}

void on_start_doc(xml_parser *, void *u) { static_cast<recorder *>(u)->add("SD"); }
void on_end_doc(xml_parser *, void *u) { static_cast<recorder *>(u)->add("ED"); }
void on_decl(xml_parser *, const char *v, const char *e, void *u) {
  static_cast<recorder *>(u)->add(std::string("D(") + v + "," + (e ? e : "-") + ")");
}
void on_start(xml_parser *p, const char *name, const xml_attr *attrs, void *u) {
  std::string e = std::string("S(") + name + "@" + std::to_string(xml_get_level(p));
  for (int i = 0; i < xml_attr_length(attrs); i++)
    e += std::string(" ") + xml_attr_getname_byindex(attrs, i) + "=" +
         xml_attr_getvalue_byindex(attrs, i);
  static_cast<recorder *>(u)->add(e + ")");
}
void on_end(xml_parser *p, const char *name, void *u) {
  static_cast<recorder *>(u)->add(std::string("E(") + name + "@" +
                                  std::to_string(xml_get_level(p)) + ")");
}
void on_chars(xml_parser *, const char *text, int len, void *u) {
  EXPECT_EQ(text[len], 0);
  static_cast<recorder *>(u)->add("T(" + std::string(text, size_t(len)) + ")");
}

}  // namespace

std::string xml_trace(const std::string &doc, const xml_trace_options &opt) {
  source src{&doc, 0, opt.chunk};
  xml_parser *p = xml_parser_new(opt.read_size, opt.path_size, opt.attr_size, read_doc, &src);
  if (!p) return "no parser";
  if (opt.encoding && xml_set_encoding(p, opt.encoding) != 0) {
    xml_parser_dispose(p);
    return "bad encoding";
  }
  xml_set_startDocument(p, on_start_doc);
  xml_set_endDocument(p, on_end_doc);
  xml_set_xmlDecl(p, on_decl);
  xml_set_startElement(p, on_start);
  xml_set_endElement(p, on_end);
  xml_set_characters(p, on_chars);
  recorder rec;
  const int rc = xml_parse(p, &rec);
  xml_parser_dispose(p);
  rec.add("=" + std::to_string(rc));
  return rec.out;
}

namespace {

struct trace_case {
  const char *name;
  std::string doc;
  std::string trace;
  const char *encoding = nullptr;
};

class TraceCases : public ::testing::TestWithParam<trace_case> {};

// Every document gives the same trace whether it arrives whole, in 7-byte pieces or byte by
// byte, and through a small read buffer that must compact around the pinned tokens.
TEST_P(TraceCases, GivesTheEventTrace) {
  const trace_case &c = GetParam();
  for (int chunk : {1 << 30, 7, 1}) {
    xml_trace_options o;
    o.encoding = c.encoding;
    o.chunk = chunk;
    EXPECT_EQ(xml_trace(c.doc, o), c.trace) << "chunk " << chunk;
  }
  if (c.doc.size() > 120) return;
  xml_trace_options small;
  small.encoding = c.encoding;
  small.read_size = 64;
  small.chunk = 5;
  EXPECT_EQ(xml_trace(c.doc, small), c.trace) << "64-byte buffer";
}

const std::string kAttrs32 = [] {
  std::string s = "<r";
  for (int i = 0; i < 32; i++) s += " a" + std::to_string(i) + "='1'";
  return s + "/>";
}();

INSTANTIATE_TEST_SUITE_P(
    Documents, TraceCases,
    ::testing::Values(
        trace_case{"empty_child_with_both_quotes", "<response><a x='1' y=\"2\"/></response>",
                   "SD S(response@1) S(a@2 x=1 y=2) E(a@2) E(response@1) ED =1"},
        trace_case{"entities_references_comment_joined",
                   "<r>&lt;b&gt; &#65;&#x42;<!-- c --> d</r>",
                   "SD S(r@1) T(<b> AB d) E(r@1) ED =1"},
        trace_case{"white_space_only_text_dropped", "<r>  \n<a/> \t</r>",
                   "SD S(r@1) S(a@2) E(a@2) E(r@1) ED =1"},
        trace_case{"text_around_children_is_split", "<r>one<a>two</a>three</r>",
                   "SD S(r@1) T(one) S(a@2) T(two) E(a@2) T(three) E(r@1) ED =1"},
        trace_case{"cdata_joins_text", "<r>a<![CDATA[<&>]]>b</r>",
                   "SD S(r@1) T(a<&>b) E(r@1) ED =1"},
        trace_case{"references_in_attributes", "<r v='&quot;&amp;&#x3c;'/>",
                   "SD S(r@1 v=\"&<) E(r@1) ED =1"},
        trace_case{"declaration_and_misc", "<?xml version='1.0'?>\n<!-- x --><r/>\n<!-- y -->\n",
                   "SD D(1.0,-) S(r@1) E(r@1) ED =1"},
        trace_case{"declaration_switches_to_euc_jp",
                   "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><r>\xb0\xa1<!--\xb0\xa2--></r>",
                   "SD D(1.0,EUC-JP) S(r@1) T(\xb0\xa1) E(r@1) ED =1"},
        trace_case{"unknown_declared_encoding", "<?xml version='1.0' encoding='latin-9'?><r/>",
                   "SD =-9"},
        trace_case{"standalone_declaration", "<?xml version='1.0' standalone='yes'?><r/>",
                   "SD =-10"},
        trace_case{"declaration_without_version", "<?xml encoding='utf-8'?><r/>", "SD =-10"},
        trace_case{"processing_instruction", "<r><?pi x?></r>", "SD S(r@1) =-10"},
        trace_case{"doctype", "<!DOCTYPE r><r/>", "SD =-10"},
        trace_case{"no_root", "  <!-- only -->  ", "SD =-10"},
        trace_case{"two_roots", "<a/><b/>", "SD S(a@1) E(a@1) =-10"},
        trace_case{"text_after_root", "<a/>x", "SD S(a@1) E(a@1) =-10"},
        trace_case{"input_ends_inside", "<a><b>", "SD S(a@1) S(b@2) =-6"},
        trace_case{"attributes_32_in_256_bytes", kAttrs32, "SD =-16"},
        trace_case{"end_tag_mismatch", "<a><b></a>", "SD S(a@1) S(b@2) =-13"},
        trace_case{"unquoted_attribute", "<a x=1/>", "SD =-10"},
        trace_case{"attributes_without_space", "<a x='1'y='2'/>", "SD =-10"},
        trace_case{"repeated_attribute", "<a x='1' x='2'/>", "SD =-17"},
        trace_case{"lt_in_attribute", "<a x='<'/>", "SD =-10"},
        trace_case{"unknown_entity", "<a>&apos;</a>", "SD S(a@1) =-11"},
        trace_case{"reference_above_255", "<a>&#256;</a>", "SD S(a@1) =-11"},
        trace_case{"reference_without_digits", "<a>&#;</a>", "SD S(a@1) =-10"},
        trace_case{"cdata_end_in_text", "<a>x]]>y</a>", "SD S(a@1) =-10"},
        trace_case{"bang_without_comment", "<a><!x></a>", "SD S(a@1) =-10"},
        trace_case{"control_byte_in_comment", "<a><!-- \x01 --></a>", "SD S(a@1) =-10"},
        trace_case{"double_hyphen_in_comment_is_accepted", "<a><!-- a--b --></a>",
                   "SD S(a@1) E(a@1) ED =1"},
        trace_case{"ascii_rejects_high_bytes", "<a>\xe9</a>", "SD S(a@1) =-7", "ascii"},
        trace_case{"binary_takes_any_byte_as_text", "<a>\xe9\x01</a>",
                   "SD S(a@1) T(\xe9\x01) E(a@1) ED =1"},
        trace_case{"utf8_multibyte_text_and_comment", "<a>\xe3\x81\x82<!--\xc3\xa9--></a>",
                   "SD S(a@1) T(\xe3\x81\x82) E(a@1) ED =1", "utf-8"},
        trace_case{"utf8_stray_continuation", "<a>\x80</a>", "SD S(a@1) =-7", "utf-8"},
        trace_case{"utf8_missing_continuation", "<a>\xe3\x81</a>", "SD S(a@1) =-7", "UTF-8"},
        trace_case{"utf8_lead_f8", "<a>\xf8</a>", "SD S(a@1) =-7", "utf-8"},
        trace_case{"utf8_multibyte_ends_a_name", "<a\xc3\xa9/>", "SD =-10", "utf-8"},
        trace_case{"sjis_trail_may_be_markup_byte", "<a>\x83\x5d]</a>",
                   "SD S(a@1) T(\x83\x5d]) E(a@1) ED =1", "sjis"},
        trace_case{"sjis_half_width_kana", "<a>\xb1</a>", "SD S(a@1) T(\xb1) E(a@1) ED =1",
                   "sjis"},
        trace_case{"sjis_bad_trail", "<a>\x83\x20</a>", "SD S(a@1) =-7", "sjis"},
        trace_case{"sjis_rejects_a0", "<a>\xa0</a>", "SD S(a@1) =-7", "sjis"},
        trace_case{"euc_jp_three_byte_and_kana", "<a>\x8f\xb0\xa1\x8e\xb1</a>",
                   "SD S(a@1) T(\x8f\xb0\xa1\x8e\xb1) E(a@1) ED =1", "euc-jp"},
        trace_case{"euc_jp_stray_byte_is_one_char", "<a>\x85</a>",
                   "SD S(a@1) T(\x85) E(a@1) ED =1", "euc-jp"},
        trace_case{"euc_jp_bad_trail", "<a>\xb0\x41</a>", "SD S(a@1) =-7", "euc-jp"},
        trace_case{"end_tag_with_space", "<a></a >", "SD S(a@1) E(a@1) ED =1"},
        trace_case{"space_before_tag_end", "<a x='1' ></a>", "SD S(a@1 x=1) E(a@1) ED =1"}),
    [](const ::testing::TestParamInfo<trace_case> &i) { return std::string(i.param.name); });

TEST(XmlLimits, TokensLongerThanTheBufferGiveMinus3) {
  xml_trace_options o;
  o.read_size = 16;
  EXPECT_EQ(xml_trace("<r>" + std::string(40, 'x') + "</r>", o), "SD S(r@1) =-3");
  EXPECT_EQ(xml_trace("<r a='" + std::string(40, 'x') + "'/>", o), "SD =-3");
  // Outside tokens, white space of any length streams through.
  EXPECT_EQ(xml_trace(std::string(100, ' ') + "<r/>" + std::string(100, '\n'), o),
            "SD S(r@1) E(r@1) ED =1");
}

TEST(XmlLimits, PathBufferMustHoldTheNames) {
  xml_trace_options o;
  o.path_size = 8;  // "/ab/cd" fits (6 + 1 < 8); "/ab/cd/e" does not
  EXPECT_EQ(xml_trace("<ab><cd/></ab>", o), "SD S(ab@1) S(cd@2) E(cd@2) E(ab@1) ED =1");
  EXPECT_EQ(xml_trace("<ab><cd><e/></cd></ab>", o), "SD S(ab@1) S(cd@2) =-14");
}

std::string result_of(const std::string &trace) { return trace.substr(trace.rfind(' ') + 1); }

TEST(XmlLimits, ThirtyTwoLevelsFitAndTheThirtyThirdIsRefused) {
  for (int depth : {32, 33}) {
    std::string deep;
    for (int i = 0; i < depth; i++) deep += "<e>";
    for (int i = 0; i < depth; i++) deep += "</e>";
    EXPECT_EQ(result_of(xml_trace(deep)), depth == 32 ? "=1" : "=-12");
  }
}

TEST(XmlLimits, ThirtyOneAttributesFit) {
  std::string attrs = "<r";
  for (int i = 0; i < 31; i++) attrs += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  attrs += "/>";
  EXPECT_EQ(result_of(xml_trace(attrs)), "=1");
}

struct path_probe {
  std::string seen;
};

TEST(XmlParser, PathLevelAndAttributeLookups) {
  static const std::string doc = "<response><services n='2' id=\"x\"><s/></services></response>";
  source src{&doc, 0, 1 << 30};
  xml_parser *p = xml_parser_new(1024, 256, 256, read_doc, &src);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(xml_get_path(p), "/");
  xml_set_startElement(p, [](xml_parser *pp, const char *name, const xml_attr *a, void *u) {
    auto *probe = static_cast<path_probe *>(u);
    probe->seen += std::string(xml_get_path(pp)) + ";";
    if (std::string(name) == "services") {
      EXPECT_EQ(xml_attr_length(a), 2);
      EXPECT_STREQ(xml_attr_getvalue_byname(a, "id"), "x");
      EXPECT_EQ(xml_attr_getvalue_byname(a, "ID"), nullptr);
      EXPECT_EQ(xml_attr_getindex_byname(a, "n"), 0);
      EXPECT_EQ(xml_attr_getindex_byname(a, "m"), -1);
      EXPECT_EQ(xml_attr_getname_byindex(a, 2), nullptr);
      EXPECT_EQ(xml_attr_getvalue_byindex(a, -1), nullptr);
    }
  });
  xml_set_endElement(p, [](xml_parser *pp, const char *, void *u) {
    static_cast<path_probe *>(u)->seen += "end " + std::string(xml_get_path(pp)) + ";";
  });
  path_probe probe;
  EXPECT_EQ(xml_parse(p, &probe), 1);
  EXPECT_EQ(probe.seen,
            "/response;/response/services;/response/services/s;end /response/services;"
            "end /response;end /;");
  EXPECT_EQ(xml_parse(p, &probe), XML_ERR_ARGUMENT);  // one document per parser
  xml_parser_dispose(p);
}

TEST(XmlParser, CreationAndArguments) {
  EXPECT_EQ(xml_parser_new(3, 256, 256, read_doc, nullptr), nullptr);
  EXPECT_EQ(xml_parser_new(1024, 256, 256, nullptr, nullptr), nullptr);
  xml_parser *p = xml_parser_new(4, 256, 256, read_doc, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(xml_set_encoding(p, "latin-1"), -9);
  EXPECT_EQ(xml_set_encoding(p, "Shift_JIS"), -9);
  EXPECT_EQ(xml_set_encoding(p, "SJIS"), 0);
  xml_parser_dispose(p);
  xml_parser_dispose(nullptr);
  EXPECT_EQ(xml_parse(nullptr, nullptr), XML_ERR_ARGUMENT);
}

TEST(XmlParser, ReadErrorsAndOverlongReads) {
  auto fail = [](char *, int, void *) { return -4; };
  xml_parser *p = xml_parser_new(64, 256, 256, fail, nullptr);
  EXPECT_EQ(xml_parse(p, nullptr), XML_ERR_READ);
  xml_parser_dispose(p);
  auto liar = [](char *, int room, void *) { return room + 1; };
  p = xml_parser_new(64, 256, 256, liar, nullptr);
  EXPECT_EQ(xml_parse(p, nullptr), XML_ERR_READ);
  xml_parser_dispose(p);
}

TEST(Minstack, PushPopLimits) {
  minstack s;
  EXPECT_EQ(minstack_clr(&s), &s);
  EXPECT_EQ(minstack_push(&s, 0), 0);
  EXPECT_EQ(minstack_push(&s, 32), 0);
  for (int v = 1; v <= 6; v++) EXPECT_EQ(minstack_push(&s, v * 5), v * 5);
  EXPECT_EQ(minstack_push(&s, 1), 0);
  EXPECT_EQ(minstack_peek(&s), 30);
  EXPECT_EQ(minstack_pop(&s), 30);
  EXPECT_EQ(minstack_pop(&s), 25);
  EXPECT_EQ(minstack_push(&s, 31), 31);
  EXPECT_EQ(minstack_pop(&s), 31);
  for (int v = 4; v >= 1; v--) EXPECT_EQ(minstack_pop(&s), v * 5);
  EXPECT_EQ(minstack_pop(&s), 0);
  EXPECT_EQ(s, 0u);
}

}  // namespace

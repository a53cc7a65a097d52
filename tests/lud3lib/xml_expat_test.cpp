// Differential test: random documents within what the parser accepts (no DOCTYPE, processing
// instructions or standalone declaration, references up to 255) give the same events from the
// parser and from expat, with expat's events normalised the way the parser reports them
// (adjacent text merged, white-space-only text dropped, bytes as they are).
#include <expat.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "xml_trace.h"

namespace {

struct expat_recorder {
  std::string out;
  std::string text;
  int depth = 0;
  void add(const std::string &e) {
    if (!out.empty()) out += ' ';
    out += e;
  }
  void flush() {
    bool blank = true;
    for (char c : text) blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (!blank) add("T(" + text + ")");
    text.clear();
  }
};

std::string expat_trace(const std::string &doc) {
  XML_Parser xp = XML_ParserCreate(nullptr);
  expat_recorder rec;
  rec.add("SD");
  XML_SetUserData(xp, &rec);
  XML_SetXmlDeclHandler(xp, [](void *u, const XML_Char *version, const XML_Char *encoding, int) {
    static_cast<expat_recorder *>(u)->add(std::string("D(") + (version ? version : "?") + "," +
                                          (encoding ? encoding : "-") + ")");
  });
  XML_SetElementHandler(
      xp,
      [](void *u, const XML_Char *name, const XML_Char **attrs) {
        auto *r = static_cast<expat_recorder *>(u);
        r->flush();
        std::string e = std::string("S(") + name + "@" + std::to_string(++r->depth);
        for (int i = 0; attrs[i]; i += 2) e += std::string(" ") + attrs[i] + "=" + attrs[i + 1];
        r->add(e + ")");
      },
      [](void *u, const XML_Char *name) {
        auto *r = static_cast<expat_recorder *>(u);
        r->flush();
        r->add(std::string("E(") + name + "@" + std::to_string(r->depth--) + ")");
      });
  XML_SetCharacterDataHandler(xp, [](void *u, const XML_Char *s, int len) {
    static_cast<expat_recorder *>(u)->text.append(s, size_t(len));
  });
  const bool ok = XML_Parse(xp, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(xp);
  if (!ok) return "expat refused";
  rec.add("ED");
  rec.add("=1");
  return rec.out;
}

class doc_gen {
 public:
  explicit doc_gen(uint32_t seed) : rng_(seed) {}

  std::string document() {
    std::string d;
    if (pick(3) == 0) {
      d += pick(2) ? "<?xml version=\"1.0\"?>" : "<?xml version='1.0' encoding='UTF-8' ?>";
    }
    misc(d);
    element(d, 1);
    misc(d);
    return d;
  }

 private:
  int pick(int n) { return int(rng_() % uint32_t(n)); }

  std::string name() {
    static const char first[] = "abcxyzABCXYZ_";
    static const char rest[] = "abcxyzABC0129-._";
    std::string n(1, first[pick(sizeof first - 1)]);
    for (int i = pick(5); i > 0; i--) n += rest[pick(sizeof rest - 1)];
    return n;
  }

  std::string ws() {
    static const char w[] = " \t\n";
    std::string s;
    for (int i = 1 + pick(2); i > 0; i--) s += w[pick(3)];
    return s;
  }

  std::string reference(bool in_attr) {
    switch (pick(4)) {
      case 0: {
        static const char *const ents[] = {"&lt;", "&gt;", "&amp;", "&quot;"};
        return ents[pick(4)];
      }
      case 1: return "&#" + std::to_string(32 + pick(95)) + ";";
      case 2: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "&#x%X;", 32 + pick(95));
        return buf;
      }
      default: return in_attr ? "&#9;" : (pick(2) ? "&#10;" : "&#13;");
    }
  }

  std::string chars(const char *exclude) {
    static const char *const multi[] = {"\xc3\xa9", "\xe3\x81\x82", "\xf0\x9f\x98\x80"};
    std::string s;
    for (int i = 1 + pick(6); i > 0; i--) {
      if (pick(8) == 0) {
        s += multi[pick(3)];
        continue;
      }
      char c = char(32 + pick(95));
      if (std::strchr(exclude, c)) c = 'q';
      s += c;
    }
    return s;
  }

  void misc(std::string &d) {
    for (int i = pick(3); i > 0; i--) {
      if (pick(2)) d += ws();
      else d += "<!--" + chars("-") + "-->";
    }
  }

  void element(std::string &d, int depth) {
    const std::string n = name();
    d += "<" + n;
    std::vector<std::string> used;
    for (int i = pick(4); i > 0; i--) {
      std::string a = name();
      bool dup = false;
      for (auto &u : used) dup = dup || u == a;
      if (dup) continue;
      used.push_back(a);
      const char q = pick(2) ? '"' : '\'';
      std::string v;
      for (int k = pick(4); k > 0; k--) v += pick(3) ? chars(q == '"' ? "<&\"" : "<&'") : reference(true);
      d += ws() + a + (pick(3) ? "=" : " = ") + q + v + q;
    }
    if (pick(2)) d += ws();
    if (pick(4) == 0) {
      d += "/>";
      return;
    }
    d += ">";
    for (int i = pick(5); i > 0; i--) {
      switch (pick(8)) {
        case 0: d += ws(); break;
        case 1: d += reference(false); break;
        case 2: d += "<![CDATA[" + chars("]") + "]]>"; break;
        case 3: d += "<!--" + chars("-") + "-->"; break;
        case 4:
        case 5:
          if (depth < 6) element(d, depth + 1);
          break;
        default: d += chars("<&]"); break;
      }
    }
    d += "</" + n + (pick(4) ? "" : ws()) + ">";
  }

  std::mt19937 rng_;
};

TEST(XmlDifferential, SameEventsAsExpatOnRandomDocuments) {
  doc_gen gen(20261221);
  std::mt19937 chunks(5);
  int compared = 0, with_text = 0, nested = 0, declared = 0;
  for (int i = 0; i < 3000; i++) {
    const std::string doc = gen.document();
    const std::string theirs = expat_trace(doc);
    ASSERT_NE(theirs, "expat refused") << doc;
    xml_trace_options o;
    o.encoding = "utf-8";  // a declaration naming UTF-8 sets the same decoder
    o.chunk = 1 + int(chunks() % 64);
    ASSERT_EQ(xml_trace(doc, o), theirs) << doc;
    compared++;
    with_text += theirs.find("T(") != std::string::npos;
    nested += theirs.find("@3") != std::string::npos;
    declared += theirs.find("D(") != std::string::npos;
  }
  EXPECT_EQ(compared, 3000);
  // The documents are varied enough to mean something.
  EXPECT_GT(with_text, 1000);
  EXPECT_GT(nested, 300);
  EXPECT_GT(declared, 500);
}

}  // namespace

// The HTTP client's response stream and string store, fed by scripted reads.
#include "lud3lib/httpac/httpac_strm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lud3lib/httpac/strpack.h"

namespace {

struct feed {
  std::vector<std::string> pieces;  // what each read call returns
  size_t next = 0;
  int end = 0;                      // returned after the last piece
};

int read_feed(void *user, char *buf, int room) {
  auto *f = static_cast<feed *>(user);
  if (f->next == f->pieces.size()) return f->end;
  std::string &p = f->pieces[f->next];
  const int n = int(p.size()) < room ? int(p.size()) : room;
  std::memcpy(buf, p.data(), size_t(n));
  p.erase(0, size_t(n));
  if (p.empty()) f->next++;
  return n;
}

std::vector<std::string> lines_of(feed &f) {
  httpac_strm s;
  httpac_strm_init(&s, read_feed, &f);
  std::vector<std::string> out;
  for (;;) {
    const char *line;
    const int n = httpac_strm_line(&s, &line);
    if (n == HTTPAC_LINE_TOO_LONG) {
      out.push_back("<too long>");
      continue;
    }
    if (n == 0) break;
    out.push_back(std::string(line, size_t(n)));
    if (line[n - 1] != '\n') break;  // the partial line at the end
  }
  return out;
}

TEST(HttpacStrm, CrLfSplitAcrossReads) {
  feed f{{"A\r", "\nB\r\n", "\r", "\n"}};
  EXPECT_EQ(lines_of(f), (std::vector<std::string>{"A\r\n", "B\r\n", "\r\n"}));
}

TEST(HttpacStrm, BareLineFeedsDoNotEndLines) {
  feed f{{"a\nb\r\n"}};
  EXPECT_EQ(lines_of(f), (std::vector<std::string>{"a\nb\r\n"}));
}

TEST(HttpacStrm, OverlongLineIsDroppedWholeEvenWithItsCrAtTheCut) {
  // 1023 bytes and a CR fill the buffer exactly; the LF comes with the next read.
  feed f{{std::string(1023, 'x') + "\r", "\nnext\r\n", "tail"}};
  EXPECT_EQ(lines_of(f), (std::vector<std::string>{"<too long>", "next\r\n", "tail"}));
  feed g{{std::string(3000, 'y') + "\r\nafter\r\n"}};
  EXPECT_EQ(lines_of(g), (std::vector<std::string>{"<too long>", "after\r\n"}));
}

TEST(HttpacStrm, LinesThenBodyBytesAndTheEndState) {
  feed f{{"H\r\n\r\n", std::string(2500, 'b')}, {}, 0};
  httpac_strm s;
  httpac_strm_init(&s, read_feed, &f);
  const char *line;
  EXPECT_EQ(httpac_strm_line(&s, &line), 3);
  EXPECT_EQ(httpac_strm_line(&s, &line), 2);
  std::string body;
  char buf[700];
  int n;
  while ((n = httpac_strm_read(&s, buf, int(sizeof buf))) > 0) body.append(buf, size_t(n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(body, std::string(2500, 'b'));
}

TEST(HttpacStrm, ReceiveErrorBecomesTheState) {
  feed f{{"abc"}, {}, -17};
  httpac_strm s;
  httpac_strm_init(&s, read_feed, &f);
  char buf[10];
  EXPECT_EQ(httpac_strm_read(&s, buf, 10), 3);
  EXPECT_EQ(httpac_strm_read(&s, buf, 10), -17);
  EXPECT_EQ(httpac_strm_read(&s, nullptr, 10), -17);
}

TEST(Strpack, FillsUntilTheFirstMissAndThenRefusesEverything) {
  char block[64];
  strpack sp;
  strpack_init(&sp, block, sizeof block);
  EXPECT_EQ(strpack_add(&sp, "hello", 5), 0);
  EXPECT_EQ(strpack_add(&sp, "x", 1), 1);
  EXPECT_STREQ(strpack_get(&sp, 0), "hello");
  EXPECT_STREQ(strpack_get(&sp, 1), "x");
  EXPECT_EQ(strpack_get(&sp, 2), nullptr);
  EXPECT_EQ(strpack_get(&sp, -1), nullptr);
  // 56 bytes are left, of which the entries for a third string and the terminator take 16.
  EXPECT_EQ(strpack_add(&sp, std::string(41, 'z').c_str(), 41), -1);
  EXPECT_EQ(strpack_add(&sp, "", 0), -1);  // everything fails after a miss
  strpack_reset(&sp);
  EXPECT_EQ(strpack_add(&sp, std::string(40, 'z').c_str(), 40), 0);
  EXPECT_EQ(strpack_add(&sp, "a", 1), 1);
}

}  // namespace

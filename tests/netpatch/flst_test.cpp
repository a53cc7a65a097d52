// File-list lines and the line-end trimmer.
#include "netpatch/flst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct flst_case {
  const char *line;
  int kind;
  const char *name;
  const char *path;
  int a;
  int b;
};

TEST(Flst, LinesParseIntoTheirKindsAndFields) {
  const flst_case cases[] = {
      {.line = "# filename,path,size,crc", .kind = 2, .name = "", .path = "", .a = -7, .b = -7},
      {.line = "!12,x", .kind = 1, .name = "", .path = "", .a = 12, .b = -7},
      {.line = "!41,                                             \n", .kind = 1, .name = "", .path = "", .a = 41, .b = -7},
      {.line = "!", .kind = 3, .name = "", .path = "", .a = -7, .b = -7},
      {.line = "!x,3", .kind = 3, .name = "", .path = "", .a = -7, .b = -7},
      {.line = "a,b,10,65535\n", .kind = 0, .name = "a", .path = "b", .a = 10, .b = 65535},
      {.line = "a,b\n", .kind = 3, .name = "a", .path = "b", .a = -7, .b = -7},
      {.line = "a,b,10", .kind = 3, .name = "a", .path = "b", .a = 10, .b = -7},
      {.line = "tex.bin,E:/J42/data/,123,456,new\n", .kind = 0, .name = "tex.bin", .path = "E:/J42/data/", .a = 123, .b = 456},
      {.line = ",,a,,b,, -5,+7x", .kind = 0, .name = "a", .path = "b", .a = -5, .b = 7},
      {.line = "a,b,zz,", .kind = 3, .name = "a", .path = "b", .a = 0, .b = -7},
      {.line = "a,b,99999999999,-99999999999", .kind = 0, .name = "a", .path = "b", .a = 2147483647, .b = -2147483647 - 1},
      {.line = "", .kind = 3, .name = "", .path = "", .a = -7, .b = -7},
  };
  for (const auto &c : cases) {
    char name[256] = "", path[256] = "";
    int a = -7, b = -7;
    EXPECT_EQ(np_parse_flst(path, name, &a, &b, c.line), c.kind) << c.line;
    EXPECT_STREQ(name, c.name) << c.line;
    EXPECT_STREQ(path, c.path) << c.line;
    EXPECT_EQ(a, c.a) << c.line;
    EXPECT_EQ(b, c.b) << c.line;
  }
}

TEST(Flst, OverlongLinesUseTheirFirst255Characters) {
  std::string line = std::string(300, 'n') + ",p,1,2";
  char name[256], path[256];
  int a = 0, b = 0;
  EXPECT_EQ(np_parse_flst(path, name, &a, &b, line.c_str()), 3);
  EXPECT_EQ(std::strlen(name), 255u);
}

TEST(Chomp, RemovesTheLineFeedWithinTheGivenSize) {
  char s[256] = "abcdefghi\n";
  EXPECT_FALSE(hb_chomp(s, 256));
  EXPECT_STREQ(s, "abcdefghi");
  char t[256] = "abcdefghi";
  EXPECT_TRUE(hb_chomp(t, 256));
  EXPECT_STREQ(t, "abcdefghi");
  char e[4] = "";
  EXPECT_TRUE(hb_chomp(e, 4));
  char mid[256] = "ab\ncd";  // only a final line feed counts when the string ends inside
  EXPECT_TRUE(hb_chomp(mid, 256));
  EXPECT_STREQ(mid, "ab\ncd");
}

TEST(Chomp, AFullBufferIsSearchedBackwardsInsideItsBounds) {
  // Exactly-sized heap buffers without a terminator: the sanitizer catches any access at [size].
  const char full[] = {'a', 'b', '\n', 'c', '\n', 'd'};
  auto buf = std::make_unique<char[]>(sizeof full);
  std::memcpy(buf.get(), full, sizeof full);
  EXPECT_FALSE(hb_chomp(buf.get(), sizeof full));
  EXPECT_EQ(buf[4], '\0');
  EXPECT_EQ(buf[2], '\n');

  const char last[] = {'a', 'b', 'c', '\n'};
  auto buf2 = std::make_unique<char[]>(sizeof last);
  std::memcpy(buf2.get(), last, sizeof last);
  EXPECT_FALSE(hb_chomp(buf2.get(), sizeof last));
  EXPECT_EQ(buf2[3], '\0');

  const char first[] = {'\n', 'b', 'c'};  // index 0 is never searched
  auto buf3 = std::make_unique<char[]>(sizeof first);
  std::memcpy(buf3.get(), first, sizeof first);
  EXPECT_TRUE(hb_chomp(buf3.get(), sizeof first));
  EXPECT_EQ(buf3[0], '\n');
}

}  // namespace

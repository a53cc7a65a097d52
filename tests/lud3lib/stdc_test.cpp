// The library's string and number helpers against their vectors and quirks.
#include "lud3lib/stdc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>
#include <cstring>
#include <cstring>
#include <string>

#include "platform/zvk/zvk.h"

namespace {

struct fmt_case {
  const char *name;
  size_t size;
  const char *fmt;
  uint32_t arg;
  const char *out;
  int ret;
};

class SnprintfCases : public ::testing::TestWithParam<fmt_case> {};

TEST_P(SnprintfCases, WritesAndCountsAsTheRulesSay) {
  const fmt_case &c = GetParam();
  char buf[32];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(stdc_snprintf(buf, c.size, c.fmt, c.arg), c.ret);
  EXPECT_STREQ(buf, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SnprintfCases,
    ::testing::Values(
        fmt_case{"truncated_hex", 8, "%08x", 31, "0000001", 8},
        fmt_case{"low_hex_digits", 32, "%04x", 74565, "2345", 4},
        fmt_case{"low_decimal_digits", 32, "%02d", 1234, "34", 2},
        fmt_case{"upper_d_is_decimal", 32, "%03D", 7, "007", 3},
        fmt_case{"plain_x_is_literal", 32, "%x", 5, "x", 1},
        fmt_case{"double_percent", 32, "100%%", 0, "100%", 4},
        fmt_case{"zero_without_width", 32, "a%0z", 0, "a0z", 3},
        fmt_case{"width_nine_not_taken", 32, "%09x", 0, "09x", 3},
        fmt_case{"signed_decimal", 32, "%d", uint32_t(-42), "-42", 3},
        fmt_case{"most_negative", 32, "%d", 0x80000000u, "-2147483648", 11},
        fmt_case{"negative_fixed_width_gives_magnitude", 32, "%04d", uint32_t(-42), "0042", 4},
        fmt_case{"trailing_percent", 32, "ab%", 0, "ab", 2},
        fmt_case{"size_one_writes_only_nul", 1, "%08x", 1, "", 8}),
    [](const ::testing::TestParamInfo<fmt_case> &i) { return std::string(i.param.name); });

TEST(Snprintf, StringsAndSizeZero) {
  char buf[16] = "untouched";
  EXPECT_EQ(stdc_snprintf(buf, 0, "%s", "abc"), 3);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(stdc_snprintf(buf, sizeof buf, "<%s|%s>", "ab", static_cast<const char *>(nullptr)),
            11);
  EXPECT_STREQ(buf, "<ab|(null)>");
}

struct strtoul_case {
  const char *name;
  const char *text;
  int base;
  uint32_t value;
  int end;  // offset of the end pointer
};

class StrtoulCases : public ::testing::TestWithParam<strtoul_case> {};

TEST_P(StrtoulCases, ReadsValueAndEnd) {
  const strtoul_case &c = GetParam();
  char *end = nullptr;
  EXPECT_EQ(stdc_strtoul(c.text, &end, c.base), c.value);
  EXPECT_EQ(end - c.text, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, StrtoulCases,
    ::testing::Values(
        strtoul_case{"spaces_minus_stop_at_letter", "  -12abc", 10, uint32_t(-12), 5},
        strtoul_case{"hex_prefix_with_base0", "0x1F", 0, 31, 4},
        strtoul_case{"hex_prefix_ignored_with_base16", "0x1F", 16, 0, 1},
        strtoul_case{"prefix_alone_reads_nothing", "0x", 0, 0, 0},
        strtoul_case{"octal_with_base0", "017", 0, 15, 3},
        strtoul_case{"octal_stops_at_8", "089", 0, 0, 1},
        strtoul_case{"base16_reads_decimal", "19af", 16, 19, 2},
        strtoul_case{"no_digits", " \t+x", 10, 0, 0},
        strtoul_case{"wraps_silently", "4294967297", 10, 1, 10},
        strtoul_case{"all_white_space_kinds", "\t\n\v\f\r 7", 10, 7, 7}),
    [](const ::testing::TestParamInfo<strtoul_case> &i) { return std::string(i.param.name); });

TEST(Strtol, IsTheSameFunctionSigned) {
  EXPECT_EQ(stdc_strtol("-2147483648", nullptr, 10), INT32_MIN);
  EXPECT_EQ(stdc_strtol("4294967295", nullptr, 10), -1);
}

TEST(Strings, OwnRules) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(stdc_strlcpy(buf, "abcdef", 4), 6u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], '#');
  EXPECT_EQ(stdc_strlcpy(buf, "xyz", 0), 3u);
  EXPECT_EQ(buf[0], 'a');

  const char *s = "a/b/c";
  EXPECT_EQ(stdc_strchr(s, '/'), s + 1);
  EXPECT_EQ(stdc_strrchr(s, '/'), s + 3);
  EXPECT_EQ(stdc_strchr(s, 0), nullptr);
  EXPECT_EQ(stdc_strrchr(s, 0), nullptr);
  EXPECT_EQ(stdc_strchr(s, 'z'), nullptr);

  EXPECT_EQ(stdc_strcasecmp("Content-Length", "content-length"), 0);
  EXPECT_LT(stdc_strcasecmp("abc", "ABD"), 0);
  EXPECT_NE(stdc_strcasecmp("\xc4", "\xe4"), 0);  // no folding beyond ASCII

  char *d = stdc_strdup("copy");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d, "copy");
  zvk_stdc_free(d);
}

TEST(Strings, StandardBehaviour) {
  char buf[12];
  stdc_strncpy(buf, "ab", 5);
  EXPECT_EQ(std::string(buf, 5), std::string("ab\0\0\0", 5));
  stdc_strcpy(buf, "ab");
  stdc_strncat(buf, "cdef", 2);
  EXPECT_STREQ(buf, "abcd");
  stdc_strcat(buf, "!");
  EXPECT_STREQ(buf, "abcd!");
  EXPECT_EQ(stdc_strlen(buf), 5u);
  EXPECT_GT(stdc_strcmp("\xff", "a"), 0);  // unsigned bytes
  EXPECT_EQ(stdc_strncmp("abcX", "abcY", 3), 0);
  EXPECT_GT(stdc_memcmp("\x80", "\x01", 1), 0);
  char m[] = "123456";
  stdc_memmove(m + 1, m, 4);
  EXPECT_STREQ(m, "112346");
  stdc_memmove(m, m + 2, 3);
  EXPECT_STREQ(m, "234346");
  EXPECT_EQ(stdc_memchr(m, '4', 6), m + 2);
  EXPECT_EQ(stdc_memchr(m, '9', 6), nullptr);
}

TEST(Random, IsThirtyOneBitsAndVaries) {
  int32_t first = stdc_random();
  bool differs = false;
  for (int i = 0; i < 100; i++) {
    const int32_t r = stdc_random();
    EXPECT_GE(r, 0);
    differs |= r != first;
  }
  EXPECT_TRUE(differs);
}

TEST(Random, ConcurrentCallersShareOneSequence) {
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&bad] {
      for (int i = 0; i < 5000; i++) {
        if (stdc_random() < 0) bad.fetch_add(1);
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace

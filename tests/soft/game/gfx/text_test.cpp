// Bitmap text: the name hash, glyph tables, queues and their drawing.
#include "gfx/text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct name_hash_case {
  const char *name;
  uint32_t hash;
};

TEST(text_name_hash, matches_the_table) {
  const name_hash_case cases[] = {
      {.name = nullptr, .hash = 0},
      {.name = "", .hash = 0},
      {.name = "A", .hash = 0x00000020},
      {.name = "abc", .hash = 0x00021471},
      {.name = "CMN", .hash = 0x00030B1C},
      {.name = "ZL_NOMODEL", .hash = 0xA7357F51},
  };
  for (const auto &c : cases) EXPECT_EQ(text_name_crc32(c.name), c.hash) << (c.name ? c.name : "(null)");
}

TEST(text_name_hash, takes_six_bits_so_case_differs_but_bits_6_and_7_do_not) {
  EXPECT_EQ(text_name_crc32("1"), text_name_crc32("q"));
  EXPECT_NE(text_name_crc32("a"), text_name_crc32("A"));
}

}  // namespace

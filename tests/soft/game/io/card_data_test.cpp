// The card image format: checksum vectors, header coding, the soldier layout and field access.
#include "io/card_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/region.h"
#include "tools/datakit/card_kit.h"

namespace {

const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

class CardDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    carddata_init();
    carddata_select_layout(4);
    carddata_register_unit_check();
  }
};

TEST(CardChecksums, MatchThePublishedVectors) {
  EXPECT_EQ(crc8_card_header(kDigits, 9), 0xF4);
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(crc8_card_header(abc, 3), 0x6F);
  EXPECT_EQ(crc16_x25(kDigits, 9), 0x906E);
}

TEST(CardHeader, AreaOneWithAllFlagsClearEncodesAsTheGivenBytes) {
  uint8_t h[5];
  card_header_encode(h, 0, 0, 0, 0, 0, 1, "J42", 1);
  EXPECT_EQ(h[0], 0x08);
  EXPECT_EQ(h[1], 0x6A);
  EXPECT_EQ(h[2], 0x51);
  EXPECT_EQ(h[3], 0x21);
  EXPECT_EQ(h[4], crc8_card_header(h, 4));
  // The data kit's own coder agrees byte for byte.
  card_kit_header k;
  k.area = 1;
  std::vector<uint8_t> img = card_kit_image(k, std::vector<uint8_t>(58, 0));
  EXPECT_EQ(0, std::memcmp(img.data(), h, 5));
}

TEST(CardHeader, EachFlagHasItsBitAndDecodesBack) {
  struct row {
    int iduse, dau, exist, exhibition, death, area;
    uint8_t byte0;
  };
  const row rows[] = {
      {1, 0, 0, 0, 0, 0, 0x88}, {0, 1, 0, 0, 0, 0, 0x48}, {0, 0, 1, 0, 0, 0, 0x28},
      {0, 0, 0, 1, 0, 0, 0x18}, {0, 0, 0, 0, 1, 0, 0x0C}, {0, 0, 0, 0, 0, 4, 0x09},
      {5, 7, 1, 1, 1, 7, 0xFD},  // flags taken as 0 or 1; the area's low 3 bits
  };
  for (const row &r : rows) {
    uint8_t h[5];
    card_header_encode(h, r.iduse, r.dau, r.exist, r.exhibition, r.death, r.area, "J42", 1);
    EXPECT_EQ(h[0], r.byte0) << "area " << r.area;
    card_header d;
    ASSERT_EQ(card_header_decode(h, &d), 1);
    EXPECT_EQ(d.iduse, r.iduse ? 1 : 0);
    EXPECT_EQ(d.data_area_use, r.dau ? 1 : 0);
    EXPECT_EQ(d.data_exist, r.exist);
    EXPECT_EQ(d.exhibition, r.exhibition);
    EXPECT_EQ(d.death, r.death);
    EXPECT_EQ(d.area, r.area & 7);
    EXPECT_EQ(d.every_true, 1);
    EXPECT_EQ(d.location_fix, 0);
    EXPECT_STREQ(d.gcode, "J42");
    EXPECT_EQ(d.ver, 1);
  }
  // Area -1 of a region without cards is stored as 7.
  uint8_t h[5];
  card_header_encode(h, 0, 0, 0, 0, 0, -1, "???", 1);
  card_header d;
  ASSERT_EQ(card_header_decode(h, &d), 1);
  EXPECT_EQ(d.area, 7);
  EXPECT_STREQ(d.gcode, "???");
}

TEST(CardHeader, AWrongCrcIsRefusedAndLeavesTheOutputAlone) {
  uint8_t h[5];
  card_header_encode(h, 0, 1, 0, 0, 0, 0, "J42", 1);
  for (int bit = 0; bit < 40; ++bit) {
    uint8_t bad[5];
    std::memcpy(bad, h, 5);
    bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    card_header d;
    d.ver = 99;
    EXPECT_EQ(card_header_decode(bad, &d), 0) << "bit " << bit;
    EXPECT_EQ(d.ver, 99);
  }
}

TEST(CardBlock, CarriesTheCrcLowByteFirstAndRefusesAChangedByte) {
  uint8_t data[58];
  for (int i = 0; i < 58; ++i) data[i] = static_cast<uint8_t>(i * 7);
  uint8_t block[60];
  card_block_encode(block, data);
  uint16_t crc = crc16_x25(data, 58);
  EXPECT_EQ(block[0], crc & 0xFF);
  EXPECT_EQ(block[1], crc >> 8);
  uint8_t out[60] = {};
  ASSERT_EQ(card_block_decode(block, out), 1);
  EXPECT_EQ(0, std::memcmp(out, block, 60));
  block[33] ^= 0x10;
  EXPECT_EQ(card_block_decode(block, out), 0);
}

// The soldier layout: name, width and position of every field as the layout table gives them.
struct field_row {
  std::string name;
  int width, position;
};

std::vector<field_row> soldier_table() {
  std::vector<field_row> t = {
      {"soldier.local_ver", 4, 0},       {"soldier.sex", 2, 44},          {"soldier.age", 7, 46},
      {"soldier.area", 6, 53},           {"soldier.l3_ok", 1, 59},        {"soldier.card_limit", 16, 60},
      {"soldier.playcount", 10, 76},     {"soldier.continue", 10, 86},    {"soldier.rank", 5, 96},
      {"soldier.total_score", 27, 101},  {"soldier.clear_time", 24, 128}, {"soldier.combo", 10, 152},
      {"soldier.critical", 17, 162},     {"soldier.hitcount", 22, 179},   {"soldier.bulletcount", 22, 201},
      {"soldier.damagecount", 16, 223},  {"soldier.friends", 1, 239},     {"soldier.killhumans", 17, 240},
      {"soldier.killtanks", 10, 257},    {"soldier.killhelis", 10, 267},  {"soldier.killvehicles", 10, 277},
      {"soldier.country_area", 2, 367},  {"soldier.rsvd", 31, 369},
  };
  char n[32];
  for (int i = 0; i < 5; ++i) t.push_back({"soldier.name" + std::to_string(i), 8, 4 + 8 * i});
  for (int i = 0; i < 40; ++i) {
    std::snprintf(n, sizeof n, "soldier.weapon%02d", i);
    t.push_back({n, 1, 287 + i});
  }
  for (int i = 0; i < 32; ++i) {
    std::snprintf(n, sizeof n, "soldier.medal%02d", i);
    t.push_back({n, 1, 327 + i});
  }
  for (int i = 0; i < 8; ++i) {
    std::snprintf(n, sizeof n, "soldier.l_medal%02d", i);
    t.push_back({n, 1, 359 + i});
  }
  for (int i = 0; i < 16; ++i) {
    std::snprintf(n, sizeof n, "soldier.card_id%02d", i);
    t.push_back({n, 4, 400 + 4 * i});
  }
  return t;
}

TEST_F(CardDataTest, TheSoldierLayoutHasEveryFieldWhereTheTableSays) {
  std::vector<field_row> t = soldier_table();
  ASSERT_EQ(t.size(), 124u);
  EXPECT_EQ(carddata_field_count(), 124 + 58);
  int bits = 0;
  for (const field_row &r : t) {
    int pos = -1, width = -1;
    ASSERT_TRUE(carddata_find_field(r.name.c_str(), &pos, &width)) << r.name;
    EXPECT_EQ(pos, r.position) << r.name;
    EXPECT_EQ(width, r.width) << r.name;
    bits += width;
  }
  EXPECT_EQ(bits, 464);
}

TEST_F(CardDataTest, EachFieldWritesAndReadsBackWithoutTouchingItsNeighbours) {
  std::mt19937_64 rnd(42);
  for (const field_row &r : soldier_table()) {
    uint8_t before[58];
    for (uint8_t &b : before) b = static_cast<uint8_t>(rnd());
    carddata_copy_in(1, before);
    uint64_t mask = r.width == 64 ? ~0ull : (1ull << r.width) - 1;
    uint64_t value = rnd() | 1;
    carddata_set_field(1, r.name.c_str(), value);
    EXPECT_EQ(carddata_get_field(1, r.name.c_str()), value & mask) << r.name;
    uint8_t after[58];
    carddata_copy_out(1, after);
    for (int p = 0; p < 464; ++p) {
      if (p >= r.position && p < r.position + r.width) continue;
      ASSERT_EQ(carddata_read_bits(before, p, 1), carddata_read_bits(after, p, 1)) << r.name << " bit " << p;
    }
    // The data kit's packing puts the value at the same bits.
    std::vector<uint8_t> kit(before, before + 58);
    card_kit_put_bits(kit, r.position, r.width, value & mask);
    EXPECT_EQ(0, std::memcmp(kit.data(), after, 58)) << r.name;
  }
}

TEST_F(CardDataTest, ReservedBitsFillTheirPlaceOnly) {
  carddata_fill(0, 0);
  carddata_set_field(0, "soldier.rsvd", 0xFFFFFFFF);
  EXPECT_EQ(carddata_get_field(0, "soldier.rsvd"), 0x7FFFFFFFu);
  EXPECT_EQ(carddata_get_field(0, "soldier.country_area"), 0u);
  EXPECT_EQ(carddata_get_field(0, "soldier.card_id00"), 0u);
  uint8_t a[58];
  carddata_copy_out(0, a);
  EXPECT_EQ(carddata_read_bits(a, 369, 31), 0x7FFFFFFFu);
  EXPECT_EQ(carddata_read_bits(a, 0, 64) | carddata_read_bits(a, 64, 64), 0u);
  EXPECT_EQ(carddata_read_bits(a, 400, 64), 0u);
}

TEST_F(CardDataTest, UnitCheckBytesOverlayTheSoldierFields) {
  carddata_fill(2, 0);
  carddata_set_field(2, "soldier.rank", 0x15);
  carddata_set_field(2, "soldier.total_score", 0x5000000);  // first three bits 101
  EXPECT_EQ(carddata_get_field(2, "unit_check.data12"), 0xADu);
  carddata_set_field(2, "unit_check.data0", 0x4F);
  EXPECT_EQ(carddata_get_field(2, "soldier.local_ver"), 4u);
}

TEST_F(CardDataTest, UnknownNamesReadZeroAndChangeNothing) {
  carddata_fill(3, 0xA5);
  EXPECT_EQ(carddata_get_field(3, "soldier.nothing"), 0u);
  EXPECT_EQ(carddata_get_field(3, nullptr), 0u);
  carddata_set_field(3, "soldier.nothing", ~0ull);
  carddata_set_field(4, "soldier.rank", 1);  // no such slot
  uint8_t a[58];
  carddata_copy_out(3, a);
  for (uint8_t b : a) ASSERT_EQ(b, 0xA5);
  EXPECT_EQ(carddata_get_field(-1, "soldier.rank"), 0u);
}

TEST_F(CardDataTest, RegistrationKeepsExistingNamesAndGroupsStartAtZero) {
  EXPECT_EQ(carddata_register_field("soldier.rank", 9), 96);
  int pos = 0, width = 0;
  ASSERT_TRUE(carddata_find_field("soldier.rank", &pos, &width));
  EXPECT_EQ(width, 5);
  EXPECT_EQ(carddata_register_field("probe.a", 3), 0);
  EXPECT_EQ(carddata_register_field("probe.b", 70), -1);
  EXPECT_EQ(carddata_register_field("probe.b", 64), 3);
  EXPECT_EQ(carddata_register_field("nodot", 2), 0);  // the group "."
  EXPECT_EQ(carddata_register_field("twentycharactergroupx.a", 1), -1);
  EXPECT_EQ(carddata_register_field("", 1), -1);
  carddata_fill(0, 0xFF);
  EXPECT_EQ(carddata_get_field(0, "probe.b"), ~0ull);
}

TEST(CardCodeText, FiveSixBitCharactersFromTheLowBits) {
  char t[6];
  uint64_t v = 0;
  const char *want = "J42AZ";
  for (int i = 0; i < 5; ++i) v |= static_cast<uint64_t>(want[i] - 32) << (6 * i);
  carddata_code_to_text(t, v);
  EXPECT_STREQ(t, "J42AZ");
  carddata_code_to_text(t, 0);
  EXPECT_STREQ(t, "     ");
}

TEST(CardArea, RegionLetterGivesTheAreaCode) {
  struct row {
    int index;
    int area;
  };
  for (row r : {row{0, 0}, row{1, 1}, row{2, -1}, row{3, -1}, row{4, -1}}) {
    machine_region_reset_for_tests();
    machine_set_region(r.index);
    EXPECT_EQ(carddata_get_area_code(), r.area) << r.index;
  }
  machine_region_reset_for_tests();
  EXPECT_EQ(carddata_get_area_code(), -1);
}

}  // namespace

// Fixture card images: header bits, CRC-8 (reflected 0x8C), CRC-16/X-25 and soldier fields.
#include "tools/datakit/card_kit.h"

namespace {

uint8_t crc8(const uint8_t *p, int n) {
  uint8_t c = 0xFF;
  for (int i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint8_t>((c >> 1) ^ 0x8C) : static_cast<uint8_t>(c >> 1);
  }
  return static_cast<uint8_t>(c ^ 0xFF);
}

uint16_t crc16(const uint8_t *p, int n) {
  uint16_t c = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0x8408) : static_cast<uint16_t>(c >> 1);
  }
  return static_cast<uint16_t>(c ^ 0xFFFF);
}

int ch(const std::string &s, size_t i) { return i < s.size() ? (static_cast<uint8_t>(s[i]) - 32) & 63 : 0; }

}  // namespace

std::vector<uint8_t> card_kit_image(const card_kit_header &h, const std::vector<uint8_t> &data58) {
  std::vector<uint8_t> img(65, 0);
  int a = h.area & 7;
  img[0] = static_cast<uint8_t>((h.iduse ? 0x80 : 0) | (h.data_area_use ? 0x40 : 0) | (h.data_exist ? 0x20 : 0) |
                                (h.exhibition ? 0x10 : 0) | 0x08 | (h.death ? 0x04 : 0) | (a >> 2));
  img[1] = static_cast<uint8_t>((a & 3) << 6 | ch(h.gcode, 0));
  img[2] = static_cast<uint8_t>(ch(h.gcode, 1) << 2 | ch(h.gcode, 2) >> 4);
  img[3] = static_cast<uint8_t>((ch(h.gcode, 2) & 15) << 4 | (h.ver & 15));
  img[4] = crc8(img.data(), 4);
  for (size_t i = 0; i < 58 && i < data58.size(); ++i) img[7 + i] = data58[i];
  uint16_t c = crc16(img.data() + 7, 58);
  img[5] = static_cast<uint8_t>(c & 0xFF);
  img[6] = static_cast<uint8_t>(c >> 8);
  return img;
}

void card_kit_put_bits(std::vector<uint8_t> &d, int position, int width, uint64_t value) {
  if (d.size() < 58) d.resize(58, 0);
  for (int i = 0; i < width; ++i) {
    int p = position + width - 1 - i;  // bit i of the value, from its least significant end
    if (p < 0 || p >= 58 * 8) continue;
    uint8_t m = static_cast<uint8_t>(1u << (7 - p % 8));
    if ((value >> i) & 1) d[static_cast<size_t>(p / 8)] |= m;
    else d[static_cast<size_t>(p / 8)] &= static_cast<uint8_t>(~m);
  }
}

std::vector<uint8_t> card_kit_soldier_data() {
  std::vector<uint8_t> d(58, 0);
  card_kit_put_bits(d, 0, 4, 4);           // local_ver
  const int name[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  for (int i = 0; i < 5; ++i) card_kit_put_bits(d, 4 + 8 * i, 8, static_cast<uint64_t>(name[i]));
  card_kit_put_bits(d, 44, 2, 1);          // sex
  card_kit_put_bits(d, 46, 7, 27);         // age
  card_kit_put_bits(d, 53, 6, 13);         // area
  card_kit_put_bits(d, 76, 10, 12);        // playcount
  card_kit_put_bits(d, 96, 5, 5);          // rank
  card_kit_put_bits(d, 101, 27, 1234567);  // total_score
  card_kit_put_bits(d, 327 + 3, 1, 1);     // medal03
  card_kit_put_bits(d, 287 + 0, 1, 1);     // weapon00
  return d;
}

std::vector<card_kit_fixture> card_kit_fixtures(int area) {
  std::vector<card_kit_fixture> out;
  const std::vector<uint8_t> zero(58, 0), soldier = card_kit_soldier_data();
  auto add = [&](const char *name, card_kit_header h, const std::vector<uint8_t> &data) {
    if (h.area == -1) h.area = area;
    out.push_back({name, card_kit_image(h, data)});
  };
  card_kit_header base;
  base.area = -1;
  add("new", base, zero);
  card_kit_header used = base;
  used.data_area_use = 1;
  add("used", used, soldier);
  card_kit_header death = used;
  death.death = 1;
  add("death", death, soldier);
  card_kit_header exist = used;
  exist.data_exist = 1;
  add("data_exist", exist, soldier);
  card_kit_header exhibition = used;
  exhibition.exhibition = 1;
  add("exhibition", exhibition, soldier);
  card_kit_header iduse = used;
  iduse.iduse = 1;
  add("iduse", iduse, soldier);
  card_kit_header any = used;
  any.gcode = "???";
  add("any_game", any, soldier);
  card_kit_header other = used;
  other.gcode = "K17";
  add("other_game", other, soldier);
  card_kit_header ver = used;
  ver.ver = 2;
  add("wrong_version", ver, soldier);
  card_kit_header region = used;
  region.area = area == 0 ? 1 : 0;
  add("wrong_region", region, soldier);
  add("bad_header", used, soldier);
  out.back().image[4] ^= 0xFF;
  add("bad_block", used, soldier);
  out.back().image[20] ^= 0x01;
  card_kit_header blank;
  blank.area = -1;
  add("blank", blank, soldier);  // a new card whose block still holds old data
  return out;
}

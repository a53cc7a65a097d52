// Fixture card images: header bits, CRC-8 (reflected 0x8C), CRC-16/X-25 and soldier fields.
#include "tools/datakit/card_kit.h"

#include <cstdio>

namespace {

// Builds card images and matching server-side test data. An image is 65 bytes: four header bytes,
// their CRC-8, a CRC-16 stored low byte first, then the 58-byte data block it covers.
// card_kit_fixtures edits a block with card_kit_put_bits and then has card_kit_image seal it, so
// the checksums match unless a fixture breaks them afterwards. The userdata functions write a
// separate 152-byte record, which card_kit_double_scenario embeds as hex in a JSON text under the
// same card number the fixtures use.
uint8_t crc8(const uint8_t *p, int n) {
  uint8_t c = 0xFF;
  for (int i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint8_t>((c >> 1) ^ 0x8C) : static_cast<uint8_t>(c >> 1);
  }
  return static_cast<uint8_t>(c ^ 0xFF);
}

// The same scheme as crc8 with a 16-bit register: the low bit leaves first, so each byte is mixed
// into the low end. With n = 0 both return 0.
uint16_t crc16(const uint8_t *p, int n) {
  uint16_t c = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0x8408) : static_cast<uint16_t>(c >> 1);
  }
  return static_cast<uint16_t>(c ^ 0xFFFF);
}

// Six-bit character code: 'K' is 75 - 32 = 43 and '7' is 23. A missing character gives 0, the same
// as a space, and lower case wraps round, so 'a' becomes 1 like '!'.
int ch(const std::string &s, size_t i) { return i < s.size() ? (static_cast<uint8_t>(s[i]) - 32) & 63 : 0; }

}  // namespace

std::vector<uint8_t> card_kit_image(const card_kit_header &h, const std::vector<uint8_t> &data58) {
  std::vector<uint8_t> img(65, 0);
  // Three bits survive, split between bit 0 of byte 0 and the top two bits of byte 1. An area of
  // -1 would come out as 7.
  int a = h.area & 7;
  img[0] = static_cast<uint8_t>((h.iduse ? 0x80 : 0) | (h.data_area_use ? 0x40 : 0) | (h.data_exist ? 0x20 : 0) |
                                (h.exhibition ? 0x10 : 0) | 0x08 | (h.death ? 0x04 : 0) | (a >> 2));
  // Three six-bit codes are packed across bytes 1 to 3. "K17" (43, 17, 23) with area 1 and version
  // 2 gives 6B 45 72.
  img[1] = static_cast<uint8_t>((a & 3) << 6 | ch(h.gcode, 0));
  img[2] = static_cast<uint8_t>(ch(h.gcode, 1) << 2 | ch(h.gcode, 2) >> 4);
  img[3] = static_cast<uint8_t>((ch(h.gcode, 2) & 15) << 4 | (h.ver & 15));
  img[4] = crc8(img.data(), 4);
  // A short block is padded with zeros and a long one cut at 58 bytes. The CRC-16 is taken
  // afterwards, so it covers the padding too.
  for (size_t i = 0; i < 58 && i < data58.size(); ++i) img[7 + i] = data58[i];
  uint16_t c = crc16(img.data() + 7, 58);
  img[5] = static_cast<uint8_t>(c & 0xFF);
  img[6] = static_cast<uint8_t>(c >> 8);
  return img;
}

// Writes a field with its most significant bit first, where position 0 is the top bit of byte 0.
// Value 1 at position 44, width 2, clears mask 08 and sets mask 04 in byte 5. Value bits above the
// width are ignored.
void card_kit_put_bits(std::vector<uint8_t> &d, int position, int width, uint64_t value) {
  if (d.size() < 58) d.resize(58, 0);
  for (int i = 0; i < width; ++i) {
    int p = position + width - 1 - i;  // bit i of the value, from its least significant end
    // Bits outside the 464 of the block are dropped, even if the vector is longer.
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
  // One-bit flags, addressed as base plus index: 327 + 3 is bit 330, mask 20 of byte 41.
  card_kit_put_bits(d, 327 + 3, 1, 1);     // medal03
  card_kit_put_bits(d, 287 + 0, 1, 1);     // weapon00
  return d;
}

std::vector<card_kit_fixture> card_kit_fixtures(int area) {
  std::vector<card_kit_fixture> out;
  const std::vector<uint8_t> zero(58, 0), soldier = card_kit_soldier_data();
  auto add = [&](const char *name, card_kit_header h, const std::vector<uint8_t> &data) {
    // -1 stands for the caller's area. h is a copy, so the shared headers keep their -1.
    if (h.area == -1) h.area = area;
    out.push_back({name, card_kit_image(h, data)});
  };
  card_kit_header base;
  base.area = -1;
  add("new", base, zero);
  // Most later headers copy this one and change a single field, so a reader's different answer can
  // be traced to that field.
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
  // Picks an area that differs from the caller's: 1 for area 0, otherwise 0.
  region.area = area == 0 ? 1 : 0;
  add("wrong_region", region, soldier);
  add("bad_header", used, soldier);
  // Damaged after sealing, because card_kit_image would compute a matching CRC. This inverts the
  // header's CRC-8 itself.
  out.back().image[4] ^= 0xFF;
  add("bad_block", used, soldier);
  // Flips one bit of data byte 13, so the stored CRC-16 no longer matches while the header still
  // does.
  out.back().image[20] ^= 0x01;
  card_kit_header blank;
  blank.area = -1;
  add("blank", blank, soldier);  // a new card whose block still holds old data

  // Cards in play.
  std::vector<uint8_t> v3 = soldier;
  // Relies on card_kit_put_bits clearing bits as well: 3 merely merged into the old 4 would read
  // as 7.
  card_kit_put_bits(v3, 0, 4, 3);
  add("local_ver3", used, v3);
  std::vector<uint8_t> titled = soldier;
  card_kit_put_bits(titled, 4, 8, 254);
  card_kit_put_bits(titled, 12, 8, 7);
  add("titled", used, titled);
  std::vector<uint8_t> unnamed = soldier;
  card_kit_put_bits(unnamed, 4, 8, 255);
  card_kit_put_bits(unnamed, 46, 7, 127);
  add("unnamed", used, unnamed);
  std::vector<uint8_t> numbered = soldier;
  const std::string id = card_kit_numbered_id();
  // Sixteen decimal digits of four bits each fill bits 400 to 463, the end of the block. Byte 50
  // becomes 10 and byte 57 becomes 09.
  for (int i = 0; i < 16; ++i) card_kit_put_bits(numbered, 400 + 4 * i, 4, static_cast<uint64_t>(id[i] - '0'));
  add("numbered", iduse, numbered);
  // Extreme field values under correct checksums, so only a check of the fields themselves can
  // notice them.
  std::vector<uint8_t> odd = numbered;
  card_kit_put_bits(odd, 4, 8, 254);
  card_kit_put_bits(odd, 12, 8, 99);
  card_kit_put_bits(odd, 20, 8, 200);
  card_kit_put_bits(odd, 96, 5, 31);    // rank
  card_kit_put_bits(odd, 44, 2, 3);     // sex
  card_kit_put_bits(odd, 53, 6, 63);    // area
  // The eighth digit of the number becomes 12, which four bits can hold but no decimal digit can.
  card_kit_put_bits(odd, 400 + 4 * 7, 4, 12);
  card_kit_put_bits(odd, 152, 10, 1023);  // combo
  add("odd", iduse, odd);
  return out;
}

// Shared by the fixtures and the scenario so that card and record match. It must stay 16 decimal
// digits, as the packing loop reads exactly that many.
std::string card_kit_numbered_id() { return "1000000000000009"; }

// Fixed offsets, multi-byte values low byte first. Bytes 3, 18, 19 and 29 to 31 are never written
// and stay 0. Medals and weapons take a whole byte each here, not a bit as on the card.
std::vector<uint8_t> card_kit_userdata(const card_kit_userdata_fields &f) {
  std::vector<uint8_t> b(152, 0);
  auto u16 = [&](int at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  // Two 16-bit halves, low half first: 90000 is 0x15F90 and is stored as 90 5F 01 00.
  auto u32 = [&](int at, uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
  b[0] = f.local_version, b[1] = f.online_flag, b[2] = f.country_area;
  for (int i = 0; i < 5; ++i) b[4 + i] = f.name[i];
  b[9] = f.sex, b[10] = f.age, b[11] = f.home_area;
  u16(12, f.card_limit), u16(14, f.play_count), u16(16, f.continue_count);
  u32(20, f.clear_time), u32(24, f.total_score);
  b[28] = f.rank;
  for (int i = 0; i < 10; ++i) u32(32 + 4 * i, f.counters[i]);
  for (int i = 0; i < 32; ++i) b[72 + i] = f.medals[i];
  for (int i = 0; i < 8; ++i) b[104 + i] = f.service_medals[i];
  for (int i = 0; i < 40; ++i) b[112 + i] = f.weapons[i];
  return b;
}

card_kit_userdata_fields card_kit_numbered_userdata() {
  card_kit_userdata_fields f;
  f.local_version = 4, f.online_flag = 1, f.country_area = 0;
  const uint8_t name[5] = {254, 12, 255, 255, 255};
  for (int i = 0; i < 5; ++i) f.name[i] = name[i];
  f.sex = 1, f.age = 31, f.home_area = 13;
  f.card_limit = 5, f.play_count = 4, f.continue_count = 2;
  f.clear_time = 90000, f.total_score = 2000000, f.rank = 6;
  for (int i = 0; i < 10; ++i) f.counters[i] = 100u * (i + 1);
  for (int i = 0; i < 29; ++i) f.medals[i] = 1;
  f.service_medals[1] = 1;
  f.weapons[0] = f.weapons[4] = 1;
  return f;
}

namespace {
std::string hex(const std::vector<uint8_t> &b) {
  std::string s;
  char x[3];
  // The comma keeps both calls in the loop body; x holds two digits and the terminator.
  for (uint8_t c : b) std::snprintf(x, sizeof x, "%02x", c), s += x;
  return s;
}
// Makes n comma-separated JSON objects, with sc falling by 10 and pr cycling through 13, 14 and
// 15. rows("gnrl", 7, 9000) runs from gnrl00 with 9000 to gnrl06 with 8940. The name is inserted
// without escaping.
std::string rows(const char *name, int n, int base) {
  std::string s;
  char b[160];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%s{\"name\": \"%s\", \"attrs\": {\"nm\": \"%s%02d\", \"sc\": %d, \"pr\": %d}}",
                  s.empty() ? "" : ", ", name, name, i, base - 10 * i, 13 + i % 3);
    s += b;
  }
  return s;
}
}  // namespace

std::string card_kit_double_scenario() {
  card_kit_userdata_fields bad = card_kit_numbered_userdata();
  bad.rank = 200;
  bad.name[0] = 200;
  std::vector<uint8_t> bad_bytes = card_kit_userdata(bad);
  // Overwrites every medal, service medal and weapon byte, 72 to 151, with 2, 5, 8 up to 239, so
  // none is a plain 0 or 1.
  for (int i = 0; i < 80; ++i) bad_bytes[72 + i] = static_cast<uint8_t>(2 + i * 3);
  std::string s = "{\n  \"comment\": \"cards in play, region J\",\n  \"data\": {\n";
  s += "    \"numbering\": {\"first\": 500, \"prefix\": \"7\"},\n";
  s += "    \"userdata\": {\"records\": {\n";
  s += "      \"" + card_kit_numbered_id() + "\": {\"hex\": \"" + hex(card_kit_userdata(card_kit_numbered_userdata())) + "\"},\n";
  s += "      \"1000000000000108\": {\"hex\": \"" + hex(bad_bytes) + "\"},\n";
  s += "      \"1000000000000109\": {\"status\": 109},\n";
  s += "      \"1000000000000110\": {\"status\": 110}}},\n";
  s += "    \"PersoRank\": {\"grades\": {\"" + card_kit_numbered_id() + "\": 12}},\n";
  s += "    \"EventSchdl\": {\"events\": [{\"dc\": 3, \"rs\": 1800}]}\n  },\n";
  s += "  \"answers\": {\n";
  s += "    \"PersoRank.general\": {\"attrs\": {\"nm\": \"TOP\", \"sc\": 99999, \"pr\": 13}, \"children\": [" +
       rows("gnrl", 7, 9000) + ", " + rows("lute", 12, 8000) + ", " + rows("majr", 16, 7000) + "]},\n";
  s += "    \"StgTarget.get\": {\"children\": [{\"name\": \"target\", \"attrs\": {\"rt\": 0, \"v1\": 4321, "
       "\"nm\": \"ACE\", \"ud\": 0, \"lc\": \"HQ\", \"dc\": 77}}]}\n  }\n}\n";
  return s;
}

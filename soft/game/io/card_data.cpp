// Card image checksums, header and block coding, the per-slot data areas and the field registry.
#include "io/card_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/region.h"

namespace {

constexpr int kMaxFields = 256;
constexpr int kMaxGroups = 16;
constexpr int kNameMax = 31;
constexpr int kGroupNameMax = 19;
constexpr int kAreaBits = kCardDataSize * 8;

struct card_field {
  int position;
  char name[kNameMax + 1];
  int width;
  int group;
};

struct field_group {
  char name[kGroupNameMax + 1];
  int next;
};

uint8_t g_areas[kCardSlots][kCardDataSize];
card_field g_fields[kMaxFields];  // sorted by name
int g_field_count = 0;
field_group g_groups[kMaxGroups];
int g_group_count = 0;

int find_index(const char *name) {
  int lo = 0, hi = g_field_count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = std::strcmp(g_fields[mid].name, name);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

const card_field *find(const char *name) {
  if (!name) return nullptr;
  int i = find_index(name);
  return i < 0 ? nullptr : &g_fields[i];
}

bool slot_ok(int slot) { return slot >= 0 && slot < kCardSlots; }

// Layout 4 of the "soldier" group, in registration order.
struct layout_row {
  const char *name;
  int width;
  int count;  // > 0: name is a prefix, suffixes 00.. count-1
};
constexpr layout_row kLayout4[] = {
    {"soldier.local_ver", 4, 0},      {"soldier.name", 8, -5},          {"soldier.sex", 2, 0},
    {"soldier.age", 7, 0},            {"soldier.area", 6, 0},           {"soldier.l3_ok", 1, 0},
    {"soldier.card_limit", 16, 0},    {"soldier.playcount", 10, 0},     {"soldier.continue", 10, 0},
    {"soldier.rank", 5, 0},           {"soldier.total_score", 27, 0},   {"soldier.clear_time", 24, 0},
    {"soldier.combo", 10, 0},         {"soldier.critical", 17, 0},      {"soldier.hitcount", 22, 0},
    {"soldier.bulletcount", 22, 0},   {"soldier.damagecount", 16, 0},   {"soldier.friends", 1, 0},
    {"soldier.killhumans", 17, 0},    {"soldier.killtanks", 10, 0},     {"soldier.killhelis", 10, 0},
    {"soldier.killvehicles", 10, 0},  {"soldier.weapon", 1, 40},        {"soldier.medal", 1, 32},
    {"soldier.l_medal", 1, 8},        {"soldier.country_area", 2, 0},   {"soldier.rsvd", 31, 0},
    {"soldier.card_id", 4, 16},
};

}  // namespace

uint8_t crc8_card_header(const uint8_t *data, int length) {
  uint8_t crc = 0xFF;
  for (int i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = static_cast<uint8_t>(crc & 1 ? (crc >> 1) ^ 0x8C : crc >> 1);
  }
  return static_cast<uint8_t>(~crc);
}

uint16_t crc16_x25(const uint8_t *data, int length) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1);
  }
  return static_cast<uint16_t>(~crc);
}

void carddata_init() {
  std::memset(g_areas, 0, sizeof g_areas);
  std::memset(g_fields, 0, sizeof g_fields);
  std::memset(g_groups, 0, sizeof g_groups);
  g_field_count = 0;
  g_group_count = 0;
}

int carddata_register_field(const char *name, int width) {
  if (!name || !*name || std::strlen(name) > kNameMax || width < 1 || width > 64) return -1;
  if (const card_field *f = find(name)) return f->position;
  // The group: the text before the dot, "." for a name without one.
  char group[kGroupNameMax + 1];
  const char *dot = std::strchr(name, '.');
  if (!dot) {
    std::strcpy(group, ".");
  } else {
    size_t n = static_cast<size_t>(dot - name);
    if (n > kGroupNameMax) return -1;
    std::memcpy(group, name, n);
    group[n] = 0;
  }
  int g = -1;
  for (int i = 0; i < g_group_count; ++i)
    if (!std::strcmp(g_groups[i].name, group)) g = i;
  if (g < 0) {
    if (g_group_count >= kMaxGroups) return -1;
    g = g_group_count++;
    std::strcpy(g_groups[g].name, group);
    g_groups[g].next = 0;
  }
  if (g_field_count >= kMaxFields) return -1;
  card_field &f = g_fields[g_field_count++];
  f.position = g_groups[g].next;
  std::strcpy(f.name, name);
  f.width = width;
  f.group = g;
  g_groups[g].next += width;
  int position = f.position;
  std::sort(g_fields, g_fields + g_field_count,
            [](const card_field &a, const card_field &b) { return std::strcmp(a.name, b.name) < 0; });
  return position;
}

void carddata_select_layout(int layout) {
  if (layout != 4) return;
  char name[kNameMax + 1];
  for (const layout_row &r : kLayout4) {
    if (r.count == 0) {
      carddata_register_field(r.name, r.width);
    } else if (r.count < 0) {  // name0 .. name4: one digit
      for (int i = 0; i < -r.count; ++i) {
        std::snprintf(name, sizeof name, "%s%d", r.name, i);
        carddata_register_field(name, r.width);
      }
    } else {
      for (int i = 0; i < r.count; ++i) {
        std::snprintf(name, sizeof name, "%s%02d", r.name, i);
        carddata_register_field(name, r.width);
      }
    }
  }
}

void carddata_register_unit_check() {
  char name[kNameMax + 1];
  for (int i = 0; i < kCardDataSize; ++i) {
    std::snprintf(name, sizeof name, "unit_check.data%d", i);
    carddata_register_field(name, 8);
  }
}

int carddata_field_count() { return g_field_count; }

int carddata_find_field(const char *name, int *position, int *width) {
  const card_field *f = find(name);
  if (!f) return 0;
  if (position) *position = f->position;
  if (width) *width = f->width;
  return 1;
}

uint64_t carddata_read_bits(const uint8_t *area, int position, int width) {
  if (width > 64) width = 64;
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    int p = position + i;
    v <<= 1;
    if (p >= 0 && p < kAreaBits && (area[p / 8] >> (7 - p % 8) & 1)) v |= 1;
  }
  return v;
}

void carddata_write_bits(uint8_t *area, int position, int width, uint64_t value) {
  if (width > 64) width = 64;
  for (int i = 0; i < width; ++i) {
    int p = position + i;
    if (p < 0 || p >= kAreaBits) continue;
    uint8_t mask = static_cast<uint8_t>(0x80 >> (p % 8));
    if (value >> (width - 1 - i) & 1) area[p / 8] |= mask;
    else area[p / 8] &= static_cast<uint8_t>(~mask);
  }
}

uint64_t carddata_get_field(int slot, const char *name) {
  const card_field *f = find(name);
  if (!f || !slot_ok(slot)) return 0;
  return carddata_read_bits(g_areas[slot], f->position, f->width);
}

void carddata_set_field(int slot, const char *name, uint64_t value) {
  const card_field *f = find(name);
  if (!f || !slot_ok(slot)) return;
  carddata_write_bits(g_areas[slot], f->position, f->width, value);
}

void carddata_fill(int slot, uint8_t byte) {
  if (slot_ok(slot)) std::memset(g_areas[slot], byte, kCardDataSize);
}

void carddata_copy_out(int slot, uint8_t out[kCardDataSize]) {
  if (slot_ok(slot)) std::memcpy(out, g_areas[slot], kCardDataSize);
}

void carddata_copy_in(int slot, const uint8_t in[kCardDataSize]) {
  if (slot_ok(slot)) std::memcpy(g_areas[slot], in, kCardDataSize);
}

int carddata_get_area_code() {
  switch (machine_get_region_char()) {
    case 'J': return 0;
    case 'A': return 1;
    default: return -1;
  }
}

void card_header_encode(uint8_t out[kCardHeaderSize], int iduse, int data_area_use, int data_exist,
                        int exhibition, int death, int area, const char *gcode, int ver) {
  auto bit = [](int v) { return v ? 1 : 0; };
  int c[3] = {0, 0, 0};  // a short code ends in spaces
  for (int i = 0; gcode && i < 3 && gcode[i]; ++i) c[i] = (static_cast<uint8_t>(gcode[i]) - 32) & 63;
  out[0] = static_cast<uint8_t>(bit(iduse) << 7 | bit(data_area_use) << 6 | bit(data_exist) << 5 |
                                bit(exhibition) << 4 | 1 << 3 | bit(death) << 2 | (area >> 2 & 1));
  out[1] = static_cast<uint8_t>((area & 3) << 6 | c[0]);
  out[2] = static_cast<uint8_t>(c[1] << 2 | c[2] >> 4);
  out[3] = static_cast<uint8_t>((c[2] & 15) << 4 | (ver & 15));
  out[4] = crc8_card_header(out, 4);
}

int card_header_decode(const uint8_t in[kCardHeaderSize], card_header *out) {
  if (crc8_card_header(in, 4) != in[4]) return 0;
  card_header h;
  h.iduse = in[0] >> 7 & 1;
  h.data_area_use = in[0] >> 6 & 1;
  h.data_exist = in[0] >> 5 & 1;
  h.exhibition = in[0] >> 4 & 1;
  h.every_true = in[0] >> 3 & 1;
  h.death = in[0] >> 2 & 1;
  h.location_fix = in[0] >> 1 & 1;
  h.area = (in[0] & 1) << 2 | in[1] >> 6;
  h.gcode[0] = static_cast<char>((in[1] & 63) + 32);
  h.gcode[1] = static_cast<char>((in[2] >> 2) + 32);
  h.gcode[2] = static_cast<char>(((in[2] & 3) << 4 | in[3] >> 4) + 32);
  h.gcode[3] = 0;
  h.ver = in[3] & 15;
  if (out) *out = h;
  return 1;
}

void card_block_encode(uint8_t out[kCardBlockSize], const uint8_t data[kCardDataSize]) {
  uint16_t crc = crc16_x25(data, kCardDataSize);
  out[0] = static_cast<uint8_t>(crc);
  out[1] = static_cast<uint8_t>(crc >> 8);
  std::memmove(out + 2, data, kCardDataSize);
}

int card_block_decode(const uint8_t in[kCardBlockSize], uint8_t out[kCardBlockSize]) {
  uint16_t crc = static_cast<uint16_t>(in[0] | in[1] << 8);
  if (crc16_x25(in + 2, kCardDataSize) != crc) return 0;
  if (out) std::memmove(out, in, kCardBlockSize);
  return 1;
}

void carddata_code_to_text(char out[6], uint64_t value) {
  for (int i = 0; i < 5; ++i) out[i] = static_cast<char>((value >> (6 * i) & 63) + 32);
  out[5] = 0;
}

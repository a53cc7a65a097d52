// The card image format: the 5-byte header with its CRC-8, the 60-byte data block with its
// CRC-16/X-25, the four per-slot 58-byte data areas and the registry of named bit fields.
#pragma once
#include <cstdint>

constexpr int kCardSlots = 4;
constexpr int kCardHeaderSize = 5;
constexpr int kCardBlockSize = 60;
constexpr int kCardDataSize = 58;
constexpr int kCardImageSize = 65;  // header, CRC-16 (little-endian), data bytes 0-57
constexpr int kCardVersion = 1;

// The 65 bytes on the card and on the wire.
struct card_image {
  uint8_t bytes[kCardImageSize];
};

// The unpacked header.
struct card_header {
  int iduse = 0;
  int data_area_use = 0;
  int data_exist = 0;
  int exhibition = 0;
  int every_true = 0;    // always 1 on cards this game writes
  int death = 0;
  int location_fix = 0;  // always 0 on cards this game writes
  int area = 0;          // 3 bits
  char gcode[4] = {};    // three characters and a terminator
  int ver = 0;
};

// Reflected CRC-8, polynomial 0x8C, preset 0xFF, final complement.
uint8_t crc8_card_header(const uint8_t *data, int length);
// CRC-16/X-25: reflected 0x1021 (0x8408), preset 0xFFFF, final complement.
uint16_t crc16_x25(const uint8_t *data, int length);

// Clears the four data areas, the registry and the group table ("I/O" thread start-up).
void carddata_init();
// Registers name (group.field, at most 31 characters) with width 1..64 bits at its group's next
// free position; the position. A name already registered returns its position unchanged; -1 when
// the name is empty or too long, the width out of range or the registry or group table is full.
int carddata_register_field(const char *name, int width);
// Layout 4 registers the 124 "soldier" fields; any other layout registers nothing.
void carddata_select_layout(int layout);
// Registers "unit_check.data0" .. "unit_check.data57" (8 bits each).
void carddata_register_unit_check();
int carddata_field_count();
// The field's bit position and width; 0 when the name is not registered.
int carddata_find_field(const char *name, int *position, int *width);

// Field access on slot 0..3's data area (0 / nothing for an unknown name or a slot outside 0..3).
// The areas belong to "MAIN LOOP": the card operations and the soldier record use them there.
uint64_t carddata_get_field(int slot, const char *name);
void carddata_set_field(int slot, const char *name, uint64_t value);
void carddata_fill(int slot, uint8_t byte);
void carddata_copy_out(int slot, uint8_t out[kCardDataSize]);
void carddata_copy_in(int slot, const uint8_t in[kCardDataSize]);

// Bit access on any 58-byte area: width w at position p, most significant bit first. Bits beyond
// the area read as 0 and are not written; widths above 64 are cut to 64.
uint64_t carddata_read_bits(const uint8_t *area, int position, int width);
void carddata_write_bits(uint8_t *area, int position, int width, uint64_t value);

// The cabinet's 3-bit card area: 0 for region 'J', 1 for 'A', -1 otherwise.
int carddata_get_area_code();

// Header bytes from the flags (each taken as 0 or 1), the low 3 bits of area, the game code
// (three characters 32..95; others are stored in their low 6 bits after subtracting 32) and the
// low 4 bits of ver; byte 4 is the CRC-8 of bytes 0-3.
void card_header_encode(uint8_t out[kCardHeaderSize], int iduse, int data_area_use, int data_exist,
                        int exhibition, int death, int area, const char *gcode, int ver);
// 1 and the unpacked header when the CRC-8 matches; 0 (out untouched) otherwise.
int card_header_decode(const uint8_t in[kCardHeaderSize], card_header *out);
// The block: CRC-16 of the 58 data bytes, low byte first, then the data.
void card_block_encode(uint8_t out[kCardBlockSize], const uint8_t data[kCardDataSize]);
// 1 and a copy of the 60 bytes when the CRC-16 matches; 0 (out untouched) otherwise.
int card_block_decode(const uint8_t in[kCardBlockSize], uint8_t out[kCardBlockSize]);
// Five characters of 6 bits each plus 32, least significant bits first, and a terminator.
void carddata_code_to_text(char out[6], uint64_t value);

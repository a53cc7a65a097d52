// Fixture card images for the simulator and the tests, built here from the card format on their
// own (not with the game's coder), so that a reader and this writer check each other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct card_kit_header {
  int iduse = 0, data_area_use = 0, data_exist = 0, exhibition = 0, death = 0;
  int area = 0;              // 0 region J, 1 region A
  std::string gcode = "J42";
  int ver = 1;
};

// A 65-byte image: header with its CRC-8, block CRC-16/X-25 and the 58 data bytes.
std::vector<uint8_t> card_kit_image(const card_kit_header &h, const std::vector<uint8_t> &data58);
// Data bytes with one field of the soldier layout set (position and width as the layout gives).
void card_kit_put_bits(std::vector<uint8_t> &data58, int position, int width, uint64_t value);
// A plausible used card's soldier data: local version 4, name, sex, age, rank 5, scores, medals.
std::vector<uint8_t> card_kit_soldier_data();

// The fixture set: name -> image. "new", "used", "death", "data_exist", "exhibition", "iduse",
// "any_game" ("???"), "other_game", "wrong_version", "wrong_region", "bad_header", "bad_block",
// "blank" (every header flag 0). area is the cabinet's card area (0 J, 1 A); wrong_region uses the
// other one.
struct card_kit_fixture {
  std::string name;
  std::vector<uint8_t> image;
};
std::vector<card_kit_fixture> card_kit_fixtures(int area);

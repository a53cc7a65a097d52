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

// The kit's card known to the online double ("numbered"): its 16-digit number and user data.
std::string card_kit_numbered_id();
struct card_kit_userdata_fields {
  uint8_t local_version = 0, online_flag = 0, country_area = 0;
  uint8_t name[5] = {255, 255, 255, 255, 255};
  uint8_t sex = 0, age = 0, home_area = 0;
  uint16_t card_limit = 0, play_count = 0, continue_count = 0;
  uint32_t clear_time = 0, total_score = 0;
  uint8_t rank = 0;
  uint32_t counters[10] = {};  // hits, bullets, best combo, criticals, damage, friends, soldiers,
                               // helicopters, tanks, vehicles
  uint8_t medals[32] = {}, service_medals[8] = {}, weapons[40] = {};
};
// The 152 bytes of user data, written field by field.
std::vector<uint8_t> card_kit_userdata(const card_kit_userdata_fields &f);
card_kit_userdata_fields card_kit_numbered_userdata();
// The online double's scenario for the cards ("cards-j.json"): the numbered card's record, a bad
// record (rank 200, code 200, flags 2..), statuses 109 and 110, grade 12, a general ranking of
// seven "gnrl", 12 "lute" and 16 "majr" rows, a stage target and event 3 for 1800 s.
std::string card_kit_double_scenario();

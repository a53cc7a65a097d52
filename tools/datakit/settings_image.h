// Writer of the settings file pair (8192-byte image, four CRC-16 sections) for the data kit and
// the tests' fixtures; built from the layout tables on its own, apart from the game's reader.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct dk_settings_options {
  char region = 'J';           // 'J' gives clock hours 9 and the Japanese ranking names
  bool fully_set_up = true;    // clock set, guns 0..3 calibrated, setting area set
  uint8_t setting_area = 13;   // 1..49 when fully set up
  bool online = false;         // the online service switched on
  uint8_t event_mode = 0;      // EVENT MODE (game option 5): 0 OFF, 1..12 one stage
};

// The factory image (with the set-up fields when asked), sealed with its four CRCs.
std::vector<uint8_t> dk_settings_image(const dk_settings_options &o);
// Puts the four CRC-16/XMODEM fields into an image of 8192 bytes.
void dk_settings_seal(std::vector<uint8_t> &image);
uint16_t dk_settings_crc16(const uint8_t *data, size_t n);

// Damage of the broken variants.
enum class dk_damage {
  bad_crc_system,    // a data byte of section 0 changed after sealing
  bad_crc_ranking,
  bad_crc_clock,
  bad_crc_options,
  no_marker_options, // marker "T" cleared and the section resealed: CRC right, marker wrong
  truncated,         // the first 100 bytes only
  all_zero,          // 8192 zero bytes (CRC 0 matches zero data)
  master_volume_31,  // master volume 31 (above its range 0..30), resealed: a field to repair
};
std::vector<uint8_t> dk_settings_damaged(std::vector<uint8_t> image, dk_damage d);

// Copy n's file on a machine whose fixed drives are the given folders (in drive order): one
// drive holds both copies, two put both on the second, three or more copy n on drive n + 1.
std::filesystem::path dk_settings_copy_path(const std::vector<std::filesystem::path> &drives, int n);
// Writes bytes to a file, creating its folder; false on failure.
bool dk_settings_write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);

// Set-up variants for the test mode, applied to a fully set-up image and resealed:
//   clock-unset, guns-uncalibrated, area-unset  one set-up item missing
//   bookkeeping-year  bookkeeping on with daily words from 4 January 2026 to 3 January 2027
//                     (dk_bookkeeping_year_coins each; 29..31 December 2026 in one word),
//                     weekday and hour totals, play data and the save time 3 January 2027 12:00
//   shop-name         a shop name of 16 kanji (0x89BA..0x89C9)
//   ranking-low       RECORD SAVING on, players' rows scoring 1900 - 100 i (names of Latin codes
//                     i % 26, 25 - i % 26), so that any game ranks in
//                     (the ranking variants also give the guns left and up gains of -1, so that a
//                     sensor position maps straight onto the screens)
//   ranking-off       the same rows with RECORD SAVING off
//   ranking-kana      RECORD SAVING on, rows of kana codes 54 + i and 80 - i scoring 57300 - 10 i,
//                     row 3 named by code 200 alone, rows 6 and 7 out of order
//   exhibition-on     EXHIBITION MODE on (cards are neither read nor written as players')
// false (image unchanged) for any other name.
bool dk_settings_apply_variant(std::vector<uint8_t> &image, const std::string &name);
// The coins the bookkeeping-year variant books on a date: day of month % 9 + 1.
int dk_bookkeeping_year_coins(int day_of_month);
// Seconds since 1970 of a UTC date and time.
uint32_t dk_utc_seconds(int year, int month, int day, int hour);

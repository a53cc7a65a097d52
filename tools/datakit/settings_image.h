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

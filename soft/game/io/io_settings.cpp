// The settings the cabinet I/O reads, from the live settings block.
#include "io/io_settings.h"

#include <cstring>

#include "core/settings.h"

void io_settings_calibration_area(uint8_t out[124]) {
  std::memcpy(out, cfg_get_block()->bytes + kCfgAxisCalibration, 124);
}

int io_settings_gun_calibration(int gun, uint8_t out[20]) {
  if (gun < 0 || gun > 3) return 0;
  std::memcpy(out, cfg_get_block()->bytes + kCfgGunCalibration + 20 * gun, 20);
  return 1;
}

int io_settings_gun_frequency_id() { return cfg_get_u16(cfg_get_block(), kCfgGunFrequency); }

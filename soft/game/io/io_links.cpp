// Weak stand-ins for what the settings, coin and boot-screen modules provide; theirs take over
// at link time.
#include <cstring>

#include "io/io_settings.h"
#include "io/iobus.h"

__attribute__((weak)) void io_settings_calibration_area(uint8_t out[124]) { std::memset(out, 0, 124); }
__attribute__((weak)) int io_settings_gun_calibration(int gun, uint8_t out[20]) {
  if (gun < 0 || gun > 3) return 0;
  std::memset(out, 0, 20);
  return 1;
}
__attribute__((weak)) int io_settings_gun_frequency_id() { return 0; }
__attribute__((weak)) int io_display_total_width() { return 1280; }
__attribute__((weak)) void coin_init() {}
__attribute__((weak)) void coin_update() {}
__attribute__((weak)) void boot_set_bios_status(int, int) {}

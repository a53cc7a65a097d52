// What the cabinet I/O reads of the settings block (io_settings.cpp) and of the display
// (io_links.cpp). "MAIN LOOP".
#pragma once
#include <cstdint>

// The first 124 bytes of the settings block (eight axis calibrations at 6 i: unsigned 16-bit
// centre, maximum, minimum, little-endian), in the file's byte layout.
void io_settings_calibration_area(uint8_t out[124]);
// Gun g's 20-byte calibration record (settings offset 4108 + 20 g) in the file's byte layout:
// signed 16-bit centre x, centre y, 32-bit floats gain left, right, up, down. 1, or 0 for g
// outside 0..3 (out untouched).
int io_settings_gun_calibration(int gun, uint8_t out[20]);
// The gun frequency id (settings offset 4104).
int io_settings_gun_frequency_id();

// The total width of the screens in pixels (the display record); 1280, two screens, until the
// display has been set up.
int io_display_total_width();

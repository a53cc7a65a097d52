// Synthetic board firmware files: the card and gun boards' images with their version bytes at
// 1028, the main board's file with its version at 4120, and the main board's loader.
#pragma once
#include <cstdint>
#include <vector>

struct firmware_version {
  uint8_t a, b, c;
};

// A block-loader image of `length` bytes (card or gun board), version at 1028..1030.
std::vector<uint8_t> firmware_block_image(uint32_t length, firmware_version v, uint8_t seed);
// The main board's file: 4096 bytes of header, then `body` bytes; version at 4120..4122 when the
// file is long enough.
std::vector<uint8_t> firmware_main_image(uint32_t body, firmware_version v);
// The main board's loader program (1024 bytes).
std::vector<uint8_t> firmware_main_loader();

// The versions the simulator's boards report by default (no download at power-up).
constexpr firmware_version kFirmwareCardRw{1, 0, 0};
constexpr firmware_version kFirmwareGunIo{1, 0, 0};
constexpr firmware_version kFirmwareMainIo{1, 0, 8};

// The kit's own image writers: BMP (24 and 32 bits) and uncompressed DDS, headers written field by
// field from the file layouts, apart from the game's readers. Used by the kit's writers and by the
// tests' fixtures.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

// An image as 32-bit ARGB words, row 0 the top.
struct dk_image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  dk_image() = default;
  dk_image(uint32_t w, uint32_t h, uint32_t fill = 0) : width(w), height(h), argb((size_t)w * h, fill) {}
  uint32_t &at(uint32_t x, uint32_t y) { return argb[(size_t)y * width + x]; }
  uint32_t at(uint32_t x, uint32_t y) const { return argb[(size_t)y * width + x]; }
};

// BMP file: bits 24 (alpha dropped) or 32. A 32-bit file has the bit-field header (BI_BITFIELDS,
// 108-byte info header) naming an alpha mask, so the alpha survives; rows stored bottom-up.
std::vector<uint8_t> dk_bmp_encode(const dk_image &img, int bits);

// Pixel formats of the DDS writer (uncompressed, one level).
enum class dk_dds_format { a8r8g8b8, x8r8g8b8, a4r4g4b4, r5g6b5, a1r5g5b5 };
// DDS file: the 128-byte header (magic, 124-byte surface description with its pixel format and
// masks), then level 0 in the format (each channel cut to its bits, rounded).
std::vector<uint8_t> dk_dds_encode(const dk_image &img, dk_dds_format format);

// The same written to files (folders created); false and a message on stderr on failure.
bool dk_write_bmp(const std::filesystem::path &path, const dk_image &img, int bits);
bool dk_write_dds(const std::filesystem::path &path, const dk_image &img, dk_dds_format format);

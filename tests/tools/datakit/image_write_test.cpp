// The kit's BMP and DDS writers against the file layouts byte by byte, and read back by the game's
// image readers; the shader textures decode in the formats they are loaded in.
#include "platform/d3dx/texture.h"
#include "tools/datakit/image_write.h"
#include "tools/datakit/shader_textures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

uint32_t rd32(const std::vector<uint8_t> &b, size_t o) {
  return b[o] | (uint32_t)b[o + 1] << 8 | (uint32_t)b[o + 2] << 16 | (uint32_t)b[o + 3] << 24;
}
uint16_t rd16(const std::vector<uint8_t> &b, size_t o) { return (uint16_t)(b[o] | b[o + 1] << 8); }

dk_image sample() {  // 3 x 2: an odd width pads the 24-bit rows
  dk_image img(3, 2);
  const uint32_t px[6] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0x11D0E0F0, 0xFF000000};
  for (int i = 0; i < 6; i++) img.argb[i] = px[i];
  return img;
}

TEST(datakit_image, bmp_headers_and_rows_follow_the_layout) {
  const dk_image img = sample();
  const auto b24 = dk_bmp_encode(img, 24);
  ASSERT_EQ(b24.size(), 54u + 2 * 12);
  EXPECT_EQ(b24[0], 'B');
  EXPECT_EQ(b24[1], 'M');
  EXPECT_EQ(rd32(b24, 2), b24.size());
  EXPECT_EQ(rd32(b24, 10), 54u);
  EXPECT_EQ(rd32(b24, 14), 40u);
  EXPECT_EQ(rd32(b24, 18), 3u);
  EXPECT_EQ(rd32(b24, 22), 2u);  // bottom-up
  EXPECT_EQ(rd16(b24, 26), 1);
  EXPECT_EQ(rd16(b24, 28), 24);
  EXPECT_EQ(rd32(b24, 30), 0u);
  // The bottom row first, blue green red, padded to 12 bytes.
  const std::vector<uint8_t> row0(b24.begin() + 54, b24.begin() + 66);
  EXPECT_EQ(row0, (std::vector<uint8_t>{0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0, 0, 0, 0, 0, 0, 0}));

  const auto b32 = dk_bmp_encode(img, 32);
  ASSERT_EQ(b32.size(), 14u + 108 + 2 * 12);
  EXPECT_EQ(rd32(b32, 10), 122u);
  EXPECT_EQ(rd32(b32, 14), 108u);
  EXPECT_EQ(rd16(b32, 28), 32);
  EXPECT_EQ(rd32(b32, 30), 3u);  // bit fields
  EXPECT_EQ(rd32(b32, 54), 0x00FF0000u);
  EXPECT_EQ(rd32(b32, 66), 0xFF000000u);
  EXPECT_EQ(rd32(b32, 122 + 4), 0x11D0E0F0u);
}

TEST(datakit_image, dds_headers_and_pixels_follow_the_layout) {
  const dk_image img = sample();
  const auto d = dk_dds_encode(img, dk_dds_format::a4r4g4b4);
  ASSERT_EQ(d.size(), 128u + 6 * 2);
  EXPECT_EQ(rd32(d, 0), 0x20534444u);  // "DDS "
  EXPECT_EQ(rd32(d, 4), 124u);
  EXPECT_EQ(rd32(d, 8), 0x100Fu);
  EXPECT_EQ(rd32(d, 12), 2u);  // height, then width
  EXPECT_EQ(rd32(d, 16), 3u);
  EXPECT_EQ(rd32(d, 20), 6u);
  EXPECT_EQ(rd32(d, 28), 1u);
  EXPECT_EQ(rd32(d, 76), 32u);
  EXPECT_EQ(rd32(d, 80), 0x41u);
  EXPECT_EQ(rd32(d, 84), 0u);
  EXPECT_EQ(rd32(d, 88), 16u);
  EXPECT_EQ(rd32(d, 92), 0xF00u);
  EXPECT_EQ(rd32(d, 104), 0xF000u);
  EXPECT_EQ(rd32(d, 108), 0x1000u);
  EXPECT_EQ(rd16(d, 128), 0xF123);  // 0xFF102030: each channel rounded to four bits
  EXPECT_EQ(rd16(d, 130), 0x8456);
}

TEST(datakit_image, the_game_readers_decode_what_the_writers_wrote) {
  const dk_image img = sample();
  struct fmt_case {
    std::vector<uint8_t> file;
    uint32_t format;
    uint32_t mask;  // the bits that survive
  };
  const std::vector<fmt_case> cases = {
      {dk_bmp_encode(img, 24), d3d_fmt_x8r8g8b8, 0x00FFFFFF},
      {dk_bmp_encode(img, 32), d3d_fmt_a8r8g8b8, 0xFFFFFFFF},
      {dk_dds_encode(img, dk_dds_format::a8r8g8b8), d3d_fmt_a8r8g8b8, 0xFFFFFFFF},
      {dk_dds_encode(img, dk_dds_format::x8r8g8b8), d3d_fmt_x8r8g8b8, 0x00FFFFFF},
      {dk_dds_encode(img, dk_dds_format::a4r4g4b4), d3d_fmt_a4r4g4b4, 0xF0F0F0F0},
      {dk_dds_encode(img, dk_dds_format::r5g6b5), d3d_fmt_r5g6b5, 0x00F8FCF8},
      {dk_dds_encode(img, dk_dds_format::a1r5g5b5), d3d_fmt_a1r5g5b5, 0x80F8F8F8},
  };
  for (const auto &c : cases) {
    d3dx_image out;
    std::string err;
    ASSERT_EQ(d3dx_decode_image(c.file.data(), c.file.size(), &out, &err), d3d_ok) << err;
    EXPECT_EQ(out.format, c.format);
    ASSERT_EQ(out.width, 3u);
    ASSERT_EQ(out.height, 2u);
    for (int i = 0; i < 6; i++) {
      // Rounding may carry a channel one step of its bits up; compare within one step.
      for (int s = 0; s < 32; s += 8) {
        const uint32_t m = (c.mask >> s) & 255;
        if (!m) continue;
        const int step = 256 - (int)m;
        const int got = (int)((out.argb[i] >> s) & 255), want = (int)((img.argb[i] >> s) & 255);
        EXPECT_LE(std::abs(got - want), step) << "format " << c.format << " pixel " << i << " shift " << s;
      }
    }
  }
}

TEST(datakit_image, the_shader_textures_decode_with_power_of_two_sizes) {
  const auto dir = std::filesystem::current_path() / "shader_textures";
  std::filesystem::remove_all(dir);
  ASSERT_EQ(dk_write_shader_textures(dir), 0);
  const std::pair<const char *, uint32_t> files[] = {{"toon.bmp", d3d_fmt_a8r8g8b8},   {"binocs.dds", d3d_fmt_a4r4g4b4},
                                                     {"ref.dds", d3d_fmt_a4r4g4b4},    {"mizu.bmp", d3d_fmt_x8r8g8b8},
                                                     {"w_add.dds", d3d_fmt_a4r4g4b4}, {"w_mask.dds", d3d_fmt_a4r4g4b4}};
  for (auto [name, format] : files) {
    std::ifstream f(dir / name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    d3dx_image img;
    std::string err;
    ASSERT_EQ(d3dx_decode_image(bytes.data(), bytes.size(), &img, &err), d3d_ok) << name << ": " << err;
    EXPECT_EQ(img.format, format) << name;
    EXPECT_EQ(img.width & (img.width - 1), 0u) << name;
    EXPECT_EQ(img.height & (img.height - 1), 0u) << name;
  }
  // The ripple's red and green are du + 128 and dv + 128 around the middle, and it tiles.
  std::ifstream f(dir / "mizu.bmp", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  d3dx_image img;
  ASSERT_EQ(d3dx_decode_image(bytes.data(), bytes.size(), &img, nullptr), d3d_ok);
  long sum = 0;
  for (uint32_t c : img.argb) sum += (long)((c >> 16) & 255) - 128;
  EXPECT_LT(std::labs(sum) / (long)img.argb.size(), 4);
  EXPECT_EQ(img.argb[0] & 0xFF, 0u);  // blue unused
}

}  // namespace

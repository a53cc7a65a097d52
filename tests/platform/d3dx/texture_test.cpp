// Texture files: each reader against hand-made bytes, bad files refused, conversion, colour key
// and mip chains checked on the recording device's CPU copies.
#include "platform/d3dx/texture.h"

#include "platform/d3d/recording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <fstream>
#include <sys/resource.h>

extern "C" {
#include <jpeglib.h>
}

namespace {

void put16(std::vector<uint8_t> &b, uint16_t v) { b.insert(b.end(), {(uint8_t)v, (uint8_t)(v >> 8)}); }
void put32(std::vector<uint8_t> &b, uint32_t v) {
  b.insert(b.end(), {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)});
}

// A bottom-up 24-bit BMP of w x h from ARGB pixels (row 0 the top).
std::vector<uint8_t> bmp24(uint32_t w, uint32_t h, const std::vector<uint32_t> &px) {
  uint32_t pitch = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> b = {'B', 'M'};
  put32(b, 54 + pitch * h);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);
  put32(b, pitch * h);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  for (uint32_t y = 0; y < h; y++) {
    uint32_t row = h - 1 - y;
    for (uint32_t x = 0; x < w; x++) {
      uint32_t c = px[row * w + x];
      b.insert(b.end(), {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16)});
    }
    for (uint32_t k = w * 3; k < pitch; k++) b.push_back(0);
  }
  return b;
}

const std::vector<uint32_t> k_px = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF102030, 0xFF405060};

TEST(d3dx_image, bmp_rows_come_top_first) {
  auto b = bmp24(3, 2, k_px);
  d3dx_image img;
  std::string err;
  ASSERT_EQ(d3dx_decode_image(b.data(), b.size(), &img, &err), d3d_ok) << err;
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  EXPECT_EQ(img.argb, k_px);
  EXPECT_EQ(img.format, (uint32_t)d3d_fmt_x8r8g8b8);
  b.resize(b.size() - 4);
  EXPECT_EQ(d3dx_decode_image(b.data(), b.size(), &img, &err), d3d_err_invalid_data);
  EXPECT_NE(err.find("BMP"), std::string::npos);
}

TEST(d3dx_image, tga_run_length_data_and_origin) {
  // 3x2, 32-bit, RLE, bottom-left origin: a run of 3 red, then a raw packet of 3 pixels.
  std::vector<uint8_t> t = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 8};
  t.insert(t.end(), {0x82, 0, 0, 255, 255});
  t.insert(t.end(), {0x02, 255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 64});
  d3dx_image img;
  std::string err;
  ASSERT_EQ(d3dx_decode_image(t.data(), t.size(), &img, &err), d3d_ok) << err;
  EXPECT_EQ(img.argb[0], 0x800000FFu);  // the raw packet is the top row
  EXPECT_EQ(img.argb[2], 0x40FF0000u);
  EXPECT_EQ(img.argb[3], 0xFFFF0000u);
  t[18] = 0x86;  // a run of 7 in a 6-pixel image
  EXPECT_EQ(d3dx_decode_image(t.data(), t.size(), &img, &err), d3d_err_invalid_data);
}

std::vector<uint8_t> dds_header(uint32_t w, uint32_t h, uint32_t mips, uint32_t fourcc) {
  std::vector<uint8_t> d = {'D', 'D', 'S', ' '};
  put32(d, 124);
  put32(d, 0x1007 | (mips > 1 ? 0x20000 : 0));
  put32(d, h);
  put32(d, w);
  put32(d, 0);
  put32(d, 0);
  put32(d, mips);
  for (int i = 0; i < 11; i++) put32(d, 0);
  put32(d, 32);
  put32(d, fourcc ? 4 : 0x41);
  put32(d, fourcc);
  put32(d, fourcc ? 0 : 32);
  put32(d, fourcc ? 0 : 0xFF0000);
  put32(d, fourcc ? 0 : 0xFF00);
  put32(d, fourcc ? 0 : 0xFF);
  put32(d, fourcc ? 0 : 0xFF000000u);
  for (int i = 0; i < 5; i++) put32(d, 0);
  return d;
}

TEST(d3dx_image, dds_block_data_is_kept_and_decoded) {
  auto d = dds_header(4, 4, 1, d3d_fmt_dxt1);
  d.insert(d.end(), {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4});
  d3dx_image img;
  std::string err;
  ASSERT_EQ(d3dx_decode_image(d.data(), d.size(), &img, &err), d3d_ok) << err;
  EXPECT_EQ(img.format, (uint32_t)d3d_fmt_dxt1);
  ASSERT_EQ(img.blocks.size(), 1u);
  EXPECT_EQ(img.argb[0], 0xFFFF0000u);
  EXPECT_EQ(img.argb[1], 0xFF0000FFu);
  d.resize(d.size() - 1);
  EXPECT_EQ(d3dx_decode_image(d.data(), d.size(), &img, &err), d3d_err_invalid_data);
  auto u = dds_header(2, 1, 1, 0);
  put32(u, 0x80112233);
  put32(u, 0xFF445566);
  ASSERT_EQ(d3dx_decode_image(u.data(), u.size(), &img, &err), d3d_ok) << err;
  EXPECT_EQ(img.format, (uint32_t)d3d_fmt_a8r8g8b8);
  EXPECT_EQ(img.argb[0], 0x80112233u);
}

TEST(d3dx_image, png_written_and_read_back) {
  std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
  ASSERT_EQ(d3dx_save_png("d3dx_test.png", rgba.data(), 2, 2), 0);
  std::ifstream f("d3dx_test.png", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  d3dx_image img;
  std::string err;
  ASSERT_EQ(d3dx_decode_image(bytes.data(), bytes.size(), &img, &err), d3d_ok) << err;
  EXPECT_EQ(img.argb, (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x000000FF, 0x280A141E}));
  bytes.resize(bytes.size() / 2);
  EXPECT_EQ(d3dx_decode_image(bytes.data(), bytes.size(), &img, &err), d3d_err_invalid_data);
}

// A w x h JPEG from libjpeg: flat orange, or noise that keeps the entropy data long.
std::vector<uint8_t> make_jpeg(int w, int h, bool progressive, bool noise) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = (JDIMENSION)w;
  c.image_height = (JDIMENSION)h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row((size_t)w * 3);
  uint32_t seed = 1;
  while (c.next_scanline < (JDIMENSION)h) {
    for (int x = 0; x < w; x++) {
      seed = seed * 1103515245u + 12345u;
      row[x * 3] = noise ? (uint8_t)(seed >> 16) : 240;
      row[x * 3 + 1] = noise ? (uint8_t)(seed >> 8) : 120;
      row[x * 3 + 2] = noise ? (uint8_t)(seed >> 24) : 20;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

TEST(d3dx_image, jpeg_decodes_to_nearly_its_colours) {
  for (bool progressive : {false, true}) {
    std::vector<uint8_t> j = make_jpeg(8, 8, progressive, false);
    d3dx_image img;
    std::string err;
    ASSERT_EQ(d3dx_decode_image(j.data(), j.size(), &img, &err), d3d_ok) << err;
    uint32_t p = img.argb[27];
    EXPECT_NEAR((int)((p >> 16) & 255), 240, 4);
    EXPECT_NEAR((int)((p >> 8) & 255), 120, 4);
    EXPECT_NEAR((int)(p & 255), 20, 4);
    EXPECT_EQ(d3dx_decode_image(j.data(), j.size() / 3, &img, &err), d3d_err_invalid_data);
  }
  d3dx_image img;
  std::string err;
  const uint8_t junk[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(d3dx_decode_image(junk, 5, &img, &err), d3d_err_invalid_data);
}

TEST(d3dx_image, a_truncated_jpeg_is_an_error) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    std::vector<uint8_t> j = make_jpeg(64, 64, progressive, true);
    j.resize(j.size() / 2);  // the tables are whole, the entropy data cut
    d3dx_image img;
    std::string err;
    EXPECT_EQ(d3dx_decode_image(j.data(), j.size(), &img, &err), d3d_err_invalid_data);
    EXPECT_NE(err.find("JPEG"), std::string::npos) << err;
  }
}

long peak_rss_kb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The image's frame header (SOF0..SOF2) set to claim w x h.
void claim_jpeg_size(std::vector<uint8_t> &j, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 9 < j.size(); i++)
    if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC1 || j[i + 1] == 0xC2)) {
      j[i + 5] = (uint8_t)(h >> 8);
      j[i + 6] = (uint8_t)h;
      j[i + 7] = (uint8_t)(w >> 8);
      j[i + 8] = (uint8_t)w;
      return;
    }
  FAIL() << "no frame header";
}

TEST(d3dx_image, claimed_sizes_are_refused_before_anything_is_allocated) {
  // A small progressive file claiming 12000 x 12000: the decoder would buffer every coefficient
  // of that image (hundreds of MB) before the size check after it.
  std::vector<uint8_t> j = make_jpeg(16, 16, true, false);
  claim_jpeg_size(j, 12000, 12000);
  d3dx_image img;
  std::string err;
  long before = peak_rss_kb();
  EXPECT_EQ(d3dx_decode_image(j.data(), j.size(), &img, &err), d3d_err_invalid_data);
  EXPECT_EQ(err, "JPEG: bad size");
  EXPECT_LT(peak_rss_kb() - before, 64 * 1024) << "kB of peak memory grew";
  // Each side at the limit passes the size check.
  claim_jpeg_size(j, 4096, 16);
  d3dx_decode_image(j.data(), j.size(), &img, &err);
  EXPECT_NE(err, "JPEG: bad size");
}

// Header fields the readers take must lie inside the file.
TEST(d3dx_image, header_fields_past_the_end_are_refused) {
  // 32-bit bit-field BMP of one pixel whose header claims 56 bytes (the alpha mask at 66) in a
  // 58-byte file.
  std::vector<uint8_t> b = {'B', 'M'};
  put32(b, 58);
  put32(b, 0);
  put32(b, 54);
  put32(b, 56);
  put32(b, 1);
  put32(b, 1);
  put16(b, 1);
  put16(b, 32);
  put32(b, 3);
  for (int i = 0; i < 5; i++) put32(b, 0);
  put32(b, 0x11223344);  // the pixel, where the red mask would be
  ASSERT_EQ(b.size(), 58u);
  d3dx_image img;
  std::string err;
  EXPECT_EQ(d3dx_decode_image(b.data(), b.size(), &img, &err), d3d_err_invalid_data);
  EXPECT_EQ(err, "BMP: header runs past the end");
  // With the header whole (masks in it, pixels after it) the same file reads.
  b.resize(54);
  b[10] = 70;
  for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) put32(b, m);
  put32(b, 0x80112233);
  b[2] = (uint8_t)b.size();
  ASSERT_EQ(d3dx_decode_image(b.data(), b.size(), &img, &err), d3d_ok) << err;
  EXPECT_EQ(img.format, (uint32_t)d3d_fmt_a8r8g8b8);
  EXPECT_EQ(img.argb[0], 0x80112233u);
  // An RLE TGA claiming more pixels than its bytes could hold, even in runs of 128.
  std::vector<uint8_t> t = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 128, 0, 24, 0};  // 128 x 128
  for (int i = 0; i < 100; i++) t.insert(t.end(), {0xFF, 1, 2, 3});
  EXPECT_EQ(d3dx_decode_image(t.data(), t.size(), &img, &err), d3d_err_invalid_data);
  EXPECT_EQ(err, "TGA: run data too short for the image");
}

class d3dx_texture : public ::testing::Test {
protected:
  void SetUp() override {
    d3d_present_params p;
    ASSERT_EQ(d3d_create_recording_device(p, &dev), d3d_ok);
  }
  void TearDown() override { dev->destroy(); }
  std::vector<uint32_t> level(d3d_texture *t, uint32_t l) {
    d3d_surface *s = nullptr;
    t->get_surface_level(l, &s);
    std::vector<uint32_t> px;
    dev->read_surface(s, &px);
    s->release();
    return px;
  }
  d3d_device *dev = nullptr;
};

TEST_F(d3dx_texture, converts_keys_and_builds_box_filtered_mips) {
  // 4x2: left half red, right half blue, one magenta key texel.
  std::vector<uint32_t> px = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF};
  auto b = bmp24(4, 2, px);
  d3d_texture *t = nullptr;
  d3dx_image_info info;
  ASSERT_EQ(d3dx_create_texture_from_memory(dev, b.data(), b.size(), d3dx_default, d3dx_default, 0, 0,
                                            d3d_fmt_a8r8g8b8, d3d_pool_managed, d3dx_filter_box, d3dx_filter_box,
                                            0xFFFF00FF, &info, &t),
            d3d_ok);
  EXPECT_EQ(info.width, 4u);
  EXPECT_EQ(t->level_count(), 3u);
  auto l0 = level(t, 0);
  EXPECT_EQ(l0[3], 0x00000000u);
  EXPECT_EQ(l0[0], 0xFFFF0000u);
  auto l1 = level(t, 1);  // 2x1
  EXPECT_EQ(l1[0], 0xFFFF0000u);
  EXPECT_EQ(l1[1], 0xBF0000BFu);  // three blue texels and the keyed one
  t->release();
  // 16-bit formats and the bump format from the same image.
  ASSERT_EQ(d3dx_create_texture_from_memory(dev, b.data(), b.size(), 0, 0, 1, 0, d3d_fmt_r5g6b5, d3d_pool_managed, 0,
                                            0, 0, nullptr, &t),
            d3d_ok);
  EXPECT_EQ(level(t, 0)[0], 0xFFFF0000u);
  t->release();
  ASSERT_EQ(d3dx_create_texture_from_memory(dev, b.data(), b.size(), 0, 0, 1, 0, d3d_fmt_v8u8, d3d_pool_managed, 0, 0,
                                            0, nullptr, &t),
            d3d_ok);
  d3d_locked_rect lr;
  t->lock_rect(0, &lr, nullptr, d3d_lock_readonly);
  EXPECT_EQ((int8_t)((uint8_t *)lr.bits)[0], 127);   // U = red - 128
  EXPECT_EQ((int8_t)((uint8_t *)lr.bits)[1], -128);  // V = green - 128
  t->unlock_rect(0);
  t->release();
  // Resized on request: 8x4 from 4x2, point sampled.
  ASSERT_EQ(d3dx_create_texture_from_memory(dev, b.data(), b.size(), 8, 4, 1, 0, d3d_fmt_x8r8g8b8, d3d_pool_managed, 0,
                                            0, 0, nullptr, &t),
            d3d_ok);
  auto big = level(t, 0);
  EXPECT_EQ(big[5], 0xFF0000FFu);
  EXPECT_EQ(big[7], 0xFFFF00FFu);
  t->release();
}

TEST_F(d3dx_texture, dxt_targets_keep_file_blocks_or_encode) {
  auto d = dds_header(4, 4, 1, d3d_fmt_dxt5);
  std::vector<uint8_t> block = {255, 0, 0x88, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  d.insert(d.end(), block.begin(), block.end());
  d3d_texture *t = nullptr;
  ASSERT_EQ(d3dx_create_texture_from_memory(dev, d.data(), d.size(), 0, 0, 1, 0, d3d_fmt_unknown, d3d_pool_managed, 0,
                                            0, 0, nullptr, &t),
            d3d_ok);
  d3d_locked_rect lr;
  t->lock_rect(0, &lr, nullptr, d3d_lock_readonly);
  EXPECT_EQ(std::memcmp(lr.bits, block.data(), 16), 0);
  t->unlock_rect(0);
  t->release();
  // A bitmap into DXT1: decoded again it stays close to the source.
  std::vector<uint32_t> px(16);
  for (int i = 0; i < 16; i++) px[i] = i < 8 ? 0xFFFF0000 : 0xFF0000FF;
  auto b = bmp24(4, 4, px);
  ASSERT_EQ(d3dx_create_texture_from_memory(dev, b.data(), b.size(), 0, 0, 1, 0, d3d_fmt_dxt1, d3d_pool_managed, 0, 0,
                                            0, nullptr, &t),
            d3d_ok);
  auto back = level(t, 0);
  EXPECT_EQ(back[0], 0xFFFF0000u);
  EXPECT_EQ(back[15], 0xFF0000FFu);
  t->release();
}

}  // namespace

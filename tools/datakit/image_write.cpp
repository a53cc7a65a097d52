// BMP and DDS writers of the data kit.
#include "tools/datakit/image_write.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace {

void put8(std::vector<uint8_t> &b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void put16(std::vector<uint8_t> &b, uint32_t v) {
  put8(b, v & 0xFF);
  put8(b, (v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

bool write_all(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// An 8-bit channel cut to `bits` bits, rounded.
uint32_t cut(uint32_t c8, int bits) {
  uint32_t top = (1u << bits) - 1;
  return (c8 * top + 127) / 255;
}

struct dds_layout {
  uint32_t bits, flags, r, g, b, a;  // pixel format flags: 0x40 RGB, 0x1 alpha pixels
};

dds_layout layout(dk_dds_format f) {
  switch (f) {
  case dk_dds_format::a8r8g8b8: return {32, 0x41, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  case dk_dds_format::x8r8g8b8: return {32, 0x40, 0xFF0000, 0xFF00, 0xFF, 0};
  case dk_dds_format::a4r4g4b4: return {16, 0x41, 0xF00, 0xF0, 0xF, 0xF000};
  case dk_dds_format::r5g6b5: return {16, 0x40, 0xF800, 0x7E0, 0x1F, 0};
  case dk_dds_format::a1r5g5b5: return {16, 0x41, 0x7C00, 0x3E0, 0x1F, 0x8000};
  }
  return {32, 0x41, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
}

void put_pixel(std::vector<uint8_t> &b, dk_dds_format f, uint32_t argb) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, bl = argb & 0xFF;
  switch (f) {
  case dk_dds_format::a8r8g8b8: put32(b, argb); break;
  case dk_dds_format::x8r8g8b8: put32(b, argb & 0xFFFFFF); break;
  case dk_dds_format::a4r4g4b4: put16(b, cut(a, 4) << 12 | cut(r, 4) << 8 | cut(g, 4) << 4 | cut(bl, 4)); break;
  case dk_dds_format::r5g6b5: put16(b, cut(r, 5) << 11 | cut(g, 6) << 5 | cut(bl, 5)); break;
  case dk_dds_format::a1r5g5b5: put16(b, (a >= 128 ? 0x8000u : 0u) | cut(r, 5) << 10 | cut(g, 5) << 5 | cut(bl, 5)); break;
  }
}

}  // namespace

std::vector<uint8_t> dk_bmp_encode(const dk_image &img, int bits) {
  const bool alpha = bits == 32;
  const uint32_t info = alpha ? 108 : 40;
  const uint32_t pitch = ((img.width * (alpha ? 32 : 24) + 31) / 32) * 4;
  const uint32_t offset = 14 + info;
  const uint32_t data = pitch * img.height;
  std::vector<uint8_t> b;
  b.reserve(offset + data);
  // File header.
  put8(b, 'B');
  put8(b, 'M');
  put32(b, offset + data);  // file size
  put16(b, 0);              // reserved
  put16(b, 0);
  put32(b, offset);         // pixel data offset
  // Info header.
  put32(b, info);
  put32(b, img.width);
  put32(b, img.height);     // positive: bottom-up rows
  put16(b, 1);              // planes
  put16(b, alpha ? 32 : 24);
  put32(b, alpha ? 3 : 0);  // compression: bit fields for 32 bits, none for 24
  put32(b, data);           // image size
  put32(b, 2835);           // 72 dpi in pixels per metre
  put32(b, 2835);
  put32(b, 0);              // palette colours
  put32(b, 0);              // important colours
  if (alpha) {
    put32(b, 0x00FF0000);   // red, green, blue, alpha masks
    put32(b, 0x0000FF00);
    put32(b, 0x000000FF);
    put32(b, 0xFF000000u);
    put32(b, 0x73524742);   // colour space "sRGB"
    for (int i = 0; i < 9; ++i) put32(b, 0);  // end points
    put32(b, 0);            // gamma red, green, blue
    put32(b, 0);
    put32(b, 0);
  }
  for (uint32_t row = 0; row < img.height; ++row) {
    const uint32_t y = img.height - 1 - row;
    size_t start = b.size();
    for (uint32_t x = 0; x < img.width; ++x) {
      uint32_t c = img.at(x, y);
      if (alpha) put32(b, c);
      else {
        put8(b, c & 0xFF);
        put8(b, (c >> 8) & 0xFF);
        put8(b, (c >> 16) & 0xFF);
      }
    }
    while (b.size() - start < pitch) put8(b, 0);
  }
  return b;
}

std::vector<uint8_t> dk_dds_encode(const dk_image &img, dk_dds_format format) {
  const dds_layout l = layout(format);
  const uint32_t pitch = img.width * (l.bits / 8);
  std::vector<uint8_t> b;
  b.reserve(128 + (size_t)pitch * img.height);
  put8(b, 'D');
  put8(b, 'D');
  put8(b, 'S');
  put8(b, ' ');
  put32(b, 124);                      // header size
  put32(b, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
  put32(b, img.height);
  put32(b, img.width);
  put32(b, pitch);                    // bytes of one row
  put32(b, 0);                        // depth
  put32(b, 1);                        // mip levels
  for (int i = 0; i < 11; ++i) put32(b, 0);  // reserved
  // Pixel format.
  put32(b, 32);                       // its size
  put32(b, l.flags);
  put32(b, 0);                        // no four-character code
  put32(b, l.bits);
  put32(b, l.r);
  put32(b, l.g);
  put32(b, l.b);
  put32(b, l.a);
  put32(b, 0x1000);                   // caps: texture
  put32(b, 0);                        // caps 2..4
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);                        // reserved
  for (uint32_t c : img.argb) put_pixel(b, format, c);
  return b;
}

bool dk_write_bmp(const std::filesystem::path &path, const dk_image &img, int bits) {
  return write_all(path, dk_bmp_encode(img, bits));
}

bool dk_write_dds(const std::filesystem::path &path, const dk_image &img, dk_dds_format format) {
  return write_all(path, dk_dds_encode(img, format));
}

// The post filters' textures.
#include "tools/datakit/filter_textures.h"

#include <cmath>
#include <cstdint>

namespace {

// Computes the images pixel by pixel and saves each as a BMP in the directory the caller names.
// The scan lines and both noise images take their pixels from grey, which limits a level to
// 0..255, while the two warp maps share one formula with opposite strengths. Seeds and strengths
// are fixed, so repeated runs give the same pixels.
uint32_t grey(int a, int v) {
  const auto c = static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  return static_cast<uint32_t>(a) << 24 | c << 16 | c << 8 | c;
}

// Dark and light rows, one texel each.
dk_image scan_lines() {
  dk_image img(64, 64);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) img.at(x, y) = grey(255, y % 2 ? 0 : 96);
  return img;
}

// Fixed pseudo-random noise; `vignette` darkens it toward the edges.
dk_image noise(uint32_t seed, bool vignette) {
  dk_image img(128, 128);
  uint32_t s = seed;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      // The state wraps modulo 2^32 and carries over from texel to texel, so the row-by-row order
      // is part of the pattern. Bits 16 to 22 give levels 0..127.
      s = s * 1103515245u + 12345u;
      int v = static_cast<int>((s >> 16) & 0x7F);
      if (vignette) {
        const double dx = (x + 0.5) / 64.0 - 1, dy = (y + 0.5) / 64.0 - 1;
        // The factor is near 1 in the centre, about 0.5 at the middle of an edge and about 0 in
        // the corners.
        v = static_cast<int>(v * std::fmax(0.0, 1.0 - 0.5 * (dx * dx + dy * dy)));
      }
      img.at(x, y) = grey(255, v);
    }
  return img;
}

}  // namespace

dk_image dk_filter_warp_map(double k) {
  constexpr double U = 0.625, V = 0.9375;
  dk_image img(256, 256);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const double u = (x + 0.5) / img.width, v = (y + 0.5) / img.height;
      const double nx = u / U * 2 - 1, ny = v / V * 2 - 1;
      // For k = 0.06 at the middle of the used area's right edge, nx = 1 and ny = 0 give f = 0.94,
      // so su = 1.94 / 2 * 0.625 = 0.606 and green is 155, against 159 without a warp.
      const double f = 1 - k * (nx * nx + ny * ny);
      const double su = std::fmin(1.0, std::fmax(0.0, (nx * f + 1) / 2 * U));
      const double sv = std::fmin(1.0, std::fmax(0.0, (ny * f + 1) / 2 * V));
      const auto g = static_cast<uint32_t>(std::lround(su * 255)), b = static_cast<uint32_t>(std::lround(sv * 255));
      img.at(x, y) = 0xFF000000u | g << 8 | b;
    }
  return img;
}

int dk_write_filter_textures(const std::filesystem::path &dir) {
  bool ok = dk_write_bmp(dir / "scanline.bmp", scan_lines(), 24);
  // The write stands before "&& ok", so an earlier failure doesn't skip the later files.
  ok = dk_write_bmp(dir / "filter00.bmp", dk_filter_warp_map(0.06), 32) && ok;
  ok = dk_write_bmp(dir / "filter01.bmp", dk_filter_warp_map(-0.06), 32) && ok;
  ok = dk_write_bmp(dir / "filter02.bmp", noise(7, false), 24) && ok;
  ok = dk_write_bmp(dir / "filter03.bmp", noise(11, true), 24) && ok;
  return ok ? 0 : -1;
}

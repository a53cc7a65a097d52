// The shader set's six textures in data/shader: a toon ramp, the binocular mask, a reflection
// image, a tileable ripple bump map and the river's foam and mask.
#include "tools/datakit/shader_textures.h"

#include "tools/datakit/image_write.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double k_pi = 3.14159265358979323846;

uint32_t argb(int a, int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Three light bands along u, the same on every row.
dk_image toon_ramp() {
  dk_image img(32, 8);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const int v = x < 11 ? 115 : (x < 22 ? 190 : 255);
      img.at(x, y) = argb(255, v, v, v);
    }
  return img;
}

// Two overlapping round windows: clear inside, opaque black outside; a small reticle mark at the
// left window's left edge (x 20..27, y 28..35) shows which way the mask lies.
dk_image binocular_mask() {
  dk_image img(128, 64);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const double dy = (y + 0.5 - 32) / 30.0;
      const double l = std::hypot((x + 0.5 - 44) / 30.0, dy), r = std::hypot((x + 0.5 - 84) / 30.0, dy);
      const double d = std::fmin(l, r);
      int a = d < 0.9 ? 0 : (d > 1.0 ? 255 : static_cast<int>((d - 0.9) / 0.1 * 255));
      if (x >= 20 && x < 28 && y >= 28 && y < 36) a = 255;
      img.at(x, y) = argb(a, 0, 0, 0);
    }
  return img;
}

// Sky above, ground below, a soft horizon.
dk_image reflection() {
  dk_image img(64, 64);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const double t = y / 63.0;
      img.at(x, y) = t < 0.5 ? argb(255, static_cast<int>(120 + 100 * t), static_cast<int>(170 + 60 * t), 240)
                             : argb(255, 90, static_cast<int>(120 - 40 * t), 70);
    }
  return img;
}

// Ripples tiling on 64 x 64: red and green hold du + 128 and dv + 128.
dk_image ripple() {
  dk_image img(64, 64);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const double u = 2 * k_pi * x / 64.0, v = 2 * k_pi * y / 64.0;
      const double du = 40 * std::sin(2 * u) * std::cos(v) + 20 * std::sin(u + 3 * v);
      const double dv = 40 * std::cos(u) * std::sin(2 * v) + 20 * std::cos(3 * u - v);
      img.at(x, y) = argb(255, static_cast<int>(std::lround(du)) + 128, static_cast<int>(std::lround(dv)) + 128, 0);
    }
  return img;
}

// Foam: light streaks with a varying alpha.
dk_image foam() {
  dk_image img(64, 64);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const double s = 0.5 + 0.5 * std::sin(2 * k_pi * (x / 16.0 + std::sin(2 * k_pi * y / 64.0) / 4));
      img.at(x, y) = argb(static_cast<int>(80 + 175 * s), static_cast<int>(60 + 100 * s), static_cast<int>(90 + 110 * s),
                          static_cast<int>(120 + 120 * s));
    }
  return img;
}

// Mask: opaque in the middle of the stream, fading to the banks.
dk_image mask() {
  dk_image img(64, 64);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const double d = std::fabs((x + 0.5) / 32.0 - 1.0);
      const int a = static_cast<int>(255 * (1.0 - d * d));
      img.at(x, y) = argb(a, 200, 220, 255);
    }
  return img;
}

}  // namespace

int dk_write_shader_textures(const std::filesystem::path &dir) {
  bool ok = dk_write_bmp(dir / "toon.bmp", toon_ramp(), 32);
  ok = dk_write_dds(dir / "binocs.dds", binocular_mask(), dk_dds_format::a4r4g4b4) && ok;
  ok = dk_write_dds(dir / "ref.dds", reflection(), dk_dds_format::a4r4g4b4) && ok;
  ok = dk_write_bmp(dir / "mizu.bmp", ripple(), 24) && ok;
  ok = dk_write_dds(dir / "w_add.dds", foam(), dk_dds_format::a4r4g4b4) && ok;
  ok = dk_write_dds(dir / "w_mask.dds", mask(), dk_dds_format::a4r4g4b4) && ok;
  return ok ? 0 : -1;
}

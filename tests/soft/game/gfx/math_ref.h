// Reference rotations for the math tests, in double from the elementary matrices.
#pragma once
#include <cmath>
#include <random>

#include "gfx/math.h"

namespace ref {

struct m3 {
  double m[3][3];
};

inline m3 mul(const m3 &a, const m3 &b) {
  m3 r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
inline m3 rx_sc(double s, double c) { return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}}; }
inline m3 ry_sc(double s, double c) { return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}}; }
inline m3 rz_sc(double s, double c) { return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}}; }
inline m3 rx(double a) { return rx_sc(std::sin(a), std::cos(a)); }
inline m3 ry(double a) { return ry_sc(std::sin(a), std::cos(a)); }
inline m3 rz(double a) { return rz_sc(std::sin(a), std::cos(a)); }
constexpr double k_rad = 3.14159265358979323846 / 180.0;

inline matrix44 to44(const m3 &r, vec3 t = {0, 0, 0}) {
  matrix44 o{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) o.m[i][j] = static_cast<float>(r.m[i][j]);
  o.m[3][0] = t.x;
  o.m[3][1] = t.y;
  o.m[3][2] = t.z;
  o.m[3][3] = 1;
  return o;
}

inline double max_diff(const matrix44 &a, const matrix44 &b) {
  double d = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) d = std::fmax(d, std::fabs(static_cast<double>(a.m[i][j]) - b.m[i][j]));
  return d;
}

inline float uniform(std::mt19937 &rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

}  // namespace ref

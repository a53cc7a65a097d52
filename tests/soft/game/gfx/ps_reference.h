// The pixel programs' formulas worked out on the CPU (shader.h documents them), and colour helpers
// for comparing read-back pixels against them.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace psref {

using vec4f = std::array<float, 4>;

// Computes in floats the colour that pixel program n should give, so that tests can compare it
// with pixels read back from a device. Colours are held as r, g, b, a with alpha at index 3.
// ps_reference takes the samples, vertex colour and constants and builds its result from the small
// per-channel helpers. That result may lie outside 0 to 1; to_argb clamps and packs it, and
// near_argb then compares two packed colours within a tolerance.
inline vec4f mix4(const vec4f &a, const vec4f &b, const vec4f &t) {
  vec4f r;
  for (int i = 0; i < 4; i++) r[i] = a[i] + (b[i] - a[i]) * t[i];
  return r;
}
inline vec4f all(float v) { return {v, v, v, v}; }
// fmax returns the other operand when one is NaN, so a NaN input ends up as 0.
inline float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }
inline float dot3(const vec4f &a, const vec4f &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline vec4f rgb_a(const vec4f &rgb, float a) { return {rgb[0], rgb[1], rgb[2], a}; }
// Works on alpha too, so formulas with a separate alpha replace it afterwards through rgb_a.
inline vec4f op(const vec4f &a, const vec4f &b, const std::function<float(float, float)> &f) {
  return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
inline vec4f add(const vec4f &a, const vec4f &b) { return op(a, b, [](float x, float y) { return x + y; }); }
inline vec4f sub(const vec4f &a, const vec4f &b) { return op(a, b, [](float x, float y) { return x - y; }); }
inline vec4f mul(const vec4f &a, const vec4f &b) { return op(a, b, [](float x, float y) { return x * y; }); }
inline vec4f scale(const vec4f &a, float k) { return mul(a, all(k)); }

// Rounds to the nearest step: 0.5 * 255 = 127.5 becomes 128, so {1, 0, 0, 0.5} packs to
// 0x80FF0000. Clamping first keeps a channel from spilling into its neighbour.
inline uint32_t to_argb(const vec4f &c) {
  auto q = [](float v) { return (uint32_t)std::lround(clamp01(v) * 255.0f); };
  return q(c[3]) << 24 | q(c[0]) << 16 | q(c[1]) << 8 | q(c[2]);
}
inline vec4f from_argb(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}

// Compares byte by byte from blue upwards; without alpha it stops at bit 24. A difference equal to
// tol still passes.
inline ::testing::AssertionResult near_argb(uint32_t got, uint32_t want, int tol, bool alpha = true) {
  for (int s = 0; s < (alpha ? 32 : 24); s += 8) {
    int a = (int)((got >> s) & 255), b = (int)((want >> s) & 255);
    if (std::abs(a - b) > tol) {
      char text[48];
      std::snprintf(text, sizeof text, "got 0x%08X want 0x%08X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// What a pixel program sees: four samples, the vertex colour and c0..c7.
struct ps_inputs {
  vec4f t[4], v0, c[8];
};

// The pixel programs' formulas (shader.h).
inline vec4f ps_reference(int n, const ps_inputs &in) {
  const vec4f &t0 = in.t[0], &t1 = in.t[1], &t2 = in.t[2], &t3 = in.t[3], &v0 = in.v0;
  const vec4f *c = in.c;
  const vec4f mean = scale(add(add(t0, t1), add(t2, t3)), 0.25f);
  auto sat1 = [](const vec4f &x) { return op(x, x, [](float v, float) { return std::fmin(std::fmax(v, -1.0f), 1.0f); }); };
  // Maps t1 and t0 from 0..1 to -1..1 and darkens t2 by c4 times half the squared length of four
  // times their difference. Falling t0 alpha then brings t0 back: at alpha 0.75, weight 4 gives w
  // = 1 and pure t0, weight 2 gives an even mix.
  auto relief = [&](float weight, float lift) {
    const vec4f g = scale(sub(sat1(sub(scale(t1, 2), all(1))), sat1(sub(scale(t0, 2), all(1)))), 4);
    const vec4f k = sub(t2, scale(c[4], dot3(g, g) * 0.5f));
    const float w = std::fmin(1.0f, weight * (1 - t0[3]));
    return rgb_a(sub(mix4(k, t0, all(w)), all(lift)), t0[3]);
  };
  auto toned = [&] { return add(c[4], mul(sub(all(1), c[3]), sub(scale(t0, 4), all(0.5f)))); };
  switch (n) {
  // Equal alphas give white. A difference of 0.25 in one pair already gives 16 * 0.0625 = 1 and so
  // black.
  case 0: {
    const float d1 = t3[3] - t0[3], d2 = t2[3] - t1[3], e = clamp01(16 * (d1 * d1 + d2 * d2));
    return rgb_a(all(1 - e), 1);
  }
  case 1: return rgb_a(mul(mul(t0, t1), v0), v0[3]);
  case 2: return rgb_a(mul(mul(t0, t1), v0), 2 * (1 - v0[3]));
  case 3: case 4: case 25: case 26: case 32: return t0;
  case 5: return rgb_a(mix4(t0, all((t0[0] + t0[1] + t0[2]) / 3), c[1]), t0[3]);
  case 6: return rgb_a(add(mul(t0, t0), mul(scale(c[2], dot3(t0, c[3])), c[0])), t0[3]);
  case 7: return rgb_a(add(mul(scale(t0, dot3(t0, t0)), c[0]), mul(t0, c[1])), 1);
  case 8: {
    const vec4f m = mix4(t0, t1, all(0.5f));
    // The lift is 0.2 at alpha 1 and 0.4 at alpha 0, and is clamped before squaring.
    vec4f q = add(m, all(0.2f * (1 - m[3]) + 0.2f));
    for (float &x : q) x = clamp01(x);
    return rgb_a(mul(mul(q, q), add(t2, all(1))), m[3]);
  }
  case 9: case 28: return mean;
  case 10: return rgb_a(mix4(t2, scale(t3, t1[3]), c[0]), t2[3]);  // one-texel stage 3: the read is t3
  case 11: return rgb_a(add(add(scale(t0, 0.9f), all(0.2f)), scale(add(add(t1, t2), t3), 0.13f)), 1);
  case 12: return rgb_a(mix4(t0, sub(t0, scale(sub(t0, t2), 16)), c[2]), t0[3]);
  case 13: {
    const vec4f e = sub(t0, scale(sub(t0, t2), 16));
    return rgb_a(mix4(t1, all(dot3(e, e)), c[2]), t1[3]);
  }
  case 14: return relief(4, 0);
  case 24: return relief(2, 0.3f);
  case 15: return rgb_a(mix4(t0, sub(all(1), t0), c[1]), t0[3]);
  case 16: return rgb_a(mix4(t0, c[4], c[3]), t0[3]);
  case 17: return rgb_a(toned(), t0[3]);
  // Fully toned at alpha 1, plain t0 from alpha 0.75 down.
  case 18: return rgb_a(mix4(toned(), t0, all(std::fmin(1.0f, 4 * (1 - t0[3])))), t0[3]);
  case 19: return all(1 - std::fmin(1.0f, 4 * (1 - t0[3])));
  case 20: {
    const float b = 1 - t0[3];
    vec4f f = {b, -0.4f * b + 2 * b, -0.4f * b + t0[3] * 0.7f, 0};
    // Clamping has to come before the fourth power, which would turn a negative channel positive.
    // At alpha 0 blue is -0.4 and must end as 0.
    for (float &x : f) x = clamp01(x);
    return rgb_a(mul(mul(f, f), mul(f, f)), 1);
  }
  case 21: {
    // With mean alpha s, k is 8 * (1 - s): 0 at s = 1 leaves t0, 1 at s = 0.875 gives the mix m,
    // and lower s overshoots, as 2m - t0 at 0.75.
    const float a = c[0][3], s = (t0[3] + t1[3]) / 2, k = 4 * ((1 - s) + (1 - s));
    const vec4f m = mix4(t1, t0, all(a));
    return rgb_a(add(scale(m, k), scale(t0, 1 - k)), t1[3] + (t0[3] - t1[3]) * a);
  }
  case 22: return mul(c[0], t0);
  case 23: {
    const float g = 2 * (t0[0] + t0[1] + t0[2]) / 3;
    return rgb_a(add(mul(all(g), {0.569f, 0.784f, 0.941f, 0}), scale(add(t1, t2), 0.3f)), 1);
  }
  case 27: return rgb_a(mix4(t1, t2, all(t2[3])), t0[3]);
  case 29: {
    // The eighth power keeps the added light near full alpha: 1 stays 1, but 0.5 drops to about
    // 0.004.
    const float e = std::pow(v0[3], 8.0f);
    return rgb_a(scale(add(mul(t0, t1), all(e)), v0[3]), 0.7f * v0[3]);
  }
  case 30: return rgb_a(mul(t1, v0), t0[3] * v0[3]);
  case 31: {
    vec4f s = add(t0, t1);
    for (float &x : s) x = clamp01(x);
    const float m = t1[3] * t2[3];
    // White below the threshold: alphas 0.7 and 0.6 give 0.42 and white, 0.7 and 0.7 give 0.49 and
    // the product.
    return rgb_a(m - 0.428f >= 0 ? mul(mul(s, t2), t0) : all(1), m);
  }
  case 33: {
    vec4f s = add(t2, t3);
    for (float &x : s) x = clamp01(x);
    return s;
  }
  }
  return all(0);
}

}  // namespace psref

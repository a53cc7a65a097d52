// Vector, pose and colour helpers.
#include "gfx/m3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr float k_pi = 3.1415927f;

TEST(M3d, NormalizeLeavesZeroAndUnitVectors) {
  struct norm_case {
    vec3 in, out;
  };
  const norm_case cases[] = {
      {.in = {0, 0, 0}, .out = {0, 0, 0}},
      {.in = {1, 0, 0}, .out = {1, 0, 0}},
      {.in = {3, 0, 4}, .out = {0.6f, 0, 0.8f}},
      {.in = {0, -2, 0}, .out = {0, -1, 0}},
  };
  for (const auto &c : cases) {
    vec3 v = c.in;
    m3d_normalize(&v);
    EXPECT_FLOAT_EQ(v.x, c.out.x);
    EXPECT_FLOAT_EQ(v.y, c.out.y);
    EXPECT_FLOAT_EQ(v.z, c.out.z);
  }
}

TEST(M3d, AnglesAndDirectionsFollowTheLookConvention) {
  m3d_angles a;
  vec3 up = {0, 1, 0};
  m3d_vec_to_angles(&up, &a);
  EXPECT_FLOAT_EQ(a.pitch, -k_pi / 2);
  EXPECT_EQ(a.yaw, 0);
  vec3 zero = {0, 0, 0};
  m3d_vec_to_angles(&zero, &a);
  EXPECT_EQ(a.pitch, 0);
  vec3 px = {1, 0, 0};
  m3d_vec_to_angles(&px, &a);
  EXPECT_FLOAT_EQ(a.yaw, k_pi / 2);  // positive yaw turns towards +x

  std::mt19937 rng(31);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 200; i++) {
    vec3 d = {u(rng), u(rng), u(rng)};
    m3d_normalize(&d);
    m3d_vec_to_angles(&d, &a);
    vec3 back;
    m3d_angles_to_dir(&a, &back);
    ASSERT_NEAR(back.x, d.x, 1e-5);
    ASSERT_NEAR(back.y, d.y, 1e-5);
    ASSERT_NEAR(back.z, d.z, 1e-5);
  }
}

TEST(M3d, LookAnglesBetweenPoints) {
  vec3 a = {1, 2, 3}, b = {1, 7, 3}, c = {1, 1, 4};
  m3d_angles out = {9, 9, 9};
  m3d_look_angles(&a, &b, &out);  // only height differs
  EXPECT_EQ(out.pitch, 0);
  EXPECT_EQ(out.yaw, 0);
  m3d_look_angles(&a, &c, &out);
  EXPECT_FLOAT_EQ(out.pitch, k_pi / 4);  // looking down turns towards -y: positive pitch
  EXPECT_EQ(out.yaw, 0);
  out = {9, 9, 9};
  m3d_look_angles(nullptr, &c, &out);
  EXPECT_EQ(out.pitch, 9);
  vec3 d = {7, 7, 7};
  m3d_dir_between(&a, &c, &d);
  EXPECT_FLOAT_EQ(d.y, -std::sqrt(0.5f));
  m3d_dir_between(&a, nullptr, &d);
  EXPECT_FLOAT_EQ(d.y, -std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(m3d_distance(&a, &b), 5);
  EXPECT_FLOAT_EQ(m3d_distance_sq(&a, &b), 25);
  EXPECT_EQ(m3d_distance(nullptr, &b), 0);
  EXPECT_EQ(m3d_distance_sq(&a, nullptr), 0);
}

TEST(M3d, ColourAndPoseInterpolation) {
  uint32_t out = 0;
  m3d_lerp_argb(0xFF000000u, 0x00FF0000u, 0.5f, &out);
  EXPECT_EQ(out, 0x807F0000u);
  m3d_lerp_argb(0x10203040u, 0x10203040u, 0.7f, &out);
  EXPECT_EQ(out, 0x10203040u);
  m3d_lerp_argb(0x00000000u, 0xFFFFFFFFu, 1.0f, &out);
  EXPECT_EQ(out, 0xFFFFFFFFu);

  const float d170 = 170 * k_pi / 180;
  pose a = {{0, 0, 0}, {0, d170, 0}}, b = {{2, 4, 6}, {0, -d170, 0}};
  pose m;
  m3d_lerp_pose(&a, &b, 0.5f, &m);
  EXPECT_NEAR(std::fabs(m.rot.y), k_pi, 1e-5);  // through 180, not 0
  EXPECT_FLOAT_EQ(m.pos.y, 2);
  m3d_lerp_pose(&a, &b, 0.25f, &a);  // the output may be an input
  EXPECT_NEAR(a.rot.y, d170 + 5 * k_pi / 180, 1e-5);
  EXPECT_FLOAT_EQ(a.pos.z, 1.5f);
}

TEST(M3d, NextPowerOfTwo) {
  const int32_t in[] = {0, -5, 1, 2, 3, 64, 65, 1 << 30, (1 << 30) + 1, 0x7FFFFFFF};
  const int32_t want[] = {0, 0, 1, 2, 4, 64, 128, 1 << 30, 0, 0};
  for (size_t i = 0; i < sizeof in / sizeof in[0]; i++) EXPECT_EQ(m3d_next_pow2(in[i]), want[i]) << in[i];
}

}  // namespace

// Sine table, angle helpers, 3x4 rotations and extraction, random generator, utilities.
#include "gfx/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "gfx/matrix_stack.h"
#include "math_ref.h"

namespace {

using ref::k_rad;

TEST(SineTable, EntriesAreTheFloatSineWithExactQuarterPoints) {
  const float *t = vec_get_sin_table();
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[16384], 1.0f);
  EXPECT_EQ(t[32768], 0.0f);
  EXPECT_EQ(t[49152], -1.0f);
  for (int i = 0; i < 65536; i++) {
    float want = static_cast<float>(std::sin(2.0L * 3.14159265358979323846264L * i / 65536.0L));
    float ulp = std::nextafter(std::fabs(want), 2.0f) - std::fabs(want);
    ASSERT_LE(std::fabs(t[i] - want), std::fmax(ulp, 1e-18f)) << i;
  }
  EXPECT_EQ(vec_get_sin_table(), t);
}

TEST(SineTable, IndexRulesTruncateTowardZeroAndWrap) {
  const float *t = vec_get_sin_table();
  struct idx_case {
    float a;
    int sin_index;
    int cos_index;
  };
  const idx_case cases[] = {
      {.a = -0.00001f, .sin_index = 0, .cos_index = 16383},
      {.a = -0.001f, .sin_index = 65526, .cos_index = 16373},
      {.a = 0.001f, .sin_index = 10, .cos_index = 16394},
      {.a = 3.1415927f, .sin_index = 32768, .cos_index = 49152},
      {.a = -3.1415927f, .sin_index = 32768, .cos_index = 49152},
      {.a = 7.0f, .sin_index = 73012 & 0xFFFF, .cos_index = (73012 + 16384) & 0xFFFF},
      {.a = 1e30f, .sin_index = 0, .cos_index = 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(vec_sin_rad(c.a), t[c.sin_index]) << c.a;
    EXPECT_EQ(vec_cos_rad(c.a), t[c.cos_index]) << c.a;
  }
  EXPECT_EQ(vec_atan2_angle16(0, 1), 0);
  EXPECT_EQ(vec_atan2_angle16(1, 0), 16384);
  EXPECT_EQ(vec_atan2_angle16(-1, 0), -16384);
  EXPECT_EQ(vec_atan2_angle16(0, -1), 32768);
  EXPECT_EQ(vec_atan2_angle16(-0.0f, -1), -32768);
}

TEST(Angles, DirToAnglesTurnsMinusZTowardsTheDirection) {
  std::mt19937 rng(11);
  for (int i = 0; i < 200; i++) {
    vec3 d = {ref::uniform(rng, -1, 1), ref::uniform(rng, -1, 1), ref::uniform(rng, -1, 1)};
    float pitch, yaw, roll;
    vec_dir_to_angles(&pitch, &yaw, &roll, &d);
    EXPECT_EQ(roll, 0.0f);
    matrix34 m;
    mtx_set_pos_ypr_deg(&m, 0, 0, 0, yaw, pitch, 0);
    vec3 v = {0, 0, -1};
    mtx_transform_vec(&m, &v);
    float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(v.x, d.x / l, 1e-5);
    EXPECT_NEAR(v.y, d.y / l, 1e-5);
    EXPECT_NEAR(v.z, d.z / l, 1e-5);
  }
}

TEST(Matrix34, BuilderRowsAreTheRzRxRyProduct) {
  mtx_stack_reset();
  std::mt19937 rng(1);
  for (int i = 0; i < 500; i++) {
    float yaw = ref::uniform(rng, -400, 400), pitch = ref::uniform(rng, -400, 400), roll = ref::uniform(rng, -400, 400);
    ref::m3 want = ref::mul(ref::mul(ref::rz(roll * k_rad), ref::rx(pitch * k_rad)), ref::ry(yaw * k_rad));
    matrix34 m;
    mtx_set_pos_ypr_deg(&m, 1, 2, 3, yaw, pitch, roll);
    matrix34 r;
    mtx_identity(&r);
    r.m[3][0] = 5;
    mtx_rotate_ypr_deg(&r, yaw, pitch, roll);
    matrix34 q;
    mtx_identity(&q);
    mtx_rotate_ypr_rad(&q, static_cast<float>(yaw * k_rad), static_cast<float>(pitch * k_rad),
                       static_cast<float>(roll * k_rad));
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) {
        ASSERT_NEAR(m.m[a][b], want.m[a][b], 2e-6) << i;
        ASSERT_NEAR(r.m[a][b], want.m[a][b], 2e-6) << i;
        ASSERT_NEAR(q.m[a][b], want.m[a][b], 2e-6) << i;
      }
    EXPECT_EQ(m.m[3][0], 1);
    EXPECT_EQ(m.m[3][2], 3);
    EXPECT_EQ(r.m[3][0], 5);  // pre-multiplying leaves the translation
  }
}

TEST(Matrix34, PremultiplyActsInTheLocalFrame) {
  mtx_stack_reset();
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, 10, 0, 0, 90, 0, 0);  // local z points along world +x
  mtx_rotate_ypr_deg(&m, 0, 90, 0);               // then pitch about the local x axis
  vec3 v = {0, 0, 1};
  mtx_transform_vec(&m, &v);
  EXPECT_NEAR(v.x, 10, 1e-5);
  EXPECT_NEAR(v.y, -1, 1e-5);  // positive pitch turns +z towards -y
  EXPECT_NEAR(v.z, 0, 1e-5);
  mtx_translate_local(&m, 0, 0, 2);
  EXPECT_NEAR(m.m[3][1], -2, 1e-5);
}

TEST(Matrix34, ZeroAnglesLeaveTheMatrixBitForBit) {
  mtx_stack_reset();
  matrix34 m, before;
  mtx_set_pos_ypr_deg(&m, 1, 2, 3, 31, 47, 59);
  before = m;
  mtx_rotate_ypr_deg(&m, 0, 0, 0);
  mtx_rotate_ypr_rad(&m, 0, 0, 0);
  mtx_rotate_rpy_deg(&m, 0, 0, 0);
  EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
  mtx_rotate_ypr_deg(&m, 0, 0, 360);  // identity only within rounding
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 3; b++) EXPECT_NEAR(m.m[a][b], before.m[a][b], 1e-5);
  matrix34 z;
  mtx_set_pos_ypr_deg(&z, 0, 0, 0, 0, 0, 0);
  matrix34 id;
  EXPECT_EQ(std::memcmp(&z, mtx_identity(&id), sizeof z), 0);
}

TEST(Matrix34, RpyWithNegatedAnglesUndoesYpr) {
  mtx_stack_reset();
  std::mt19937 rng(2);
  for (int i = 0; i < 200; i++) {
    float yaw = ref::uniform(rng, -180, 180), pitch = ref::uniform(rng, -180, 180), roll = ref::uniform(rng, -180, 180);
    matrix34 m;
    mtx_set_pos_ypr_deg(&m, 4, 5, 6, ref::uniform(rng, -90, 90), ref::uniform(rng, -90, 90), 0);
    matrix34 before = m;
    mtx_rotate_ypr_deg(&m, yaw, pitch, roll);
    mtx_rotate_rpy_deg(&m, -roll, -pitch, -yaw);
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 3; b++) ASSERT_NEAR(m.m[a][b], before.m[a][b], 1e-5) << i;
  }
}

TEST(Matrix34, InversePoseTakesWorldPointsBackToLocal) {
  mtx_stack_reset();
  std::mt19937 rng(3);
  for (int i = 0; i < 200; i++) {
    vec3 pos = {ref::uniform(rng, -50, 50), ref::uniform(rng, -50, 50), ref::uniform(rng, -50, 50)};
    vec3 rot = {ref::uniform(rng, -180, 180), ref::uniform(rng, -180, 180), ref::uniform(rng, -180, 180)};
    vec3 local = {ref::uniform(rng, -5, 5), ref::uniform(rng, -5, 5), ref::uniform(rng, -5, 5)};
    matrix34 to_world, to_local;
    mtx_set_pos_ypr_deg(&to_world, pos.x, pos.y, pos.z, rot.y, rot.x, rot.z);
    mtx_set_inv_pose_deg(&to_local, -rot.z, -rot.x, -rot.y, -pos.x, -pos.y, -pos.z);
    vec3 p = local;
    mtx_transform_vec(&to_world, &p);
    mtx_transform_vec(&to_local, &p);
    ASSERT_NEAR(p.x, local.x, 2e-4) << i;
    ASSERT_NEAR(p.y, local.y, 2e-4) << i;
    ASSERT_NEAR(p.z, local.z, 2e-4) << i;
  }
  matrix34 m;
  mtx_set_inv_pose_deg(&m, 0, 0, 0, 1, 2, 3);
  EXPECT_EQ(m.m[0][0], 1);
  EXPECT_EQ(m.m[3][0], 1);
  EXPECT_EQ(m.m[3][2], 3);
}

TEST(Matrix34, EulerExtractionRoundTripsIncludingGimbal) {
  mtx_stack_reset();
  std::mt19937 rng(4);
  for (int i = 0; i < 300; i++) {
    float yaw = ref::uniform(rng, -179, 179), pitch = ref::uniform(rng, -89, 89), roll = ref::uniform(rng, -179, 179);
    matrix34 m;
    mtx_set_pos_ypr_deg(&m, 0, 0, 0, yaw, pitch, roll);
    vec3 e;
    mtx_get_ypr_deg_v(&e, &m);
    ASSERT_NEAR(e.x, pitch, 2e-3) << i;
    ASSERT_NEAR(e.y, yaw, 2e-3) << i;
    ASSERT_NEAR(e.z, roll, 2e-3) << i;
  }
  // Pitch +-90 exactly: yaw folds into roll (r - y looking down, r + y looking up).
  struct gimbal_case {
    float sp;  // sine of pitch: -m21
    float x_want;
    float z_want;
  };
  const gimbal_case cases[] = {{.sp = 1, .x_want = 90, .z_want = 50 - 20}, {.sp = -1, .x_want = -90, .z_want = 50 + 20}};
  for (const auto &c : cases) {
    double y = 20 * k_rad, r = 50 * k_rad;
    ref::m3 want = ref::mul(ref::mul(ref::rz(r), ref::rx_sc(c.sp, 0)), ref::ry(y));
    matrix34 m;
    mtx_identity(&m);
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) m.m[a][b] = static_cast<float>(want.m[a][b]);
    float x, yy, z;
    mtx_get_ypr_deg(&x, &yy, &z, &m);
    EXPECT_EQ(x, c.x_want);
    EXPECT_EQ(yy, 0);
    EXPECT_NEAR(z, c.z_want, 1e-4);
  }
}

TEST(Matrix44, SetTranslationIsIdentityWithTheOffset) {
  matrix44 m;
  vec3 p = {1, 2, 3};
  mtx4_set_translation(&m, &p);
  EXPECT_EQ(ref::max_diff(m, ref::to44(ref::rx(0), p)), 0.0);
}

// Seeding steps the seed before taking its bit 31; the sequence below records that choice.
TEST(Random, SeedZeroGivesTheRecordedSequence) {
  rnd_seed(0);
  std::vector<uint32_t> got;
  for (int i = 0; i < 8; i++) got.push_back(rnd_next());
  const std::vector<uint32_t> golden = {2384190159u, 1292338510u, 1904871752u, 307431097u,
                                       1623654478u, 819673588u,  1228734540u, 2859241996u};
  EXPECT_EQ(got, golden);
}

TEST(Random, The521WordsAreReadBeforeTheNextRefill) {
  // After seeding the read position is 520: the first call refills, the next 520 read the
  // refilled words in order, and call 522 refills again.
  rnd_seed(0);
  std::vector<uint32_t> first(521);
  for (auto &v : first) v = rnd_next();
  uint32_t next = rnd_next();
  // Word 0 of the second refill is word 0 of the first xor word 489 of the first.
  EXPECT_EQ(next, first[0] ^ first[489]);
}

TEST(Random, BelowStaysInRangeAndMatchesItsFormula) {
  rnd_seed(0);
  for (int i = 0; i < 1000; i++) {
    EXPECT_EQ(rnd_below(0), 0);
    EXPECT_EQ(rnd_below(1), 0);
  }
  for (int n : {2, 3, 7, 100, 1000, 65535, 65536}) {
    std::set<int> seen;
    for (int i = 0; i < 20000; i++) {
      int v = rnd_below(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
      seen.insert(v);
    }
    if (n <= 100) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(n)) << n;
    }
  }
  rnd_seed(5);
  std::vector<uint32_t> words(100);
  for (auto &w : words) w = rnd_next();
  rnd_seed(5);
  for (uint32_t w : words) EXPECT_EQ(static_cast<uint32_t>(rnd_below(65536)), w >> 16);
  rnd_seed(5);
  for (uint32_t w : words) EXPECT_EQ(rnd_next16(), w >> 16);
}

TEST(Utilities, SplitSecondsCompareAndZeroFill) {
  int m = 0, s = 0;
  util_split_seconds(3725, &m, &s);
  EXPECT_EQ(m, 62);
  EXPECT_EQ(s, 5);
  util_split_seconds(-61, &m, &s);
  EXPECT_EQ(m, -1);
  EXPECT_EQ(s, -1);
  const char a[] = "abcdef", b[] = "abcxef";
  EXPECT_EQ(util_bytes_differ(a, b, 3), 0);
  EXPECT_EQ(util_bytes_differ(a, b, 4), 1);
  EXPECT_EQ(util_bytes_differ(a, b, 0), 0);
  char buf[11];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(util_zero_fill(buf, 10), 0);
  EXPECT_EQ(buf[9], 0);
  EXPECT_EQ(buf[10], 'x');
}

}  // namespace

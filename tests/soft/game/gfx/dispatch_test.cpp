// The 4x4 routine table: what each routine computes, the Euler round trips of every order, the
// choice of set by the processor's features, and the agreement of the two sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "core/cpu_info.h"
#include "gfx/math.h"
#include "math_ref.h"

namespace {

using ref::m3;

matrix44 random_pose(std::mt19937 &rng) {
  vec3 p = {ref::uniform(rng, -20, 20), ref::uniform(rng, -20, 20), ref::uniform(rng, -20, 20)};
  m3 r = ref::mul(ref::mul(ref::rz(ref::uniform(rng, -3, 3)), ref::rx(ref::uniform(rng, -3, 3))),
                  ref::ry(ref::uniform(rng, -3, 3)));
  return ref::to44(r, p);
}

matrix44 random_matrix(std::mt19937 &rng) {
  matrix44 m;
  for (auto &r : m.m)
    for (auto &x : r) x = ref::uniform(rng, -3, 3);
  return m;
}

vec3 random_vec(std::mt19937 &rng) { return {ref::uniform(rng, -10, 10), ref::uniform(rng, -10, 10), ref::uniform(rng, -10, 10)}; }

double table_sin(float a) { return vec_sin_rad(a); }
double table_cos(float a) { return vec_cos_rad(a); }

TEST(Dispatch, PlainRoutinesComputeTheirDefinitions) {
  const math_dispatch &d = math_plain_set();
  std::mt19937 rng(21);
  for (int i = 0; i < 100; i++) {
    matrix44 a = random_matrix(rng), b = random_matrix(rng);
    matrix44 want{};
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++) want.m[r][c] += b.m[r][k] * a.m[k][c];
    matrix44 got = a;
    d.multiply(&got, &b);
    ASSERT_LT(ref::max_diff(got, want), 1e-4);

    float ang = ref::uniform(rng, -7, 7);
    double s = table_sin(ang), c = table_cos(ang);
    const m3 rots[3] = {ref::rx_sc(s, c), ref::ry_sc(s, c), ref::rz_sc(s, c)};
    void (*const fns[3])(matrix44 *, float) = {d.rotate_x, d.rotate_y, d.rotate_z};
    for (int k = 0; k < 3; k++) {
      matrix44 rm = ref::to44(rots[k]);
      rm.m[3][0] = rm.m[3][1] = rm.m[3][2] = 0;
      matrix44 w = a;
      d.multiply(&w, &rm);  // R*A
      matrix44 g = a;
      fns[k](&g, ang);
      ASSERT_LT(ref::max_diff(g, w), 1e-5) << k;
    }

    vec3 v = random_vec(rng);
    matrix44 pose = random_pose(rng);
    vec3 p = v, q = v, e = v, f = v;
    d.transform1(&pose, &p);
    d.transform2(&pose, &q, &e);
    d.transform4(&pose, &f, &e, &e, &e);
    vec3 w = {v.x * pose.m[0][0] + v.y * pose.m[1][0] + v.z * pose.m[2][0] + pose.m[3][0],
              v.x * pose.m[0][1] + v.y * pose.m[1][1] + v.z * pose.m[2][1] + pose.m[3][1],
              v.x * pose.m[0][2] + v.y * pose.m[1][2] + v.z * pose.m[2][2] + pose.m[3][2]};
    ASSERT_NEAR(p.x, w.x, 1e-4);
    ASSERT_NEAR(p.z, w.z, 1e-4);
    ASSERT_EQ(q.y, p.y);
    ASSERT_EQ(f.x, p.x);

    matrix44 t = pose;
    d.translate(&t, &v);  // the local offset v lands where transform1 puts it
    ASSERT_NEAR(t.m[3][0], p.x, 1e-4);
    ASSERT_NEAR(t.m[3][1], p.y, 1e-4);
    ASSERT_EQ(t.m[3][3], pose.m[3][3]);
  }
  matrix44 s = ref::to44(ref::rx(0), {1, 2, 3});
  vec3 k = {2, 3, 4};
  d.scale(&s, &k);
  EXPECT_EQ(s.m[0][0], 2);
  EXPECT_EQ(s.m[1][1], 3);
  EXPECT_EQ(s.m[2][2], 4);
  EXPECT_EQ(s.m[3][0], 1);
  matrix44 tr = random_matrix(rng), orig = tr;
  d.transpose(&tr);
  EXPECT_EQ(tr.m[1][3], orig.m[3][1]);
  EXPECT_EQ(tr.m[2][2], orig.m[2][2]);
  d.rot_identity(&tr);
  EXPECT_EQ(tr.m[0][0], 1);
  EXPECT_EQ(tr.m[0][1], 0);
  EXPECT_EQ(tr.m[0][3], orig.m[3][0]);
  d.identity(&tr);
  EXPECT_EQ(ref::max_diff(tr, ref::to44(ref::rx(0))), 0.0);
}

TEST(Dispatch, PoseBuildersFollowTheirOrdersFromTheTable) {
  const math_dispatch &d = math_plain_set();
  std::mt19937 rng(22);
  for (int i = 0; i < 200; i++) {
    vec3 p = random_vec(rng), v = {ref::uniform(rng, -4, 4), ref::uniform(rng, -4, 4), ref::uniform(rng, -4, 4)};
    m3 x = ref::rx_sc(table_sin(v.x), table_cos(v.x)), y = ref::ry_sc(table_sin(v.y), table_cos(v.y)),
       z = ref::rz_sc(table_sin(v.z), table_cos(v.z));
    matrix44 got;
    d.pose_zxy(&got, &p, &v);
    ASSERT_LT(ref::max_diff(got, ref::to44(ref::mul(ref::mul(z, x), y), p)), 2e-6);
    d.pose_xzy(&got, &p, &v);
    ASSERT_LT(ref::max_diff(got, ref::to44(ref::mul(ref::mul(x, z), y), p)), 2e-6);
    d.pose_yxz(&got, &p, &v);
    ASSERT_LT(ref::max_diff(got, ref::to44(ref::mul(ref::mul(y, x), z), p)), 2e-6);

    // The camera's world-to-view: the inverse of the zxy pose with negated angles.
    matrix44 pose, inv;
    d.pose_zxy(&pose, &p, &v);
    vec3 nv = {-v.x, -v.y, -v.z}, np = {-p.x, -p.y, -p.z};
    d.inverse_pose_yxz(&inv, &nv, &np);
    d.multiply(&inv, &pose);  // pose * inv
    ASSERT_LT(ref::max_diff(inv, ref::to44(ref::rx(0))), 5e-4) << i;
  }
  matrix44 m;
  vec3 zero = {0, 0, 0}, p = {1, 2, 3};
  d.inverse_pose_yxz(&m, &zero, &p);
  EXPECT_EQ(ref::max_diff(m, ref::to44(ref::rx(0), p)), 0.0);
}

m3 axis_rot(int axis, double s, double c) {
  return axis == 0 ? ref::rx_sc(s, c) : axis == 1 ? ref::ry_sc(s, c) : ref::rz_sc(s, c);
}

double comp(const vec3 &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

TEST(Dispatch, EulerExtractionsRoundTripInEveryOrderIncludingGimbal) {
  const math_dispatch &d = math_plain_set();
  using fn = void (*)(vec3 *, const matrix44 *);
  struct order {
    const char *name;
    fn extract;
    int axes[3];
  };
  const order orders[] = {
      {"yzx", d.euler_yzx, {1, 2, 0}}, {"yxz", d.euler_yxz, {1, 0, 2}}, {"zxy", d.euler_zxy, {2, 0, 1}},
      {"zyx", d.euler_zyx, {2, 1, 0}}, {"xyz", d.euler_xyz, {0, 1, 2}}, {"xzy", d.euler_xzy, {0, 2, 1}},
  };
  std::mt19937 rng(23);
  for (const auto &o : orders) {
    auto build = [&](double a0, double s1, double c1, double a2) {
      m3 r = ref::mul(ref::mul(axis_rot(o.axes[0], std::sin(a0), std::cos(a0)), axis_rot(o.axes[1], s1, c1)),
                      axis_rot(o.axes[2], std::sin(a2), std::cos(a2)));
      return ref::to44(r);
    };
    for (int i = 0; i < 200; i++) {
      double a0 = ref::uniform(rng, -3.1f, 3.1f), a1 = ref::uniform(rng, -1.5f, 1.5f), a2 = ref::uniform(rng, -3.1f, 3.1f);
      matrix44 m = build(a0, std::sin(a1), std::cos(a1), a2);
      vec3 e;
      o.extract(&e, &m);
      ASSERT_NEAR(comp(e, o.axes[0]), a0, 1e-3) << o.name << " " << i;
      ASSERT_NEAR(comp(e, o.axes[1]), a1, 1e-3) << o.name << " " << i;
      ASSERT_NEAR(comp(e, o.axes[2]), a2, 1e-3) << o.name << " " << i;
    }
    // Middle angle exactly +-90 degrees: the extracted angles must rebuild the same matrix.
    for (double s1 : {1.0, -1.0}) {
      matrix44 m = build(0.7, s1, 0.0, -0.4);
      vec3 e;
      o.extract(&e, &m);
      double mid = comp(e, o.axes[1]);
      EXPECT_NEAR(std::fabs(mid), 1.5707964, 1e-6) << o.name;
      matrix44 back = build(comp(e, o.axes[0]), std::sin(mid), std::cos(mid), comp(e, o.axes[2]));
      EXPECT_LT(ref::max_diff(back, m), 1e-5) << o.name << " sin " << s1;
    }
  }
  // The edge named for the zxy order: m21 exactly -1 gives x = pi/2, y = 0.
  matrix44 m = ref::to44(ref::mul(ref::mul(ref::rz(0.3), ref::rx_sc(1, 0)), ref::ry(0.5)));
  ASSERT_EQ(m.m[2][1], -1.0f);
  vec3 e;
  d.euler_zxy(&e, &m);
  EXPECT_EQ(e.x, 1.5707964f);
  EXPECT_EQ(e.y, 0.0f);
}

TEST(Dispatch, BlendKeepsTheYAxisAndRebuildsASquareFrame) {
  for (const math_dispatch *d : {&math_plain_set(), &math_vector_set()}) {
    std::mt19937 rng(24);
    for (int i = 0; i < 100; i++) {
      matrix44 a = random_pose(rng), b = random_pose(rng), got = a;
      d->blend(0.0f, &got, &b);
      ASSERT_LT(ref::max_diff(got, a), 2e-3);
      got = a;
      d->blend(1.0f, &got, &b);
      ASSERT_LT(ref::max_diff(got, b), 2e-3);
      got = a;
      float t = ref::uniform(rng, 0, 1);
      d->blend(t, &got, &b);
      for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) {
          double dot = 0;
          for (int k = 0; k < 3; k++) dot += got.m[r][k] * got.m[s][k];
          ASSERT_NEAR(dot, r == s ? 1.0 : 0.0, 2e-3);
        }
      }
      for (int k = 0; k < 3; k++) ASSERT_NEAR(got.m[3][k], a.m[3][k] + t * (b.m[3][k] - a.m[3][k]), 1e-4);
    }
  }
}

TEST(Dispatch, DistancesAndRoots) {
  const math_dispatch &d = math_plain_set();
  vec3 p = {1, 2, 3}, q = {4, 6, 3}, zero = {0, 0, 0};
  EXPECT_EQ(d.dist2(&p, &q), 25.0f);
  vec3 dir = {0, 0, 2};
  EXPECT_FLOAT_EQ(d.dist2_point_line(&p, &dir, &q), 25.0f);
  // A zero direction divides by 0.0001: |e|^2 - 0 = |e|^2.
  EXPECT_FLOAT_EQ(d.dist2_point_line(&p, &zero, &q), 25.0f);
  // A point on the line: rounding may dip below zero, the result never does.
  std::mt19937 rng(25);
  for (int i = 0; i < 1000; i++) {
    vec3 a = random_vec(rng), l = random_vec(rng);
    float k = ref::uniform(rng, -3, 3);
    vec3 on = {a.x + k * l.x, a.y + k * l.y, a.z + k * l.z};
    ASSERT_GE(d.dist2_point_line(&on, &l, &a), 0.0f);
  }
  EXPECT_EQ(d.sqrt(16.0f), 4.0f);
  EXPECT_EQ(d.rsqrt(4.0f), 0.5f);
}

// The vector set against the plain set: every routine on random inputs. Tolerances (absolute
// on values of order 1..100): exact-order routines 1e-5 relative; the approximate reciprocal
// square root 4e-4 relative (12-bit estimate: 1.5 * 2^-12); pose_zxy one table step, 2e-4.
TEST(Dispatch, VectorSetAgreesWithThePlainSet) {
  const math_dispatch &p = math_plain_set(), &v = math_vector_set();
  std::mt19937 rng(26);
  auto near = [](const matrix44 &a, const matrix44 &b, double tol) {
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        if (std::fabs(a.m[i][j] - b.m[i][j]) > tol * (1 + std::fabs(a.m[i][j]))) return false;
    return true;
  };
  auto vnear = [](const vec3 &a, const vec3 &b, double tol) {
    return std::fabs(a.x - b.x) <= tol * (1 + std::fabs(a.x)) && std::fabs(a.y - b.y) <= tol * (1 + std::fabs(a.y)) &&
           std::fabs(a.z - b.z) <= tol * (1 + std::fabs(a.z));
  };
  for (int i = 0; i < 2000; i++) {
    matrix44 a = random_matrix(rng), b = random_matrix(rng), pa = random_pose(rng), pb = random_pose(rng);
    vec3 x = random_vec(rng), y = random_vec(rng), z = random_vec(rng), w = random_vec(rng);
    float ang = ref::uniform(rng, -20, 20);
    matrix44 r1 = a, r2 = a;
    p.multiply(&r1, &b), v.multiply(&r2, &b);
    ASSERT_TRUE(near(r1, r2, 1e-5)) << "multiply";
    for (auto f : {&math_dispatch::rotate_x, &math_dispatch::rotate_y, &math_dispatch::rotate_z}) {
      r1 = a, r2 = a;
      (p.*f)(&r1, ang), (v.*f)(&r2, ang);
      ASSERT_TRUE(near(r1, r2, 1e-5)) << "rotate";
    }
    r1 = a, r2 = a;
    p.scale(&r1, &x), v.scale(&r2, &x);
    ASSERT_TRUE(near(r1, r2, 1e-6)) << "scale";
    r1 = a, r2 = a;
    p.translate(&r1, &x), v.translate(&r2, &x);
    ASSERT_TRUE(near(r1, r2, 1e-5)) << "translate";
    p.identity(&r1), v.identity(&r2);
    ASSERT_TRUE(near(r1, r2, 0)) << "identity";
    vec3 p1 = x, p2 = y, p3 = z, p4 = w, v1 = x, v2 = y, v3 = z, v4 = w;
    p.transform4(&pa, &p1, &p2, &p3, &p4), v.transform4(&pa, &v1, &v2, &v3, &v4);
    ASSERT_TRUE(vnear(p1, v1, 1e-5) && vnear(p4, v4, 1e-5)) << "transform4";
    p.transform2(&pa, &p1, &p2), v.transform2(&pa, &v1, &v2);
    ASSERT_TRUE(vnear(p2, v2, 1e-5)) << "transform2";
    p.transform1(&pa, &p3), v.transform1(&pa, &v3);
    ASSERT_TRUE(vnear(p3, v3, 1e-5)) << "transform1";
    float f = ref::uniform(rng, 0.001f, 1000.0f);
    ASSERT_NEAR(v.sqrt(f), p.sqrt(f), 4e-4 * p.sqrt(f)) << "sqrt " << f;
    ASSERT_NEAR(v.rsqrt(f), p.rsqrt(f), 4e-4 * p.rsqrt(f)) << "rsqrt " << f;
    vec3 rot = {ref::uniform(rng, -7, 7), ref::uniform(rng, -7, 7), ref::uniform(rng, -7, 7)};
    p.pose_zxy(&r1, &x, &rot), v.pose_zxy(&r2, &x, &rot);
    ASSERT_TRUE(near(r1, r2, 2e-4)) << "pose_zxy";
    r1 = pa, r2 = pa;
    float t = ref::uniform(rng, 0, 1);
    p.blend(t, &r1, &pb), v.blend(t, &r2, &pb);
    ASSERT_TRUE(near(r1, r2, 1e-3)) << "blend";
  }
  // The thirteen shared routines are the same functions.
  EXPECT_EQ(p.euler_zxy, v.euler_zxy);
  EXPECT_EQ(p.inverse_pose_yxz, v.inverse_pose_yxz);
  EXPECT_EQ(p.dist2_point_line, v.dist2_point_line);
  EXPECT_EQ(p.transpose, v.transpose);
  int shared = 0;
  const auto *pp = reinterpret_cast<const void *const *>(&p), *vp = reinterpret_cast<const void *const *>(&v);
  for (size_t k = 0; k < sizeof(math_dispatch) / sizeof(void *); k++) shared += pp[k] == vp[k];
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(shared, 13);
#endif
}

// CPUID answers of a processor with or without SSE.
bool cpuid_with_sse(uint32_t leaf, uint32_t r[4]) {
  r[0] = r[1] = r[2] = r[3] = 0;
  if (leaf == 0) r[0] = 1;
  if (leaf == 1) r[3] = (1u << 25) | 1u;
  return true;
}
bool cpuid_without_sse(uint32_t leaf, uint32_t r[4]) {
  r[0] = r[1] = r[2] = r[3] = 0;
  if (leaf == 0) r[0] = 1;
  if (leaf == 1) r[3] = 1u;
  return true;
}

TEST(Dispatch, InitChoosesTheSetByTheSseBit) {
  cpu_identify_with(cpuid_without_sse);
  mtx_init_dispatch();
  EXPECT_EQ(g_math.multiply, math_plain_set().multiply);
  EXPECT_EQ(g_math.blend, math_plain_set().blend);
  cpu_identify_with(cpuid_with_sse);
  mtx_init_dispatch();
  EXPECT_EQ(g_math.multiply, math_vector_set().multiply);
  EXPECT_EQ(g_math.euler_zxy, math_plain_set().euler_zxy);
  cpu_identify();
  mtx_init_dispatch();
  for (size_t k = 0; k < sizeof(math_dispatch) / sizeof(void *); k++)
    EXPECT_NE(reinterpret_cast<const void *const *>(&g_math)[k], nullptr) << k;
}

}  // namespace

// The plain (scalar) set of the 4x4 routine table, and the routines both sets share.
#include <cmath>
#include <cstring>

#include "gfx/math.h"
#include "gfx/math_local.h"

namespace math_local {
namespace {

constexpr float k_half_pi = 1.5707964f;

const float *tab() { return vec_get_sin_table(); }

void set_rows(matrix44 *out, const float r[3][3], const vec3 *row3) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) out->m[i][j] = r[i][j];
    out->m[i][3] = 0.0f;
  }
  out->m[3][0] = row3->x;
  out->m[3][1] = row3->y;
  out->m[3][2] = row3->z;
  out->m[3][3] = 1.0f;
}

void mul3(float out[3][3], const float a[3][3], const float b[3][3]) {
  float t[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  std::memcpy(out, t, sizeof t);
}

// Elementary rotations from the table (plain index rule).
struct table_trig {
  float s, c;
  explicit table_trig(float a) : s(tab()[sin_index(a)]), c(tab()[cos_index(a)]) {}
};
void rx(float r[3][3], float a) {
  table_trig t(a);
  const float m[3][3] = {{1, 0, 0}, {0, t.c, t.s}, {0, -t.s, t.c}};
  std::memcpy(r, m, sizeof m);
}
void ry(float r[3][3], float a) {
  table_trig t(a);
  const float m[3][3] = {{t.c, 0, -t.s}, {0, 1, 0}, {t.s, 0, t.c}};
  std::memcpy(r, m, sizeof m);
}
void rz(float r[3][3], float a) {
  table_trig t(a);
  const float m[3][3] = {{t.c, t.s, 0}, {-t.s, t.c, 0}, {0, 0, 1}};
  std::memcpy(r, m, sizeof m);
}

// The rotation of three elementary factors, left to right.
using elem = void (*)(float[3][3], float);
void product3(float r[3][3], elem f0, float a0, elem f1, float a1, elem f2, float a2) {
  float b[3][3], c[3][3];
  f0(r, a0);
  f1(b, a1);
  f2(c, a2);
  mul3(r, r, b);
  mul3(r, r, c);
}

// Plain-only routines ------------------------------------------------------------------------
void p_blend(float t, matrix44 *a, const matrix44 *b) {
  float l[4][4];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) l[i][j] = a->m[i][j] + t * (b->m[i][j] - a->m[i][j]);
  const float *r0 = l[0], *r1 = l[1];
  float c[3] = {r0[1] * r1[2] - r0[2] * r1[1], r0[2] * r1[0] - r0[0] * r1[2], r0[0] * r1[1] - r0[1] * r1[0]};
  float n[3] = {r1[1] * c[2] - r1[2] * c[1], r1[2] * c[0] - r1[0] * c[2], r1[0] * c[1] - r1[1] * c[0]};
  float ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  float l1 = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2]);
  float lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  for (int j = 0; j < 3; j++) {
    l[0][j] = n[j] / ln;
    l[1][j] = l[1][j] / l1;
    l[2][j] = c[j] / lc;
  }
  l[2][3] = 0.0f;
  std::memcpy(a->m, l, sizeof l);
}

void p_transform1(const matrix44 *a, vec3 *v) {
  const float (*m)[4] = a->m;
  float x = v->x, y = v->y, z = v->z;
  v->x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
  v->y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
  v->z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
}
void p_transform2(const matrix44 *a, vec3 *v0, vec3 *v1) {
  p_transform1(a, v0);
  p_transform1(a, v1);
}
void p_transform4(const matrix44 *a, vec3 *v0, vec3 *v1, vec3 *v2, vec3 *v3) {
  p_transform1(a, v0);
  p_transform1(a, v1);
  p_transform1(a, v2);
  p_transform1(a, v3);
}

// row_i <- c*row_i + s*row_j, row_j <- c*row_j - s*row_i (all four columns).
void rotate_rows(matrix44 *a, int i, int j, float s, float c) {
  for (int k = 0; k < 4; k++) {
    float ri = a->m[i][k], rj = a->m[j][k];
    a->m[i][k] = c * ri + s * rj;
    a->m[j][k] = c * rj - s * ri;
  }
}
void p_rotate_x(matrix44 *a, float angle) {
  table_trig t(angle);
  rotate_rows(a, 1, 2, t.s, t.c);
}
void p_rotate_y(matrix44 *a, float angle) {
  table_trig t(angle);
  rotate_rows(a, 2, 0, t.s, t.c);  // row0 <- c*row0 - s*row2, row2 <- c*row2 + s*row0
}
void p_rotate_z(matrix44 *a, float angle) {
  table_trig t(angle);
  rotate_rows(a, 0, 1, t.s, t.c);
}

void p_scale(matrix44 *a, const vec3 *v) {
  const float f[3] = {v->x, v->y, v->z};
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 4; k++) a->m[i][k] *= f[i];
}

float p_sqrt(float f) { return std::sqrt(f); }
float p_rsqrt(float f) { return 1.0f / std::sqrt(f); }

void p_translate(matrix44 *a, const vec3 *v) {
  for (int k = 0; k < 3; k++) a->m[3][k] += v->x * a->m[0][k] + v->y * a->m[1][k] + v->z * a->m[2][k];
}

void p_multiply(matrix44 *a, const matrix44 *b) {
  float r[4][4];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r[i][j] = b->m[i][0] * a->m[0][j] + b->m[i][1] * a->m[1][j] + b->m[i][2] * a->m[2][j] +
                b->m[i][3] * a->m[3][j];
  std::memcpy(a->m, r, sizeof r);
}

void p_pose_zxy(matrix44 *out, const vec3 *pos, const vec3 *rot) {
  table_trig y(rot->y), p(rot->x), r(rot->z);
  const float rows[3][3] = {
      {r.c * y.c + r.s * p.s * y.s, r.s * p.c, r.s * p.s * y.c - r.c * y.s},
      {r.c * p.s * y.s - r.s * y.c, r.c * p.c, r.s * y.s + r.c * p.s * y.c},
      {p.c * y.s, -p.s, p.c * y.c},
  };
  set_rows(out, rows, pos);
}

void p_identity(matrix44 *a) {
  std::memset(a, 0, sizeof *a);
  a->m[0][0] = a->m[1][1] = a->m[2][2] = a->m[3][3] = 1.0f;
}

}  // namespace

// Shared routines ----------------------------------------------------------------------------
void euler_yzx(vec3 *out, const matrix44 *a) {
  const float (*m)[4] = a->m;
  if (m[1][0] <= -1.0f) {
    *out = {0.0f, -std::atan2(m[0][2], m[2][2]), k_half_pi};
  } else if (m[1][0] >= 1.0f) {
    *out = {0.0f, -std::atan2(m[0][2], m[2][2]), -k_half_pi};
  } else {
    *out = {std::atan2(m[1][2], m[1][1]), std::atan2(m[2][0], m[0][0]), std::asin(-m[1][0])};
  }
}

void rot_identity(matrix44 *a) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) a->m[i][j] = i == j ? 1.0f : 0.0f;
}

void euler_yxz(vec3 *out, const matrix44 *a) {
  const float (*m)[4] = a->m;
  if (m[1][2] <= -1.0f) {
    *out = {-k_half_pi, std::atan2(m[2][0], m[0][0]), 0.0f};
  } else if (m[1][2] >= 1.0f) {
    *out = {k_half_pi, -std::atan2(-m[2][0], m[0][0]), 0.0f};
  } else {
    *out = {std::asin(m[1][2]), std::atan2(-m[0][2], m[2][2]), std::atan2(-m[1][0], m[1][1])};
  }
}

void inverse_pose_yxz(matrix44 *out, const vec3 *rot, const vec3 *pos) {
  float r[3][3];
  product3(r, ry, rot->y, rx, rot->x, rz, rot->z);
  vec3 t = {pos->x * r[0][0] + pos->y * r[1][0] + pos->z * r[2][0],
            pos->x * r[0][1] + pos->y * r[1][1] + pos->z * r[2][1],
            pos->x * r[0][2] + pos->y * r[1][2] + pos->z * r[2][2]};
  set_rows(out, r, &t);
}

float dist2_point_line(const vec3 *p, const vec3 *d, const vec3 *q) {
  float ex = p->x - q->x, ey = p->y - q->y, ez = p->z - q->z;
  float dd = d->x * d->x + d->y * d->y + d->z * d->z;
  if (dd == 0.0f) dd = 0.0001f;
  float ed = ex * d->x + ey * d->y + ez * d->z;
  float r = ex * ex + ey * ey + ez * ez - ed * ed / dd;
  return r < 0.0f ? 0.0f : r;
}

void euler_zxy(vec3 *out, const matrix44 *a) {
  const float (*m)[4] = a->m;
  if (m[2][1] <= -1.0f) {
    *out = {k_half_pi, 0.0f, -std::atan2(m[1][0], m[0][0])};
  } else if (m[2][1] >= 1.0f) {
    *out = {-k_half_pi, 0.0f, -std::atan2(m[1][0], m[0][0])};
  } else {
    *out = {std::asin(-m[2][1]), std::atan2(m[2][0], m[2][2]), std::atan2(m[0][1], m[1][1])};
  }
}

void transpose(matrix44 *a) {
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      float t = a->m[i][j];
      a->m[i][j] = a->m[j][i];
      a->m[j][i] = t;
    }
}

void euler_zyx(vec3 *out, const matrix44 *a) {
  const float (*m)[4] = a->m;
  if (m[2][0] <= -1.0f) {
    *out = {0.0f, -k_half_pi, std::atan2(m[0][1], m[1][1])};
  } else if (m[2][0] >= 1.0f) {
    *out = {0.0f, k_half_pi, -std::atan2(-m[0][1], m[1][1])};
  } else {
    *out = {std::atan2(-m[2][1], m[2][2]), std::asin(m[2][0]), std::atan2(-m[1][0], m[0][0])};
  }
}

float dist2(const vec3 *p, const vec3 *q) {
  float x = p->x - q->x, y = p->y - q->y, z = p->z - q->z;
  return x * x + y * y + z * z;
}

void euler_xyz(vec3 *out, const matrix44 *a) {
  const float (*m)[4] = a->m;
  if (m[0][2] <= -1.0f) {
    *out = {-std::atan2(m[2][1], m[1][1]), k_half_pi, 0.0f};
  } else if (m[0][2] >= 1.0f) {
    *out = {-std::atan2(m[2][1], m[1][1]), -k_half_pi, 0.0f};
  } else {
    *out = {std::atan2(m[1][2], m[2][2]), std::asin(-m[0][2]), std::atan2(m[0][1], m[0][0])};
  }
}

void euler_xzy(vec3 *out, const matrix44 *a) {
  const float (*m)[4] = a->m;
  if (m[0][1] <= -1.0f) {
    *out = {std::atan2(m[1][2], m[2][2]), 0.0f, -k_half_pi};
  } else if (m[0][1] >= 1.0f) {
    *out = {-std::atan2(-m[1][2], m[2][2]), 0.0f, k_half_pi};
  } else {
    *out = {std::atan2(-m[2][1], m[1][1]), std::atan2(-m[0][2], m[0][0]), std::asin(m[0][1])};
  }
}

void pose_xzy(matrix44 *out, const vec3 *pos, const vec3 *rot) {
  float r[3][3];
  product3(r, rx, rot->x, rz, rot->z, ry, rot->y);
  set_rows(out, r, pos);
}

void pose_yxz(matrix44 *out, const vec3 *pos, const vec3 *rot) {
  float r[3][3];
  product3(r, ry, rot->y, rx, rot->x, rz, rot->z);
  set_rows(out, r, pos);
}

}  // namespace math_local

const math_dispatch &math_plain_set() {
  using namespace math_local;
  static const math_dispatch set = {
      /*euler_yzx*/ euler_yzx,
      /*blend*/ p_blend,
      /*rot_identity*/ rot_identity,
      /*transform2*/ p_transform2,
      /*rotate_x*/ p_rotate_x,
      /*transform1*/ p_transform1,
      /*euler_yxz*/ euler_yxz,
      /*scale*/ p_scale,
      /*sqrt*/ p_sqrt,
      /*inverse_pose_yxz*/ inverse_pose_yxz,
      /*dist2_point_line*/ dist2_point_line,
      /*euler_zxy*/ euler_zxy,
      /*transpose*/ transpose,
      /*rotate_z*/ p_rotate_z,
      /*euler_zyx*/ euler_zyx,
      /*transform4*/ p_transform4,
      /*rsqrt*/ p_rsqrt,
      /*rotate_y*/ p_rotate_y,
      /*dist2*/ dist2,
      /*euler_xyz*/ euler_xyz,
      /*translate*/ p_translate,
      /*multiply*/ p_multiply,
      /*euler_xzy*/ euler_xzy,
      /*pose_zxy*/ p_pose_zxy,
      /*pose_xzy*/ pose_xzy,
      /*pose_yxz*/ pose_yxz,
      /*identity*/ p_identity,
  };
  return set;
}

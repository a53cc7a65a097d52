// Sine table, angles, 3x4 matrices, the random generator, utilities and the routine table.
#include "gfx/math.h"

#include <cmath>
#include <cstring>

#include "core/cpu_info.h"
#include "gfx/math_local.h"
#include "gfx/prim2d.h"

namespace {

constexpr float k_deg_to_rad = 0.017453292f;  // pi/180 as float
constexpr float k_rad_to_deg = 57.29578f;     // 180/pi as float

struct sine_table {
  float v[65536];
  sine_table() {
    // One quadrant in double, mirrored, so that the quarter points are exactly 0 and +-1.
    for (int i = 0; i <= 16384; i++) {
      float s = static_cast<float>(std::sin(6.283185307179586 * i / 65536.0));
      v[i] = s;
      v[(32768 - i) & 0xFFFF] = s;
      v[(32768 + i) & 0xFFFF] = -s;
      v[(65536 - i) & 0xFFFF] = -s;
    }
    v[0] = v[32768] = 0.0f;
  }
};

const float *table() {
  static const sine_table t;
  return t.v;
}

// The 3x4 builders' sine and cosine, of radians and of degrees.
struct trig_select {
  float (*sin_rad)(float);
  float (*cos_rad)(float);
  float (*sin_deg)(float);
  float (*cos_deg)(float);
};
float exact_sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float exact_cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float exact_sin_deg(float d) { return exact_sin(d * k_deg_to_rad); }
float exact_cos_deg(float d) { return exact_cos(d * k_deg_to_rad); }
trig_select g_trig = {exact_sin, exact_cos, exact_sin_deg, exact_cos_deg};

using mat3 = float[3][3];

// R = Rz(roll)*Rx(pitch)*Ry(yaw) from sines and cosines.
void ypr_rows(mat3 r, float sy, float cy, float sp, float cp, float sr, float cr) {
  r[0][0] = cr * cy + sr * sp * sy;
  r[0][1] = sr * cp;
  r[0][2] = sr * sp * cy - cr * sy;
  r[1][0] = cr * sp * sy - sr * cy;
  r[1][1] = cr * cp;
  r[1][2] = sr * sy + cr * sp * cy;
  r[2][0] = cp * sy;
  r[2][1] = -sp;
  r[2][2] = cp * cy;
}

void mul3(mat3 out, const mat3 a, const mat3 b) {
  float t[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  std::memcpy(out, t, sizeof t);
}

// Ry(c)*Rx(b)*Rz(a), degrees.
void rpy_rows(mat3 r, float a, float b, float c) {
  float sa = g_trig.sin_deg(a), ca = g_trig.cos_deg(a);
  float sb = g_trig.sin_deg(b), cb = g_trig.cos_deg(b);
  float sc = g_trig.sin_deg(c), cc = g_trig.cos_deg(c);
  const float ry[3][3] = {{cc, 0, -sc}, {0, 1, 0}, {sc, 0, cc}};
  const float rx[3][3] = {{1, 0, 0}, {0, cb, sb}, {0, -sb, cb}};
  const float rz[3][3] = {{ca, sa, 0}, {-sa, ca, 0}, {0, 0, 1}};
  mul3(r, ry, rx);
  mul3(r, r, rz);
}

// m's rotation <- r * m's rotation.
void premultiply(matrix34 *m, const mat3 r) {
  float rot[3][3];
  std::memcpy(rot, m->m, sizeof rot);
  mul3(rot, r, rot);
  std::memcpy(m->m, rot, sizeof rot);
}

struct rnd_state {
  uint32_t w[521];
  int32_t pos;
};
rnd_state g_rnd;

void rnd_refill() {
  uint32_t *w = g_rnd.w;
  for (int i = 0; i < 32; i++) w[i] ^= w[i + 489];
  for (int j = 32; j < 521; j++) w[j] ^= w[j - 32];
}

}  // namespace

// Sine table and angles ----------------------------------------------------------------------
const float *vec_get_sin_table() { return table(); }

float vec_sin_rad(float a) { return table()[math_local::sin_index(a)]; }

float vec_cos_rad(float a) { return table()[math_local::cos_index(a)]; }

int32_t vec_atan2_angle16(float y, float x) {
  // In float throughout: the product of +-pi rounds to +-32768.
  float a = std::atan2(y, x) * k_angle16_per_rad;
  return static_cast<int32_t>(a);
}

void vec_dir_to_angles(float *pitch, float *yaw, float *roll, const vec3 *dir) {
  double a = std::atan2(static_cast<double>(dir->x), -static_cast<double>(dir->z));
  double h = dir->x * std::sin(a) - dir->z * std::cos(a);
  if (yaw) *yaw = static_cast<float>(-a * (180.0 / 3.141592653589793));
  if (pitch) *pitch = static_cast<float>(std::atan2(static_cast<double>(dir->y), h) * (180.0 / 3.141592653589793));
  if (roll) *roll = 0.0f;
}

// 3x4 matrices -------------------------------------------------------------------------------
matrix34 *mtx_identity(matrix34 *m) {
  std::memset(m, 0, sizeof *m);
  m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
  return m;
}

void mtx_transform_xyz(const matrix34 *m, float *x, float *y, float *z) {
  const float (*r)[3] = m->m;
  float px = *x, py = *y, pz = *z;
  *x = px * r[0][0] + py * r[1][0] + pz * r[2][0] + r[3][0];
  *y = px * r[0][1] + py * r[1][1] + pz * r[2][1] + r[3][1];
  *z = px * r[0][2] + py * r[1][2] + pz * r[2][2] + r[3][2];
}

void mtx_transform_vec(const matrix34 *m, vec3 *v) { mtx_transform_xyz(m, &v->x, &v->y, &v->z); }

void mtx_translate_local(matrix34 *m, float x, float y, float z) {
  for (int j = 0; j < 3; j++) m->m[3][j] += x * m->m[0][j] + y * m->m[1][j] + z * m->m[2][j];
}

void mtx_rotate_ypr_rad(matrix34 *m, float yaw, float pitch, float roll) {
  if (yaw == 0.0f && pitch == 0.0f && roll == 0.0f) return;
  float r[3][3];
  ypr_rows(r, g_trig.sin_rad(yaw), g_trig.cos_rad(yaw), g_trig.sin_rad(pitch), g_trig.cos_rad(pitch),
           g_trig.sin_rad(roll), g_trig.cos_rad(roll));
  premultiply(m, r);
}

void mtx_rotate_ypr_deg(matrix34 *m, float yaw, float pitch, float roll) {
  if (yaw == 0.0f && pitch == 0.0f && roll == 0.0f) return;
  float r[3][3];
  ypr_rows(r, g_trig.sin_deg(yaw), g_trig.cos_deg(yaw), g_trig.sin_deg(pitch), g_trig.cos_deg(pitch),
           g_trig.sin_deg(roll), g_trig.cos_deg(roll));
  premultiply(m, r);
}

void mtx_set_pos_ypr_deg(matrix34 *m, float x, float y, float z, float yaw, float pitch, float roll) {
  mtx_identity(m);
  if (yaw != 0.0f || pitch != 0.0f || roll != 0.0f) {
    float r[3][3];
    ypr_rows(r, g_trig.sin_deg(yaw), g_trig.cos_deg(yaw), g_trig.sin_deg(pitch), g_trig.cos_deg(pitch),
             g_trig.sin_deg(roll), g_trig.cos_deg(roll));
    std::memcpy(m->m, r, sizeof r);
  }
  m->m[3][0] = x;
  m->m[3][1] = y;
  m->m[3][2] = z;
}

void mtx_rotate_rpy_deg(matrix34 *m, float a, float b, float c) {
  if (a == 0.0f && b == 0.0f && c == 0.0f) return;
  float r[3][3];
  rpy_rows(r, a, b, c);
  premultiply(m, r);
}

void mtx_set_inv_pose_deg(matrix34 *m, float a, float b, float c, float d, float e, float f) {
  mtx_identity(m);
  if (a != 0.0f || b != 0.0f || c != 0.0f) {
    float r[3][3];
    rpy_rows(r, a, b, c);
    std::memcpy(m->m, r, sizeof r);
  }
  const float (*r)[3] = m->m;
  for (int j = 0; j < 3; j++) m->m[3][j] = d * r[0][j] + e * r[1][j] + f * r[2][j];
}

void mtx_get_ypr_deg(float *x, float *y, float *z, const matrix34 *m) {
  const float (*r)[3] = m->m;
  float m21 = r[2][1];
  if (m21 <= -1.0f) {
    *x = 90.0f;
    *y = 0.0f;
    *z = -std::atan2(r[1][0], r[0][0]) * k_rad_to_deg;
  } else if (m21 >= 1.0f) {
    *x = -90.0f;
    *y = 0.0f;
    *z = -std::atan2(r[1][0], r[0][0]) * k_rad_to_deg;
  } else {
    *x = std::asin(-m21) * k_rad_to_deg;
    *y = std::atan2(r[2][0], r[2][2]) * k_rad_to_deg;
    *z = std::atan2(r[0][1], r[1][1]) * k_rad_to_deg;
  }
}

void mtx_get_ypr_deg_v(vec3 *out, const matrix34 *m) { mtx_get_ypr_deg(&out->x, &out->y, &out->z, m); }

void mtx_use_exact_trig() { g_trig = {exact_sin, exact_cos, exact_sin_deg, exact_cos_deg}; }

matrix44 *mtx4_set_translation(matrix44 *out, const vec3 *p) {
  std::memset(out, 0, sizeof *out);
  out->m[0][0] = out->m[1][1] = out->m[2][2] = out->m[3][3] = 1.0f;
  out->m[3][0] = p->x;
  out->m[3][1] = p->y;
  out->m[3][2] = p->z;
  return out;
}

// Random generator ---------------------------------------------------------------------------
void rnd_seed(uint32_t seed) {
  uint32_t *w = g_rnd.w;
  uint32_t u = 0;
  for (int i = 0; i <= 16; i++) {
    for (int k = 0; k < 32; k++) {
      seed = seed * 0x0955A78Au + 1;  // step first, then take bit 31
      u = (u >> 1) | (seed & 0x80000000u);
    }
    w[i] = u;
  }
  w[16] = (w[0] >> 9) ^ (w[16] << 23) ^ w[15];
  for (int j = 17; j <= 520; j++) w[j] = (w[j - 17] << 23) ^ (w[j - 16] >> 9) ^ w[j - 1];
  rnd_refill();
  rnd_refill();
  rnd_refill();
  g_rnd.pos = 520;
}

uint32_t rnd_next() {
  if (++g_rnd.pos >= 521) {
    rnd_refill();
    g_rnd.pos = 0;
  }
  return g_rnd.w[g_rnd.pos];
}

uint32_t rnd_next16() { return rnd_next() >> 16; }

int rnd_below(int n) { return static_cast<int>((static_cast<uint32_t>(n) * (rnd_next() >> 16)) >> 16); }

// Utilities ----------------------------------------------------------------------------------
void util_split_seconds(int seconds, int *out_minutes, int *out_seconds) {
  *out_minutes = seconds / 60;
  *out_seconds = seconds % 60;
}

int util_bytes_differ(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) != 0 ? 1 : 0; }

int util_zero_fill(void *buffer, size_t n) {
  std::memset(buffer, 0, n);
  return 0;
}

// Routine table ------------------------------------------------------------------------------
math_dispatch g_math = {};

const math_dispatch &math_vector_set() {
  static const math_dispatch set = [] {
    math_dispatch d = math_plain_set();
    math_local::fill_vector_set(&d);
    return d;
  }();
  return set;
}

void util_rect_outline_layer(int x, int y, int w, int h, uint32_t color, int layer) {
  const float x1 = static_cast<float>(x - w / 2), y1 = static_cast<float>(y - h / 2);
  const float x2 = static_cast<float>(x + w / 2), y2 = static_cast<float>(y + h / 2);
  prim2d_line(x1, y1, x2, y1, color, 0, layer);
  prim2d_line(x2, y1, x2, y2, color, 0, layer);
  prim2d_line(x2, y2, x1, y2, color, 0, layer);
  prim2d_line(x1, y2, x1, y1, color, 0, layer);
}

void util_rect_outline(int x, int y, int w, int h, uint32_t color) { util_rect_outline_layer(x, y, w, h, color, 1); }

void util_rect_fill_centred(int x, int y, int w, int h, uint32_t color) {
  prim2d_fill_rect(static_cast<float>(x - w / 2), static_cast<float>(y - h / 2), static_cast<float>(x + w / 2),
                   static_cast<float>(y + h / 2), color, 0, 0, 1, 6);
}

void util_rect_fill(int x, int y, int w, int h, uint32_t color) {
  prim2d_fill_rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h),
                   color, 0, 0, 1, 6);
}

void mtx_init_dispatch() {
  uint32_t features = 0;
  cpu_get_info(nullptr, nullptr, nullptr, nullptr, nullptr, &features);
  g_math = (features & CPU_FEATURE_SSE_FP) ? math_vector_set() : math_plain_set();
}

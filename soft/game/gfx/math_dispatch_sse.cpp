// The vector (SSE) set of the 4x4 routine table: whole-row arithmetic on aligned rows, the
// processor's approximate reciprocal square root, and the cosine index formed from the sine's.
#include <xmmintrin.h>

#include "gfx/math.h"
#include "gfx/math_local.h"

namespace math_local {
namespace {

inline __m128 row(const matrix44 *a, int i) { return _mm_load_ps(a->m[i]); }
inline void store_row(matrix44 *a, int i, __m128 v) { _mm_store_ps(a->m[i], v); }

// v*A for one point: x*row0 + y*row1 + z*row2 + row3, in the plain set's order of operations.
inline void transform_one(__m128 r0, __m128 r1, __m128 r2, __m128 r3, vec3 *v) {
  __m128 acc = _mm_mul_ps(_mm_set1_ps(v->x), r0);
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(v->y), r1));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(v->z), r2));
  acc = _mm_add_ps(acc, r3);
  alignas(16) float out[4];
  _mm_store_ps(out, acc);
  v->x = out[0];
  v->y = out[1];
  v->z = out[2];
}

void v_transform1(const matrix44 *a, vec3 *v) { transform_one(row(a, 0), row(a, 1), row(a, 2), row(a, 3), v); }
void v_transform2(const matrix44 *a, vec3 *v0, vec3 *v1) {
  __m128 r0 = row(a, 0), r1 = row(a, 1), r2 = row(a, 2), r3 = row(a, 3);
  transform_one(r0, r1, r2, r3, v0);
  transform_one(r0, r1, r2, r3, v1);
}
void v_transform4(const matrix44 *a, vec3 *v0, vec3 *v1, vec3 *v2, vec3 *v3) {
  __m128 r0 = row(a, 0), r1 = row(a, 1), r2 = row(a, 2), r3 = row(a, 3);
  transform_one(r0, r1, r2, r3, v0);
  transform_one(r0, r1, r2, r3, v1);
  transform_one(r0, r1, r2, r3, v2);
  transform_one(r0, r1, r2, r3, v3);
}

// row_i <- c*row_i + s*row_j, row_j <- c*row_j - s*row_i.
inline void rotate_rows(matrix44 *a, int i, int j, float angle) {
  const float *t = vec_get_sin_table();
  __m128 s = _mm_set1_ps(t[sin_index(angle)]), c = _mm_set1_ps(t[cos_index(angle)]);
  __m128 ri = row(a, i), rj = row(a, j);
  store_row(a, i, _mm_add_ps(_mm_mul_ps(c, ri), _mm_mul_ps(s, rj)));
  store_row(a, j, _mm_sub_ps(_mm_mul_ps(c, rj), _mm_mul_ps(s, ri)));
}
void v_rotate_x(matrix44 *a, float angle) { rotate_rows(a, 1, 2, angle); }
void v_rotate_y(matrix44 *a, float angle) { rotate_rows(a, 2, 0, angle); }
void v_rotate_z(matrix44 *a, float angle) { rotate_rows(a, 0, 1, angle); }

void v_scale(matrix44 *a, const vec3 *v) {
  store_row(a, 0, _mm_mul_ps(row(a, 0), _mm_set1_ps(v->x)));
  store_row(a, 1, _mm_mul_ps(row(a, 1), _mm_set1_ps(v->y)));
  store_row(a, 2, _mm_mul_ps(row(a, 2), _mm_set1_ps(v->z)));
}

float v_rsqrt(float f) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(f))); }
float v_sqrt(float f) { return 1.0f / v_rsqrt(f); }

void v_translate(matrix44 *a, const vec3 *v) {
  alignas(16) float keep[4];
  _mm_store_ps(keep, row(a, 3));
  __m128 acc = _mm_mul_ps(_mm_set1_ps(v->x), row(a, 0));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(v->y), row(a, 1)));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(v->z), row(a, 2)));
  __m128 r3 = _mm_add_ps(row(a, 3), acc);
  _mm_store_ps(a->m[3], r3);
  a->m[3][3] = keep[3];  // only x, y, z of the translation move
}

void v_multiply(matrix44 *a, const matrix44 *b) {
  __m128 a0 = row(a, 0), a1 = row(a, 1), a2 = row(a, 2), a3 = row(a, 3);
  for (int i = 0; i < 4; i++) {
    __m128 acc = _mm_mul_ps(_mm_set1_ps(b->m[i][0]), a0);
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(b->m[i][1]), a1));
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(b->m[i][2]), a2));
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(b->m[i][3]), a3));
    store_row(a, i, acc);
  }
}

inline __m128 cross3(__m128 a, __m128 b) {
  __m128 a_yzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 b_yzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 c = _mm_sub_ps(_mm_mul_ps(a, b_yzx), _mm_mul_ps(a_yzx, b));
  return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}

// The vector's xyz scaled by the approximate 1/|xyz|; w becomes 0 for crosses (their w is 0).
inline __m128 normalise3(__m128 v) {
  __m128 sq = _mm_mul_ps(v, v);
  __m128 sum = _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_shuffle_ps(sq, sq, 2));
  __m128 inv = _mm_rsqrt_ss(sum);
  return _mm_mul_ps(v, _mm_shuffle_ps(inv, inv, 0));
}

void v_blend(float t, matrix44 *a, const matrix44 *b) {
  __m128 tt = _mm_set1_ps(t);
  __m128 l[4];
  for (int i = 0; i < 4; i++) l[i] = _mm_add_ps(row(a, i), _mm_mul_ps(tt, _mm_sub_ps(row(b, i), row(a, i))));
  const __m128 mask_xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  __m128 r0 = _mm_and_ps(l[0], mask_xyz), r1 = _mm_and_ps(l[1], mask_xyz);
  __m128 c = cross3(r0, r1);
  __m128 n = cross3(r1, c);
  alignas(16) float keep1[4];
  _mm_store_ps(keep1, l[1]);
  store_row(a, 0, normalise3(n));
  store_row(a, 1, normalise3(r1));
  a->m[1][3] = keep1[3];
  store_row(a, 2, normalise3(c));
  store_row(a, 3, l[3]);
}

void v_pose_zxy(matrix44 *out, const vec3 *pos, const vec3 *rot) {
  const float *t = vec_get_sin_table();
  uint32_t iy = sin_index(rot->y), ip = sin_index(rot->x), ir = sin_index(rot->z);
  float sy = t[iy], cy = t[(iy + 0x4000) & 0xFFFF];
  float sp = t[ip], cp = t[(ip + 0x4000) & 0xFFFF];
  float sr = t[ir], cr = t[(ir + 0x4000) & 0xFFFF];
  store_row(out, 0, _mm_setr_ps(cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy, 0.0f));
  store_row(out, 1, _mm_setr_ps(cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, 0.0f));
  store_row(out, 2, _mm_setr_ps(cp * sy, -sp, cp * cy, 0.0f));
  store_row(out, 3, _mm_setr_ps(pos->x, pos->y, pos->z, 1.0f));
}

void v_identity(matrix44 *a) {
  store_row(a, 0, _mm_setr_ps(1, 0, 0, 0));
  store_row(a, 1, _mm_setr_ps(0, 1, 0, 0));
  store_row(a, 2, _mm_setr_ps(0, 0, 1, 0));
  store_row(a, 3, _mm_setr_ps(0, 0, 0, 1));
}

}  // namespace

void fill_vector_set(math_dispatch *d) {
  d->blend = v_blend;
  d->transform2 = v_transform2;
  d->rotate_x = v_rotate_x;
  d->transform1 = v_transform1;
  d->scale = v_scale;
  d->sqrt = v_sqrt;
  d->rotate_z = v_rotate_z;
  d->transform4 = v_transform4;
  d->rsqrt = v_rsqrt;
  d->rotate_y = v_rotate_y;
  d->translate = v_translate;
  d->multiply = v_multiply;
  d->pose_zxy = v_pose_zxy;
  d->identity = v_identity;
}

}  // namespace math_local

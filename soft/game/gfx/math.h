// The game's math library: vector, angle and matrix conventions, the shared sine table, 3x4
// matrix routines, the 521-word random generator and the table of 4x4 routines.
//
// Row vectors: p' = p*M. Rotation rows are the local axes in the parent frame, the translation
// is the last row. Rx(a) = rows (1,0,0) (0,c,s) (0,-s,c); Ry(a) = (c,0,-s) (0,1,0) (s,0,c);
// Rz(a) = (c,s,0) (-s,c,0) (0,0,1). An Euler rotation (x, y, z) means Rz(z)*Rx(x)*Ry(y): roll,
// then pitch, then yaw. Object angles are degrees; 16-bit angles count 65536 per turn.
// Everything here runs in the "MAIN LOOP" thread unless a declaration says otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

struct vec3 {
  float x, y, z;
};
struct pose {
  vec3 pos;
  vec3 rot;  // pitch x, yaw y, roll z
};
// Rows 0-2 rotation, row 3 translation: p' = p*R + t.
struct matrix34 {
  float m[4][3];
};
// Row-major m[row][column]; aligned for the vector routines' whole-row loads.
struct alignas(16) matrix44 {
  float m[4][4];
};
static_assert(sizeof(vec3) == 12 && sizeof(pose) == 24);
static_assert(sizeof(matrix34) == 48 && sizeof(matrix44) == 64);

// Sine table and angles ----------------------------------------------------------------------
constexpr float k_angle16_per_rad = 10430.378f;
// The 65536-entry table, entry i = sin(2*pi*i/65536); cosine at index + 0x4000. Thread-safe.
const float *vec_get_sin_table();
// table[trunc(a * 10430.378) & 0xFFFF], a in radians (truncation toward zero).
float vec_sin_rad(float a);
// table[trunc(a * 10430.378 + 16384) & 0xFFFF].
float vec_cos_rad(float a);
// trunc(atan2(y, x) * 10430.378), not masked: -32768..32768.
int32_t vec_atan2_angle16(float y, float x);
// Degrees (exact functions): the zxy angles that turn the -z axis towards `dir`; roll 0.
void vec_dir_to_angles(float *pitch, float *yaw, float *roll, const vec3 *dir);

// 3x4 matrices (degrees unless the name ends in rad; "pre-multiply" is M <- R*M) -------------
matrix34 *mtx_identity(matrix34 *m);
void mtx_transform_vec(const matrix34 *m, vec3 *v);  // v <- v*R + t
void mtx_transform_xyz(const matrix34 *m, float *x, float *y, float *z);
void mtx_translate_local(matrix34 *m, float x, float y, float z);  // t += x*row0 + y*row1 + z*row2
// Pre-multiplies by Rz(roll)*Rx(pitch)*Ry(yaw); all-zero angles leave m unchanged.
void mtx_rotate_ypr_rad(matrix34 *m, float yaw, float pitch, float roll);
void mtx_rotate_ypr_deg(matrix34 *m, float yaw, float pitch, float roll);
// Translation (x, y, z), rotation Rz(roll)*Rx(pitch)*Ry(yaw) (exactly identity for zero angles).
void mtx_set_pos_ypr_deg(matrix34 *m, float x, float y, float z, float yaw, float pitch, float roll);
// Pre-multiplies by Ry(c)*Rx(b)*Rz(a); (-roll, -pitch, -yaw) undoes mtx_rotate_ypr_deg.
void mtx_rotate_rpy_deg(matrix34 *m, float a, float b, float c);
// Rotation Ry(c)*Rx(b)*Rz(a), translation (d, e, f)*R: with the negated pose of an object, the
// world-to-local transform.
void mtx_set_inv_pose_deg(matrix34 *m, float a, float b, float c, float d, float e, float f);
// The Euler angles (pitch x, yaw y, roll z, degrees) of mtx_set_pos_ypr_deg's rotation.
void mtx_get_ypr_deg(float *x, float *y, float *z, const matrix34 *m);
void mtx_get_ypr_deg_v(vec3 *out, const matrix34 *m);
// Selects the exact sine and cosine for the 3x4 rotation builders (the matrix stack's reset).
void mtx_use_exact_trig();

// Identity rotation with row 3 = (p, 1).
matrix44 *mtx4_set_translation(matrix44 *out, const vec3 *p);

// Random generator (521-word lagged generator, taps 32 and 521) ------------------------------
void rnd_seed(uint32_t seed);
uint32_t rnd_next();
uint32_t rnd_next16();  // rnd_next() >> 16
// (n * (rnd_next() >> 16)) >> 16 in 32-bit unsigned: 0..n-1 for 1 <= n <= 65536, 0 for n = 0.
int rnd_below(int n);

// Small utilities -----------------------------------------------------------------------------
void util_split_seconds(int seconds, int *out_minutes, int *out_seconds);
int util_bytes_differ(const void *a, const void *b, size_t n);  // 1 at the first difference
int util_zero_fill(void *buffer, size_t n);                      // 0

// Rectangles through the 2D queue: outline (four lines) and fill around the centre (x, y) with
// corners (x - w/2, y - h/2) and (x + w/2, y + h/2), halves rounded toward zero; layer 1 unless
// given; fills blend with inverse source alpha. util_rect_fill spans (x, y)..(x + w, y + h).
void util_rect_outline(int x, int y, int w, int h, uint32_t color);
void util_rect_outline_layer(int x, int y, int w, int h, uint32_t color, int layer);
void util_rect_fill_centred(int x, int y, int w, int h, uint32_t color);
void util_rect_fill(int x, int y, int w, int h, uint32_t color);

// The 4x4 routine table ----------------------------------------------------------------------
// A, B: matrix44 (16-byte aligned); angles in radians; "pre-multiply" is A <- R*A. The table
// operations (rotations and pose builders) take their sines from the sine table.
struct math_dispatch {
  void (*euler_yzx)(vec3 *out, const matrix44 *a);
  void (*blend)(float t, matrix44 *a, const matrix44 *b);  // a <- a towards b, axes rebuilt
  void (*rot_identity)(matrix44 *a);                       // 3x3 part identity
  void (*transform2)(const matrix44 *a, vec3 *v0, vec3 *v1);  // v <- v*A, in place
  void (*rotate_x)(matrix44 *a, float angle);
  void (*transform1)(const matrix44 *a, vec3 *v);
  void (*euler_yxz)(vec3 *out, const matrix44 *a);
  void (*scale)(matrix44 *a, const vec3 *v);  // row i <- v_i * row i
  float (*sqrt)(float f);
  // R = Ry(v.y)*Rx(v.x)*Rz(v.z), row 3 = p*R.
  void (*inverse_pose_yxz)(matrix44 *out, const vec3 *rot, const vec3 *pos);
  // Squared distance of p from the line through q along d (d = 0 counts as |d|^2 = 0.0001).
  float (*dist2_point_line)(const vec3 *p, const vec3 *d, const vec3 *q);
  void (*euler_zxy)(vec3 *out, const matrix44 *a);  // inverse of pose_zxy
  void (*transpose)(matrix44 *a);
  void (*rotate_z)(matrix44 *a, float angle);
  void (*euler_zyx)(vec3 *out, const matrix44 *a);
  void (*transform4)(const matrix44 *a, vec3 *v0, vec3 *v1, vec3 *v2, vec3 *v3);
  float (*rsqrt)(float f);
  void (*rotate_y)(matrix44 *a, float angle);
  float (*dist2)(const vec3 *p, const vec3 *q);
  void (*euler_xyz)(vec3 *out, const matrix44 *a);
  void (*translate)(matrix44 *a, const vec3 *v);  // translation in the local frame
  void (*multiply)(matrix44 *a, const matrix44 *b);  // a <- b*a
  void (*euler_xzy)(vec3 *out, const matrix44 *a);
  void (*pose_zxy)(matrix44 *out, const vec3 *pos, const vec3 *rot);  // Rz*Rx*Ry, row 3 = pos
  void (*pose_xzy)(matrix44 *out, const vec3 *pos, const vec3 *rot);  // Rx*Rz*Ry
  void (*pose_yxz)(matrix44 *out, const vec3 *pos, const vec3 *rot);  // Ry*Rx*Rz
  void (*identity)(matrix44 *a);
};
static_assert(sizeof(math_dispatch) == 27 * sizeof(void (*)()), "27 routines");

// The live table; empty until mtx_init_dispatch.
extern math_dispatch g_math;
// Fills g_math from the processor's features (cpu_get_info): the vector set when bit 0x40 (SSE)
// is set, else the plain set.
void mtx_init_dispatch();
// The two sets, for tests and benchmarks. Where the vector instructions are missing from the
// build, the vector set is the plain one.
const math_dispatch &math_plain_set();
const math_dispatch &math_vector_set();

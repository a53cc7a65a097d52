// Shared pieces of the two routine sets of the math library.
#pragma once
#include "gfx/math.h"

namespace math_local {

// The sine-table index of radians, as the original's truncating conversion gives it
// (out-of-range values give index 0).
inline uint32_t angle_index(float scaled) {
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFFF;
}
inline uint32_t sin_index(float a) { return angle_index(a * k_angle16_per_rad); }
inline uint32_t cos_index(float a) { return angle_index(a * k_angle16_per_rad + 16384.0f); }

// The routines both sets share.
void euler_yzx(vec3 *out, const matrix44 *a);
void rot_identity(matrix44 *a);
void euler_yxz(vec3 *out, const matrix44 *a);
void inverse_pose_yxz(matrix44 *out, const vec3 *rot, const vec3 *pos);
float dist2_point_line(const vec3 *p, const vec3 *d, const vec3 *q);
void euler_zxy(vec3 *out, const matrix44 *a);
void transpose(matrix44 *a);
void euler_zyx(vec3 *out, const matrix44 *a);
float dist2(const vec3 *p, const vec3 *q);
void euler_xyz(vec3 *out, const matrix44 *a);
void euler_xzy(vec3 *out, const matrix44 *a);
void pose_xzy(matrix44 *out, const vec3 *pos, const vec3 *rot);
void pose_yxz(matrix44 *out, const vec3 *pos, const vec3 *rot);

// Fills the 14 routines of the vector set (the plain ones where the build has no vector set).
void fill_vector_set(math_dispatch *d);

}  // namespace math_local

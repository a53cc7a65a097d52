// Vector, pose and colour helpers of the renderer, in radians with the exact functions.
// Direction convention: yaw 0 and pitch 0 look along +z; positive yaw turns towards +x,
// positive pitch towards -y.
#pragma once
#include <cstdint>

#include "gfx/math.h"

struct m3d_angles {
  float pitch, yaw, roll;  // radians
};

// Scales v to length 1; the zero vector and vectors of length exactly 1 stay as they are.
void m3d_normalize(vec3 *v);
// The angles that look along `dir` (roll 0); (0, 0, 0) for the zero vector.
void m3d_vec_to_angles(const vec3 *dir, m3d_angles *out);
// (sin yaw * cos pitch, sin(-pitch), cos yaw * cos pitch); roll is ignored.
void m3d_angles_to_dir(const m3d_angles *angles, vec3 *out);
// The angles looking from `from` to `to`; (0, 0, 0) when they differ only in height. Nothing
// when either point is null.
void m3d_look_angles(const vec3 *from, const vec3 *to, m3d_angles *out);
// out = normalised (to - from); nothing when either point is null.
void m3d_dir_between(const vec3 *from, const vec3 *to, vec3 *out);
float m3d_distance(const vec3 *a, const vec3 *b);     // 0 when either is null
float m3d_distance_sq(const vec3 *a, const vec3 *b);  // 0 when either is null
// Per ARGB channel a + trunc((b - a) * t), masked to 8 bits.
void m3d_lerp_argb(uint32_t a, uint32_t b, float t, uint32_t *out);
// Positions linearly, the three angles (radians) the shorter way round; out may be a or b.
void m3d_lerp_pose(const pose *a, const pose *b, float t, pose *out);
// The smallest 2^k (k = 0..30) not below n; 0 when n <= 0 or n > 2^30.
int32_t m3d_next_pow2(int32_t n);

// Vector, pose and colour helpers of the renderer.
#include "gfx/m3d.h"

#include <cmath>

void m3d_normalize(vec3 *v) {
  if (v->x == 0.0f && v->y == 0.0f && v->z == 0.0f) return;
  float l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (l == 1.0f || l == 0.0f) return;
  float k = 1.0f / l;
  v->x *= k;
  v->y *= k;
  v->z *= k;
}

void m3d_vec_to_angles(const vec3 *dir, m3d_angles *out) {
  if (dir->x == 0.0f && dir->y == 0.0f && dir->z == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  float hh = dir->x * dir->x + dir->z * dir->z;
  float h = hh == 0.0f ? 1.2e-13f : std::sqrt(hh);
  *out = {-std::atan2(dir->y, h), std::atan2(dir->x, dir->z), 0.0f};
}

void m3d_angles_to_dir(const m3d_angles *a, vec3 *out) {
  float cp = std::cos(a->pitch);
  *out = {std::sin(a->yaw) * cp, std::sin(-a->pitch), std::cos(a->yaw) * cp};
}

void m3d_look_angles(const vec3 *from, const vec3 *to, m3d_angles *out) {
  if (!from || !to) return;
  float dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
  if (dx == 0.0f && dz == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  float h = std::sqrt(dx * dx + dz * dz);
  *out = {std::atan2(-dy, h), std::atan2(dx, dz), 0.0f};
}

void m3d_dir_between(const vec3 *from, const vec3 *to, vec3 *out) {
  if (!from || !to) return;
  *out = {to->x - from->x, to->y - from->y, to->z - from->z};
  m3d_normalize(out);
}

float m3d_distance_sq(const vec3 *a, const vec3 *b) {
  if (!a || !b) return 0.0f;
  float x = b->x - a->x, y = b->y - a->y, z = b->z - a->z;
  return x * x + y * y + z * z;
}

float m3d_distance(const vec3 *a, const vec3 *b) { return std::sqrt(m3d_distance_sq(a, b)); }

void m3d_lerp_argb(uint32_t a, uint32_t b, float t, uint32_t *out) {
  uint32_t r = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    float d = static_cast<float>(cb - ca) * t;
    int step = std::isfinite(d) && std::fabs(d) < 2147483520.0f ? static_cast<int>(d) : 0;
    r |= static_cast<uint32_t>((ca + step) & 0xFF) << shift;
  }
  *out = r;
}

void m3d_lerp_pose(const pose *a, const pose *b, float t, pose *out) {
  constexpr float k_pi = 3.1415927f, k_two_pi = 6.2831855f;
  pose pa = *a, pb = *b;
  out->pos = {pa.pos.x + (pb.pos.x - pa.pos.x) * t, pa.pos.y + (pb.pos.y - pa.pos.y) * t,
              pa.pos.z + (pb.pos.z - pa.pos.z) * t};
  auto angle = [&](float x, float y) {
    float d = y - x;
    if (d > k_pi) d -= k_two_pi;
    if (d < -k_pi) d += k_two_pi;
    return x + d * t;
  };
  out->rot = {angle(pa.rot.x, pb.rot.x), angle(pa.rot.y, pb.rot.y), angle(pa.rot.z, pb.rot.z)};
}

int32_t m3d_next_pow2(int32_t n) {
  if (n <= 0 || n > (1 << 30)) return 0;
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

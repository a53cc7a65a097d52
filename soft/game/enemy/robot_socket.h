// Gun sockets of the machines: a socket's world point and firing direction (its z axis).
#pragma once
#include "enemy/stage_script.h"
#include "gfx/math.h"
#include "gfx/object.h"

#include <cmath>

// 0 when the model has no such null (point and direction then 0).
inline int socket_pose(model_object *m, const char *name, vec3 *pos, vec3 *dir, float advance = 0.0f) {
  matrix44 w{};
  *pos = *dir = vec3{0, 0, 0};
  if (!m || !stage_boss_matrix(m, name, &w)) return 0;
  vec3 z{w.m[2][0], w.m[2][1], w.m[2][2]};
  const float n = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
  if (n > 0) z = vec3{z.x / n, z.y / n, z.z / n};
  actor_muzzle_advance(&w, advance);
  *dir = z;
  *pos = vec3{w.m[3][0], w.m[3][1], w.m[3][2]};
  return 1;
}

// A direction turned by a pitch and a yaw (degrees) in its own frame.
inline vec3 direction_spread(const vec3 &dir, float pitch, float yaw) {
  float p = 0, y = 0, r = 0;
  vec_dir_to_angles(&p, &y, &r, &dir);
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, 0, 0, 0, y + yaw, p + pitch, 0);
  vec3 v{0, 0, -1};
  mtx_transform_vec(&m, &v);
  return v;
}

// Aiming joints and turning toward path points, and footsteps that read the ground.
#include "stage/actor_toolkit.h"

#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_links.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {
constexpr float kToDeg = 180.0f / 3.14159265358979f;
}

int actor_joint_aim_angles(model_object *m, const char *joint, const vec3 *target, vec3 *out) {
  *out = vec3{0, 0, 0};
  model_joint *j = m ? obj_find_joint(m, joint) : nullptr;
  if (!j) return 0;
  // The target in the joint's frame (rows of the world matrix are its axes).
  const matrix44 &w = j->world;
  const vec3 d{target->x - w.m[3][0], target->y - w.m[3][1], target->z - w.m[3][2]};
  float l[3];
  for (int r = 0; r < 3; ++r) {
    const float n = std::sqrt(w.m[r][0] * w.m[r][0] + w.m[r][1] * w.m[r][1] + w.m[r][2] * w.m[r][2]);
    l[r] = n > 0 ? (d.x * w.m[r][0] + d.y * w.m[r][1] + d.z * w.m[r][2]) / n : 0.0f;
  }
  const float flat = std::sqrt(l[0] * l[0] + l[2] * l[2]);
  out->x = j->override_rot.x - std::atan2(l[1], flat) * kToDeg;
  out->y = j->override_rot.y + std::atan2(l[0], l[2]) * kToDeg;
  out->x = actor_angle_wrap180(out->x);
  out->y = actor_angle_wrap180(out->y);
  return 1;
}

float actor_yaw_delta_to_point(actor *a, int point, float offset) {
  vec3 p{};
  if (!actor_path_point_pos(a, point, &p.x, &p.y, &p.z)) return 0.0f;
  return actor_yaw_delta_offset(&a->base, &p, offset);
}

int actor_footstep_sound_ground(actor *a, const char *null_name, int8_t *counter, int sound,
                                float near_dist, float far_dist) {
  pose null_pose;
  if (!a->model || !actor_links_null_world(a->model, null_name, &null_pose)) return 0;
  ground_hit g{};
  float ground = a->base.pos.y;
  if (hit_ground_probe(null_pose.pos.x, null_pose.pos.y + 1.0f, null_pose.pos.z, a->display, &g)) ground = g.height;
  if (!actor_footstep_count(counter, null_pose.pos.y < ground + 0.2f)) return 0;
  actor_sound_falloff(sound, &null_pose.pos, near_dist, far_dist);
  return 1;
}

// Turning toward path points, and footsteps that read the ground.
#include "stage/actor_toolkit.h"

#include "stage/actor.h"
#include "stage/actor_links.h"
#include "stage/hit_probe.h"

#include <cmath>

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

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


// Joint aiming for the bosses until the walking machines' toolkit file lands.
#include "stage/actor_toolkit.h"

#include "gfx/object.h"

#include <cmath>

namespace {
// Finds the two angles in degrees that turn a named joint towards a world position.
constexpr float kDeg = 57.295776f;
}

int actor_joint_aim_angles(model_object *model, const char *joint, const vec3 *target, vec3 *out) {
  *out = vec3{0, 0, 0};
  model_joint *j = model ? obj_find_joint(model, joint) : nullptr;
  if (!j || !target) return 0;
  // The angles are measured in the parent's frame, or the model's for a root joint.
  const matrix44 &frame = j->parent ? j->parent->world : model->world;
  const float d[3] = {target->x - j->world.m[3][0], target->y - j->world.m[3][1], target->z - j->world.m[3][2]};
  float local[3];
  for (int r = 0; r < 3; ++r) {
    const float *axis = frame.m[r];
    // Dividing by the axis length takes scale out; a collapsed axis counts 0.
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    local[r] = len > 1e-6f ? (d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / len : 0.0f;
  }
  const float flat = std::sqrt(local[0] * local[0] + local[2] * local[2]);
  // A local offset of (0, 1, 1) gives x = -45 and y = 0.
  out->x = -std::atan2(local[1], flat) * kDeg;
  out->y = std::atan2(local[0], local[2]) * kDeg;
  return 1;
}

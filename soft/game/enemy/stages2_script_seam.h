// Temporary: the shared script helpers until they are merged in.
#pragma once
#include "gfx/math.h"
#include "stage/actor_toolkit.h"
#include "stage/stage_timeline.h"

#include <cmath>

// Runs the stage timeline and turns a camera toward a point; both are thin wrappers that keep no
// state of their own.
inline void stage_script_timeline(const stage_event *table, uint32_t *done_mask) {
  stage_timeline_run(table, done_mask);
}
inline float stage_ease(float value, float target, float rate) { return value + (target - value) * rate; }
// Approach, distance and oscillator are ignored here, so only the rotation changes; the aim angles
// go from degrees to radians and take over the camera's roll.
inline void stage_lookat_apply(pose *camera, const vec3 *point, float blend, float, float, const oscillator *) {
  vec3 aim;
  actor_aim_angles(&camera->pos, point, &aim);
  const vec3 a_rot{aim.x * 0.017453292f, aim.y * 0.017453292f, camera->rot.z};
  matrix44 a, b;
  g_math.pose_zxy(&a, &camera->pos, &a_rot);
  g_math.pose_zxy(&b, &camera->pos, &camera->rot);
  g_math.blend(blend, &a, &b);
  g_math.euler_zxy(&camera->rot, &a);
}

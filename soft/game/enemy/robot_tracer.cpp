// The robots' tracers: the heavy one from the right gun, the light one from the left; where one
// strikes, dust on the lens close to the camera, else an impact, on frames with bit 1 of the area
// frame set.
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "enemy/robot.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"

void robot_tracer_strike(const vec3 &p, float camera_distance) {
  if ((actor_stage_progress().area_frame & 2) == 0) return;
  if (camera_distance < 1.0f) fx_spawn_lens_dust(1);
  else fx_spawn_impact(p.x, p.y, p.z, 11);
}

void robot_fire_tracer(int right, const vec3 *start, const vec3 *direction, float speed) {
  if (actor_get_ceasefire()) return;
  tracer_spawn(right ? 1 : 0, start, direction, speed, robot_tracer_strike);
}

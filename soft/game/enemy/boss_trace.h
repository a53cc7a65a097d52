// The stage trace's line for a boss or walker: its kind row, slot, state, step and hit points.
#pragma once
#include "core/run_trace.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"

inline void boss_trace(const actor *a, int row, const char *what) {
  stage_trace("BOSS row %d slot %d state %d step %d hp %d %s", row, a->slot, a->state, a->step, a->hit_points, what);
}

// Every sixth frame of `frames`, the stage trace's aiming point of a figure without part markers:
// its joint's world point as a "BOSS part" line (part 0, the figure's hit points).
inline void boss_trace_joint(const actor *a, const char *joint, int frames) {
  if (!stage_trace_on() || frames % 6 != 1 || !a->model) return;
  const model_joint *j = obj_find_joint(a->model, joint);
  if (!j) return;
  const vec3 p{j->world.m[3][0], j->world.m[3][1], j->world.m[3][2]};
  trace_boss_part(0, a->hit_points, &p);
}

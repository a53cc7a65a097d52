// The stage trace's line for a boss or walker: its kind row, slot, state, step and hit points.
#pragma once
#include "stage/actor.h"
#include "stage/enemy_set.h"

inline void boss_trace(const actor *a, int row, const char *what) {
  stage_trace("BOSS row %d slot %d state %d step %d hp %d %s", row, a->slot, a->state, a->step, a->hit_points, what);
}

// The stage start and the per-frame stage work, in the order the game flow runs them.
#pragma once

// Start, step 0: the map load starts, the matrix stack and display objects are cleared and the
// stage's scene is set up.
void stage_start_begin(int stage);
// One step of the rest of the start (map, object pools, enemy set, environment record 0): 1 when
// the stage runs.
int stage_start_step();
// One frame of a running stage: hit flags roll over, model objects and display objects update.
void stage_frame();

// The stage start and the per-frame stage work.
#include "stage/stage_start.h"

#include "core/log.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/matrix_stack.h"
#include "gfx/motion.h"
#include "stage/hit.h"
#include "stage/prop.h"
#include "stage/stage_info.h"
#include "stage/stage_map.h"

namespace {
// Starts a stage over several frames and runs its per-frame work. stage_start_begin must come
// first: it stores the stage and sets step 1, and stage_start_step is then called until it gives
// 1.
int g_stage = 0;
int g_step = 0, g_frames = 0;
constexpr int kEnemySetFrames = 300;  // a set that never loads does not hold the stage
}  // namespace

void stage_start_begin(int stage) {
  g_stage = stage;
  stage_map_load_start(stage);
  mtx_stack_reset();
  dlist_init();
  stage_scene_setup(stage);
  g_step = 1;
  g_frames = 0;
}

int stage_start_step() {
  ++g_frames;
  switch (g_step) {
  case 1:
    if (!stage_map_load_step()) return 0;
    load_reset_objects();
    g_step = 2;
    [[fallthrough]];
  case 2:
    // The 300 frames run from stage_start_begin, so the time the map load took counts towards
    // them.
    if (!load_stage_eset(g_stage, 1) && g_frames < kEnemySetFrames) return 0;
    if (g_frames >= kEnemySetFrames) sys_log("STAGE: the enemy set of stage %d did not load\n", g_stage);
    stage_env_apply(g_stage, 0, nullptr);
    g_step = 3;
    return 1;
  default:
    // Calls after the start has finished keep giving 1.
    return g_step == 3;
  }
}

void stage_frame() {
  hit_frame_end();
  obj_update_all();
  dlist_update();
}

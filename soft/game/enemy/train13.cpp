// The stage-13 train cars (object kind row 6): a car model of pack "S2" by MOVE riding its path.
#include "enemy/enemy.h"

#include "core/sound.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"

namespace {

// Shows one of three car models and moves it along the actor's path while playing a sound. Init
// sets up the cursor and picks the car; main advances the cursor and copies its pose to the actor
// until the path ends. Without path mode 1, main returns at once.
struct train_work {
  uint32_t cursor;
};

}  // namespace

void train13_init(actor *a) {
  train_work *w = actor_work<train_work>(a);
  *w = train_work{};
  if (a->model) {
    obj_delete(a->model);
    a->model = nullptr;
  }
  if (a->placement.path_mode == 1)
    w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(1.0f), 0, 0);
  static constexpr const char *kCars[3] = {"ZL_TRAINA", "ZL_TRAINB", "ZL_TRAINC"};
  // A move above 2 falls back to the first car: 5 gives ZL_TRAINA.
  const int move = a->placement.move <= 2 ? a->placement.move : 0;
  if (a->display) {
    a->display->model = mdl_find_model("S2", kCars[move]);
    a->display->flags &= ~static_cast<uint32_t>(dobj_active);
  }
  if (stage_trace_on())
    stage_trace("train %d car %s %s", a->placement.id, kCars[move], a->display && a->display->model != mdl_no_model ? "found" : "missing");
  actor_set_state(a, st_wait);
}

void train13_main(actor *a) {
  if (a->placement.path_mode != 1 || a->step != 0) return;
  train_work *w = actor_work<train_work>(a);
  if (a->display) a->display->flags |= dobj_active;
  snd_play_se(211);
  // Leaving step 0 makes later calls return early; the pose is still copied in this frame, so the
  // car rests where the path ends.
  if (actor_path_cursor_step(a, &w->cursor)) {
    actor_next_step(a);
    if (stage_trace_on()) stage_trace("train %d stops at its path end", a->placement.id);
  }
  pose p{};
  if (actor_path_cursor_pose(a, w->cursor, &p)) a->base = p;
}

void train13_dead(actor *) {}
void train13_delete(actor *) {}

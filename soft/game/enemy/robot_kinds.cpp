// The small kinds beside the robot: the standing figure (row 12), the path prop (row 13) and the
// demo soldier (default row 73).
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/game_flow.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"

namespace {

// Cursor handle of the path prop, filled only when path_mode is 1; the other modes leave it 0 and
// path_prop_main returns before reading it.
struct prop_work {
  uint32_t cursor;
};

void figure_init(actor *a) {
  static constexpr const char *kStands[3] = {"brd_stndp", "quad_stndp", "toe_stndp"};
  // A MOVE above 2 would index past the three stands, so it falls back to 0, which also skips the
  // head turn below.
  const int move = a->placement.move <= 2 ? a->placement.move : 0;
  if (a->model) {
    if (motion_task *t = motion_play(a->model, kStands[move])) motion_set_loop(a->model, t, 1);
    if (move != 0) {
      obj_set_joint_override_mode(a->model, "N_head", override_add, 0);
      obj_set_joint_override_rot(a->model, "N_head", 0, -103.0f, 0);
    }
  }
  if (game_get_stage_id() == 8) a->flag_byte = 1;  // as the stage-2 walker marks its placements
  actor_set_state(a, st_wait);
}

void path_prop_init(actor *a) {
  prop_work *w = actor_work<prop_work>(a);
  *w = prop_work{};
  actor_hide(a);
  if (a->placement.path_mode == 1)
    w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(1.0f), 0, 0);
  actor_set_state(a, st_wait);
}

void path_prop_main(actor *a) {
  actor_show(a);
  if (a->placement.move != 0) a->flags &= ~af_shootable;
  // Step 0 is the ride along the path. Once the cursor reports its end the step moves on, and
  // later frames return here with the prop resting at its last pose.
  if (a->placement.path_mode != 1 || a->step != 0) return;
  prop_work *w = actor_work<prop_work>(a);
  if (actor_path_cursor_step(a, &w->cursor)) actor_next_step(a);
  pose p{};
  if (actor_path_cursor_pose(a, w->cursor, &p)) a->base = p;
}

}  // namespace

void robot_part_init(actor *a) {
  if (actor_kind_number(a) == 0) figure_init(a);
  else path_prop_init(a);
}
void robot_part_main(actor *a) {
  if (actor_kind_number(a) == 0) actor_show(a);
  else path_prop_main(a);
}
// The standing figure returns with its state untouched, while the path prop leaves an impact and
// goes straight to DELETE.
void robot_part_dead(actor *a) {
  if (actor_kind_number(a) == 0) return;
  fx_spawn_impact(a->base.pos.x, a->base.pos.y, a->base.pos.z, 14);
  actor_set_state(a, st_delete);
}
void robot_part_delete(actor *) {}

void demo_figure_init(actor *a) {
  a->placement.delete_cond = del_notdel;
  // The condition goes into the actor's own placement and, where there is one, into the record
  // behind placement_ptr as well.
  if (a->placement_ptr) a->placement_ptr->delete_cond = del_notdel;
  if (a->model) motion_play(a->model, "Demo_man_24_pause");
  actor_set_state(a, st_wait);
}
void demo_figure_main(actor *a) {
  const stage_progress sp = actor_stage_progress();
  if (sp.cur_area != 32 && sp.cur_area != 33) {
    actor_hide(a);
    actor_set_state(a, st_delete);
    return;
  }
  // The motion starts on frame 0 of area 33 alone; the step then moves on, so a second pass cannot
  // restart it.
  if (a->step == 0 && sp.cur_area == 33 && sp.area_frame == 0) {
    if (a->model)
      if (motion_task *t = motion_play_fade(a->model, "Demo_man_03")) motion_set_loop(a->model, t, 0);
    actor_next_step(a);
  }
}
void demo_figure_dead(actor *) {}
void demo_figure_delete(actor *) {}

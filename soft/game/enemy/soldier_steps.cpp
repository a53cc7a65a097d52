// Foot soldier steps: entry, path walking, the attack starts and cycle handlers by variant, and
// the pieces the other families share (side programs, hold-or-look, fire and retarget).
#include "enemy/soldier_local.h"

#include "game/game_flow.h"
#include "game/player.h"
#include "stage/area_progress.h"
#include "stage/difficulty.h"
#include "gfx/dlist.h"

#include <cmath>
#include <cstdlib>

namespace {

// Runs a foot soldier through entry, walking, attack start and attack. Each step function returns
// the number of the step to take next: 0 enters, 1 walks, 2 starts an attack, 3 carries it on, and
// 4 is given once the action limit is reached. The soldier's slot holds the state between calls,
// and its phase is shared by the walk, the attack starts and the cycle handlers, so each sequence
// sets it back to 0 before handing over to another. The attack start and the cycle handler are
// both chosen by variant and have to be changed together.
int foot_move(const actor *a) { return a->placement.move <= 15 ? a->placement.move : 0; }

int start(actor *a, const soldier_prog *p, actor *user = nullptr) {
  soldier_start_prog(a, p, user);
  return 3;
}

bool near_trigger(actor *a) {
  const ai_slot *s = soldier_slot(a);
  // Accepts eight frames either side, so a trigger frame of 13 matches frames 5 to 21. -1 means no
  // trigger and never matches.
  return s && s->trigger_frame != -1 &&
         std::abs(soldier_motion().cur_frame(a->model) - s->trigger_frame) <= 8;
}

// Returns 2 to be called again until run_dive has given its cycle code, then starts dive_shoot and
// moves on to the attack.
int dive(actor *a) {
  ai_slot *s = soldier_slot(a);
  switch (s->phase) {
  case 0:
    soldier_start_prog(a, prog_named("run_dive"), nullptr);
    soldier_step_motion_prog(a);
    s->phase = 1;
    return 2;
  case 1:
    soldier_face_camera(a);
    if (soldier_step_motion_prog(a) == code_cycle) s->phase = 2;
    return 2;
  default:
    soldier_start_prog(a, prog_named("dive_shoot"), nullptr);
    soldier_step_motion_prog(a);
    s->phase = 0;
    return 3;
  }
}

int peek(actor *a, int i) {
  ai_slot *s = soldier_slot(a);
  const int v = soldier_variant(a);
  const soldier_prog *out = prog_cover(i, col_out), *shoot = prog_cover(i, col_shoot);
  if (s->phase == 0) {
    // A cover row without an out program, such as row 7, starts its shoot program at once, and the
    // next phase then waits for that program's first code.
    if (out == &prog_none) soldier_start_prog(a, shoot, nullptr);
    else if (v == 23) soldier_start_prog_mirrored(a, out, a);
    else soldier_start_prog(a, out, a);
    s->phase = 1;
    return 2;
  }
  const int code = soldier_step_motion_prog(a);
  soldier_face_camera(a);
  // The throw is made here because this code is used up by the attack start and never reaches
  // foot_attack.
  if (code == code_throw) soldier_throw(a);
  if (code == 0) return 2;
  // Variant 30 is left alone because its shoot program is already running, and a restart would
  // repeat the throw.
  if (v == 23) soldier_start_prog_mirrored(a, shoot, nullptr);
  else if (v != 30) soldier_start_prog(a, shoot, nullptr);
  s->phase = 0;
  return 3;
}

// Cycle handlers: the proposal for the next step.
int cycle_reaim(actor *a, int code) {
  soldier_face_camera(a);
  if (code != code_cycle) return 3;
  ++soldier_slot(a)->actions;
  return 2;
}
// Leaves the looping program running and only counts its cycles, so the aim chosen at the start
// stays.
int cycle_count(actor *a, int code, bool face) {
  if (face) soldier_face_camera(a);
  if (code == code_cycle) ++soldier_slot(a)->actions;
  return 3;
}
int cycle_hide(actor *a, int code) {
  ai_slot *s = soldier_slot(a);
  soldier_face_camera(a);
  switch (s->phase) {
  case 0:
    if (code == code_cycle) s->phase = 1;
    break;
  case 1:
    // After the first full cycle each call has a 1 in 120 chance of changing posture. The next
    // code then counts the action and returns 2, and the attack start chooses the low or the
    // standing program from the posture.
    if (rnd_below(120) == 0) {
      const int posture = soldier_posture(a);
      if (posture == 2) soldier_start_prog(a, prog_named("shoot_hide"), nullptr);
      else if (posture == 3) soldier_start_prog(a, prog_named("hide_shoot"), nullptr);
      s->phase = 2;
    }
    break;
  default:
    if (code != 0) {
      ++s->actions;
      s->phase = 0;
      return 2;
    }
    break;
  }
  return 3;
}
int cycle_walk_on(actor *a, int code) {
  ai_slot *s = soldier_slot(a);
  soldier_face_camera(a);
  const int n = soldier_path_n(a);
  if (code == code_cycle) {
    // Only points between the first and the last send the soldier on. With four points, 1 and 2
    // return to entry, 3 counts an action, and 0 does neither.
    if (a->path_index > 0 && a->path_index < n - 1) {
      s->turning = 1;
      s->move_frames = 0;
      return 0;
    }
    if (a->path_index == n - 1 && a->path_index != 0) ++s->actions;
  }
  return 3;
}
int cycle_lesson(actor *a, int code) {
  ai_slot *s = soldier_slot(a);
  if (a->placement.act_no == 16 && actor_lesson_done()) actor_set_state(a, st_delete);
  else if (a->placement.act_no == 15 && s->phase == 0 && code == code_cycle) {
    // Phase 1 keeps this switch from happening again on later cycles.
    soldier_start_prog(a, prog_hold(2), nullptr);
    s->phase = 1;
  }
  return 3;
}
int cycle_reload(actor *a, int code) {
  ai_slot *s = soldier_slot(a);
  soldier_face_camera(a);
  switch (s->phase) {
  case 0:
    if (code == code_cycle) s->phase = 1;
    break;
  case 1: s->phase = 2; break;
  case 2:
    // The rocket program fires once per start, so the reload is followed by a 2 that starts it
    // afresh.
    soldier_start_prog(a, prog_named("shoot_r_reload"), nullptr);
    s->phase = 3;
    break;
  case 3:
    if (code != code_cycle) break;
    if (game_get_stage_id() == 13) {
      s->phase = 4;
      break;
    }
    ++s->actions;
    s->phase = 0;
    return 2;
  case 4:
    soldier_start_prog(a, prog_named("shoot_r_reload"), nullptr);
    s->phase = 5;
    break;
  default:
    ++s->actions;
    s->phase = 0;
    return 2;
  }
  return 3;
}
}  // namespace

int soldier_return_to_cover(actor *a, int code, int i) {
  ai_slot *s = soldier_slot(a);
  const soldier_prog *back = prog_cover(i, col_back);
  // Rows 3 and 4 have no back program: those soldiers keep shooting and count no actions here.
  if (back == &prog_none) return 3;
  switch (s->phase) {
  case 0:
    if (code == code_cycle) s->phase = 1;
    break;
  case 1:
    soldier_start_prog(a, back, a);
    s->phase = 2;
    break;
  case 2:
    soldier_face_camera(a);
    if (code == code_cycle) {
      s->phase = 3;
      ++s->actions;
    }
    break;
  default:
    // Back in cover, each call has a 1 in 20 chance of going out again. Phase must be 0 by then,
    // because peek starts from it.
    if (rnd_below(20) == 0) {
      s->phase = 0;
      return 2;
    }
    break;
  }
  return 3;
}

namespace {

int foot_cycle(actor *a, int code) {
  const int v = soldier_variant(a);
  switch (v) {
  case 1: case 5: case 25: case 26: case 27: case 28: case 29: return cycle_count(a, code, true);
  case 3: return cycle_hide(a, code);
  case 4: case 31: case 32: case 33: case 34: return cycle_count(a, code, false);
  case 6: case 7: case 8: return cycle_walk_on(a, code);
  case 9: case 10: return cycle_lesson(a, code);
  case 11: return cycle_reload(a, code);
  case 18: case 19: case 20: case 21: case 22: case 23: case 24: return soldier_return_to_cover(a, code, v - 18);
  case 30: return soldier_return_to_cover(a, code, 7);
  default: return cycle_reaim(a, code);
  }
}

}  // namespace

// Shared pieces --------------------------------------------------------------------------------

void soldier_fire(actor *a) {
  // A soldier without a slot, or a passive one, does not fire at all.
  const ai_slot *s = soldier_slot(a);
  if (!s || soldier_is_passive(a)) return;
  if (s->eager) soldier_fire_loadout(a, 0);
  else soldier_fire_simple(a);
}

void soldier_enemy_retarget(actor *a) {
  if (a->placement.category == cat_er && !actor_get_ceasefire()) soldier_retarget(a);
}

void soldier_throw(actor *a) { soldier_throw_grenade(a); }

void soldier_side_start(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s) return;
  // Starts from the present mode, which prog_side changes only when it finds a program.
  int mode = s->move_mode;
  const soldier_prog *p = prog_side(foot_move(a), soldier_moves_right(a), &mode);
  if (!p) return;
  soldier_start_prog(a, p, nullptr);
  s->move_mode = static_cast<uint8_t>(mode);
}

int soldier_hold_or_look(actor *a, bool low) {
  ai_slot *s = soldier_slot(a);
  const int aim = soldier_aim_class(a);
  float x = 0;
  diff_alt_attack_rate(&x);
  int limit = static_cast<int>(std::floor(x * 10.0f));
  if (limit < 1) limit = 1;
  // Out of every 20 starts the first limit ones look instead of shooting, if the soldier is eager.
  // A rate of 0.35 gives 3, so counts 0 to 2 look and 3 to 19 hold. Adding 20 keeps the remainder
  // positive for a negative count.
  const bool look = (s->look_count % 20 + 20) % 20 < limit && s->eager;
  soldier_start_prog(a, look ? (low ? prog_look_low(aim) : prog_look(aim))
                             : (low ? prog_hold_low(aim) : prog_hold(aim)),
                     nullptr);
  ++s->look_count;
  return 3;
}

int soldier_walk_path(actor *a, int code) {
  ai_slot *s = soldier_slot(a);
  const int move = foot_move(a);
  const int v = soldier_variant(a);
  const bool foot = a->kind && a->kind->frame == foot_frame;
  const int cls = a->leader ? 0 : (move >= 13 ? 2 : (move >= 3 && move <= 5 ? 1 : 0));
  // These variants attack at every path point, the others only at the last. A soldier with a
  // leader never does so.
  const bool every = foot && !a->leader && v >= 5 && v <= 7;
  const int n = soldier_path_n(a);
  int result = 1, left = 0;
  if (cls == 1) {
    // Read before soldier_advance, so that it describes the segment being finished.
    const bool last = soldier_on_last_segment(a, a->path_index);
    const bool arrived = soldier_move_to_point(a, &left, s->move_mode) != 0;
    if (arrived && ((last && left == 0) || every) && s->attack_ready) result = 2;
    if (left == 0) {
      soldier_advance(a);
      // The side program is chosen again for the next segment, since the direction may differ.
      if (a->path_index < n - 1 && a->placement.path_mode == 0) soldier_side_start(a);
    }
  } else if (s->phase == 1) {
    // The soldier has arrived and waits here until the motion comes near its trigger frame.
    if (near_trigger(a)) {
      s->phase = 0;
      result = 2;
    }
  } else {
    if (cls == 0) s->move_mode = 1;
    const bool last = soldier_on_last_segment(a, a->path_index);
    const bool arrived = soldier_move_to_point(a, &left, s->move_mode) != 0;
    if (arrived) {
      s->move_frames = 0;
      if (!last && !every) result = 1;
      else if (s->attack_ready) {
        // The attack was already started during the approach, so step 2 is skipped.
        s->attack_ready = 0;
        result = 3;
      } else if (s->trigger_frame != -1) {
        s->phase = 1;
        result = 1;
      } else {
        result = 2;
      }
    }
    if (last || every) soldier_face_camera_on_arrival(a, left);
    else soldier_face_next_on_arrival(a, left);
    // Starts the attack before arrival on the last segment. With a motion of 40 frames this needs
    // fewer than 24 left, and the frame must be near the trigger.
    if (!arrived && last && !s->attack_ready &&
        left < soldier_motion().cur_frame_count(a->model) - 16 && near_trigger(a)) {
      foot_attack_start(a);
      s->attack_ready = 1;
    }
    if (left == 0) {
      soldier_advance(a);
      if (cls == 2 && a->path_index < n - 1 && a->placement.path_mode == 0) soldier_side_start(a);
    }
    ++s->move_frames;
  }
  // The move test is needed because moves 0 to 2 also give fire codes from their run programs.
  if (code == code_fire && (move == 5 || move == 6 || move == 7 || move == 14))
    soldier_fire_loadout(a, 1);
  return result;
}

// Foot soldier ---------------------------------------------------------------------------------

int foot_enter(actor *a) {
  // The soldier stays hidden and in entry until the lesson shot is near.
  if (a->placement.act_no == 16 && !eshot_lesson_shot_near()) {
    if (a->display) a->display->flags &= ~dobj_active;
    return 0;
  }
  const int move = foot_move(a);
  // Move 12 does not walk and goes straight to the attack start.
  if (move == 12) return 2;
  if ((move >= 3 && move <= 5) || move >= 13) {
    soldier_side_start(a);
    return 1;
  }
  soldier_start_prog(a, prog_run(move) ? prog_run(move) : prog_run(0), nullptr);
  soldier_turn_to_target(a);
  return 1;
}

int foot_walk(actor *a) {
  // Stepped before the path is handled, because soldier_walk_path needs this call's code for shots
  // on the move.
  const int code = soldier_step_motion_prog(a);
  switch (a->placement.path_mode) {
  case 0: return soldier_walk_path(a, code);
  case 1: return soldier_jump_points(a) ? 2 : 1;
  default: return 1;
  }
}

// Gives 3 once the attack program runs, 2 while a dive or peek is still under way, and -1 for
// variant 4, which starts nothing.
int foot_attack_start(actor *a) {
  const int v = soldier_variant(a);
  switch (v) {
  case 1: case 7: return start(a, prog_named("hold_shoot_m_f_c"));
  case 2: return soldier_hold_or_look(a, true);
  case 3: {
    const int aim = soldier_aim_class(a);
    return start(a, soldier_posture(a) == 3 ? prog_hold_low(aim) : prog_hold(aim));
  }
  case 4: return -1;
  case 5: return dive(a);
  case 6: return start(a, prog_hold(soldier_aim_class(a)));
  case 8:
    // Between points the soldier stands and shoots; at the first point it dives.
    if (a->path_index > 0 && a->path_index < soldier_path_n(a)) return start(a, prog_hold(2));
    return dive(a);
  case 9: return start(a, prog_named("hold_shoot_m_f_mark"));
  case 10: return start(a, prog_named("Demo_howto_guard"));
  case 11: return start(a, prog_rocket(soldier_aim_class(a)));
  case 12: return start(a, prog_named("attack_grenade"));
  case 13: return start(a, prog_named("seach_enemy_a_attack"));
  case 14: return start(a, prog_named("seach_enemy_b_attack"));
  case 15: return start(a, prog_named("Demo_ally_call_a_loop"));
  case 16: return start(a, prog_named("Demo_ally_call_b_loop"));
  case 17: return start(a, prog_named("Demo_kick"));
  case 18: case 19: case 20: case 21: case 22: case 23: case 24: return peek(a, v - 18);
  case 25: return start(a, prog_table_o(soldier_aim_class(a)));
  case 26: return start(a, prog_table_co(soldier_aim_class(a)));
  case 27: return start(a, prog_table_w(soldier_aim_class(a)));
  case 28: return start(a, prog_table_h(soldier_aim_class(a)));
  case 29: return start(a, prog_table_sh(soldier_aim_class(a)));
  case 30: return peek(a, 7);
  case 31: return start(a, prog_named("Demo_pose_c"));
  case 32: return start(a, prog_named("Demo_pose_d"));
  case 33: return start(a, prog_named("Demo_pose_e"));
  case 34: return start(a, prog_named("Demo_pose_f"));
  default: return soldier_hold_or_look(a, false);
  }
}

int foot_attack(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int code = soldier_step_motion_prog(a);
  // The handler may start another program, but the code read above is still acted on below.
  const int proposal = foot_cycle(a, code);
  if (a->placement.move == 12) ++a->cursor2;
  switch (code) {
  case code_fire: soldier_fire(a); break;
  case code_cycle: soldier_enemy_retarget(a); break;
  case code_swing:
    if (soldier_variant(a) == 12) soldier_sound(a, 174, 174);
    break;
  case code_throw: soldier_throw(a); break;
  case code_rocket: soldier_fire_rocket(a); break;
  case code_player: {
    // Ids 101 to 104 stand for players 0 to 3; other ids fire nothing.
    const int p = a->placement.id - 101;
    if (p >= 0 && p <= 3 && player_is_playing(p)) soldier_fire_at_player(a, p);
    break;
  }
  default: break;
  }
  // A byte22 of 0 sets no limit. Otherwise this overrides the handler's proposal in the same call
  // that counts the last action.
  if (a->placement.byte22 && s->actions >= a->placement.byte22) return 4;
  return proposal;
}

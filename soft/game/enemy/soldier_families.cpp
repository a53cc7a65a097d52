// Steps of the mounted soldier, the scripted figure, the patrol, melee and cover soldiers.
#include "enemy/soldier_local.h"

#include "gfx/object.h"

namespace {

// Mounted soldier ------------------------------------------------------------------------------

struct mount_offset {
  // Seat position relative to the leader's joint, not a world position.
  float x, y, z;
};

// Attaches first, then seats the figure, then starts its program. Every path returns 1, so a
// variant without a program still reaches mounted_wait.
int mounted_enter(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int v = soldier_variant(a), m = a->placement.move;
  if (a->leader && a->leader->model && a->model)
    obj_attach_to_joint(a->leader->model, v == 3 || v == 12 ? "N_trunkB" : "N_body", a->model);
  auto place = [&](mount_offset o) {
    a->base.pos = vec3{o.x, o.y, o.z};
    a->base.rot = vec3{0, 0, 0};
  };
  switch (v) {
  case 0: place({0.48f, -0.24f, 0.08f}); break;
  case 1: place({0.0f, -0.08f, -1.44f}); break;
  // These two go on foot: they take no seat and no mounted program, and mounted_wait moves them
  // along their path.
  case 2: case 13: foot_enter(a); return 1;
  case 3: place({0.0f, 0.6f, 0.0f}); break;
  case 4: place({0.0f, -3.0f, 2.6f}); break;
  case 12: place({0.0f, m == 2 ? 0.1f : 1.2f, 0.0f}); break;
  case 14:
    if (m == 0) soldier_hold_or_look(a, false);
    else if (m == 1) soldier_hold_or_look(a, true);
    else ++s->look_count;
    return 1;
  default: break;
  }
  const soldier_prog *p = prog_mounted(v, m);
  if (!p) return 1;
  // A nonzero MOVE on variants 5 to 11 and 15 plays the same program mirrored, so one table row
  // serves both sides.
  if (v >= 5 && v <= 11 && m != 0) soldier_start_prog_mirrored(a, p, nullptr);
  else if (v == 15 && m != 0) soldier_start_prog_mirrored(a, p, nullptr);
  else soldier_start_prog(a, p, nullptr);
  return 1;
}

// Proposes step 2 when the wait is over. Variants without a case of their own attack after a
// single frame.
int mounted_wait(actor *a) {
  const int v = soldier_variant(a);
  const int code = soldier_step_motion_prog(a);
  if (v == 2 || v == 13) {
    switch (a->placement.path_mode) {
    case 0: return soldier_walk_path(a, code);
    // Holds the step until the jumps have reached the end of the path.
    case 1: return soldier_jump_points(a) ? 2 : 1;
    default: return 1;
    }
  }
  // Variant 3 waits for a fixed moment of the main state, not for its program.
  if (v == 3) return soldier_slot(a)->main_frames >= 334 ? 2 : 1;
  return 2;
}

int mounted_attack_start(actor *a) {
  switch (soldier_variant(a)) {
  case 2: soldier_hold_or_look(a, false); break;
  case 3:
    // start_common passes this value on as the blend flag, so clearing it makes the program start
    // without blending from the previous pose.
    soldier_slot(a)->prog_started = 0;
    soldier_start_prog(a, prog_mounted(3, 0), nullptr);
    break;
  case 13: soldier_start_prog(a, prog_named(rnd_below(2) ? "Demo_pose_e" : "Demo_pose_c"), nullptr); break;
  default: break;
  }
  return 3;
}

// Returns 3 every time, so this step never ends itself. Codes of one program step are handled in
// the same frame, before the retarget.
int mounted_attack(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int v = soldier_variant(a);
  const int code = soldier_step_motion_prog(a);
  if (v == 1 || v == 9) {
    soldier_face_camera(a);
    // Fires on odd counts only, which is every second frame, whatever code the program returns.
    if (s->fire_frames & 1) soldier_fire_burst(a, 0);
    ++s->fire_frames;
  } else if (v == 2) {
    soldier_face_camera(a);
    if (code == code_cycle) ++s->actions;
  } else if (code == code_cycle) {
    ++s->actions;
  }
  if (code == code_fire) soldier_fire(a);
  if (code == code_throw) soldier_throw(a);
  soldier_enemy_retarget(a);
  return 3;
}

// Scripted figure -------------------------------------------------------------------------------

int figure_enter(actor *a) {
  const int v = soldier_variant(a), m = a->placement.move;
  // Stands when prog_figure finds nothing; otherwise the lookup may choose another step.
  int next = 3;
  const soldier_prog *p = prog_figure(v, m, &next);
  if (p) soldier_start_prog(a, p, nullptr);
  // Skips ten frames per unit into the motion, so 3 starts at frame 30. It must follow the start,
  // or it would act on the motion before it.
  if (a->placement.buka) soldier_motion().set_cur_frame(a->model, a->placement.buka * 10);
  if (v == 1 && m == 3) rope_start(a);
  return p ? next : 3;
}

// Variant 1 is carried by the root movement of its motion, the others jump along path points. The
// jump's end result is not used, so the step stays at 1.
int figure_play(actor *a) {
  soldier_step_motion_prog(a);
  if (soldier_variant(a) == 1) soldier_take_root_pos(a);
  else soldier_jump_points(a);
  return 1;
}

int figure_cycle(actor *a) {
  const ai_slot *s = soldier_slot(a);
  const int code = soldier_step_motion_prog(a);
  // The limit is looked at only when a cycle completes, so the motion is not cut off. A limit of 0
  // means none.
  if (code == code_cycle && a->placement.byte22 && s->actions >= a->placement.byte22) return 4;
  return 3;
}

// Patrol soldier --------------------------------------------------------------------------------

int patrol_enter(actor *a) {
  ai_slot *s = soldier_slot(a);
  // Any other MOVE goes on to the walk without starting a program here.
  if (a->placement.move != 0) return 1;
  if (!soldier_on_last_segment(a, a->path_index)) {
    soldier_start_prog(a, prog_named("dush_m"), nullptr);
  } else if (soldier_moves_right(a)) {
    soldier_start_prog(a, prog_named("move_side_drop_l"), nullptr);
    // The mode also sets the pace in soldier_move_to_point: 0.04 a frame here against 0.08 for
    // mode 5 on the other side.
    s->move_mode = 2;
  } else {
    soldier_start_prog(a, prog_named("move_side_drop_r"), nullptr);
    s->move_mode = 5;
  }
  return 1;
}

// Runs point to point up to the last segment, then shifts sideways along it while firing.
int patrol_walk(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int v = soldier_variant(a);
  const int code = soldier_step_motion_prog(a);
  int left = 0;
  if (!soldier_on_last_segment(a, a->path_index)) {
    s->move_mode = 1;
    if (!soldier_move_to_point(a, &left, s->move_mode)) {
      soldier_face_camera_on_arrival(a, left);
      return 1;
    }
    int proposal = 2;
    // With six points, variant 0 runs on after arrivals from index 0, 1 and 2. The arrival from
    // index 3 proposes the attack, and soldier_advance then puts it on the last segment.
    if (a->path_index < soldier_path_n(a) - 3 && v == 0) {
      soldier_face_next_on_arrival(a, 0);
      proposal = 1;
    }
    soldier_advance(a);
    soldier_face_camera_on_arrival(a, 0);
    return proposal;
  }
  int result = 1;
  if (soldier_move_to_point(a, &left, s->move_mode)) {
    result = v == 1 ? 2 : (left == 0 ? 2 : 1);
    // On the last segment the advance alternates between the final two points, so the figure can
    // shift back and forth.
    if (left == 0) soldier_advance(a);
  }
  if (code == code_fire) soldier_fire(a);
  else soldier_enemy_retarget(a);
  return result;
}

int patrol_attack(actor *a) {
  const ai_slot *s = soldier_slot(a);
  const int code = soldier_step_motion_prog(a);
  soldier_face_camera(a);
  // A finished cycle leads back to step 0, where patrol_enter picks the program for the present
  // segment. At path index 0 the attack goes on instead.
  const int proposal = code == code_cycle && a->path_index != 0 ? 0 : 3;
  if (code == code_fire) soldier_fire(a);
  if (code == code_throw) soldier_throw(a);
  soldier_enemy_retarget(a);
  // Tested last so that reaching the action limit wins over the proposal.
  if (a->placement.byte22 && s->actions >= a->placement.byte22) return 4;
  return proposal;
}

// Melee soldier ---------------------------------------------------------------------------------

int melee_start(actor *a) {
  // Aims at the next marker once; melee_attack does not turn the figure again.
  a->base.rot.y = actor_heading_deg(a->next_marker.pos.x, a->next_marker.pos.z, a->base.pos.x,
                                    a->base.pos.z);
  soldier_start_prog(a, prog_melee(a->placement.move), nullptr);
  return 3;
}

int melee_attack(actor *a) {
  const int code = soldier_step_motion_prog(a);
  if (code == code_swing) soldier_sound(a, 175, 175);
  // MOVE 4 throws and begins again from step 0 after each cycle. The others strike on the fire
  // code and end with -1 after one cycle.
  if (a->placement.move != 4) {
    if (code == code_fire) soldier_melee_hit(a);
    return code == code_cycle ? -1 : 3;
  }
  if (code == code_throw) soldier_throw(a);
  return code == code_cycle ? 0 : 3;
}

// Cover soldier ---------------------------------------------------------------------------------

int cover_index(const actor *a) { return a->placement.move <= 7 ? a->placement.move : 0; }

int cover_peek(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int i = cover_index(a);
  const soldier_prog *peek = prog_cover(i, col_peek);
  // Half of the tries peek, provided this cover has a peek program; the rest come straight out.
  if (rnd_below(2) == 0 && peek != &prog_none) {
    // Passing the actor as user hands its slot number to the script, by which an end check can
    // find it.
    soldier_start_prog(a, peek, a);
    // Tells cover_peek_wait that this was only a peek.
    ++s->phase;
    return 1;
  }
  const soldier_prog *out = prog_cover(i, col_out);
  // Cover without a way out goes directly to shooting.
  if (out == &prog_none) return 2;
  // Index 6 is mirrored here and again in cover_shoot_start, so both must stay on the same side.
  if (i == 6) soldier_start_prog_mirrored(a, out, a);
  else soldier_start_prog(a, out, a);
  return 1;
}

int cover_peek_wait(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int code = soldier_step_motion_prog(a);
  soldier_face_camera(a);
  if (code == 0) return 1;
  // After a peek the choice is made anew from step 0; after coming out the soldier goes on to
  // shoot. Clearing phase keeps the next move out from being taken for a peek.
  if (s->phase) {
    s->phase = 0;
    return 0;
  }
  return 2;
}

int cover_shoot_start(actor *a) {
  const int i = cover_index(a);
  if (i == 6) soldier_start_prog_mirrored(a, prog_named("attack_side_gun"), nullptr);
  else soldier_start_prog(a, prog_cover(i, col_shoot), nullptr);
  return 3;
}

int cover_shoot(actor *a) {
  ai_slot *s = soldier_slot(a);
  const int i = cover_index(a);
  const int code = soldier_step_motion_prog(a);
  if (code == code_fire) soldier_fire(a);
  if (code == code_throw) soldier_throw(a);
  soldier_enemy_retarget(a);
  // Counts frames of this step, whereas soldier_jump_points uses the same field as a path index.
  ++a->cursor2;
  // Back into cover after the shot, then out again (step 0) after a while.
  const int next = soldier_return_to_cover(a, code, i) == 2 ? 0 : 3;
  // Comes after the cover cycle, so the run-off overrides its answer.
  if (a->placement.byte22 && s->actions >= a->placement.byte22) return 4;
  return next;
}

}  // namespace

// The number each handler returns is the next step, and -1 asks for deletion. Handlers of all five
// families must therefore return only steps that their own switch knows.
int mounted_step(actor *a, int step) {
  switch (step) {
  case 0: return mounted_enter(a);
  case 1: return mounted_wait(a);
  case 2: return mounted_attack_start(a);
  case 3: return mounted_attack(a);
  case 4: return soldier_runoff_start(a);
  case 5: return soldier_runoff(a);
  default: return -1;
  }
}

// There is no case 2 here, so a program row naming 2 as its next step would end the figure.
int figure_step(actor *a, int step) {
  switch (step) {
  case 0: return figure_enter(a);
  case 1: return figure_play(a);
  case 3: return figure_cycle(a);
  case 4: return soldier_runoff_start(a);
  case 5: return soldier_runoff(a);
  default: return -1;
  }
}

int patrol_step(actor *a, int step) {
  switch (step) {
  case 0: return patrol_enter(a);
  case 1: return patrol_walk(a);
  // Starts the hold for the current aim class once, then hands over to patrol_attack.
  case 2: soldier_start_prog(a, prog_hold(soldier_aim_class(a)), nullptr); return 3;
  case 3: return patrol_attack(a);
  case 4: return soldier_runoff_start(a);
  case 5: return soldier_runoff(a);
  default: return -1;
  }
}

// Only two steps exist, which is why melee_start returns 3 and not 1.
int melee_step(actor *a, int step) {
  switch (step) {
  case 0: return melee_start(a);
  case 3: return melee_attack(a);
  default: return -1;
  }
}

int cover_step(actor *a, int step) {
  switch (step) {
  case 0: return cover_peek(a);
  case 1: return cover_peek_wait(a);
  case 2: return cover_shoot_start(a);
  case 3: return cover_shoot(a);
  case 4: return soldier_runoff_start(a);
  case 5: return soldier_runoff(a);
  default: return -1;
  }
}

// Robot route walking: legs of walk cycles along the placement's path points, stops to turn,
// smooth turns while walking on, the quad gait's sideways and backward steps, and the movement
// programs chosen by MOVE.
#include "enemy/robot.h"

#include "enemy/enemy.h"
#include "game/game_flow.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/step_motion.h"

#include <cmath>

namespace {

int jump_3(int32_t user);
int jump_4(int32_t user);
int jump_6(int32_t user);
int jump_end(int32_t user);

// Builds one script row. Each row carries robot_walk_step_test, so speed, movement and arrival are
// handled whichever motion plays. Code 1 stands on the closing rows of the tables, and robot_leg
// ends its script on a step result of 1.
constexpr process_motion_step walk(const char *motion, int from = 0, int to = 0, int code = 0, int mirror = 0,
                                   int next = -1, motion_next_fn jump = nullptr, int repeat = 0, int blend = 0) {
  return process_motion_step{static_cast<int8_t>(code), static_cast<int8_t>(repeat), 0, static_cast<int8_t>(mirror),
                             1.0f, 3, 3, static_cast<int16_t>(from), static_cast<int16_t>(to),
                             static_cast<int16_t>(next), static_cast<uint8_t>(blend), nullptr, robot_walk_step_test,
                             jump, motion};
}
constexpr process_motion_step kEnd = walk(nullptr);

// Rows 1 and 2 are the two halves of the walk loop (to frame 28, from frame 29), so an arrival can
// leave after either half: row 1 jumps to the mirrored end in row 3, row 2 to the plain end in row
// 4. Both go on to row 5, the end row. The jump targets are row indices, so inserting a row means
// changing them too.
constexpr process_motion_step kToeWalk[] = {
    walk("toe_wlks", 0, 0, 0, 0, -1, nullptr, 0, 1),
    walk("toe_wlkl", 0, 28, 0, 0, -1, jump_3),
    walk("toe_wlkl", 29, 0, 0, 0, 1, jump_4),
    walk("toe_wlke", 0, 0, 1, 1, 5),
    walk("toe_wlke", 0, 0, 1, 0, 5),
    kEnd};
// Same scheme with the run loop in rows 2 and 3. Row 2 leaves through rows 4 and 5, row 3 through
// rows 6 and 7; row 5 names row 8 as its next so that it skips the other ending.
constexpr process_motion_step kToeRun[] = {
    walk("toe_wlks", 0, 0, 0, 0, -1, nullptr, 0, 1),
    walk("toe_runs"),
    walk("toe_runl", 0, 11, 0, 0, -1, jump_4),
    walk("toe_runl", 12, 0, 0, 0, 2, jump_6),
    walk("toe_rune", 0, 0, 0, 1),
    walk("toe_wlke", 0, 0, 1, 1, 8),
    walk("toe_rune"),
    walk("toe_wlke", 0, 0, 1, 0, 8),
    kEnd};
// Quad gait by quadrant: ahead, behind (mirrored both ways), left, right (mirrored).
constexpr process_motion_step kQuad[4][4] = {
    {walk("wlko3_start"), walk("wlko3_loop", 0, 0, 0, 0, 1, jump_end), walk("wlko3_end", 0, 0, 1), kEnd},
    {walk("wlko3_start", 0, 0, 0, 3), walk("wlko3_loop", 0, 0, 0, 3, 1, jump_end), walk("wlko3_end", 0, 0, 1, 3), kEnd},
    {walk("quad_sstps"), walk("quad_sstpl", 0, 0, 0, 0, 1, jump_end), walk("quad_sstpe", 0, 0, 1), kEnd},
    {walk("quad_sstps", 0, 0, 0, 1), walk("quad_sstpl", 0, 0, 0, 1, 1, jump_end), walk("quad_sstpe", 0, 0, 1, 1), kEnd},
};

constexpr motion_desc desc(const char *m, int mirror) { return motion_desc{m, static_cast<int16_t>(mirror), 3, 3, 0, 0, nullptr}; }
constexpr angle_row kToeTurns[] = {{-90, desc("toe_trn90", 0)}, {-45, desc("toe_trn45", 0)}, {0, desc("toe_trn00", 0)},
                                   {45, desc("toe_trn45", 1)},  {90, desc("toe_trn90", 1)},  {0, desc(nullptr, 0)}};
constexpr angle_row kQuadTurns[] = {{-45, desc("turn45_2", 0)}, {0, desc("quad_stndp", 0)}, {45, desc("turn45_2", 1)},
                                    {0, desc(nullptr, 0)}};

constexpr float kSpeeds[8] = {1.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};

// The script's user value is the actor's slot, so the actor is looked up afresh on each call; null
// when the slot has no actor in use.
robot_route *route_of(int32_t user) {
  actor *a = actor_get(user);
  return a && a->used ? &robot_work_of(a)->route : nullptr;
}
// Gives -1, no jump, until the route has arrived, which leaves the row's own next in force and the
// loop running.
int jump_to(int32_t user, int step) {
  const robot_route *r = route_of(user);
  return r && r->arrived ? step : -1;
}
int jump_3(int32_t user) { return jump_to(user, 3); }
int jump_4(int32_t user) { return jump_to(user, 4); }
int jump_6(int32_t user) { return jump_to(user, 6); }
int jump_end(int32_t user) { return jump_to(user, 2); }

// Turn still needed, in degrees, with the gait's sideways or backward offset taken out: a point
// 100 degrees to the side walked to with an offset of 90 leaves a turn of 10.
float turn_to(robot_route *r, int point) {
  return actor_angle_wrap180(actor_yaw_delta_to_point(r->owner, point, 0.0f) - r->facing_offset);
}

int leg_over(actor *a) {
  actor_set_substep(a, 0);
  return 1;
}

// Runs one leg over many calls and returns 1 on the call that ends it. Sub-step 0 picks target and
// script, 1 walks, 3 starts a turn on the spot and 4 waits for it, then goes back to 0 or 3. With
// cont set the leg passes through the points after path_index up to `point`; without it the robot
// heads straight for `point`.
int robot_leg(robot_route *r, int point, int cont, bool run) {
  actor *a = r->owner;
  const int count = actor_path_count(a);
  model_object *m = a->model;
  if (a->sub_step == 0) {
    if (r->target >= count) return leg_over(a);
    r->arrived = 0;
    r->cont = static_cast<uint8_t>(cont);
    r->last = static_cast<int8_t>(point);
    r->target = static_cast<int8_t>(cont ? a->path_index + 1 : point);
    r->smoothing = 0;
    // A target at or past the point count (one-point routes among them) ends the leg.
    if (r->target >= count || r->target < 0) return leg_over(a);
    const process_motion_step *table = run ? kToeRun : kToeWalk;
    // robot_point_quadrant also writes facing_offset, so the table has to be chosen before turn_to
    // reads the offset.
    if (r->gait == gait_quad) table = kQuad[robot_point_quadrant(r->target, &r->facing_offset, a)];
    else r->facing_offset = 0;
    r->turn = turn_to(r, r->target);
    motion_chscript_start(&r->script, table, a->slot);
    // A small turn is spread over the first 10 frames of walking. From 22.5 degrees up the robot
    // turns on the spot first, and the script is started anew when sub-step 0 runs again.
    if (std::fabs(r->turn) < 22.5f) {
      r->smoothing = 10;
      actor_set_substep(a, 1);
    } else {
      actor_set_substep(a, 3);
    }
    return 0;
  }
  int over = 0;
  switch (a->sub_step) {
    case 1: {
      const int code = m ? motion_chscript_step(m, r->channel, &r->script) : 1;
      if (code == 1 || code == -1) {
        if (m && r->script.task) motion_stop(m, r->script.task);
        // The script also ends at a middle point that needs a stop. robot_walk_step_test has then
        // already moved the target on by one, so the turn in sub-step 3 is toward the next point.
        if (a->path_index == r->last || r->target >= count) over = 1;
        else actor_set_substep(a, 3);
      }
      break;
    }
    case 3:
      if (r->gait == gait_quad) robot_point_quadrant(r->target, &r->facing_offset, a);
      r->turn = turn_to(r, r->target);
      if (m) step_motion_blend_angle(r->turn, m, r->channel, robot_turn_table(r->gait));
      if (stage_trace_on()) stage_trace("robot %d turns %.0f toward point %d", a->slot, r->turn, r->target);
      actor_set_substep(a, 4);
      break;
    case 4: {
      if (m) {
        vec3 drot{};
        motion_get_root_delta(m, nullptr, &drot);
        a->base.rot.y = actor_angle_wrap360(a->base.rot.y + drot.y);
      }
      motion_task *t = r->channel ? r->channel->current : nullptr;
      if (!m || !t || motion_is_end(m, t)) {
        // Neither limit is above the 22.5 of sub-step 0, so a toe walker that passes here walks
        // off instead of turning again.
        const float limit = r->gait == gait_quad ? 12.5f : 22.5f;
        r->turn = turn_to(r, r->target);
        // Turned: the leg starts again from this point (a new target, not arrived); else turn on.
        actor_set_substep(a, std::fabs(r->turn) < limit ? 0 : 3);
      }
      break;
    }
    default: actor_set_substep(a, 0); break;
  }
  // Smooth turning toward the target over the remaining smoothing frames.
  if (r->smoothing > 0 && r->target >= 0 && r->target < count) {
    // Dividing the turn still left by the frames still left closes it exactly on the last one: 20
    // degrees over 10 frames starts with 2, and the final frame divides by 1. Measuring anew each
    // frame allows for the robot's own movement.
    const float turn = turn_to(r, r->target);
    a->base.rot.y = actor_angle_wrap360(a->base.rot.y + turn / r->smoothing);
    --r->smoothing;
  }
  return over ? leg_over(a) : 0;
}

}  // namespace

const angle_row *robot_turn_table(int gait) { return gait == gait_quad ? kQuadTurns : kToeTurns; }

float robot_speed_of_byte(int b) { return kSpeeds[b < 0 ? 0 : (b > 7 ? 7 : b)]; }
// Only the low byte of the duration counts; 0 and 3 both give speed 1.
float robot_walk_speed(actor *a) { return robot_speed_of_byte(a->placement.duration & 0xFF); }

void robot_face_route(actor *a) {
  vec3 p0{}, p1{};
  if (actor_path_count(a) < 2) return;
  actor_path_point_pos(a, 0, &p0.x, &p0.y, &p0.z);
  actor_path_point_pos(a, 1, &p1.x, &p1.y, &p1.z);
  a->base.rot.y = actor_heading_deg(p1.x, p1.z, p0.x, p0.z);
}

// Returns the row of kQuad and stores the matching offset. A turn of -100 gives row 2 with offset
// -90, so turn_to leaves -10. Exactly 45 or 135 degrees counts as sideways.
int robot_point_quadrant(int point, float *facing_offset, actor *a) {
  const float turn = actor_yaw_delta_to_point(a, point, 0.0f);
  if (std::fabs(turn) < 45.0f) return *facing_offset = 0.0f, 0;
  if (std::fabs(turn) > 135.0f) return *facing_offset = -180.0f, 1;
  if (turn < 0) return *facing_offset = -90.0f, 2;
  return *facing_offset = 90.0f, 3;
}

// The quad gait stops at each point because its table is chosen only when a leg starts. For the
// toe gait the limit is the one robot_leg uses to choose between walking and turning.
int robot_needs_stop(robot_route *r, int point) {
  if (point >= actor_path_count(r->owner) || r->gait == gait_quad) return 1;
  if (r->no_stop) return 0;
  return std::fabs(turn_to(r, point)) >= 22.5f;
}

// Moves by the motion's root delta along the line to the point, not along the facing, so a body
// still turning does not drift off the route. Returns 1 within 1.5 units on the ground plane
// (offsets 0.9 and 1.2 just count), and also when the point cannot be read, so that a leg does not
// wait for it.
int robot_step_to_point(actor *a, int point, float facing_offset) {
  vec3 p{};
  if (!actor_path_point_pos(a, point, &p.x, &p.y, &p.z)) return 1;
  if (a->model) {
    const float yaw = actor_heading_deg(p.x, p.z, a->base.pos.x, a->base.pos.z) - facing_offset;
    vec3 d{};
    motion_get_root_delta_rot(a->model, 0, yaw, 0, &d);
    a->base.pos.x += d.x;
    a->base.pos.z += d.z;
  }
  const float dx = p.x - a->base.pos.x, dz = p.z - a->base.pos.z;
  return dx * dx + dz * dz <= 1.5f * 1.5f;
}

void robot_apply_root_motion(actor *a) {
  if (!a->model) return;
  vec3 d{};
  motion_get_root_delta_rot(a->model, 0, a->base.rot.y, 0, &d);
  a->base.pos.x += d.x;
  a->base.pos.z += d.z;
}

// Step routine of the walk scripts. It returns 0 on all paths; an arrival reaches the script
// through `arrived`, which the jump functions read.
int robot_walk_step_test(int32_t user) {
  robot_route *r = route_of(user);
  if (!r) return 0;
  actor *a = r->owner;
  if (a->model && r->script.task) motion_set_speed(a->model, r->script.task, r->walk_speed);
  // After the arrival the closing motion still plays; root_mode 1 lets it carry the body along its
  // facing, other modes keep the body in place.
  if (r->arrived) {
    if (r->root_mode == 1) robot_apply_root_motion(a);
    return 0;
  }
  if (!robot_step_to_point(a, r->target, r->facing_offset)) return 0;
  a->path_index = r->target;
  r->arrived = 1;
  if (stage_trace_on()) stage_trace("robot %d at point %d", a->slot, r->target);
  if (r->cont) {
    const int old = r->target;
    r->target = static_cast<int8_t>(r->target + 1);
    // Walking on: clearing `arrived` before a jump function sees it keeps the loop going, and the
    // new heading is reached over 15 frames. In the other cases `arrived` stays set and the script
    // runs into its ending.
    if (old != r->last && r->target < actor_path_count(a) && !robot_needs_stop(r, r->target)) {
      r->arrived = 0;
      r->smoothing = 15;
    }
  }
  return 0;
}

int robot_leg_walk(robot_route *r, int point, int cont) { return robot_leg(r, point, cont, false); }
int robot_leg_run(robot_route *r, int point, int cont) { return robot_leg(r, point, cont, true); }

// Runs the program of MOVE, with program_step as its place in it. Returns 1 only when a finished
// route sends the robot to DEAD.
int robot_move_program(actor *a) {
  robot_work *w = robot_work_of(a);
  robot_route *r = &w->route;
  const int move = a->placement.move <= 12 ? a->placement.move : 0;
  const int last = actor_path_count(a) - 1;
  const bool stage1 = game_get_stage_id() == 1;
  const bool looping = (w->head.walker.set_word & rc_loop) != 0;
  auto leg = [&](int point, int cont) {
    return move == 4 || move == 5 ? robot_leg_run(r, point, cont) : robot_leg_walk(r, point, cont);
  };
  // The target must be reset along with path_index: a continuous leg leaves it at the point count,
  // and robot_leg would end the next leg at once.
  auto restart_route = [&]() {
    a->path_index = 0;
    r->target = 1;
  };
  switch (move) {
    case 0: case 6: case 4:
      if (w->program_step == 0) {
        if (leg(last, 1)) w->program_step = 1;
      } else if (robot_attack(a)) {
        actor_set_substep(a, 0);
      }
      break;
    case 1: case 7: case 10:
      if (w->program_step == 0) {
        // These programs walk one point at a time and attack at each. At the last point they
        // attack again from where they stand, or, when looping, head for point 1 afterwards.
        if (a->path_index + 1 <= last) {
          robot_attack_reset(a);
          w->program_step = 1;
        } else {
          if (looping) restart_route();
          w->program_step = 2;
        }
      } else if (w->program_step == 1) {
        if (leg(a->path_index + 1, 0)) w->program_step = 2;
      } else if (robot_attack(a)) {
        w->program_step = 0;
      }
      break;
    case 2: case 8: case 11: case 12:
      if (w->program_step == 0) {
        if (!stage1) robot_attack_burst_reset(a);
        w->program_step = 1;
      } else if (w->program_step == 1) {
        // Bursts are fired while the leg is still walking, and each finished burst is reset for
        // the next; stage 1 leaves them out.
        if (!stage1 && robot_attack_burst(a)) robot_attack_burst_reset(a);
        if (leg(last, 1)) w->program_step = 2;
      } else if (robot_attack(a)) {
        if (looping) {
          restart_route();
          w->program_step = 0;
        } else {
          // Back to the walking step, not to 0: the route is used up, so the leg ends at once and
          // the attack repeats on the spot.
          w->program_step = 1;
        }
      }
      break;
    case 3: case 9: case 5:
      if (leg(last, 1)) {
        actor_set_state(a, st_dead);
        return 1;
      }
      break;
    default: break;
  }
  return 0;
}

// The walking robot (object kind rows 11, 14, 15 and 16): aim joints that follow the camera or
// a fighter of its area, the attack with its left-gun bursts and right-gun heavy shot, the burst
// cycle while walking, and the fall to a free side.
#include "enemy/robot.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "enemy/robot_socket.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_debris.h"
#include "stage/actor_kinds.h"
#include "stage/actor_legs.h"
#include "stage/actor_links.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/step_motion.h"

#include <cmath>

namespace {

// Fills the 8-bit target field of the control word. The -1 that robot_pick_target_actor returns
// for an empty area masks down to this same value, so both read as no target.
constexpr uint32_t kNoTarget = 0xFFu;
// Each row holds shots per burst, frames between shots and frames of pause. Row 0 gives 2 × 3 = 6
// frames of burst, then 150 of pause; row 7 gives 10 × 3 = 30, then 90. left_burst takes a modulo
// by the interval, so it must stay above zero.
constexpr int kLevels[8][3] = {{2, 3, 150}, {3, 3, 150}, {4, 3, 150}, {5, 3, 120},
                               {6, 3, 120}, {8, 3, 120}, {9, 3, 90},  {10, 3, 90}};
// robot_init puts these joints in replace mode and robot_aim_joints writes the same six every
// frame; a joint added to one place needs adding to the other.
constexpr const char *kOverrideJoints[6] = {"N_trunkA", "N_rcv", "N_rforearm", "N_lcv", "N_lforearm", "N_lhand"};
constexpr name_value kThrown[] = {
    {"N_rcv", 0}, {"N_rarm", 0}, {"N_rforearm", 0}, {"N_rhand", 0},
    {"N_lcv", 0}, {"N_larm", 0}, {"N_lforearm", 0}, {"N_lhand", 0}, {nullptr, 0},
};

constexpr process_motion_step heavy_step(const char *m, int code) {
  return process_motion_step{static_cast<int8_t>(code), 0, 0, 0, 1.0f, 0, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, m};
}
// Step 6 of robot_attack waits for the code 1 of the first entry before it lets the heavy shot go.
constexpr process_motion_step kHeavy[] = {heavy_step("toe_rshts", 1), heavy_step("toe_rshte", 0),
                                          heavy_step(nullptr, 0)};

// One word holds the whole state: loop bit 0, set from bit 1, burst state 7-10, target 11-18,
// target mode 19, aim mode 20-21, on-target 22-26, locks 27-31. It is full, so each setter must
// mask its own field and keep the rest.
uint32_t &control(actor *a) { return robot_work_of(a)->head.walker.set_word; }
int aim_mode(actor *a) { return static_cast<int>((control(a) >> rc_aim_shift) & 3u); }
void set_aim_mode(actor *a, int m) {
  control(a) = (control(a) & ~(3u << rc_aim_shift)) | (static_cast<uint32_t>(m & 3) << rc_aim_shift);
}
int burst_state(actor *a) { return static_cast<int>((control(a) >> rc_burst_shift) & 15u); }
void set_burst_state(actor *a, int s) {
  control(a) = (control(a) & ~(15u << rc_burst_shift)) | (static_cast<uint32_t>(s & 15) << rc_burst_shift);
}
uint32_t target_index(actor *a) { return (control(a) >> rc_target_shift) & 0xFFu; }
void set_target_index(actor *a, uint32_t t) {
  control(a) = (control(a) & ~(0xFFu << rc_target_shift)) | ((t & 0xFFu) << rc_target_shift);
}
// Target mode (aim at another fighter) for robots that are not enemy objects.
void set_target_mode(actor *a) {
  control(a) = actor_not_object(a) ? control(a) | rc_target_mode : control(a) & ~rc_target_mode;
}
bool on_target(actor *a, int joint) { return (control(a) >> (rc_on_target_shift + joint)) & 1u; }
bool locked(actor *a, int joint) { return (control(a) >> (rc_lock_shift + joint)) & 1u; }

vec3 camera_pos() {
  pose c{};
  gfx_get_camera_pose(&c, camera_id{0});
  return c.pos;
}
// The pose holds radians and the matrix call takes degrees. The camera looks along its negative z
// axis, hence the subtraction: with no rotation and d = 50 the point lies at z - 50.
vec3 camera_ahead(float d) {
  pose c{};
  gfx_get_camera_pose(&c, camera_id{0});
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, 0, 0, 0, c.rot.y * 57.29578f, c.rot.x * 57.29578f, c.rot.z * 57.29578f);
  return vec3{c.pos.x - m.m[2][0] * d, c.pos.y - m.m[2][1] * d, c.pos.z - m.m[2][2] * d};
}

int level_index() {
  const int l = diff_boss_level_index();
  return l < 0 ? 0 : (l > 7 ? 7 : l);
}

// The aim point: the camera, or in target mode the target's root joint (50 ahead without one).
vec3 attack_point(actor *a) {
  if (!(control(a) & rc_target_mode)) return camera_pos();
  vec3 p{};
  // The target is looked up again on each call, so a fighter that goes away in mid-attack just
  // moves the aim to the point ahead of the camera.
  if (actor_target_point(actor_get(static_cast<int>(target_index(a))), &p)) return p;
  return camera_ahead(50.0f);
}

// Moves v at most one degree per call toward the target clamped to lo..hi, and lands exactly on it
// when a degree or less remains, so it does not oscillate. From 10 toward 90 with hi = 80 it gives
// 11, and rests at 80 after 70 calls.
float follow(float v, float target, float lo, float hi) {
  const float t = target < lo ? lo : (target > hi ? hi : target);
  const float d = t - v;
  return std::fabs(d) <= 1.0f ? t : v + (d > 0 ? 1.0f : -1.0f);
}

// The name may be a null or a joint of the model, tried in that order; when neither is found, no
// effect appears.
void gunfire(actor *a, const char *name, int kind) {
  matrix44 m{};
  if (a->model && (obj_get_null_matrix(a->model, name, &m) || obj_get_joint_matrix(a->model, name, &m)))
    fx_spawn_gunfire(&m, rnd_below(4), kind);
}

// Tracers leave along the direction of the gun socket, so where they go depends on how far
// robot_aim_joints has turned the arm. The shots at a player get only the muzzle position and the
// player's number, which is picked anew for every shot.
void robot_fire(int right, actor *a, uint32_t target) {
  vec3 pos{}, dir{};
  socket_pose(a->model, right ? "S_WEPR0" : "S_WEPL0", &pos, &dir, 0.5f);
  fx_spawn_muzzle_flash(&pos, &dir, 3);
  if (right) actor_sound_near_far(134, 132, &pos, 60.0f);
  else actor_sound_near_far(153, 152, &pos, 60.0f);
  // Target mode fires tracers at the fighter; otherwise shots at a player.
  if (control(a) & rc_target_mode) {
    (void)target;
    robot_fire_tracer(right, &pos, &dir, right ? 0.7f : 0.6f);
  } else {
    const int p = diff_pick_target_player();
    if (right) eshot_fire_rocket_fast(a, p, &pos, nullptr, 1);
    else eshot_fire_tracking(a, 0, p, &pos, nullptr, actor_rand_shot_speed(), 1);
  }
  if (stage_trace_on())
    stage_trace("robot %d fires %s %s", a->slot, right ? "right" : "left",
                control(a) & rc_target_mode ? "tracer" : "at a player");
}

// One frame of a left-gun burst; 1 when shots × interval frames have passed.
int left_burst(actor *a, int32_t *counter) {
  robot_work *w = robot_work_of(a);
  int shots = 0, interval = 0, pause = 0;
  robot_level(level_index(), &shots, &interval, &pause);
  if (*counter % interval == 0) {
    w->arm[6] = actor_angle_wrap360(w->arm[6] + 10.0f);
    robot_fire(0, a, target_index(a));
    actor_wobble_start(w->wobble, 1);
  }
  return ++*counter >= shots * interval;
}

// Two motions serve four sides: the first covers 0 and 2, the second 1 and 3, with sides 1 and 2
// mirrored. Looping is turned off because robot_dead waits for the motion to end.
void fall_motion(actor *a, int side) {
  if (!a->model) return;
  motion_process *p = robot_work_of(a)->route.channel;
  motion_task *t = motion_play_on_blend(a->model, p, side == 0 || side == 2 ? "toe_fllbc" : "toe_fllsd", 2, 30, nullptr);
  if (!t) return;
  motion_set_loop(a->model, t, 0);
  motion_set_mirror_mode(a->model, t, side == 1 || side == 2 ? 1 : 0);
}

}  // namespace

robot_work *robot_work_of(actor *a) { return actor_work<robot_work>(a); }

void robot_level(int level, int *shots, int *interval, int *pause) {
  // Callers may pass any level; values outside 0..7 use the nearest row.
  const int l = level < 0 ? 0 : (level > 7 ? 7 : level);
  *shots = kLevels[l][0];
  *interval = kLevels[l][1];
  *pause = kLevels[l][2];
}

// This splits the two kinds of robot: enemy objects get hit points and a gauge in robot_init and
// shoot at players, the others shoot at fighters.
int actor_not_object(const actor *a) { return a->placement.category != cat_eo; }

// Accepts a null actor; on a 0 return the output is left as it was.
int actor_target_point(actor *t, vec3 *out) {
  if (!t || !t->used || !t->model) return 0;
  actor_links_root_pos(t->model, out);
  return 1;
}

// Candidates are other fighters of the same spawn area that have a model and are in their main
// state. Returns -1 when there are none, so rnd_below is not called with zero.
int robot_pick_target_actor(actor *a) {
  int candidates[actor_count];
  int n = 0;
  for (int i = 0; i < actor_count; ++i) {
    actor *o = actor_get(i);
    if (!o || o == a || !o->used || o->state != st_main || !o->model) continue;
    if (o->category != cat_er && o->category != cat_eo) continue;
    if (o->spawn_area != a->spawn_area) continue;
    candidates[n++] = i;
  }
  return n ? candidates[rnd_below(n)] : -1;
}

// Only starts the motion; step 2 of robot_attack carries its rotation over to the actor.
void robot_turn_in_place(actor *a, float turn) {
  robot_work *w = robot_work_of(a);
  if (!a->model) return;
  step_motion_blend_angle(turn, a->model, w->route.channel, robot_turn_table(w->route.gait));
}

// With aim mode 0 the joints drift back to zero, a degree per frame. The locks, counters and the
// attack's step are not touched here.
void robot_attack_reset(actor *a) {
  set_aim_mode(a, 0);
  set_target_index(a, kNoTarget);
  robot_work_of(a)->target = static_cast<uint8_t>(kNoTarget);
}
// The burst cycle runs before any attack has set the target mode: the reset sets it, so an ally
// firing while it walks aims at a fighter of its area, never at the players.
void robot_attack_burst_reset(actor *a) {
  robot_attack_reset(a);
  set_target_mode(a);
  set_burst_state(a, 0);
}

// Call once per frame; it returns 1 on the frame the attack ends. The steps are: choose a target
// (0), face it (1, 2), start aiming (3), wait for the left forearm (4), burst (5), heavy shot (6
// to 8), rest (9). Steps 4 and 7 read bits that robot_aim_joints writes, so that must run in the
// same frames.
int robot_attack(actor *a) {
  robot_work *w = robot_work_of(a);
  const int step = a->sub_step;
  int32_t &c = w->counter;
  switch (step) {
    case 0:
      set_target_mode(a);
      if (control(a) & rc_target_mode) set_target_index(a, static_cast<uint32_t>(robot_pick_target_actor(a)));
      c = 0;
      actor_set_substep(a, 1);
      break;
    case 1: {
      const vec3 p = attack_point(a);
      const float turn = actor_yaw_delta_to_pos(&p, a);
      // The legs turn only for more than 45 degrees; the trunk can yaw 80 each way and covers the
      // rest.
      if (std::fabs(turn) > 45.0f) {
        robot_turn_in_place(a, turn);
        actor_set_substep(a, 2);
      } else {
        actor_set_substep(a, 3);
      }
      break;
    }
    case 2: {
      // The turn motion rotates the model's root, so its yaw change is added to the actor every
      // frame; otherwise the heading would not follow the motion.
      if (a->model) {
        vec3 drot{};
        motion_get_root_delta(a->model, nullptr, &drot);
        a->base.rot.y = actor_angle_wrap360(a->base.rot.y + drot.y);
      }
      motion_task *t = w->route.channel ? w->route.channel->current : nullptr;
      // Going back to step 1 measures the angle again, so a wide turn may take several motions in
      // a row.
      if (!a->model || !t || motion_is_end(a->model, t)) actor_set_substep(a, 1);
      // A turn that cannot play (no motion) does not hold the attack.
      if (!t) actor_set_substep(a, 3);
      break;
    }
    case 3:
      w->target = static_cast<uint8_t>(target_index(a));
      set_aim_mode(a, 1);
      c = 0;
      actor_set_substep(a, 4);
      break;
    case 4:
      gunfire(a, "N_lhand", 4);
      // Index 3 is the left forearm. If it cannot line up, for instance because the point is
      // beyond its limits, the burst starts anyway after 60 frames.
      if (on_target(a, 3) || ++c >= 60) {
        c = 0;
        actor_set_substep(a, 5);
      }
      break;
    case 5:
      if (left_burst(a, &c)) {
        c = 0;
        // Stage 1 leaves out the heavy shot and goes straight to the rest.
        if (game_get_stage_id() == 1) {
          actor_set_substep(a, 9);
        } else {
          // Locks the trunk and frees the four arm joints. A locked joint is not frozen: its
          // wanted angle becomes zero, so the trunk swings back to the front while the arms go on
          // aiming.
          control(a) = (control(a) | (1u << rc_lock_shift)) & ~(0xFu << (rc_lock_shift + 1));
          if (a->model) motion_chscript_start(&w->route.script, kHeavy, a->slot);
          actor_set_substep(a, 6);
        }
      }
      break;
    case 6: {
      gunfire(a, "S_WEPR0", 5);
      // Without a model the step counts as done, so the attack cannot hang here.
      const int code = a->model ? motion_chscript_step(a->model, w->route.channel, &w->route.script) : 1;
      if (code == 1 || code == -1) {
        // Drops the earlier on-target results, so step 7 goes by what robot_aim_joints measures
        // afterwards.
        control(a) &= ~(0x1Fu << rc_on_target_shift);
        if (a->model && w->route.script.task) motion_stop(a->model, w->route.script.task);
        c = 0;
        actor_set_substep(a, 7);
      }
      break;
    }
    case 7: {
      gunfire(a, "S_WEPR0", 5);
      ++c;
      const stage_progress sp = actor_stage_progress();
      // In area 26 of stage 9 the shot goes off after 30 frames whatever the aim.
      const bool fixed = game_get_stage_id() == 9 && sp.cur_area == 26;
      const bool fire = fixed ? c >= 30 : on_target(a, 4);
      // Elsewhere the right forearm must be on target. Unlike step 4, running out of time after 60
      // frames skips the shot.
      if (fire || (!fixed && c >= 60)) {
        if (fire) {
          robot_fire(1, a, target_index(a));
          actor_wobble_start(w->wobble, 2);
        }
        c = 0;
        actor_set_substep(a, 8);
      }
      break;
    }
    case 8: {
      // Goes on with the script started in step 5 until it reports its end.
      const int code = a->model ? motion_chscript_step(a->model, w->route.channel, &w->route.script) : -1;
      if (code == -1) actor_set_substep(a, 9);
      break;
    }
    default:
      // Step 9 lasts 31 calls, then frees all joints and leaves step 0 ready for the next attack.
      // Aim mode and target stay set until robot_attack_reset clears them.
      if (++c > 30) {
        c = 0;
        control(a) &= ~(0x1Fu << rc_lock_shift);
        actor_set_substep(a, 0);
        return 1;
      }
      break;
  }
  return 0;
}

// Keeps its state in the control word and its own counter, apart from robot_attack's step and
// counter. At level 0 a cycle takes at most 1 + 90 + 6 + 150 = 247 calls, and the last one returns
// 1.
int robot_attack_burst(actor *a) {
  robot_work *w = robot_work_of(a);
  int32_t &c = w->burst_counter;
  switch (burst_state(a)) {
    case 0:
      // Target mode is only read here, so robot_attack_burst_reset has to run before the first
      // cycle.
      if (control(a) & rc_target_mode) {
        set_target_index(a, static_cast<uint32_t>(robot_pick_target_actor(a)));
        set_aim_mode(a, 2);
      } else {
        set_aim_mode(a, 1);
      }
      w->target = static_cast<uint8_t>(target_index(a));
      c = 0;
      set_burst_state(a, 1);
      break;
    case 1:
      gunfire(a, "N_lhand", 4);
      if (on_target(a, 3) || ++c >= 90) {
        c = 0;
        set_burst_state(a, 2);
      }
      break;
    case 2:
      if (left_burst(a, &c)) {
        c = 0;
        set_burst_state(a, 3);
      }
      break;
    default: {
      int shots = 0, interval = 0, pause = 0;
      robot_level(level_index(), &shots, &interval, &pause);
      // The pause is counted from the end of the burst; the next cycle then picks a target afresh.
      if (++c >= pause) {
        c = 0;
        set_burst_state(a, 0);
        return 1;
      }
      break;
    }
  }
  return 0;
}

// Turns each joint toward the aim point, records which ones have arrived, then writes the angles
// to the model. The order of the rules is the bit order of the on-target and lock fields.
void robot_aim_joints(actor *a) {
  robot_work *w = robot_work_of(a);
  const int mode = aim_mode(a);
  // Mode 1 takes the camera and mode 2 the attack point. In mode 0 no joint uses the point.
  vec3 point = mode == 1 ? camera_pos() : attack_point(a);
  if (mode == 2 && !(control(a) & rc_target_mode)) point = camera_pos();
  struct joint_rule {
    const char *name;
    int lock, x, y;  // indices into arm[] (-1: none; y -2: body yaw)
    float xlo, xhi, ylo, yhi, within;
  };
  static constexpr joint_rule kRules[5] = {
      {"N_trunkA", 0, -1, -2, 0, 0, -80, 80, 2},
      {"N_lcv", 1, 0, 1, -20, 20, -40, 40, 2},
      {"N_rcv", 2, 2, 3, -20, 20, -40, 40, 2},
      {"N_lforearm", 3, 4, 5, -30, 30, -15, 90, 2},
      {"N_rforearm", 4, 7, 8, -30, 30, -90, 15, 3},
  };
  for (int i = 0; i < 5; ++i) {
    const joint_rule &r = kRules[i];
    vec3 aim{};
    // For a locked joint or mode 0 the wanted angles stay zero, which brings the joint back to its
    // centre.
    if (mode != 0 && !locked(a, r.lock)) actor_joint_aim_angles(a->model, r.name, &point, &aim);
    float &y = r.y == -2 ? w->body_yaw : w->arm[r.y];
    y = follow(y, aim.y, r.ylo, r.yhi);
    // Compared with the unclamped angle, so a point out of reach does not count as a hit: with the
    // trunk wanted at 90 it stops at 80, and 10 is more than the 2 allowed.
    bool hit = std::fabs(y - aim.y) <= r.within;
    if (r.x >= 0) {
      float &x = w->arm[r.x];
      x = follow(x, aim.x, r.xlo, r.xhi);
      hit = hit && std::fabs(x - aim.x) <= r.within;
    }
    const uint32_t bit = 1u << (rc_on_target_shift + i);
    // Mode 0 clears the bit even though a centred joint matches its zero angle; otherwise a
    // resting robot would look ready to fire.
    control(a) = hit && mode != 0 ? control(a) | bit : control(a) & ~bit;
  }
  actor_wobble_angles(w->wobble, &w->wobble_a, &w->wobble_b);
  if (!a->model) return;
  model_object *m = a->model;
  // The trunk's yaw shares this override with the wobble, so recoil shakes the body without
  // disturbing the stored aim.
  obj_set_joint_override_rot(m, "N_trunkA", w->wobble_a, w->body_yaw, w->wobble_b);
  obj_set_joint_override_rot(m, "N_lcv", w->arm[0], w->arm[1], 0);
  obj_set_joint_override_rot(m, "N_rcv", w->arm[2], w->arm[3], 0);
  obj_set_joint_override_rot(m, "N_lforearm", w->arm[4], w->arm[5], w->arm[6]);
  obj_set_joint_override_rot(m, "N_lhand", 0, 0, w->arm[6]);
  obj_set_joint_override_rot(m, "N_rforearm", w->arm[7], w->arm[8], 0);
}

int robot_side_clear(actor *a, int side) {
  static constexpr float kDirs[4][3] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, 0, 0, 0, a->base.rot.y, 0, 0);
  vec3 d{kDirs[side & 3][0], kDirs[side & 3][1], kDirs[side & 3][2]};
  mtx_transform_vec(&m, &d);
  const vec3 start{a->base.pos.x, a->base.pos.y + 2.5f, a->base.pos.z};
  vec3 hit{};
  if (!hit_ray_cast(&start, &d, &hit)) return 1;
  const float dx = hit.x - start.x, dy = hit.y - start.y, dz = hit.z - start.z;
  // Compares squares to save a root: a wall 4 away gives 16 and blocks the side, one 6 away gives
  // 36 and leaves it free.
  return dx * dx + dy * dy + dz * dz > 25.0f;
}

// Picks a first and a second choice, p and q, and takes the first that is clear. On a slope the
// steeper axis decides p: pitch -10 and roll 6 give p = 0 and q = 1.
int robot_fall_side(actor *a) {
  const float pitch = a->slope[0] * 57.29578f, roll = a->slope[1] * 57.29578f;  // radians held
  int p = 0, q = 0;
  static constexpr int kFlat[3] = {0, 1, 3};
  // On nearly level ground the choice is random among sides 0, 1 and 3.
  if (std::fabs(pitch) < 5.0f && std::fabs(roll) < 5.0f) {
    const int i = rnd_below(3);
    p = kFlat[i];
    int j = rnd_below(2);
    // Stepping past p keeps the second choice different; j is at most 1 before this, so it stays
    // inside the table.
    if (kFlat[j] == p) ++j;
    q = kFlat[j];
  } else if (std::fabs(pitch) >= std::fabs(roll)) {
    p = pitch < 0 ? 0 : 2;
    q = roll < 0 ? 3 : 1;
  } else {
    p = roll < 0 ? 3 : 1;
    q = pitch < 0 ? 0 : 2;
  }
  if (robot_side_clear(a, p)) return p;
  if (robot_side_clear(a, q)) return q;
  // With both choices blocked, any side will do, even a blocked one, because the robot has to fall
  // somewhere.
  return rnd_below(4);
}

void robot_init(actor *a) {
  robot_work *w = robot_work_of(a);
  *w = robot_work{};
  const int variant = actor_kind_number(a);
  // Moves above 12 are treated as move 0.
  const int move = a->placement.move <= 12 ? a->placement.move : 0;
  robot_route &r = w->route;
  r.owner = a;
  const int set = variant >= 2 ? 8 : 7;
  r.gait = variant >= 2 ? gait_quad : gait_toe;
  if (variant < 2 && move >= 4 && move <= 9) r.no_stop = 1;
  r.root_mode = static_cast<uint8_t>(variant & 1);
  uint32_t word = static_cast<uint32_t>(set) << rc_set_shift;
  if (move == 10 || move == 11) word |= rc_loop;
  w->delete_at_end = move == 12;
  word |= kNoTarget << rc_target_shift;
  // Writes the whole word, so burst state, aim mode, target mode and locks all start at zero.
  w->head.walker.set_word = word;
  w->target = static_cast<uint8_t>(kNoTarget);
  a->hit_handler = walker_hit_handler;
  if (a->placement.ground_flag) a->flags |= af_no_ground;
  actor_shadow_create(a);
  actor_shadow_set_scale(a, 4.0f);
  robot_face_route(a);
  // The channel stays null without a model; the steps that read its current motion check for that.
  r.channel = a->model ? motion_get_first_process(a->model) : nullptr;
  r.walk_speed = robot_walk_speed(a);
  if (a->placement.category == cat_eo) {
    // The hit points must be set before the gauge, which is created with them.
    parts_init_actor_hp(a, set);
    w->head.walker.gauge = parts_gauge_create(a, "N_hip", 0, 1.0f, 0, a->hit_points, "ROBO");
    parts_gauge_disable(w->head.walker.gauge);
    const int stage = game_get_stage_id();
    // Stages 5 and 6 use the model's joint hits in place of markers, so head.markers stays null
    // and robot_main leaves the weak flag alone.
    if (stage == 5 || stage == 6) {
      if (a->model) obj_enable_joint_hits(a->model);
    } else {
      w->head.markers = parts_markers_create(a, set);
      parts_weak_flag_off(a);
    }
  }
  if (a->model)
    for (const char *j : kOverrideJoints) {
      obj_set_joint_override_mode(a->model, j, override_replace, 0);
      obj_set_joint_override_rot(a->model, j, 0, 0, 0);
    }
  actor_set_state(a, st_wait);
  // Must come after the wait state is set, or that would overwrite the delete state.
  if (stage1_restore_hp(a)) actor_set_state(a, st_delete);
  if (game_get_stage_id() == 6) stage6_spawn_index(a);
  if (stage_trace_on())
    stage_trace("robot %d init row %d move %d gait %d", a->slot, a->placement.act_no, move, r.gait);
}

void robot_main(actor *a) {
  robot_work *w = robot_work_of(a);
  actor_show(a);
  if (w->head.markers) parts_weak_flag_on(a);
  parts_gauge_enable(w->head.walker.gauge);
  // True when af_no_ground is set; such robots take the ground variant of the footstep test and
  // get leg IK.
  const bool ground = (a->flags & af_no_ground) != 0;
  static constexpr const char *kFeet[2] = {"S_FOOTRFR", "S_FOOTLFL"};
  for (int i = 0; i < 2; ++i) {
    const int sound = i == 0 ? 54 : 55;
    const int contact = ground ? actor_footstep_sound_ground(a, kFeet[i], &w->foot[i], sound, 5.0f, 600.0f)
                               : actor_footstep_sound(a, kFeet[i], &w->foot[i], sound, 5.0f, 600.0f);
    if (contact) actor_joint_dust(a, kFeet[i], 0);
  }
  const int last = actor_path_count(a) - 1;
  // Read before the movement program runs, so the stage 5 breakthrough fires only on the frame
  // that reaches the last point.
  const int before = a->path_index;
  // A nonzero result ends the frame here, before aiming, leg IK and the delete check.
  if (robot_move_program(a)) return;
  if (game_get_stage_id() == 5 && a->path_index == last && before != last) stage5_breakthrough(a);
  robot_aim_joints(a);
  if (ground) actor_leg_ik(a, 0, 0, 0);
  if (w->delete_at_end && a->path_index == last) actor_set_state(a, st_delete);
}

// Step 0 starts the effects and the fall, step 1 applies the wobble to the legs for a single
// frame, and the last step waits for the fall to end and then blows up.
void robot_dead(actor *a) {
  robot_work *w = robot_work_of(a);
  const vec3 p = a->base.pos;
  switch (a->step) {
    case 0: {
      actor_sound_near_far(67, 68, &p, 30.0f);
      fx_spawn_impact(p.x, p.y + 3.0f, p.z, 4);
      fx_spawn_impact(p.x, p.y, p.z, 5);
      if (a->model) obj_switch_to_b_type(a->model);
      actor_debris_throw(a, kThrown);
      const int side = robot_fall_side(a);
      fall_motion(a, side);
      actor_wobble_start(w->wobble, 0);
      if (stage_trace_on()) stage_trace("robot %d falls to side %d", a->slot, side);
      const int stage = game_get_stage_id();
      if (stage == 6) stage6_walker_killed(a);
      // Stage 5 removes the robot at once, so neither the fall nor the final blast plays out.
      if (stage == 5) {
        stage5_enemy_killed(a);
        actor_set_state(a, st_delete);
        return;
      }
      actor_set_step(a, 1);
      break;
    }
    case 1:
      actor_wobble_angles(w->wobble, &w->wobble_a, &w->wobble_b);
      if (a->flags & af_no_ground) actor_leg_ik(a, 0, w->wobble_a, w->wobble_b);
      actor_set_step(a, 2);
      break;
    default: {
      motion_task *t = w->route.channel ? w->route.channel->current : nullptr;
      if (t && a->model && motion_get_frame(a->model, t) == 90) snd_play_se(261);
      // With no model or no motion there is nothing to wait for, and the blast follows at once.
      if (t && a->model && !motion_is_end(a->model, t)) break;
      actor_joint_dust(a, "S_FOOTRFR", 3);
      actor_joint_dust(a, "S_FOOTLFL", 3);
      actor_blast_kill_area(a, kill_player(a->kill_record), p.x, p.y, p.z, 8.0f);
      const bool stage7 = game_get_stage_id() == 7 && actor_stage_progress().cur_path <= 1;
      // The three impacts lie along the world z axis, not the robot's heading; the middle one is
      // of kind 5, the outer two of kind 4.
      for (float dz : {3.0f, 0.0f, -3.0f}) {
        fx_spawn_impact(p.x, p.y, p.z + dz, dz == 0.0f ? 5 : 4);
        if (stage7) fx_spawn_impact(p.x, p.y, p.z + dz, 15);
      }
      actor_set_state(a, st_delete);
      break;
    }
  }
}

// The stage-6 walkers: two-legged gun machines that run beside the ride on their path points or a
// path cursor, hop to the sides, aim at the camera and fire short bursts, and crash when shot.
#include "enemy/enemy.h"
#include "enemy/boss_trace.h"
#include "enemy/walker6_local.h"

#include "core/frame_timing.h"
#include "core/sound.h"
#include "effect/fx.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "game/player.h"
#include "stage/actor.h"
#include "stage/actor_debris.h"
#include "stage/actor_kinds.h"
#include "stage/actor_legs.h"
#include "stage/actor_links.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"

#include <cmath>

namespace {

walker6_work *work_of(actor *a) { return actor_work<walker6_work>(a); }

// Index 0 is speed 1.0, the same as index 3, so a placement value of 0 walks at normal pace.
constexpr float kSpeed[8] = {1.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
constexpr uint8_t kBurst[8] = {1, 1, 2, 2, 3, 3, 4, 5};

int hop_a_cb(int32_t u) {
  actor *a = actor_get(u);
  return a ? walker6_hop_a(work_of(a)) : -1;
}
int hop_b_cb(int32_t u) {
  actor *a = actor_get(u);
  return a ? walker6_hop_b(work_of(a)) : -1;
}

constexpr process_motion_step row(const char *m, int start, int end, int order, int next, motion_next_fn cb) {
  return process_motion_step{0, 0, 0, static_cast<int8_t>(order), 1.0f, 3, 4, static_cast<int16_t>(start),
                             static_cast<int16_t>(end), static_cast<int16_t>(next), 0, nullptr, nullptr, cb, m};
}
// Rows 0 and 1 are the two parts of the run, split at frame 15; rows 2 and 3 are the jumps.
// hop_a_cb can send row 0 to row 2, which leads on to row 1, and hop_b_cb can send row 1 to row 3,
// which leads on to row 0.
constexpr process_motion_step kWalk[] = {
    row("ost_run", 0, 14, 0, 1, hop_a_cb), row("ost_run", 15, 0, 0, 0, hop_b_cb),
    row("ost_jmp", 0, 0, 1, 1, hop_a_cb),  row("ost_jmp", 0, 0, 0, 0, hop_b_cb),
    row(nullptr, 0, 0, 0, -1, nullptr)};
constexpr process_motion_step kCrash0[] = {row("ost_crsh", 0, 0, 0, -1, nullptr), row(nullptr, 0, 0, 0, -1, nullptr)};
constexpr process_motion_step kCrash1[] = {row("ost_crsh", 0, 0, 1, -1, nullptr), row(nullptr, 0, 0, 0, -1, nullptr)};

constexpr name_value kSparks[] = {{"N_hip", 3}, {"N_trunkA", 3}, {"N_cv", 2}, {nullptr, 0}};
constexpr name_value kDebris[] = {{"N_rcv", 0}, {"N_rhand", 0}, {"N_maingun", 0}, {nullptr, 0}};
constexpr name_value kDeathEffects[] = {
    {"N_hip", 3},    {"N_trunkA", 3}, {"N_maingun", 2}, {"N_rcv", 0},   {"N_rhand", 2},  {"N_head", 3},
    {"N_lthigh", 1}, {"N_lcalf", 1},  {"N_lfoot", 1},   {"N_lheel", 2}, {"N_ltoe", 2},   {"N_rthigh", 1},
    {"N_rcalf", 1},  {"N_rfoot", 1},  {"N_rheel", 2},   {"N_rtoe", 2},  {"N_trunkB", 3}, {nullptr, 0}};

vec3 point_of(const actor *a, int i) {
  vec3 p = a->base.pos;
  actor_path_point_pos(a, i, &p.x, &p.y, &p.z);
  return p;
}

int wrap_point(int i, int n) { return i < 0 ? n - 1 : (i >= n ? 0 : i); }

// The value is first brought into -180..180, then moved by at most step: 350 becomes -10 and, with
// target 0 and step 2, gives -8. The difference is not wrapped, so going from 170 to -170 turns
// back through 0.
float follow(float v, float target, float step) {
  v = std::remainder(v, 360.0f);
  const float d = target - v;
  return std::fabs(d) <= step ? target : v + (d > 0 ? step : -step);
}
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Cursor walking.
void cursor_start(actor *a, int loop) {
  walker6_work *w = work_of(a);
  w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(w->speed), 0, loop);
}
// The cursor sets the position, so of the motion's own root movement only the sideways part is
// kept, summed in local_offset.x. Playback speed is then matched to the distance covered so the
// feet keep pace.
int cursor_step(actor *a) {
  walker6_work *w = work_of(a);
  const vec3 before = a->world_pos;
  const int ended = actor_path_cursor_step(a, &w->cursor);
  actor_path_cursor_pose(a, w->cursor, &a->base);
  vec3 d{}, r{};
  if (a->model) motion_get_root_delta(a->model, &d, &r);
  a->local_offset.x += d.x;
  const float root = std::sqrt(d.x * d.x + d.z * d.z);
  const float mx = a->base.pos.x - before.x, mz = a->base.pos.z - before.z;
  w->speed_sync = walker6_speed_sync(std::sqrt(mx * mx + mz * mz), root, w->speed_sync);
  if (a->model) motion_set_speed(a->model, nullptr, w->speed_sync);
  return ended;
}

// Movement programs: step 0 starts, step 1 runs.
enum finish { fin_repeat, fin_delete, fin_dead };
// Step 0 only sets up the walk. On repeat the path index returns to 0 but the position stays, so
// the walker goes from the last point straight to point 1.
void point_forward(actor *a, finish f) {
  walker6_work *w = work_of(a);
  const int last = actor_path_count(a) - 1;
  if (a->step == 0) {
    walker6_point_start(a, 1, last, w->speed);
    actor_set_step(a, 1);
    return;
  }
  if (!walker6_point_step(a)) return;
  switch (f) {
  case fin_repeat:
    a->path_index = 0;
    actor_set_step(a, 0);
    break;
  case fin_delete: actor_set_state(a, st_delete); break;
  case fin_dead: actor_set_state(a, st_dead); break;
  }
}
void point_random(actor *a) {
  walker6_work *w = work_of(a);
  if (a->step == 0) {
    const int n = actor_path_count(a);
    // The draw is 0 to n-2, and one equal to the current point moves up by one, so the goal is
    // always another valid point: with 5 points, at point 2, a draw of 2 gives 3.
    walker6_point_start(a, 0, walker6_random_goal(rnd_below(n - 1), a->path_index), w->speed);
    actor_set_step(a, 1);
    return;
  }
  if (walker6_point_step(a)) actor_set_step(a, 0);
}
void cursor_run(actor *a, int loop_forever, finish f) {
  if (a->step == 0) {
    cursor_start(a, 0);
    actor_set_step(a, 1);
    return;
  }
  if (!cursor_step(a)) return;
  if (loop_forever) cursor_start(a, 0);
  else actor_set_state(a, f == fin_dead ? st_dead : st_delete);
}

// The movement programs set these bits again on each call, because stage6_walker_main clears them
// every frame.
constexpr uint8_t kNoAttack = 1, kHops = 2;
void p0(actor *a) { point_forward(a, fin_repeat); }
void p1(actor *a) { work_of(a)->flags |= kHops; point_forward(a, fin_repeat); }
void p2(actor *a) { point_forward(a, fin_delete); }
void p3(actor *a) { point_forward(a, fin_dead); }
void p4(actor *a) { point_random(a); }
void p5(actor *a) { work_of(a)->flags |= kNoAttack; point_forward(a, fin_delete); }
void p6(actor *a) { work_of(a)->flags |= kNoAttack; point_forward(a, fin_dead); }
void p7(actor *a) { work_of(a)->flags |= kHops; point_forward(a, fin_delete); }
void c0(actor *a) { cursor_run(a, 1, fin_repeat); }
void c1(actor *a) { cursor_run(a, 0, fin_delete); }
void c2(actor *a) { cursor_run(a, 0, fin_dead); }
void c3(actor *a) { work_of(a)->flags |= kNoAttack; cursor_run(a, 0, fin_delete); }
void c4(actor *a) { work_of(a)->flags |= kNoAttack; cursor_run(a, 0, fin_dead); }
void c5(actor *a) { work_of(a)->flags |= kHops; cursor_run(a, 1, fin_repeat); }
void c6(actor *a) { work_of(a)->flags |= kHops; cursor_run(a, 0, fin_delete); }

constexpr actor_fn kPointPrograms[8] = {/*0*/ p0, /*1*/ p1, /*2*/ p2, /*3*/ p3,
                                        /*4*/ p4, /*5*/ p5, /*6*/ p6, /*7*/ p7};
constexpr actor_fn kCursorPrograms[7] = {/*0*/ c0, /*1*/ c1, /*2*/ c2, /*3*/ c3, /*4*/ c4, /*5*/ c5, /*6*/ c6};

void footsteps(actor *a, walker6_work *w) {
  auto step = a->placement.ground_flag ? actor_footstep_sound_ground : actor_footstep_sound;
  if (step(a, "S_FOOTRFR", &w->foot[0], 54, 30.0f, 600.0f)) actor_joint_dust(a, "S_FOOTRFR", 1);
  if (step(a, "S_FOOTLFL", &w->foot[1], 55, 30.0f, 600.0f)) actor_joint_dust(a, "S_FOOTLFL", 1);
}

void override(actor *a, const char *joint, float x, float y, float z) {
  if (a->model) joint_set_override_rot(a->model, obj_find_joint(a->model, joint), x, y, z);
}
void apply_aim(actor *a, walker6_work *w) {
  float wa = 0, wb = 0;
  actor_wobble_angles(w->head.walker.wobble, &wa, &wb);
  override(a, "N_trunkA", wb, w->trunk_yaw, wa);
  override(a, "N_arm", w->arm_x, w->arm_y, 0);
  override(a, "N_hand", 0, 0, w->arm_y);
}

// Row 3 of the matrix gives the muzzle position and row 2 the direction. Sound and flash come even
// when the target has stopped playing; only the shot needs a playing target.
void gun_shot(actor *a, walker6_work *w) {
  matrix44 m;
  if (!a->model || !obj_get_null_matrix(a->model, "S_WEP0", &m)) return;
  const vec3 pos{m.m[3][0], m.m[3][1], m.m[3][2]};
  const vec3 dir{m.m[2][0], m.m[2][1], m.m[2][2]};
  actor_sound_near_far(153, 152, &pos, 60.0f);
  fx_spawn_muzzle_flash(&pos, &dir, 2);
  if (w->target >= 0 && player_is_playing(w->target))
    eshot_fire(a, 0, w->target, &pos, nullptr, actor_rand_shot_speed() * 1.3f, 1);
}

// Phase 0 rests, 1 swings the arm towards the camera, 2 lasts one call, 3 fires. The aim is worked
// out afresh on each call, so the gun keeps tracking during a burst. With kNoAttack set everything
// is frozen, the cooldown included.
void attack(actor *a, walker6_work *w) {
  if (w->flags & kNoAttack) return;
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  vec3 trunk{}, arm{};
  actor_joint_aim_angles(a->model, "N_trunkA", &cam.pos, &trunk);
  actor_joint_aim_angles(a->model, "N_arm", &cam.pos, &arm);
  auto move_all = [&](float sx, float sy, float st) {
    w->arm_x = clampf(follow(w->arm_x, arm.x, sx), -80, 80);
    w->arm_y = clampf(follow(w->arm_y, arm.y, sy), -20, 20);
    w->trunk_yaw = clampf(follow(w->trunk_yaw, trunk.y, st), -120, 120);
  };
  matrix44 m;
  const bool arm_ok = a->model && actor_joint_matrix(a->model, "N_arm", &m);
  switch (w->phase) {
  case 0:
    // A cooldown of 60 runs down over 60 calls and the next one tests the distance. It is then
    // held at 0, so the test repeats until the camera is within 30 units.
    if (w->cooldown-- < 1) {
      w->cooldown = 0;
      if (actor_camera_distance(a) < 30.0f) {
        w->phase = 1;
        w->shots = 0;
        const int level = diff_boss_level_index();
        w->burst = static_cast<uint8_t>(walker6_burst(level));
        w->interval = 1;
        w->attack_frames = 0;
        w->target = static_cast<int8_t>(diff_pick_target_player());
        boss_trace(a, 21 + actor_kind_number(a) * 2, "attack");
      }
    }
    w->arm_x = follow(w->arm_x, 0, 2);
    w->arm_y = follow(w->arm_y, 0, 2);
    w->trunk_yaw = follow(w->trunk_yaw, 0, 2);
    break;
  case 1:
    move_all(3, 2, 3);
    if (arm_ok) fx_spawn_gunfire(&m, 1, 4);
    // Both arm angles must be within 3 degrees. As arm_y is clamped to 20, a wanted angle of 25
    // leaves a gap of 5 and the walker goes on aiming without firing.
    if (std::fabs(w->arm_x - arm.x) <= 3 && std::fabs(w->arm_y - arm.y) <= 3) {
      w->phase = 2;
      w->attack_frames = 0;
    }
    break;
  case 2:
    w->phase = 3;
    w->attack_frames = 0;
    w->shots = 0;
    move_all(5, 5, 5);
    if (arm_ok) fx_spawn_gunfire(&m, 2, 4);
    break;
  default: {
    const int f = w->attack_frames++;
    if (f % (w->interval ? w->interval : 1) == 0) {
      move_all(5, 5, 5);
      ++w->shots;
      gun_shot(a, w);
    }
    // Shots are counted before this test, so a burst value of 2 fires three times, the third being
    // over the limit. With interval 1 that takes three calls in a row.
    if (w->shots > w->burst) {
      w->phase = 0;
      w->cooldown = static_cast<int16_t>(rnd_below(60));
    }
    break;
  }
  }
}

}  // namespace

float walker6_speed_factor(int value) { return kSpeed[value < 0 ? 0 : (value > 7 ? 7 : value)]; }
int walker6_burst(int level) { return kBurst[level < 0 ? 0 : (level > 7 ? 7 : level)]; }

// Moves the side from 255 to 0 or from 0 to 1; walker6_hop_b goes the other way. Once the
// countdown is out, coming back to the centre is certain, while leaving it needs a coin toss that
// is repeated at the next check. Both checks share the countdown, which restarts at 3 to 6.
int walker6_hop_a(walker6_work *w) {
  if (!(w->flags & kHops) || w->hop_side == 1) return -1;
  if (--w->hop_countdown > 0) return -1;
  if (w->hop_side == 255 || (w->hop_side == 0 && rnd_below(2) == 1)) {
    w->hop_side = w->hop_side == 255 ? 0 : 1;
    w->hop_countdown = static_cast<int8_t>(rnd_below(4) + 3);
    w->turn_frames = 15;
    return 2;
  }
  return -1;
}

int walker6_hop_b(walker6_work *w) {
  if (!(w->flags & kHops) || w->hop_side == 255) return -1;
  if (--w->hop_countdown > 0) return -1;
  if (w->hop_side == 1) {
    w->hop_side = 0;
  } else {
    if (rnd_below(2) != 1) return -1;
    w->hop_side = 255;
  }
  w->hop_countdown = static_cast<int8_t>(rnd_below(4) + 3);
  w->turn_frames = 15;
  return 3;
}

int walker6_random_goal(int r, int current) { return r == current ? r + 1 : r; }

float walker6_speed_sync(float moved, float root_step, float previous) {
  // Keeps the last speed when the motion hardly moves, where the quotient would blow up. Otherwise
  // 0.3 moved over a root step of 0.2 gives 1.5, and a quotient of 3 is cut to 2.
  if (root_step <= 0.0001f) return previous;
  return clampf(moved / root_step, 0.5f, 2.0f);
}

// Mode 0 heads straight for the goal; modes 1 and 2 go point by point, so mode 1 from index 0 to
// goal 3 visits 1, 2 and 3. Indices are stored as int8_t and must not pass 127.
void walker6_point_start(actor *a, int mode, int goal, float speed) {
  walker6_work *w = work_of(a);
  const int n = actor_path_count(a);
  w->speed = speed;
  w->done = 0;
  w->walk_mode = static_cast<uint8_t>(mode);
  w->goal = static_cast<int8_t>(goal);
  if (mode == 0) {
    w->walk_target = static_cast<int8_t>(goal);
  } else {
    w->direction = mode == 2 ? -1 : 1;
    w->walk_target = static_cast<int8_t>(wrap_point(a->path_index + w->direction, n));
    // Already at the goal: nothing to walk (the target would wrap past it).
    if (a->path_index == goal) w->done = 1;
  }
  w->turn_frames = 15;
}

// Unlike cursor walking, the motion's root step moves the actor here, turned towards the target
// point, while the body's yaw catches up separately. After the goal it returns 1 until a new
// start.
int walker6_point_step(actor *a) {
  walker6_work *w = work_of(a);
  if (w->done) return 1;
  const int n = actor_path_count(a);
  if (a->model) motion_set_speed(a->model, nullptr, w->speed);
  vec3 t = point_of(a, w->walk_target);
  const float heading = actor_yaw_to(&a->base, &t);
  vec3 d{};
  if (a->model) motion_get_root_delta_rot(a->model, 0, heading, 0, &d);
  a->base.pos = vec3{a->base.pos.x + d.x, a->base.pos.y + d.y, a->base.pos.z + d.z};
  const float dx = t.x - a->base.pos.x, dz = t.z - a->base.pos.z;
  int arrived = 0;
  if (std::sqrt(dx * dx + dz * dz) < 0.5f) {
    a->path_index = w->walk_target;
    if (w->walk_target == w->goal) {
      w->done = 1;
      arrived = 1;
    } else {
      w->walk_target = static_cast<int8_t>(wrap_point(w->walk_target + (w->direction ? w->direction : 1), n));
      w->turn_frames = 15;
      t = point_of(a, w->walk_target);
    }
  }
  if (w->turn_frames > 0 && w->walk_target >= 0 && w->walk_target < n) {
    // Dividing the remaining angle by the remaining frames gives an even turn: 90 degrees over 15
    // frames is 6, then 84 over 14 is 6 again, and the last frame closes the rest.
    a->base.rot.y += actor_yaw_delta_offset(&a->base, &t, 0) / w->turn_frames;
    --w->turn_frames;
  }
  return arrived;
}

// Returns 1 when the hit points run out. That return comes before the shake, so a joint shakes
// only on hits the walker survives, whether or not they did damage.
int32_t stage6_walker_hit(actor *a) {
  walker6_work *w = work_of(a);
  model_joint *joint = nullptr;
  int index = 0, damage = 0;
  vec3 point{};
  if (parts_hit_info(a, parts_set_get(15), &joint, &index, &damage, &point)) {
    if (w->head.walker.gauge) parts_gauge_hit(w->head.walker.gauge);
    a->hit_points = static_cast<int16_t>(a->hit_points - damage);
    actor_wobble_start(w->head.walker.wobble, 0);
    if (a->model) actor_hit_spark_start(a->model, joint, kSparks);
    if (a->hit_points <= 0) return 1;
  }
  if (joint) joint_start_shake(joint);
  return 0;
}

void stage6_walker_init(actor *a) {
  walker6_work *w = work_of(a);
  // Kind 1 walks by cursor and needs path mode 1; the others need two points, since the random
  // goal draws from n-1. Both checks come before the shadow and gauge are made.
  if (actor_kind_number(a) == 1) {
    if (a->placement.path_mode != 1) {
      actor_set_state(a, st_delete);
      return;
    }
    w->cursor = actor_path_cursor_clear();
  } else if (actor_path_count(a) < 2) {
    actor_set_state(a, st_delete);
    return;
  }
  stage6_spawn_index(a);
  actor_shadow_create(a);
  a->hit_handler = stage6_walker_hit;
  w->part_set = 15;
  w->head.walker.set_word = 15u << 1;
  w->channel = a->model ? motion_get_first_process(a->model) : nullptr;
  motion_chscript_clear(&w->player);
  motion_chscript_start(&w->player, kWalk, a->slot);
  w->cooldown = static_cast<int16_t>(rnd_below(90) + 60);
  a->placement.delete_cond = 2;
  parts_init_actor_hp(a, 15);
  // Takes its full value from the hit points set on the line above, and stays disabled until
  // stage6_walker_main turns it on.
  w->head.walker.gauge = parts_gauge_create(a, "N_hip", 0, 1.0f, 0, a->hit_points, "WALKER");
  if (w->head.walker.gauge) parts_gauge_disable(w->head.walker.gauge);
  if (a->model) obj_enable_joint_hits(a->model);
  w->speed = w->speed_sync = walker6_speed_factor(a->placement.duration);
  if (a->model)
    for (const char *j : {"N_trunkA", "N_arm", "N_hand"}) {
      model_joint *jt = obj_find_joint(a->model, j);
      joint_set_override_mode(a->model, jt, 2, 0);
      joint_set_override_rot(a->model, jt, 0, 0, 0);
    }
  actor_set_state(a, st_wait);
  boss_trace(a, 21 + actor_kind_number(a) * 2, "init");
}

void stage6_walker_main(actor *a) {
  walker6_work *w = work_of(a);
  if (a->display) a->display->flags |= dobj_active;
  if (w->head.walker.gauge) parts_gauge_enable(w->head.walker.gauge);
  if (a->model) motion_chscript_step(a->model, w->channel, &w->player);
  // Cleared after the script step, which runs the hop checks, so they see the flags set by the
  // movement program on the frame before. Clearing them earlier would stop the hops.
  w->flags = 0;
  const int variant = actor_kind_number(a);
  const int move = a->placement.move;
  if (variant == 1) kCursorPrograms[move < 7 ? move : 0](a);
  else kPointPrograms[move < 8 ? move : 0](a);
  if (a->state != st_main) return;
  // The walker has no part markers: the stage trace aims at its trunk.
  boss_trace_joint(a, "N_trunkA", static_cast<int>(frame_get_count()));
  footsteps(a, w);
  apply_aim(a, w);
  actor_leg_ik(a, 3, 0, 0);
  // Runs last, so the angles it changes reach the joints through apply_aim on the next frame.
  attack(a, w);
}

// Step 0 sets off the blast and starts the fall, step 1 plays the crash, step 2 keeps the wreck
// until the screen test lets it go. dead_frames spaces the impacts of step 1 ten calls apart.
void stage6_walker_dead(actor *a) {
  walker6_work *w = work_of(a);
  const int c = w->dead_frames;
  if (a->step == 0) {
    stage6_walker_killed(a);
    a->placement.delete_cond = 4;
    fx_spawn_impact(a->world_pos.x, a->world_pos.y + 2.0f, a->world_pos.z, 0);
    if (a->model) actor_joint_effects_start(a->model, kDeathEffects);
    actor_sound_near_far(67, 68, &a->world_pos, 50.0f);
    motion_chscript_start(&w->death, rnd_below(2) == 0 ? kCrash1 : kCrash0, a->slot);
    actor_debris_throw(a, kDebris);
    if (a->model) obj_switch_to_b_type(a->model);
    const int killer = kill_player(a->kill_record);
    actor_blast_kill_area(a, killer, a->world_pos.x, a->world_pos.y, a->world_pos.z, 8.0f);
    // From here the model carries the pose: it gets the actor's world pose, and step 1 copies the
    // model's pose back into base. The sideways offset is cleared so it does not add to that.
    if (a->model)
      obj_set_pos_rot(a->model, a->world_pos.x, a->world_pos.y, a->world_pos.z, a->world_rot.x, a->world_rot.y,
                      a->world_rot.z);
    a->local_offset.x = 0;
    boss_trace(a, 21 + actor_kind_number(a) * 2, "death");
    actor_set_step(a, 1);
  }
  if (a->step == 1) {
    if (c % 10 == 0) fx_spawn_impact(a->world_pos.x, a->world_pos.y, a->world_pos.z, 0);
    // Without a model the result is -1, so the wreck goes straight on to step 2.
    const int r = a->model ? motion_chscript_step(a->model, w->channel, &w->death) : -1;
    if (r < 0) {
      fx_spawn_impact(a->world_pos.x, a->world_pos.y, a->world_pos.z, 0);
      actor_joint_dust(a, "S_FOOTRFR", 3);
      actor_joint_dust(a, "S_FOOTLFL", 3);
      actor_set_step(a, 2);
      boss_trace(a, 21 + actor_kind_number(a) * 2, "crashed");
    }
    if (a->model) {
      motion_set_speed(a->model, nullptr, w->speed_sync);
      pose mp;
      obj_get_pos_rot(a->model, &mp);
      a->base = mp;
    }
  } else if (a->step == 2) {
    int x = 0, y = 0;
    if (gfx_world_to_screen(0, &a->world_pos, &x, &y) != 1) {
      actor_set_state(a, st_delete);
      return;
    }
  }
  footsteps(a, w);
  actor_leg_ik(a, 3, 0, 0);
  ++w->dead_frames;
}

// The stage-14 walker (object kind row 19): a choreography per area from 17 to 27, two gun arms
// sweeping endless gesture programs, the missile rhythm and volleys, the rider, and its death.
#include "enemy/boss14.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/boss2.h"
#include "enemy/enemy.h"
#include "enemy/missile.h"
#include "enemy/robot_socket.h"
#include "enemy/stage14.h"
#include "game/campath.h"
#include "game/caption.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "stage/actor.h"
#include "stage/actor_crew.h"
#include "stage/actor_debris.h"
#include "stage/actor_links.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/prop.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// One step of a choreography: motion, speed, frame range (0, 0: whole), code, passes, mirror.
constexpr process_motion_step st(const char *motion, float speed = 1.0f, int from = 0, int to = 0, int code = 0,
                                 int repeat = 0, int mirror = 0) {
  // The braces fill process_motion_step by position, so this order must match the struct in
  // motion_script.h. The casts narrow silently: code, repeat and mirror must fit a signed byte,
  // the frames a signed 16-bit value.
  return process_motion_step{static_cast<int8_t>(code), static_cast<int8_t>(repeat), 0, static_cast<int8_t>(mirror),
                             speed, 3, 3, static_cast<int16_t>(from), static_cast<int16_t>(to), -1, 0, nullptr,
                             nullptr, nullptr, motion};
}
// A null motion name marks the end of a table. Every choreography below closes with it, so new
// steps go in front of it.
constexpr process_motion_step kEnd = st(nullptr);

// The fifth argument is the code that boss14_events acts on. Here 13 drops wall row 0, 9 lets the
// trunk follow the camera and 5 forces the next area.
constexpr process_motion_step k17[] = {st("toe_wlkl", 1, 0, 15, 13), st("toe_wlkl", 1, 16, 0, 9),
                                       st("toe_wlke", 1, 0, 0, 5), kEnd};
constexpr process_motion_step k18[] = {
    st("toe_wlks", 1, 0, 1),      st("toe_wlks", 1, 1, 0),        st("toe_wlkl", 1.5f, 0, 0, 9),
    st("toe_wlkl", 1.5f, 0, 1),   st("toe_wlkl", 1.5f, 1, 2),     st("toe_wlkl", 1.5f, 2, 0),
    st("toe_wlke", 1.5f, 0, 1),   st("toe_wlke", 1.5f, 1, 0),     st("toe_trn45", 1, 0, 0, 10),
    st("toe_wlks", 1, 0, 0, 5),   kEnd};
// Code 4 starts the missile volley, which takes the arms and the missile rhythm out of play until
// it ends; code 12 topples the poles. The 1 after the repeat count of toe_trn90 asks for the
// mirrored motion.
constexpr process_motion_step k20[] = {
    st("toe_wlkl", 1.5f, 0, 10, 14), st("toe_wlkl", 1.5f, 11, 0, 9), st("toe_wlkl", 1.5f, 11, 0),
    st("toe_wlke", 1.5f, 0, 0, 10),  st("toe_trn90", 1.5f, 0, 0, 9, 0, 1), st("toe_wlks", 2, 0, 1),
    st("toe_wlks", 2, 1, 0, 4),      st("toe_wlkl", 2, 0, 0, 0, 2),  st("toe_wlkl", 2.5f, 0, 0, 12),
    st("toe_wlkl", 2.5f, 0, 0, 5),   st("toe_wlkl", 2.5f, 0, 0, 0, 3), st("toe_wlkl", 2.5f, 0, 0, 5),
    kEnd};
constexpr process_motion_step k21[] = {
    st("toe_wlks", 2),           st("toe_wlkl", 2, 0, 0, 17),   st("toe_wlkl", 2, 0, 0, 7),
    st("toe_wlkl", 2.5f),        st("toe_wlkl", 2.5f, 0, 0, 5), st("toe_wlkl", 2.5f, 0, 0, 8),
    st("toe_wlkl", 2, 0, 0, 5),  kEnd};
// Code 19 on the first step freezes the motion for 30 frames through step 2 of boss14_main, before
// the walker goes on and code 15 drops wall row 2.
constexpr process_motion_step k22[] = {
    st("toe_wlks", 1, 0, 1, 19), st("toe_wlks", 1, 1, 15, 15), st("toe_wlks", 1, 15, 0, 9),
    st("toe_wlkl", 1, 0, 0, 5),  st("toe_wlke"),               st("toe_rshts"),
    st("toe_rshte", 1, 0, 0, 5), kEnd};
constexpr process_motion_step k23[] = {
    st("toe_wlks", 2),              st("toe_wlkl", 2, 0, 0, 0, 2),   st("toe_wlke", 2),
    st("toe_trn90", 1, 0, 0, 7),    st("toe_wlks", 1.5f, 0, 0, 17),  st("toe_wlkl", 1.5f, 0, 0, 5),
    st("toe_wlkl", 2),              kEnd};
constexpr process_motion_step k24[] = {
    st("toe_wlks", 0.8f, 0, 0, 9),  st("toe_wlkl", 0.8f),           st("toe_wlkl", 0.8f, 0, 10, 16),
    st("toe_wlkl", 0.8f, 11, 0, 10), st("toe_wlke", 1, 0, 0, 5),    st("toe_trn90"),
    st("toe_bcks"),                 st("toe_bckl", 1, 0, 0, 0, 2),  st("toe_bckl", 1, 0, 0, 5),
    kEnd};
// Code 17 turns both gun arms to the camera and 18 releases them. Code 1 both forces the next area
// and sends the actor to st_delete.
constexpr process_motion_step k25[] = {
    st("toe_wlks", 0.5f, 0, 0, 4),  st("toe_wlkl", 0.5f, 0, 0, 9), st("toe_wlkl", 1, 0, 0, 10, 2),
    st("toe_wlke", 1, 0, 0, 7),     st("toe_trn90", 1, 0, 0, 17),  st("toe_wlks", 1, 0, 0, 8),
    st("toe_wlkl", 1, 0, 0, 18),    st("toe_wlkl", 1, 0, 0, 5),    st("toe_wlke", 1, 0, 0, 9),
    st("toe_trn90", 1, 0, 0, 8),    st("toe_trn90"),               st("toe_wlks", 1, 0, 0, 10),
    st("toe_wlkl", 1, 0, 0, 1),     st("toe_wlkl"),                st("toe_wlkl", 1, 0, 0, 1),
    kEnd};
constexpr process_motion_step kStand[] = {st("toe_stndp", 1, 0, 0, 5), kEnd};
// The step carries no code. boss14_dead starts this table at its frame 0 and steps it itself,
// without passing results to boss14_events.
constexpr process_motion_step kFall[] = {st("toe_fllbc"), kEnd};

struct area_row {
  int16_t area;
  const process_motion_step *choreography;
};
// The row with area -1 ends the search in boss14_choreography. Area 26 has a row with a null
// table, which is different from having no row: the lookup then still reports the area as found.
constexpr area_row kAreas[] = {{17, k17}, {18, k18}, {20, k20}, {21, k21}, {22, k22}, {23, k23},
                               {24, k24}, {25, k25}, {26, nullptr}, {19, kStand}, {27, kStand}, {-1, nullptr}};

// boss14_init puts these joints into replace mode with zero rotation, and boss14_aim_joints writes
// them all again on each call. A joint added here needs a write there too, or it stays at zero.
constexpr const char *kOverrideJoints[7] = {"N_rcv", "N_rforearm", "N_rhand", "N_lcv",
                                            "N_lforearm", "N_lhand", "N_trunkA"};
// A volley indexes this by player number, so player 2 gets S_WEPUL1. The rhythm goes through its
// own mapping instead, so reordering the names changes both.
constexpr const char *kUpper[4] = {"S_WEPUR1", "S_WEPUR2", "S_WEPUL1", "S_WEPUL2"};
constexpr name_value kSparks[] = {
    {"N_hip", 3},    {"N_trunkA", 3}, {"N_maingun", 2}, {"N_rcv", 0},    {"N_rhand", 2},  {"N_head", 3},
    {"N_lthigh", 1}, {"N_lcalf", 1},  {"N_lfoot", 1},   {"N_lheel", 2},  {"N_ltoe", 2},   {"N_rthigh", 1},
    {"N_rcalf", 1},  {"N_rfoot", 1},  {"N_rheel", 2},   {"N_rtoe", 2},   {"N_trunkB", 3}, {nullptr, 0},
};
constexpr name_value kThrown[] = {{"N_rcv", 0}, {"N_rhand", 0}, {"N_maingun", 0}, {nullptr, 0}};

stage_progress progress() { return actor_stage_progress(); }
vec3 camera_pos() {
  pose c{};
  gfx_get_camera_pose(&c, camera_id{0});
  return c.pos;
}
// Snaps to the target once it is within one step, so the value cannot overshoot and jitter. From 0
// towards 5 with step 2 it gives 2, 4, 5.
float move_toward(float v, float target, float step) {
  const float d = target - v;
  return std::fabs(d) <= step ? target : v + (d > 0 ? step : -step);
}
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The oscillator belongs to the stage state, not to the walker. It is cleared first so that each
// blast of the death sequence begins a new shake in place of the one still running.
void restart_osc(float a1, float d1, float p1, float r1, float a2, float d2, float p2, float r2) {
  oscillator *o = &stage14_state_get()->osc;
  actor_osc_clear(o);
  actor_osc_start(o, a1, d1, p1, r1, a2, d2, p2, r2);
}

// Accepts a null or a joint name: the null is looked up first and the joint only if that fails. A
// name that is neither spawns nothing.
void gunfire_at(actor *a, const char *name, int kind) {
  matrix44 m{};
  if (!a->model) return;
  if (obj_get_null_matrix(a->model, name, &m) || obj_get_joint_matrix(a->model, name, &m))
    fx_spawn_gunfire(&m, rnd_below(4), kind);
}

// Stands the walker on path point 0 with a heading computed from points 1 and 0. Without point 0
// nothing changes; without point 1 the walker is moved but keeps its old heading.
void place_on_path(actor *a) {
  vec3 p0{}, p1{};
  if (!actor_path_point_pos(a, 0, &p0.x, &p0.y, &p0.z)) return;
  a->base.pos = p0;
  if (actor_path_point_pos(a, 1, &p1.x, &p1.y, &p1.z)) a->base.rot.y = actor_heading_deg(p1.x, p1.z, p0.x, p0.z);
  if (a->model) obj_set_pos_rot(a->model, p0.x, p0.y, p0.z, a->base.rot.x, a->base.rot.y, a->base.rot.z);
}

void fire_missile(actor *a, const char *socket, int player, int volley) {
  boss14_work *w = boss14_work_of(a);
  actor_wobble_start(w->wobble, 2);
  pose p{};
  if (a->model) actor_links_null_world(a->model, socket, &p);
  // A volley flies at its player; the rhythm's missiles pass beside the picked player.
  missile_spawn_c(a, &p, volley ? -1 : player, player);
  ++w->missiles;
  actor_sound_near_far(134, 132, &p.pos, 60.0f);
  vec3 pos{}, dir{};
  socket_pose(a->model, socket, &pos, &dir);
  fx_spawn_muzzle_flash(&pos, &dir, 3);
  if (stage_trace_on()) stage_trace("BOSS 14 missile %s at %d%s", socket, player, volley ? " (volley)" : "");
}

void boss14_missile_rhythm(actor *a) {
  boss14_work *w = boss14_work_of(a);
  // The counter is a signed byte: 127 goes on to -128 and the rhythm repeats every 256 frames.
  w->rhythm = static_cast<int8_t>(w->rhythm == 127 ? -128 : w->rhythm + 1);
  // The counter is raised before the lookup, so after a reset to 0 the first missile leaves at 10,
  // not at 0. The nested choice maps sockets 0, 1, 2, 3 to kUpper 0, 2, 1, 3, which alternates
  // right and left: count 10 gives socket 1, entry 2, S_WEPUL1.
  const int s = boss14_rhythm_socket(w->rhythm);
  if (s >= 0) fire_missile(a, kUpper[s == 0 ? 0 : (s == 1 ? 2 : (s == 2 ? 1 : 3))], diff_pick_target_player(), 0);
}

// While a volley runs, boss14_main calls this in place of boss14_arms_and_guns, so w->rhythm
// serves as the volley's own clock. It holds at 0 until the trunk faces the camera, flashes the
// four sockets up to 29, launches there, then waits for the missiles to go.
void boss14_volley(actor *a) {
  boss14_work *w = boss14_work_of(a);
  if (w->rhythm < 30)
    for (const char *s : kUpper) gunfire_at(a, s, 5);
  if (w->rhythm == 0) {
    w->control |= b14_volley_track;
    // boss14_aim_joints sets b14_on_target, and it runs after this function in a frame, so a lock
    // is noticed one frame later. If code 9 already had the trunk on target, the clock starts on
    // the first call.
    if (w->control & b14_on_target) w->rhythm = 1;
    return;
  }
  ++w->rhythm;
  if (w->rhythm == 29) {
    // One missile for each player in the game, each from the socket with that player's number; the
    // sockets of absent players stay silent.
    for (int i = 0; i < 4; ++i)
      if (player_is_playing(i)) fire_missile(a, kUpper[i], i, 1);
    // Ends only the volley's claim on the trunk. If b14_track is also set, the trunk goes on
    // following the camera.
    w->control &= ~b14_volley_track;
  }
  // Ends early once 60 has passed and no missile is left, and at 91 at the latest. Both fields go
  // back to 0 because the rhythm takes the same counter over again.
  if ((w->rhythm > 60 && missile_count() == 0) || w->rhythm > 90) {
    w->volley = 0;
    w->rhythm = 0;
  }
}

void boss14_fire_shot(int frame, int mode, int player, actor *a, int hits) {
  static constexpr const char *kLeft[3] = {"S_WEPL0", "S_WEPL1", "S_WEPL2"};
  static constexpr const char *kRight[3] = {"S_WEPR0", "S_WEPR1", "S_WEPR2"};
  vec3 pos{}, dir{};
  // Cycles through the three barrels. The added 3 keeps the index in 0 to 2 for a negative frame
  // as well: -1 gives 2.
  const int socket = ((frame % 3) + 3) % 3;
  socket_pose(a->model, (mode == 1 ? kLeft : kRight)[socket], &pos, &dir);
  eshot_fire_tracking(a, 0, player, &pos, nullptr, actor_rand_shot_speed(), hits && player_is_playing(player));
}

// Evaluates both arms' programs, switches those that are finished or interrupted, then poses and
// fires each arm, and at the end advances the missile rhythm. The angles are only stored here;
// boss14_aim_joints must run afterwards to put them on the model.
void boss14_arms_and_guns(actor *a) {
  boss14_work *w = boss14_work_of(a);
  float prog[2][3];
  int done[2];
  for (int i = 0; i < 2; ++i) {
    done[i] = boss14_arm_angles(w->arm[i].program, i, w->arm[i].frame, prog[i]);
    if (w->arm[i].program == 100) {
      vec3 aim{};
      const vec3 cam = camera_pos();
      actor_joint_aim_angles(a->model, i == 0 ? "N_lforearm" : "N_rforearm", &cam, &aim);
      // In program 100 the forearm's own value is replaced by the yaw to the camera, limited to 15
      // degrees either way. The program has no length of its own and is finished only when code 18
      // clears b14_aim.
      prog[i][2] = clampf(aim.y, -15.0f, 15.0f);
      done[i] = !(w->control & b14_aim);
    }
  }
  // Keeps the angles now shown as the start of the next blend. The fourth angle, the spin of the
  // hand, is left out, so it runs on through program changes.
  auto save = [w](int i) {
    for (int k = 0; k < 3; ++k) w->saved[i][k] = w->angle[i][k];
  };
  // A request interrupts both arms at once, wherever their programs stand. The request bit is
  // exchanged for b14_aim so that the restart happens a single time.
  if (w->control & b14_aim_request) {
    for (int i = 0; i < 2; ++i) {
      save(i);
      w->arm[i].frame = 0;
      w->arm[i].program = 100;
    }
    w->control = static_cast<uint16_t>((w->control & ~b14_aim_request) | b14_aim);
  } else {
    for (int i = 0; i < 2; ++i) {
      if (!done[i]) continue;
      w->arm[i].frame = 0;
      // Programs 0 to 9 follow each other endlessly, 9 going on to 0; after the aiming program a
      // random one is drawn, which usually puts the arms out of step with each other.
      w->arm[i].program = static_cast<uint8_t>(w->arm[i].program == 100 ? rnd_below(10) : (w->arm[i].program + 1) % 10);
      save(i);
    }
  }
  const stage_progress sp = progress();
  bool fired = false;
  for (int i = 0; i < 2; ++i) {
    boss14_arm &arm = w->arm[i];
    const bool lost = (w->control & (i == 0 ? b14_left_lost : b14_right_lost)) != 0;
    const int t = arm.frame;
    // A destroyed arm advances only while bit 1 of the area frame is set, two frames in four, so
    // it sweeps at half speed.
    if (!lost || (sp.area_frame & 2)) ++arm.frame;
    if (t < 10) {
      // The first ten frames blend from the saved angles and do not fire: from 0 to 20, frame 5
      // shows 10. When a program has just been switched, prog still holds the old program's
      // values, but the weight at frame 0 is 0, so they do not show.
      for (int k = 0; k < 3; ++k) w->angle[i][k] = w->saved[i][k] + t * 0.1f * (prog[i][k] - w->saved[i][k]);
      continue;
    }
    for (int k = 0; k < 3; ++k) w->angle[i][k] = prog[i][k];
    const char *hand = i == 0 ? "N_lhand" : "N_rhand";
    if (lost && a->model) {
      matrix44 m{};
      if (obj_get_joint_matrix(a->model, hand, &m)) {
        const vec3 p{m.m[3][0], m.m[3][1], m.m[3][2]};
        const vec3 d{m.m[2][0] * 0.04f, m.m[2][1] * 0.04f, m.m[2][2] * 0.04f};
        fx_spawn_debris_burst(&p, &d, 1);
      }
    }
    // A working arm fires on three frames of four, pausing at 12, 16, 20 and so on. A destroyed
    // one fires in bursts, with its counter at 10 to 15, 24 to 31 and so on; as that counter runs
    // at half speed, the gaps last longer still.
    if (lost ? (t & 8) == 0 : t % 4 == 0) continue;
    const bool aim = (w->control & b14_aim) != 0;
    // While aiming, one player at a time is spared, changing every 30 arm frames: 0 to 29 spares
    // player 0, 30 to 59 player 1. The spared player gets a plain tracer, as when nobody is in
    // line.
    const int excluded = aim ? (t / 30) % 4 : -1;
    vec3 pos{}, dir{}, target{};
    socket_pose(a->model, i == 0 ? "S_WEPL0" : "S_WEPR0", &pos, &dir);
    const int p = actor_aim_player_or_ahead(a, &pos, &dir, &target);
    if (p < 0 || p == excluded) tracer_fire(0, &pos, &dir, 0.4f);
    else boss14_fire_shot(t, i == 0 ? 1 : 2, p, a, 1);
    if (aim) gunfire_at(a, hand, 4);
    if (sp.area_frame & 1) fx_spawn_muzzle_flash(&pos, &dir, 2);
    arm.recoil = 3;
    w->angle[i][3] = actor_angle_wrap360(w->angle[i][3] + 60.0f);
    fired = true;
  }
  // Sound and dust are made once for both arms and thinned out by the area frame, so two guns
  // firing together do not double them.
  if (fired) {
    if (sp.area_frame & 1) actor_sound_near_far(153, 152, &a->base.pos, 60.0f);
    if (sp.area_frame & 2) fx_spawn_ground_dust(&a->base.pos, 0, 0);
  }
  // Being called from here, the rhythm stands still during a volley and in area 19, where
  // boss14_main skips the arms.
  boss14_missile_rhythm(a);
}

void boss14_aim_joints(actor *a) {
  boss14_work *w = boss14_work_of(a);
  float wa = 0, wb = 0;
  actor_wobble_angles(w->wobble, &wa, &wb);
  if (w->control & (b14_track | b14_volley_track)) {
    vec3 aim{};
    const vec3 cam = camera_pos();
    actor_joint_aim_angles(a->model, "N_trunkA", &cam, &aim);
    const float target = clampf(aim.y, -90.0f, 90.0f);
    w->body_yaw = move_toward(w->body_yaw, target, 2.0f);
    // The bit is set within 3 degrees of the limited target, so a camera beyond 90 degrees still
    // counts as reached and cannot hold up a volley. It is cleared only when tracking stops, not
    // when the camera moves away.
    if (std::fabs(w->body_yaw - target) <= 3.0f) w->control |= b14_on_target;
  } else {
    w->body_yaw = clampf(move_toward(w->body_yaw, 0.0f, 3.0f), -90.0f, 90.0f);
    w->control &= ~b14_on_target;
  }
  // bounce counts 30 down to 0 after a footfall, so k runs from 0 to 1 and the trunk makes two
  // fading swings. At bounce 26, k is about 0.13 and lift about -0.13; at 0 lift is 0.
  const float k = 1.0f - w->bounce / 30.0f;
  const float lift = (1.0f - k) * std::sin(4.0f * kPi * k) * -0.15f;
  if (w->bounce > 0) --w->bounce;
  // Read before the countdown below, so a shot's recoil of 3 pushes the forearm back by 0.24, then
  // 0.16, then 0.08. The countdowns also run without a model, which is why the model test comes
  // after them.
  const float recoil[2] = {w->arm[0].recoil * 0.08f, w->arm[1].recoil * 0.08f};
  for (boss14_arm &arm : w->arm)
    if (arm.recoil > 0) --arm.recoil;
  if (!a->model) return;
  model_object *m = a->model;
  obj_set_joint_override_rot(m, "N_rcv", w->angle[1][0], w->angle[1][1], 0);
  obj_set_joint_override_rot(m, "N_rforearm", 0, w->angle[1][2], 0);
  obj_set_joint_override_rot(m, "N_rhand", 0, 0, w->angle[1][3]);
  obj_set_joint_override_rot(m, "N_lcv", w->angle[0][0], w->angle[0][1], 0);
  obj_set_joint_override_rot(m, "N_lforearm", 0, w->angle[0][2], 0);
  obj_set_joint_override_rot(m, "N_lhand", 0, 0, w->angle[0][3]);
  obj_set_joint_override_rot(m, "N_trunkA", -wa, w->body_yaw, wb);
  obj_set_joint_override_pos(m, "N_trunkA", 0, lift, 0);
  obj_set_joint_override_pos(m, "N_lforearm", 0, 0, -recoil[0]);
  obj_set_joint_override_pos(m, "N_rforearm", 0, 0, -recoil[1]);
}

void boss14_fall(actor *a) {
  actor_area_block();
  actor_set_boss_phase(1);
  stage14_defeat_point_set(&a->base);
  if (stage_trace_on()) stage_trace("BOSS 14 down");
}

// The rider's death brings the walker down whatever its armour. The part table's body points are
// zeroed to agree, and the kill goes to the rider's last shooter, or to player 0 if no hit is
// recorded. The crew-kill flag later selects the comment in boss14_dead.
void boss14_crew_kill(actor *a) {
  boss14_work *w = boss14_work_of(a);
  boss14_fall(a);
  parts_zero_body_hp(stage14_state_get()->boss_parts);
  const int player = w->rider && w->rider->hit.hit_prev ? w->rider->hit.record.shooter : 0;
  actor_mark_shot_kill(player, a);
  stage14_set_crew_kill();
  if (stage_trace_on()) stage_trace("BOSS 14 rider shot by %d", player);
}

void boss14_events(actor *a, int code) {
  boss14_work *w = boss14_work_of(a);
  stage14_state *s = stage14_state_get();
  if (code != 0 && stage_trace_on()) stage_trace("BOSS 14 code %d area %d", code, progress().cur_area);
  switch (code) {
    case 1:
      actor_area_force_next();
      actor_set_state(a, st_delete);
      break;
    case 2: campath_freeze(); break;
    case 3: campath_unfreeze(); break;
    case 4:
      w->volley = 1;
      w->rhythm = 0;
      break;
    case 5: actor_area_force_next(); break;
    case 6:
      // Step 2 of boss14_main does not step the script, so the choreography holds for 30 frames.
      // Unlike code 19, this leaves the motion process itself running.
      w->wait = 30;
      actor_area_force_next();
      actor_set_step(a, 2);
      break;
    case 7: {
      const int c = ++s->crew_count;
      // Of every three codes 7, at most one makes the rider rise, at a drawn place. With group 0
      // and draw 1, counts 1 to 3 do nothing and 4 raises him; 5 is still group 1 and is refused.
      // The counts live in the stage state, so they carry on when a new walker clears its work
      // record.
      if (c / 3 != s->crew_group && c % 3 == s->crew_draw) {
        actor_crew_rise(w->rider);
        s->crew_draw = static_cast<uint8_t>(rnd_below(3));
        s->crew_group = static_cast<uint8_t>(c / 3);
      }
      break;
    }
    case 8: actor_crew_duck(w->rider); break;
    case 9: w->control |= b14_track; break;
    case 10: w->control &= ~b14_track; break;
    case 12: prop_pole_topple_start(); break;
    case 13: case 14: case 15: case 16:
      fx_spawn_impact(a->base.pos.x, a->base.pos.y, a->base.pos.z, 9);
      prop_wall_row_drop(code - 13);
      break;
    case 17: w->control |= b14_aim_request; break;
    case 18: w->control &= ~b14_aim; break;
    case 19:
      if (a->model) motion_pause_process(a->model, w->channel);
      w->wait = 30;
      actor_set_step(a, 2);
      break;
    case -1:
      if (a->model) motion_pause_process(a->model, w->channel);
      // boss14_main has no branch for step 3, so the script is not stepped again, while the arms,
      // the aiming and the hit tests go on.
      actor_set_step(a, 3);
      break;
    default: break;
  }
}

int32_t boss14_hit(actor *a) {
  boss14_work *w = boss14_work_of(a);
  part_table *t = stage14_state_get()->boss_parts;
  model_joint *joint = nullptr;
  int index = 0;
  vec3 point{};
  // A hit that the table takes lowers the body points, which are copied to the actor. One it
  // refuses can still name a joint, which then only shakes. The result is 1 solely for the hit
  // that brings the body to 0.
  if (parts_apply_hit(t, a, &joint, &index, &point)) {
    parts_gauge_hit(w->gauge);
    a->hit_points = static_cast<int16_t>(parts_body_hp(t));
    actor_wobble_start(w->wobble, 0);
    if (a->model) actor_hit_spark_start(a->model, joint, kSparks);
    if (a->hit_points <= 0) {
      boss14_fall(a);
      return 1;
    }
    return 0;
  }
  if (joint) joint_start_shake(joint);
  return 0;
}

}  // namespace

boss14_work *boss14_work_of(actor *a) { return actor_work<boss14_work>(a); }

int boss14_rhythm_socket(int8_t c) {
  switch (c) {
    case 0: case 90: return 0;
    case 10: case 100: return 1;
    case 20: case 110: return 2;
    case 30: case 120: return 3;
    default: return -1;
  }
}

// found tells a missing area (0) from a listed one whose table is null (1, area 26).
const process_motion_step *boss14_choreography(int area, int *found) {
  *found = 0;
  for (const area_row *r = kAreas; r->area >= 0; ++r)
    if (r->area == area) {
      *found = 1;
      return r->choreography;
    }
  return nullptr;
}

// Writes the three angles of program p at frame t and returns 1 once it is over. boss14_aim_joints
// gives out[0] and out[1] to the N_rcv or N_lcv joint and out[2] to the forearm. Programs need not
// end at zero; the caller's ten-frame blend hides the jump.
int boss14_arm_angles(int p, int arm, int t, float out[3]) {
  const bool right = arm == 1;
  const float sg = right ? -1.0f : 1.0f;
  const float tt = static_cast<float>(t);
  // Turns the frame into a phase with a period of len frames. With mirrored_time the left arm runs
  // backwards from frame 60, so in programs 4, 7, 8 and 9 the two arms do not move as mirror
  // images.
  auto wave = [&](float len, bool mirrored_time) {
    return 2.0f * kPi * (mirrored_time && !right ? (60.0f - tt) : tt) / len;
  };
  float &Y = out[0], &P = out[1], &F = out[2];
  Y = P = F = 0;
  int length = 120;
  switch (p) {
    case 0: {
      // Halfway, at t = 60, w is pi and v is 1: Y is 22.5, P is 25 and F is 45 - 20 = 25, the last
      // two negated for the right arm. At 120 P and F are back at 0 while Y has reached 45.
      const float w = wave(120, false), v = (1 - std::cos(w)) / 2;
      Y = 22.5f * (1 - std::cos(w / 2));
      P = sg * 25 * v;
      F = sg * (45 * v - 20 * std::sin(w / 2));
      break;
    }
    case 1: {
      const float w = wave(120, false), s = std::sin(2 * w);
      Y = 30 * std::sin(w) * s;
      P = sg * 30 * std::cos(w) * s;
      break;
    }
    case 2: {
      const float w = wave(120, false), s = std::sin(2 * w);
      Y = 10 * std::sin(3 * w) * s + 22.5f * (1 - std::cos(w / 2));
      P = right ? -20 * std::cos(2 * w) * s : 30 * std::cos(1.5f * w) * s;
      F = 30 * s * s;
      break;
    }
    case 3: {
      length = 90;
      const float w = wave(30, false);
      Y = 10 * std::sin(3 * w);
      P = -sg * 20 * std::sin(w);
      F = -sg * 10 * std::sin(2 * w);
      break;
    }
    case 4: {
      length = 90;
      const float w = wave(90, true), v = (1 - std::cos(w)) / 2;
      Y = 22.5f * (1 - std::cos(2 * w));
      P = sg * 25 * v;
      F = right ? 20 * std::sin(2 * w) - 45 * v : 45 * v + 20 * std::sin(2 * w);
      break;
    }
    case 5: {
      length = 60;
      const float w = wave(30, false), s = std::sin(4 * w);
      Y = 10 * std::sin(w) * s;
      P = sg * 10 * std::cos(w) * s;
      break;
    }
    case 6:
      // Straight lines instead of waves: Y climbs to 45 in 30 frames, falls to -45 over the next
      // 60 and returns to 0 at 120. The forearm swings four times during the long fall.
      if (t < 30) {
        Y = 1.5f * tt;
      } else if (t < 90) {
        const float u = (tt - 30) / 60;
        Y = 45 - 90 * u;
        F = sg * 10 * std::sin(8 * kPi * u);
      } else {
        Y = 1.5f * (tt - 90) - 45;
      }
      break;
    case 7: {
      const float w = wave(120, true), v = (1 - std::cos(w)) / 2;
      Y = 22.5f * (1 - std::cos(w / 2));
      P = sg * 25 * v;
      F = sg * 45 * v;
      break;
    }
    case 8: {
      const float w = wave(120, true), s = std::sin(2 * w);
      Y = 30 * std::sin(w) * s;
      P = sg * 30 * std::cos(w) * s;
      break;
    }
    case 9: {
      const float w = wave(120, true), s = std::sin(2 * w);
      Y = 10 * std::sin(3 * w) * s + 22.5f * (1 - std::cos(w / 2));
      P = right ? -20 * std::cos(2 * w) * s : 30 * std::cos(1.5f * w) * s;
      F = right ? 30 * std::sin(4 * w) * s : -30 * s * s;
      break;
    }
    case 100: {
      const float w = 2.0f * kPi * tt / 30.0f, s = std::sin(4 * w);
      Y = 5 * std::sin(w) * s;
      P = sg * 5 * std::cos(w) * s;
      // Returns 0 at any frame, because the caller alone decides when aiming ends; it also
      // overwrites the forearm angle left at zero here.
      return 0;
    }
    // An unknown number counts as finished, with zero angles, so the caller moves on to a program
    // within 0 to 9.
    default: return 1;
  }
  return t >= length ? 1 : 0;
}

void boss14_init(actor *a) {
  boss14_work *w = boss14_work_of(a);
  *w = boss14_work{};
  stage14_state *s = stage14_state_get();
  actor_hide(a);
  a->score = 12000;
  // The points come from the stage's part table, which is not reset here, so damage already in the
  // table carries over to this walker.
  a->hit_points = static_cast<int16_t>(parts_body_hp(s->boss_parts));
  w->gauge = parts_gauge_create(a, "N_hip", 0, 1.0f, 0, parts_body_hp_max(s->boss_parts), "WALKER");
  parts_gauge_disable(w->gauge);
  w->markers = parts_markers_create(a, 9);
  parts_markers_bind(s->boss_parts, w->markers);
  parts_weak_flag_off(a);
  const int area = progress().cur_area;
  // The area is held until a code of the choreography forces the next one; area 27 is passed on at
  // once.
  if (area == 27) actor_area_force_next();
  else actor_area_block();
  motion_chscript_clear(&w->script);
  a->hit_handler = boss14_hit;
  int found = 0;
  w->choreography = boss14_choreography(area, &found);
  w->channel = a->model ? motion_get_first_process(a->model) : nullptr;
  place_on_path(a);
  w->rider = actor_crew_create(a, "DEMOMASTER04");
  w->arm[0].program = static_cast<uint8_t>(rnd_below(10));
  w->arm[1].program = static_cast<uint8_t>(rnd_below(10));
  a->placement.delete_cond = del_next;
  if (area == 25) a->placement.delete_cond = del_notdel;
  // The condition is written to the placement record as well as to the actor's own copy, so that
  // the two agree.
  if (a->placement_ptr) a->placement_ptr->delete_cond = a->placement.delete_cond;
  if (a->model) {
    for (const char *j : kOverrideJoints) {
      obj_set_joint_override_mode(a->model, j, override_replace, 0);
      obj_set_joint_override_rot(a->model, j, 0, 0, 0);
    }
    obj_set_joint_override_mode(a->model, "N_head", override_add, 0);
    obj_set_joint_override_rot(a->model, "N_head", 0, 0, 0);
  }
  if (stage_trace_on()) stage_trace("BOSS 14 init area %d%s", area, w->choreography ? "" : " (no choreography)");
  // Area 26 has no appearance; an area without a row neither.
  actor_set_state(a, !found || area == 26 || !w->choreography ? st_delete : st_wait);
}

void boss14_main(actor *a) {
  boss14_work *w = boss14_work_of(a);
  stage14_state *s = stage14_state_get();
  actor_show(a);
  parts_weak_flag_on(a);
  parts_gauge_enable(w->gauge);
  campath_set_hook(0, stage14_boss_hook);
  // The control bits start cleared with each new work record and are derived again from the part
  // table, so an arm lost earlier is lost here too. Group 0 is the right arm and group 1 the left.
  if (parts_group_destroyed(s->boss_parts, 0)) w->control |= b14_right_lost;
  if (parts_group_destroyed(s->boss_parts, 1)) w->control |= b14_left_lost;
  if (w->rider && actor_crew_head_hit(a, w->rider)) {
    boss14_crew_kill(a);
    a->hit_points = 0;
    actor_set_state(a, st_dead);
    return;
  }
  if (w->rider) actor_crew_update(w->rider);
  bool contact = actor_footstep_sound(a, "S_FOOTRFR", &w->foot[0], 54, 5.0f, 600.0f) != 0;
  // The call stands before the || so that it is made even when the right foot has already landed;
  // the other way round, the left foot's state would not be updated in that frame.
  contact = actor_footstep_sound(a, "S_FOOTLFL", &w->foot[1], 54, 5.0f, 600.0f) != 0 || contact;
  if (contact) {
    stage14_shake_by_actor(a);
    w->bounce = 30;
  }
  if (a->step == 0) {
    motion_chscript_start(&w->script, w->choreography, a->slot);
    actor_next_step(a);
    if (a->model) boss14_events(a, motion_chscript_step(a->model, w->channel, &w->script));
  } else if (a->step == 1) {
    if (a->model) boss14_events(a, motion_chscript_step(a->model, w->channel, &w->script));
  } else if (a->step == 2) {
    if (w->wait > 0) --w->wait;
    if (w->wait == 0) {
      if (a->model) motion_resume_process(a->model, w->channel);
      actor_set_step(a, 1);
    }
  }
  // An event may just have sent the actor to st_delete, and then the guns must not run any more.
  if (a->state != st_main) return;
  if (progress().cur_area != 19) {
    if (w->volley) {
      boss14_volley(a);
    } else {
      w->control &= static_cast<uint16_t>(~0xE0u);
      boss14_arms_and_guns(a);
    }
    boss14_aim_joints(a);
  }
  // The motion moves the model, so its position is copied back for the sounds, dust and defeat
  // point that use a->base.
  if (a->model) obj_get_pos_rot(a->model, &a->base);
}

void boss14_dead(actor *a) {
  boss14_work *w = boss14_work_of(a);
  const int f = w->dead_frames;
  const vec3 p = a->base.pos;
  campath_set_hook(0, stage14_defeat_orbit_hook);
  stage14_defeat_point_from_hip(a);
  post_set_afterimage(170);
  switch (f) {
    case 0:
      restart_osc(4, 0.96f, 30, 30, 3, 0.9f, 0, 60);
      // boss14_aim_joints no longer runs in this state, so the trunk would otherwise keep its last
      // twist during the fall.
      if (a->model) obj_set_joint_override_rot(a->model, "N_trunkA", 0, 0, 0);
      hud_announce_boss_kill(kill_player(a->kill_record));
      if (a->model) actor_joint_effects_start(a->model, kSparks);
      actor_sound_near_far(67, 68, &p, 30.0f);
      hud_show_boss_comment(stage14_crew_kill() ? 1 : 0);
      motion_chscript_start(&w->script, kFall, a->slot);
      // Codes 19 and -1 may have left the process paused, which would keep the fall from playing.
      if (a->model && w->channel) motion_resume_process(a->model, w->channel);
      if (stage_trace_on()) stage_trace("BOSS 14 dead, comment %d", stage14_crew_kill() ? 1 : 0);
      break;
    case 1: caption_start(105, 90); break;
    case 30:
      restart_osc(5, 0.92f, 30, 30, 6, 0.9f, 20, 60);
      if (a->model) actor_joint_effects_start(a->model, kSparks);
      break;
    case 60:
      restart_osc(4, 0.92f, 50, 30, 2, 0.9f, 20, 60);
      if (a->model) {
        actor_joint_effects_start(a->model, kSparks);
        actor_debris_throw(a, kThrown);
        obj_switch_to_b_type(a->model);
      }
      break;
    case 90:
      snd_play_se(261);
      restart_osc(5, 0.9f, 10, 30, 4, 0.9f, 20, 60);
      if (a->model) actor_joint_effects_start(a->model, kSparks);
      break;
    case 120:
      restart_osc(10, 0.96f, 90, 30, 6, 0.9f, 0, 60);
      stage14_set_boss_done();
      if (stage_trace_on()) stage_trace("BOSS 14 done");
      break;
    default: break;
  }
  if (a->model) motion_chscript_step(a->model, w->channel, &w->script);
  if (a->model) actor_effect_script_run(a, boss2_death_script(), f);
  // Raised once per call, so each numbered case runs a single time. The counter goes on after 120,
  // and with it the fall script and the effect script borrowed from boss2.
  ++w->dead_frames;
}

// boss14_init makes the gauge, markers and rider even when it goes straight to st_delete, so they
// are released here in every case. Clearing the pointers makes a second call harmless.
void boss14_delete(actor *a) {
  boss14_work *w = boss14_work_of(a);
  if (w->gauge) dlist_free_object(w->gauge);
  w->gauge = nullptr;
  if (w->markers) parts_markers_free(w->markers);
  w->markers = nullptr;
  if (w->rider) actor_crew_delete(w->rider);
  w->rider = nullptr;
}

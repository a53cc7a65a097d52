// Stage 4's walking boss: a two-legged machine with a rider that runs each maze path ahead of the
// camera on a route script, fires from its right hand, smashes its hammer or throws bombs, and
// collapses under an orbiting camera when shot down.
#include "enemy/enemy.h"
#include "enemy/stage4_local.h"
#include "enemy/boss_trace.h"
#include "enemy/stage_script.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/campath.h"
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
#include "stage/actor_kinds.h"
#include "stage/actor_links.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"

#include <cmath>

namespace {

// The boss's kind work area.
struct walker4_work {
  // Bits 3 and 4 are raised by route callbacks and dropped together when the hammer lands; bits 0
  // and 1 are never cleared in these routines.
  uint8_t flags;  // bit 0 route started, 1 gun arm lost, 3 arm fire, 4 hammer hit pending
  // Path indices: cur_point is the last point reached and next_point the one after it. They start
  // at 0 and 1 and change only when a route row reports a point.
  int8_t next_point, cur_point;
  // Both are set when the route has a B script. side keeps the body a quarter turn off the line of
  // travel; trunk_still brings the trunk back to centre instead of following the camera.
  uint8_t side, trunk_still;
  // gun_phase is 0 when idle, 1 during the wind-up and 2 while shooting; gun_count counts frames
  // within the phase.
  int8_t gun_phase, shots;
  int16_t gun_count;
  // Frame countdowns. While glide runs, the position is interpolated toward next_point instead of
  // taken from the motion; turn_frames takes precedence over face_frames.
  int8_t glide, turn_frames, turn_target, face_frames;
  int8_t foot[2];
  // The yaw along which root motion is applied. It is kept apart from base.rot.y so the body can
  // turn without bending the path.
  float heading;
  // Used by the posed kinds only, and only in path mode 1.
  uint32_t cursor;
  display_object *gauge, *markers;
  const stage4_route *route;
  display_object *rider;
  // The model's first motion process, taken once at init and used to step both the route script
  // and the death script.
  motion_process *channel;
  process_motion_script player, death;
  // Smoothed joint angles in degrees, carried from frame to frame so that aim can limit how fast
  // they change.
  float trunk_yaw, fore_x, fore_y, hand_x, hand_y;
  uint8_t wobble[3];
  int32_t dead_frames;
};

enum : uint8_t { f_started = 1, f_arm_lost = 2, f_arm_fire = 8, f_hammer = 16 };

walker4_work *work_of(actor *a) { return actor_work<walker4_work>(a); }
actor *actor_of(int32_t user) { return actor_get(user); }
// Gives the row after the one now playing, or -1 when the actor is gone. It reads the route
// player, so these callbacks belong in route scripts and not in the death script.
int next_of(actor *a) { return a ? work_of(a)->player.step + 1 : -1; }

// Next-step callbacks of the route scripts (each goes on to the following row).
int cb_glide28(int32_t u) {
  actor *a = actor_of(u);
  // Makes turn_and_move close the distance to next_point over 28 frames, whatever the slide motion
  // itself would cover.
  if (a) work_of(a)->glide = 28;
  return next_of(a);
}
int cb_glide11(int32_t u) {
  actor *a = actor_of(u);
  if (a) work_of(a)->glide = 11;
  return next_of(a);
}
// Turns the body early, toward the point after the one being approached. With five points and
// cur_point 1 the target is 3; at cur_point 3 the sum 5 is cut to 4, the last point. An empty path
// gives -1, which is raised to 0.
int cb_turn_ahead(int32_t u) {
  actor *a = actor_of(u);
  if (!a) return -1;
  walker4_work *w = work_of(a);
  const int last = actor_path_count(a) - 1;
  int t = w->cur_point + 2;
  if (t > last) t = last;
  w->turn_frames = 21;
  w->turn_target = static_cast<int8_t>(t < 0 ? 0 : t);
  return next_of(a);
}
// Lets the rider rise at most once in each group of four slides, on the slide drawn in advance.
// With slide_count 5, last_group 0 and crew_draw 1, the group is 1 and the place in it 1, so he
// rises. The counters live in the stage state, not in the boss's own record.
int cb_rider_check(int32_t u) {
  actor *a = actor_of(u);
  if (!a) return -1;
  stage4_state *s = stage4_get();
  if (s->slide_count / 4 != s->last_group && s->slide_count % 4 == s->crew_draw) {
    actor_crew_rise(work_of(a)->rider);
    s->crew_draw = static_cast<uint8_t>(rnd_below(4));
    // Without this the fresh draw could match a later slide of the same group and raise the rider
    // again.
    s->last_group = static_cast<uint8_t>(s->slide_count / 4);
  }
  ++s->slide_count;
  return next_of(a);
}
int cb_rider_duck(int32_t u) {
  actor *a = actor_of(u);
  if (a) actor_crew_duck(work_of(a)->rider);
  return next_of(a);
}
// Restarts the burst from its wind-up, even if one is already running; attacks then carries it
// through.
int cb_gun_burst(int32_t u) {
  actor *a = actor_of(u);
  if (a) {
    walker4_work *w = work_of(a);
    w->gun_phase = 1;
    w->gun_count = 0;
    w->shots = 0;
  }
  return next_of(a);
}
// The flame on the arm stays lit on every frame until the hammer hit clears the flag.
int cb_arm_fire(int32_t u) {
  actor *a = actor_of(u);
  if (a) work_of(a)->flags |= f_arm_fire;
  return next_of(a);
}
// Only leaves a request. Main runs attacks before it steps the script, so the blow lands on the
// following frame.
int cb_hammer(int32_t u) {
  actor *a = actor_of(u);
  if (a) work_of(a)->flags |= f_hammer;
  return next_of(a);
}
// The hold begins before the actor is looked up, so it starts even if the actor is gone.
int cb_hold(int32_t u) {
  stage4_hold_start();
  return next_of(actor_of(u));
}
int cb_look(int32_t u) {
  actor *a = actor_of(u);
  if (a) {
    // Aims the camera 5 units above the boss's base position rather than at its feet.
    const vec3 p{a->base.pos.x, a->base.pos.y + 5.0f, a->base.pos.z};
    stage4_set_look(&p, 0.0f, 0.2f);
  }
  return next_of(a);
}

// Throws one bomb at the given player, 0 to 3. Without a model or the S_WEPR0 null nothing is
// thrown, but the route still goes on.
void bomb_at(actor *a, int player) {
  matrix44 m;
  if (!a->model || !obj_get_null_matrix(a->model, "S_WEPR0", &m)) return;
  const vec3 muzzle{m.m[3][0], m.m[3][1], m.m[3][2]};
  const vec3 dir{m.m[2][0], m.m[2][1], m.m[2][2]};
  fx_spawn_muzzle_flash(&muzzle, &dir, 0);
  // Moves the matrix itself, so the position must be read again afterwards: the flash stays at the
  // muzzle and the bomb starts 0.2 further on.
  actor_muzzle_advance(&m, 0.2f);
  const vec3 pos{m.m[3][0], m.m[3][1], m.m[3][2]};
  eshot_throw_bomb(a, player, &pos, nullptr, 1);
  boss_trace(a, 8, player == 0 ? "bomb 1" : player == 1 ? "bomb 2" : player == 2 ? "bomb 3" : "bomb 4");
}
// A callback receives only the actor's slot, so each player needs a callback of its own.
int cb_bomb1(int32_t u) {
  if (actor *a = actor_of(u)) bomb_at(a, 0);
  return next_of(actor_of(u));
}
int cb_bomb2(int32_t u) {
  if (actor *a = actor_of(u)) bomb_at(a, 1);
  return next_of(actor_of(u));
}
int cb_bomb3(int32_t u) {
  if (actor *a = actor_of(u)) bomb_at(a, 2);
  return next_of(actor_of(u));
}
int cb_bomb4(int32_t u) {
  if (actor *a = actor_of(u)) bomb_at(a, 3);
  return next_of(actor_of(u));
}

// One route row: motion, frames (end 0: the last), reached point, mirror mode, blend, callback.
constexpr process_motion_step R(const char *m, int start, int end, int point, int order, int blend,
                                motion_next_fn cb) {
  // The point goes into the same leading field that carries event codes in the stage-2 tables.
  // Main takes a positive step result as a path index, so 0 means that no point is reached.
  return process_motion_step{static_cast<int8_t>(point), 0, 0, static_cast<int8_t>(order), 1.0f, 3, 4,
                             static_cast<int16_t>(start), static_cast<int16_t>(end), -1,
                             static_cast<uint8_t>(blend), nullptr, nullptr, cb, m};
}
constexpr process_motion_step kEnd = R(nullptr, 0, 0, 0, 0, 0, nullptr);
// Two-letter names keep the route rows in columns.
constexpr motion_next_fn G28 = cb_glide28, G11 = cb_glide11, TA = cb_turn_ahead, RC = cb_rider_check,
                         RD = cb_rider_duck, GB = cb_gun_burst, AF = cb_arm_fire, HH = cb_hammer, CH = cb_hold,
                         LB = cb_look;
constexpr motion_next_fn N = nullptr;

// Starts the run at frame 12, just past frame 11, where several other routes cut their last run.
constexpr process_motion_step kA[] = {
    R("toe_runl", 12, 0, 1, 0, 1, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 2, 0, 0, N),   R("toe_runl", 0, 11, 3, 1, 0, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA),
    R("toe_sldel", 0, 0, 0, 1, 0, RD),  R("toe_sldee", 0, 0, 4, 1, 0, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA),
    R("toe_sldel", 0, 0, 0, 0, 0, N),   R("toe_sldee", 0, 0, 5, 0, 0, N),   kEnd};
// toe_sldes is split at frame 1 because a row has room for one callback: the first cut starts the
// glide and the rest starts the turn. The second toe_sldel is split likewise, for the burst and
// the duck.
constexpr process_motion_step kB[] = {
    R("toe_sldes", 0, 1, 0, 0, 1, G28), R("toe_sldes", 1, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 1, 0, 0, G28), R("toe_sldes", 0, 0, 0, 1, 0, TA), R("toe_sldel", 0, 1, 0, 1, 0, GB),
    R("toe_sldel", 1, 0, 0, 1, 0, RD),  R("toe_sldee", 0, 0, 2, 1, 0, N),  R("toe_runl", 0, 0, 3, 0, 0, N),
    R("toe_runl", 0, 11, 4, 0, 0, N),   kEnd};
// No callbacks at all: the motions alone move the boss. Only the last row reports a point, so
// cur_point goes straight from 0 to 3.
constexpr process_motion_step kC[] = {
    R("toe_jump", 0, 0, 0, 0, 1, N),  R("toe_mow", 0, 0, 0, 0, 0, N),   R("toe_sdshs", 0, 0, 0, 1, 0, N),
    R("toe_sdshl", 0, 0, 0, 1, 0, N), R("toe_sdshe", 0, 0, 0, 1, 0, N), R("toe_sdshe", 0, 0, 0, 1, 0, N),
    R("toe_sdshe", 0, 0, 3, 1, 0, N), kEnd};
constexpr process_motion_step kD[] = {
    R("toe_runl", 0, 0, 1, 0, 1, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 1, 0, RC),
    R("toe_sldee", 0, 0, 2, 1, 0, N),  R("toe_runl", 0, 0, 3, 0, 0, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA),
    R("toe_sldel", 0, 0, 0, 0, 0, RD), R("toe_sldee", 0, 0, 4, 0, 0, N),  kEnd};
constexpr process_motion_step kE[] = {
    R("toe_sldes", 0, 1, 0, 0, 1, G28), R("toe_sldes", 1, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 1, 0, 0, G28), R("toe_sldes", 0, 0, 0, 1, 0, TA), R("toe_sldel", 0, 0, 0, 1, 0, N),
    R("toe_sldee", 0, 0, 2, 1, 0, RD),  R("toe_runl", 0, 0, 3, 0, 0, N),   R("toe_runl", 0, 0, 4, 0, 0, N),
    kEnd};
// toe_hmmr3 is cut so that the arm fire, the hold and the blow come in that order. Point 3 is
// never reported; the count goes from 2 to 4 as the boss stops to strike.
constexpr process_motion_step kF[] = {
    R("toe_sdshs", 0, 0, 1, 0, 0, G11), R("toe_sdshl", 0, 0, 2, 0, 0, N),  R("toe_sdshe", 0, 0, 4, 0, 0, LB),
    R("toe_hmmr3", 0, 1, 0, 0, 1, AF),  R("toe_hmmr3", 1, 10, 0, 0, 1, CH), R("toe_hmmr3", 11, 25, 0, 0, 0, HH),
    R("toe_hmmr3", 26, 0, 0, 0, 0, N),  R("toe_sdshs", 0, 0, 5, 0, 1, G11), R("toe_sdshl", 0, 0, 6, 0, 0, N),
    R("toe_sdshe", 0, 0, 7, 0, 0, N),   kEnd};
// toe_bomb is cut into a hold and four throws, one for each player. The last three throws are two
// frames long each, and the points run as in kF.
constexpr process_motion_step kG[] = {
    R("toe_sdshs", 0, 0, 1, 0, 1, G11),     R("toe_sdshl", 0, 0, 2, 0, 0, N),
    R("toe_sdshe", 0, 0, 4, 0, 0, LB),      R("toe_bomb", 0, 10, 0, 0, 1, CH),
    R("toe_bomb", 11, 17, 0, 0, 0, cb_bomb1), R("toe_bomb", 18, 19, 0, 0, 0, cb_bomb2),
    R("toe_bomb", 20, 21, 0, 0, 0, cb_bomb3), R("toe_bomb", 22, 23, 0, 0, 0, cb_bomb4),
    R("toe_sdshs", 0, 0, 5, 0, 1, G11),     R("toe_sdshl", 0, 0, 6, 0, 0, N),
    R("toe_sdshe", 0, 0, 7, 0, 0, N),       kEnd};
constexpr process_motion_step kH[] = {
    R("toe_sldes", 0, 1, 0, 0, 0, G28), R("toe_sldes", 1, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 1, 0, 0, G28), R("toe_sldes", 1, 0, 0, 0, 0, TA), R("toe_sldel", 0, 1, 0, 0, 0, GB),
    R("toe_sldel", 1, 0, 0, 0, 0, RD),  R("toe_sldee", 0, 0, 2, 0, 0, N),  R("toe_runl", 0, 0, 3, 1, 0, N),
    R("toe_runl", 0, 0, 4, 1, 0, N),    R("toe_runl", 0, 11, 5, 1, 0, N),  kEnd};
constexpr process_motion_step kI[] = {
    R("toe_runl", 0, 0, 1, 0, 1, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 2, 0, 0, GB), R("toe_runl", 0, 0, 3, 1, 0, G28), R("toe_sldes", 0, 0, 0, 1, 0, TA),
    R("toe_sldel", 0, 0, 0, 1, 0, RD), R("toe_sldee", 0, 0, 4, 1, 0, N),  R("toe_runl", 0, 11, 5, 0, 0, N),
    kEnd};
constexpr process_motion_step kJ[] = {
    R("toe_runl", 0, 0, 1, 0, 1, G28), R("toe_sldes", 0, 0, 0, 1, 0, TA), R("toe_sldel", 0, 0, 0, 1, 0, RC),
    R("toe_sldee", 0, 0, 2, 1, 0, N),  R("toe_runl", 0, 0, 3, 0, 0, RD),  R("toe_runl", 0, 11, 4, 0, 0, G28),
    kEnd};
constexpr process_motion_step kK[] = {
    R("toe_sldes", 0, 1, 0, 1, 1, G28), R("toe_sldes", 1, 0, 0, 1, 0, TA), R("toe_sldel", 0, 0, 0, 1, 0, RC),
    R("toe_sldee", 0, 0, 1, 1, 0, GB),  R("toe_runl", 0, 0, 2, 0, 0, N),   R("toe_runl", 0, 0, 3, 0, 0, G28),
    R("toe_sldes", 0, 0, 0, 0, 0, TA),  R("toe_sldel", 0, 0, 0, 0, 0, RD), R("toe_sldee", 0, 0, 4, 1, 0, N),
    R("toe_runl", 0, 11, 5, 0, 0, N),   kEnd};
constexpr process_motion_step kL[] = {
    R("toe_sldes", 0, 1, 0, 1, 1, G28), R("toe_sldes", 1, 0, 0, 1, 0, TA), R("toe_sldel", 0, 0, 0, 1, 0, RC),
    R("toe_sldee", 0, 0, 1, 1, 0, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, GB),
    R("toe_sldee", 0, 0, 2, 0, 0, RD),  R("toe_runl", 0, 0, 3, 1, 0, N),   R("toe_runl", 0, 11, 4, 1, 0, N),
    kEnd};
constexpr process_motion_step kM[] = {
    R("toe_sldes", 0, 1, 0, 0, 1, G28), R("toe_sldes", 1, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 1, 0, 0, N),   R("toe_runl", 0, 0, 2, 1, 0, N),   R("toe_runl", 0, 0, 3, 1, 0, G28),
    R("toe_sldes", 0, 0, 0, 1, 0, TA),  R("toe_sldel", 0, 0, 0, 0, 0, RD), R("toe_sldee", 0, 0, 4, 0, 0, N),
    R("toe_runl", 0, 0, 5, 1, 0, N),    R("toe_runl", 0, 11, 6, 1, 0, N),  kEnd};
constexpr process_motion_step kN[] = {
    R("toe_runl", 0, 0, 1, 0, 1, G28), R("toe_sldes", 0, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 2, 0, 0, N),  R("toe_runl", 0, 0, 3, 1, 0, G28), R("toe_sldes", 0, 0, 0, 1, 0, TA),
    R("toe_sldel", 0, 0, 0, 1, 0, RD), R("toe_sldee", 0, 0, 4, 1, 0, N),  R("toe_runl", 0, 11, 5, 0, 0, N),
    kEnd};
constexpr process_motion_step kO[] = {
    R("toe_sldes", 0, 1, 0, 1, 1, G28), R("toe_sldes", 1, 0, 0, 1, 0, TA), R("toe_sldel", 0, 0, 0, 1, 0, RC),
    R("toe_sldee", 0, 0, 1, 1, 0, N),   R("toe_runl", 0, 0, 2, 0, 0, N),   R("toe_runl", 0, 0, 3, 0, 0, G28),
    R("toe_sldes", 0, 0, 0, 1, 0, TA),  R("toe_sldel", 0, 0, 0, 0, 0, RD), R("toe_sldee", 0, 0, 4, 0, 0, N),
    kEnd};
constexpr process_motion_step kP[] = {
    R("toe_sldes", 0, 1, 0, 0, 1, G28), R("toe_sldes", 1, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, RC),
    R("toe_sldee", 0, 0, 1, 0, 0, N),   R("toe_runl", 0, 0, 2, 1, 0, G28), R("toe_sldes", 0, 0, 0, 1, 0, TA),
    R("toe_sldel", 0, 0, 0, 0, 0, RD),  R("toe_sldee", 0, 0, 3, 0, 0, N),  R("toe_runl", 0, 0, 4, 1, 0, N),
    kEnd};
// Has neither rider callback, so its slide does not advance the stage's slide_count.
constexpr process_motion_step kQ[] = {
    R("toe_sldes", 0, 1, 0, 0, 1, G28), R("toe_sldes", 1, 0, 0, 0, 0, TA), R("toe_sldel", 0, 0, 0, 0, 0, GB),
    R("toe_sldee", 0, 0, 1, 0, 0, N),   R("toe_runl", 0, 0, 2, 1, 0, N),   R("toe_runl", 0, 0, 3, 1, 0, G28),
    R("toe_runl", 0, 0, 4, 1, 0, G28),  kEnd};
// The step result of this script is ignored; stage4_boss_dead times everything from dead_frames.
constexpr process_motion_step kDeath[] = {R("toe_fllsd", 0, 1, 0, 0, 0, N), kEnd};

// rows leaves out the closing kEnd, while steps still runs up to it.
struct script_ref {
  const process_motion_step *steps;
  int rows;
};
// Takes the row count from the array's type. kJ has six rows and kEnd, so K is 7 and the result 6.
template <size_t K> constexpr script_ref ref(const process_motion_step (&s)[K]) {
  return {s, static_cast<int>(K) - 1};
}
// Indexed by letter minus 'A', so the order must stay alphabetical.
constexpr script_ref kScripts[] = {ref(kA), ref(kB), ref(kC), ref(kD), ref(kE), ref(kF), ref(kG), ref(kH), ref(kI),
                                   ref(kJ), ref(kK), ref(kL), ref(kM), ref(kN), ref(kO), ref(kP), ref(kQ)};
// Catches a table left out of the list (17 are needed for A to Q), but not two tables in the wrong
// order.
static_assert(std::size(kScripts) == 'Q' - 'A' + 1);

constexpr name_value kSparks[] = {{"N_trunkA", 3}, {nullptr, 0}};
constexpr name_value kDeathEffects[] = {
    {"N_hip", 3},    {"N_trunkA", 3}, {"N_maingun", 2}, {"N_rcv", 0},   {"N_rhand", 2},  {"N_head", 3},
    {"N_lthigh", 1}, {"N_lcalf", 1},  {"N_lfoot", 1},   {"N_lheel", 2}, {"N_ltoe", 2},   {"N_rthigh", 1},
    {"N_rcalf", 1},  {"N_rfoot", 1},  {"N_rheel", 2},   {"N_rtoe", 2},  {"N_trunkB", 3}, {nullptr, 0}};
constexpr name_value kDebris[] = {{"N_rcv", 0}, {"N_rhand", 0}, {"N_maingun", 0}, {nullptr, 0}};
// Rows are in rising order of their first number, and the last of them, at 105, comes before the
// boss is reported done at frame 120.
constexpr effect_script_entry kDeathScript[] = {
    {0, -1, 3, 0, 1, "N_hip"},       {0, -1, 3, 0, 1, "N_rcv"},      {5, -1, 3, 1, 8, "N_hip"},
    {10, 10, 1, 2, 0, "N_hip"},      {16, 16, 1, 2, 11, "N_rhand"},  {28, 28, 1, 2, 4, "N_trunkA"},
    {35, 35, 1, 2, 12, "N_rthigh"},  {45, 45, 1, 2, 5, "N_lthigh"},  {50, -1, 3, 0, 1, "N_rthigh"},
    {55, -1, 3, 3, 1, "N_rthigh"},   {55, 55, 1, 2, 5, "N_maingun"}, {56, -1, 3, 3, 2, "N_lthigh"},
    {60, -1, 3, 0, 1, "N_lthigh"},   {65, 65, 1, 2, 0, "N_foot"},    {75, 75, 1, 2, 0, "N_maingun"},
    {76, -1, 3, 3, 2, "N_maingun"},  {105, 105, 1, 2, 5, nullptr},   {-1, 0, 0, 0, 0, nullptr}};
// footsteps picks the halves by index, 0..3 and 4..7, so the order matters.
constexpr const char *kFeet[8] = {"S_FOOTRFR", "S_FOOTRFL", "S_FOOTRBR", "S_FOOTRBL",
                                  "S_FOOTLFR", "S_FOOTLFL", "S_FOOTLBR", "S_FOOTLBL"};

// Starts from the actor's own position, so a coordinate the path lookup leaves unwritten keeps the
// boss where it stands.
vec3 point_of(const actor *a, int i) {
  vec3 p = a->base.pos;
  actor_path_point_pos(a, i, &p.x, &p.y, &p.z);
  return p;
}

// Sets the travel yaw for the next leg and allows four frames for the body to come round. With
// side set, a yaw of 30 gives a heading of -60. Call it after the position has been moved to the
// reached point, since the yaw is measured from there.
void face_point(actor *a, walker4_work *w, int i) {
  const vec3 p = point_of(a, i);
  w->heading = actor_yaw_to(&a->base, &p) - (w->side ? 90.0f : 0.0f);
  w->face_frames = 4;
  if (a->model) obj_set_pos_rot(a->model, a->base.pos.x, a->base.pos.y, a->base.pos.z, 0, a->base.rot.y, 0);
}

// Does nothing without a model, so callers need no test of their own.
void override(actor *a, const char *joint, float x, float y, float z) {
  if (a->model) joint_set_override_rot(a->model, obj_find_joint(a->model, joint), x, y, z);
}

// Wraps into -180..180, then moves toward the target by at most `step` and clamps.
float follow(float v, float target, float step, float lo, float hi) {
  // The wrap keeps v from building up full turns: 350 becomes -10. The clamp comes last, so a
  // target out of reach parks the joint at its limit: from 28 toward 40 by 3 gives 31, held at 30.
  v = std::remainder(v, 360.0f);
  const float d = target - v;
  v = std::fabs(d) <= step ? target : v + (d > 0 ? step : -step);
  return v < lo ? lo : (v > hi ? hi : v);
}

// Turns the forearm, hand and trunk toward camera 0 by at most 3 degrees a frame, each within its
// own limits. Main gets here only with a model, because without one the step result is -1 and it
// leaves first.
void aim(actor *a, walker4_work *w) {
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  vec3 t{};
  actor_joint_aim_angles(a->model, "N_rforearm", &cam.pos, &t);
  w->fore_x = follow(w->fore_x, t.x, 3, -30, 30);
  w->fore_y = follow(w->fore_y, t.y, 3, -90, 15);
  actor_joint_aim_angles(a->model, "N_rhand", &cam.pos, &t);
  w->hand_x = follow(w->hand_x, t.x, 3, -20, 20);
  w->hand_y = follow(w->hand_y, t.y, 3, -15, 15);
  if (w->trunk_still) {
    // Returns to centre by 2 degrees a frame rather than snapping there.
    w->trunk_yaw = follow(w->trunk_yaw, 0, 2, -180, 180);
  } else {
    actor_joint_aim_angles(a->model, "N_trunkA", &cam.pos, &t);
    w->trunk_yaw = follow(w->trunk_yaw, t.y, 3, -180, 180);
  }
  float wa = 0, wb = 0;
  actor_wobble_angles(w->wobble, &wa, &wb);
  override(a, "N_rforearm", w->fore_x, w->fore_y, 0);
  override(a, "N_rhand", w->hand_x, w->hand_y, 0);
  // The hit wobble takes the x and z angles and the aim takes y, so both show on the one joint.
  override(a, "N_trunkA", wa, w->trunk_yaw, wb);
}

void hand_shot(actor *a, int target) {
  matrix44 m;
  if (!a->model || !obj_get_null_matrix(a->model, "S_WEPR0", &m)) return;
  const vec3 pos{m.m[3][0], m.m[3][1], m.m[3][2]};
  const vec3 dir{m.m[2][0], m.m[2][1], m.m[2][2]};
  const float speed = actor_rand_shot_speed();
  // A negative target means that there is no player to shoot at: the shot goes to a point 50 units
  // straight ahead of the muzzle.
  if (target < 0) {
    const vec3 ahead{pos.x + dir.x * 50.0f, pos.y + dir.y * 50.0f, pos.z + dir.z * 50.0f};
    eshot_fire(a, 0, -1, &pos, &ahead, speed, 0);
  } else {
    // The point is null here because the target index decides where the shot goes.
    eshot_fire(a, 0, target, &pos, nullptr, speed, player_is_playing(target));
  }
  actor_sound_near_far(153, 152, &pos, 60.0f);
  fx_spawn_muzzle_flash(&pos, &dir, 2);
}

void attacks(actor *a, walker4_work *w) {
  matrix44 m;
  if ((w->flags & f_arm_fire) && a->model && actor_joint_matrix(a->model, "N_larm", &m))
    fx_spawn_gunfire(&m, rnd_below(100), 5);
  // Handled before the arm check below, so losing the gun arm does not stop the hammer.
  if (w->flags & f_hammer) {
    fx_shake_screen(nullptr, 0, 15.0f);
    for (int p = 0; p < 4; ++p) player_take_hit(p, 0);
    // Clearing the request gives one hit for each callback, and clearing the arm fire puts out the
    // flame with it.
    w->flags &= static_cast<uint8_t>(~(f_arm_fire | f_hammer));
    boss_trace(a, 8, "hammer");
  }
  // A burst under way stops here at once when the gun arm is destroyed.
  if (w->flags & f_arm_lost) return;
  if (w->gun_phase == 1) {
    if (a->model && actor_joint_matrix(a->model, "N_rhand", &m)) fx_spawn_gunfire(&m, rnd_below(100), 4);
    // The wind-up lasts eleven frames: the count must reach 11 to pass the test.
    if (++w->gun_count > 10) {
      w->gun_phase = 2;
      w->gun_count = 0;
    }
  } else if (w->gun_phase == 2) {
    const int n = w->gun_count++;
    // Fires on every third frame, at n = 0, 3, 6 up to 24. The ninth shot makes shots 9 and ends
    // the burst.
    if (n % 3 == 0) {
      hand_shot(a, diff_pick_target_player());
      if (++w->shots > 8) w->gun_phase = 0;
    }
  }
}

void footsteps(actor *a, walker4_work *w) {
  if (actor_footstep_sound(a, "S_FOOTRFR", &w->foot[0], 54, 5.0f, 100.0f))
    for (int i = 4; i < 8; ++i) actor_joint_dust(a, kFeet[i], 4);
  if (actor_footstep_sound(a, "S_FOOTLFL", &w->foot[1], 55, 5.0f, 100.0f))
    for (int i = 0; i < 4; ++i) actor_joint_dust(a, kFeet[i], 4);
}

void turn_and_move(actor *a, walker4_work *w) {
  if (w->turn_frames > 0) {
    const vec3 t = point_of(a, w->turn_target);
    // Divides what is left of the turn by the frames left, so the last frame, dividing by 1, lands
    // on the target: 42 degrees with 21 frames left gives 2. The angle is measured anew each frame
    // because the boss moves meanwhile.
    a->base.rot.y += actor_yaw_delta(&a->base, &t) / w->turn_frames;
  } else if (w->face_frames > 0) {
    const vec3 t = point_of(a, w->next_point);
    a->base.rot.y += actor_yaw_delta_offset(&a->base, &t, w->side ? -90.0f : 0.0f) / w->face_frames;
  } else if (a->model) {
    // With no turn running, the body takes over the rotation that the model has reached.
    a->base.rot = a->model->rotation;
  }
  // Both counters run down together, so a four-frame facing can expire unused beneath a longer
  // turn.
  if (w->turn_frames > 0) --w->turn_frames;
  if (w->face_frames > 0) --w->face_frames;
  if (w->glide == 0) {
    vec3 d{};
    // Uses heading instead of base.rot.y, so the boss keeps to its line while the body faces
    // sideways or is turning.
    if (a->model) motion_get_root_delta_rot(a->model, a->base.rot.x, w->heading, a->base.rot.z, &d);
    a->base.pos = vec3{a->base.pos.x + d.x, a->base.pos.y + d.y, a->base.pos.z + d.z};
  } else {
    // g is the count before the decrement. It starts at 1/28 of the distance and ends at 1/1,
    // which puts the boss exactly on the point.
    const int g = w->glide--;
    const vec3 t = point_of(a, w->next_point);
    a->base.pos = vec3{a->base.pos.x + (t.x - a->base.pos.x) / g, a->base.pos.y + (t.y - a->base.pos.y) / g,
                       a->base.pos.z + (t.z - a->base.pos.z) / g};
    // Gives the dust in bursts of four frames: a glide of 28 raises it while the count is 23..20,
    // 15..12 and 7..4.
    if (w->glide & 4)
      for (const char *f : kFeet) actor_joint_dust(a, f, 2);
  }
}

// The way out for a boss that finished its route alive; the death sequence is not run.
void leave(actor *a) {
  parts_weak_flag_off(a);
  actor_set_state(a, st_delete);
}

// A hit on the rider's head kills the boss outright, whatever body points are left. The parts
// record and hit_points are both set to zero so that they agree, and the kill is credited to the
// rider's shooter.
void rider_kill(actor *a, walker4_work *w) {
  stage4_boss_killed(a);
  stage4_state *s = stage4_get();
  parts_zero_body_hp(s->common.boss_parts);
  a->hit_points = 0;
  actor_mark_shot_kill(w->rider ? w->rider->hit.record.shooter : 0, a);
  // Read by stage4_boss_dead to choose the boss comment.
  s->rider_kill = 1;
  boss_trace(a, 8, "rider kill");
}

// Runs as the camera path hook, turning about the centre that stage4_boss_dead keeps up to date.
void death_hook(pose *camera) { stage4_orbit_apply(camera); }

}  // namespace

// Letters outside 'A'..'Q', lower case included, give a null pointer. 'C' has index 2 and gives
// kC.
const process_motion_step *boss4_script(char letter) {
  return letter >= 'A' && letter <= 'Q' ? kScripts[letter - 'A'].steps : nullptr;
}
int boss4_script_rows(char letter) { return letter >= 'A' && letter <= 'Q' ? kScripts[letter - 'A'].rows : 0; }
const process_motion_step *boss4_death_script() { return kDeath; }

// Returns 1 only for the hit that brings the body points to zero or below, and 0 for any other.
int32_t stage4_boss_hit(actor *a) {
  // Hits have no effect at all, not even a joint shake, until the marker distance is above 9.
  if (actor_stage_progress().marker_distance <= 9) return 0;
  walker4_work *w = work_of(a);
  stage4_state *s = stage4_get();
  model_joint *joint = nullptr;
  int index = 0;
  vec3 point{};
  if (parts_apply_hit(s->common.boss_parts, a, &joint, &index, &point)) {
    if (w->gauge) parts_gauge_hit(w->gauge);
    // The parts record holds the real body points; hit_points is a copy and must be refreshed
    // after each hit.
    a->hit_points = static_cast<int16_t>(parts_body_hp(s->common.boss_parts));
    actor_wobble_start(w->wobble, 0);
    if (a->model) actor_hit_spark_start(a->model, joint, kSparks);
    boss_trace(a, 8, "hit");
    if (a->hit_points <= 0) {
      stage4_boss_killed(a);
      return 1;
    }
  }
  // Also reached when parts_apply_hit returned false, so a struck joint still shakes. The killing
  // hit has already returned.
  if (joint) joint_start_shake(joint);
  return 0;
}

void stage4_boss_init(actor *a) {
  walker4_work *w = work_of(a);
  stage4_state *s = stage4_get();
  // Hidden, with its gauge and weak flag off, until the first main call turns all three on.
  if (a->display) a->display->flags &= ~dobj_active;
  if (a->placement.path_mode == 1)
    w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(1.0f), 0, 0);
  a->score = 10000;
  actor_shadow_create(a);
  a->hit_points = static_cast<int16_t>(parts_body_hp(s->common.boss_parts));
  w->gauge = parts_gauge_create(a, "N_hip", 0, 1.0f, 0, parts_body_hp_max(s->common.boss_parts), "WALKER");
  if (w->gauge) parts_gauge_disable(w->gauge);
  w->markers = parts_markers_create(a, 3);
  parts_weak_flag_off(a);
  parts_markers_bind(s->common.boss_parts, w->markers);
  // Kind 0 runs the route; the other kinds only hold a pose for a scene and get no rider, hit
  // handler or route.
  if (actor_kind_number(a) == 0) {
    motion_chscript_clear(&w->player);
    if (a->model) motion_play(a->model, "toe_wlkl");
    a->hit_handler = stage4_boss_hit;
    w->route = s->route;
    w->channel = a->model ? motion_get_first_process(a->model) : nullptr;
    // Depends on the route having a B script, not on which of the two scripts main later draws.
    if (w->route && w->route->script_b) w->side = w->trunk_still = 1;
    w->cur_point = 0;
    w->next_point = 1;
    face_point(a, w, 1);
    a->placement.delete_cond = 2;
    w->rider = actor_crew_create(a, "DEMOMASTER06");
    // Fewer than two points leave nothing to run toward.
    if (actor_path_count(a) < 2) {
      actor_set_state(a, st_delete);
      return;
    }
  } else {
    static constexpr const char *kPoses[3] = {"toe_stndp", "toe_jump", "toe_hmmr"};
    // Moves above 2 fall back to the first pose, which keeps the index inside the table.
    const int move = a->placement.move <= 2 ? a->placement.move : 0;
    if (a->model) motion_set_loop(a->model, motion_play(a->model, kPoses[move]), 0);
    // Replaces the main routine, so none of the route and attack logic runs for a posed boss.
    a->on_main = stage4_boss_pose_main;
  }
  if (a->model) {
    joint_set_override_mode(a->model, obj_find_joint(a->model, "N_head"), 1, 0);
    for (const char *j : {"N_rforearm", "N_rhand", "N_trunkA"})
      joint_set_override_mode(a->model, obj_find_joint(a->model, j), 2, 0);
    // Starts every override at zero. aim rewrites three of these joints each frame, but N_head
    // keeps the value set here.
    for (const char *j : {"N_head", "N_rforearm", "N_rhand", "N_trunkA"}) override(a, j, 0, 0, 0);
  }
  actor_set_state(a, st_wait);
  boss_trace(a, 8 + actor_kind_number(a), "init");
}

// One frame of the living boss. Damage and the rider come first, then attacks and movement, then
// the script step, and aim last. Flags and countdowns set by route callbacks therefore take effect
// on the next frame.
void stage4_boss_main(actor *a) {
  walker4_work *w = work_of(a);
  stage4_state *s = stage4_get();
  if (a->display) a->display->flags |= dobj_active;
  if (w->gauge) parts_gauge_enable(w->gauge);
  parts_weak_flag_on(a);
  if (parts_group_destroyed(s->common.boss_parts, 0)) w->flags |= f_arm_lost;
  if (w->rider && actor_crew_head_hit(a, w->rider)) {
    rider_kill(a, w);
    // Ends the frame at once, so the killed boss neither attacks nor moves again in this call.
    return;
  }
  if (w->rider) actor_crew_update(w->rider);
  footsteps(a, w);
  if (!(w->flags & f_started)) {
    if (w->route && w->route->script_a) {
      // With a B script present, bit 3 of the draw picks A. It is set in 48 of the values 0..99
      // (8..15, 24..31 and so on), so B comes 52 times in 100.
      const char letter = w->route->script_b && !(rnd_below(100) & 8) ? w->route->script_b : w->route->script_a;
      motion_chscript_start(&w->player, boss4_script(letter), a->slot);
      stage_trace("BOSS row 8 slot %d path %d script %c", a->slot, w->route->path, letter);
    }
    // Set even when no script was started, so the route is drawn only once.
    w->flags |= f_started;
  }
  attacks(a, w);
  turn_and_move(a, w);
  const int r = a->model ? motion_chscript_step(a->model, w->channel, &w->player) : -1;
  // A negative result, also used when there is no model, means that the route is over.
  if (r < 0) {
    leave(a);
    return;
  }
  if (r > 0) {
    const int n = actor_path_count(a);
    // Guards the path lookups below against a script that names a point beyond this path.
    if (r >= n) {
      leave(a);
      return;
    }
    w->next_point = static_cast<int8_t>(r + 1);
    w->cur_point = static_cast<int8_t>(r);
    a->path_index = static_cast<int16_t>(r);
    // Snaps to the point, which removes any drift that root motion has built up along the leg.
    a->base.pos = point_of(a, r);
    boss_trace(a, 8, "point");
    // The last point has no next one to face. With five points, r = 3 goes on toward 4, and r = 4
    // leaves.
    if (r + 1 >= n) {
      leave(a);
      return;
    }
    face_point(a, w, r + 1);
  }
  aim(a, w);
}

void stage4_boss_pose_main(actor *a) {
  walker4_work *w = work_of(a);
  if (a->display) a->display->flags |= dobj_active;
  parts_weak_flag_on(a);
  // The pose is taken from the path only while the step returns 0; after that the boss stays where
  // it is.
  if (a->placement.path_mode == 1 && !actor_path_cursor_step(a, &w->cursor))
    actor_path_cursor_pose(a, w->cursor, &a->base);
  const stage_progress p = actor_stage_progress();
  switch (a->placement.move) {
  case 1:
    // Tied to area 15's frame count: one impact at frame 10, and dust through frame 49.
    if (a->step == 0 && p.cur_area == 15) {
      if (p.area_frame == 10) fx_spawn_impact(a->base.pos.x, a->base.pos.y, a->base.pos.z, 10);
      if (p.area_frame < 50) {
        actor_joint_dust(a, "S_FOOTRFR", 4);
        actor_joint_dust(a, "S_FOOTRFR", 4);
      }
    }
    break;
  case 2:
    if (a->step == 0) actor_set_step(a, 1);
    else if (a->step == 1 && a->model && motion_cur_is_end(a->model)) actor_set_step(a, 2);
    break;
  default: break;
  }
}

void stage4_boss_dead(actor *a) {
  walker4_work *w = work_of(a);
  stage4_state *s = stage4_get();
  // The count before this frame's increment, so the first call sees 0 and does the set-up.
  const int c = w->dead_frames;
  campath_set_hook(0, death_hook);
  vec3 hip{};
  if (a->model && actor_links_joint_pos(a->model, "N_hip", &hip)) {
    // Only x and z follow the hip, so the collapse does not drag the height of the orbit centre
    // down.
    s->orbit_centre.x = hip.x;
    s->orbit_centre.z = hip.z;
  }
  post_set_afterimage(170);
  if (c == 0) {
    // aim no longer runs, so the trunk would otherwise keep its last yaw and wobble through the
    // fall.
    override(a, "N_trunkA", 0, 0, 0);
    hud_announce_boss_kill(kill_player(a->kill_record));
    if (a->model) actor_joint_effects_start(a->model, kDeathEffects);
    actor_sound_near_far(67, 68, &a->world_pos, 30.0f);
    hud_show_boss_comment(s->rider_kill ? 1 : 0);
    motion_chscript_start(&w->death, kDeath, a->slot);
    boss_trace(a, 8, "death");
  }
  // Starts the same joint effects again, after the first time at frame 0.
  if ((c == 30 || c == 60 || c == 90) && a->model) actor_joint_effects_start(a->model, kDeathEffects);
  if (c == 60) {
    actor_debris_throw(a, kDebris);
    if (a->model) obj_switch_to_b_type(a->model);
  }
  if (c == 90) snd_play_se(261);
  // Reports the boss done once, but the routine goes on running the fall and the orbit on later
  // frames.
  if (c == 120) {
    s->common.boss_done = 1;
    boss_trace(a, 8, "done");
  }
  if (a->model) motion_chscript_step(a->model, w->channel, &w->death);
  actor_effect_script_run(a, kDeathScript, c);
  ++w->dead_frames;
}

// Each pointer is cleared once its object is released, so a second call finds nothing to free.
// Init can also end before the boss ever runs, and the rider it made is released here.
void stage4_boss_delete(actor *a) {
  walker4_work *w = work_of(a);
  if (w->gauge) dlist_free_object(w->gauge);
  w->gauge = nullptr;
  if (w->markers) parts_markers_delete_chain(w->markers);
  w->markers = nullptr;
  if (w->rider) actor_crew_delete(w->rider);
  w->rider = nullptr;
}

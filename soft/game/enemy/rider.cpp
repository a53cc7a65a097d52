// Riders: figures at a socket of another actor that fire from there, are thrown off when killed
// or when their vehicle crashes, fly, land and leave.
#include "enemy/enemy.h"
#include "enemy/rider_local.h"

#include "effect/fx.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {

// Runs figures that ride at a socket of another actor and shoot from there. The placement's move
// picks a form, which gives socket, weapon and scripts; set-up attaches the figure, then the main
// handler repeats choosing a script by pitch, playing it and pausing. Result codes of the motion
// script trigger the shots, and a callback decides when the burst is over. On death or a vehicle
// crash the figure is detached and falls under its own velocity until it lands. Riding and falling
// share one script player in the rider's record.
constexpr float kPi = 3.14159265358979f;

// Scripts are started with the actor's slot as their user value, so the callbacks look the actor
// up again here.
actor *user_actor(int32_t user) { return actor_get(user); }
int32_t burst_next(int32_t user) { return rider_burst(user_actor(user)); }
int32_t burst_done(int32_t user) { return rider_burst(user_actor(user)); }

constexpr motion_step step(const char *motion, int8_t result, int16_t from, int16_t to, int8_t repeat = 0,
                           motion_next_fn next = nullptr, motion_done_fn done = nullptr, int8_t mirror = 0) {
  return motion_step{result, repeat, 0, mirror, 1.0f, from, to, -1, done, next, motion};
}
constexpr motion_step kEnd = step(nullptr, 0, 0, 0);

constexpr motion_step kIdleRide[] = {step("ride_tanks_a", 0, 0, 15, -1), kEnd};

// The three steps with result 1 are the shots of a round; result 3 fires nothing. The callback on
// the last step repeats or ends the burst.
#define RIFLE(look, hold)                                                                                   \
  {step(look, 0, 0, 0), step(hold, 1, 0, 4), step(hold, 1, 5, 7), step(hold, 1, 8, 10),                      \
   step(hold, 3, 11, 0, 0, burst_next), kEnd}
constexpr motion_step kRifleUU[] = RIFLE("shoot_m_uu_look", "hold_shoot_m_uu");
constexpr motion_step kRifleU[] = RIFLE("shoot_m_u_look", "hold_shoot_m_u");
constexpr motion_step kRifleF[] = RIFLE("shoot_m_look", "hold_shoot_m_f");
constexpr motion_step kRifleD[] = RIFLE("shoot_m_d_look", "hold_shoot_m_d");
constexpr motion_step kRifleDD[] = RIFLE("shoot_m_dd_look", "hold_shoot_m_dd");
constexpr motion_step kLowUU[] = RIFLE("shoot_m_uus_look", "hold_shoot_m_uu_s");
constexpr motion_step kLowU[] = RIFLE("shoot_m_us_look", "hold_shoot_m_u_s");
constexpr motion_step kLowF[] = RIFLE("shoot_m_s_look", "hold_shoot_m_f_s");
constexpr motion_step kLowD[] = RIFLE("shoot_m_ds_look", "hold_shoot_m_d_s");
constexpr motion_step kLowDD[] = RIFLE("shoot_m_dds_look", "hold_shoot_m_dd_s");
#undef RIFLE
// Result 2 marks the rocket launch. The callback sits on the reload, so the count falls after the
// shot.
#define RPG(hold)                                                                                           \
  {step(hold, 2, 0, 15), step(hold, 0, 16, 0, 1), step("shoot_r_reload", 0, 0, 0, 0, nullptr, burst_done), kEnd}
constexpr motion_step kRpgUp[] = RPG("hold_r_u");
constexpr motion_step kRpgLevel[] = RPG("hold_r_f");
constexpr motion_step kRpgDown[] = RPG("hold_r_d");
#undef RPG

// Limits must rise, as the first one above the pitch wins. A null script closes the table, which
// is why its limit of 0 does not matter.
constexpr rider_aim kRifleAims[] = {{-60, kRifleUU}, {-30, kRifleU}, {0, kRifleF}, {30, kRifleD}, {60, kRifleDD},
                                    {0, nullptr}};
constexpr rider_aim kLowAims[] = {{-60, kLowUU}, {-30, kLowU}, {0, kLowF}, {30, kLowD}, {60, kLowDD}, {0, nullptr}};
constexpr rider_aim kRpgAims[] = {{-45, kRpgUp}, {0, kRpgLevel}, {45, kRpgDown}, {0, nullptr}};

constexpr motion_step kThrownB[] = {step("blown_away_b", 0, 0, 0), kEnd};
constexpr motion_step kThrownS[] = {step("blown_away_s", 0, 0, 0), kEnd};
constexpr motion_step kThrownSMirrored[] = {step("blown_away_s", 0, 0, 0, 0, nullptr, nullptr, 1), kEnd};
constexpr motion_step kThrownF[] = {step("blown_away_f", 0, 0, 0), kEnd};

struct rider_form {
  const char *socket;
  int16_t weapon;  // -1 none
  const motion_step *idle;
  const rider_aim *aims;
};
// Indexed by the placement's move. Form 0 has no aims because it does not shoot; the other forms
// use their idle script just for the first pose in rider_init.
constexpr rider_form kForms[4] = {
    {"S_HUMAN", -1, kIdleRide, nullptr},
    {"S_FRIEND", 0, kRifleUU, kRifleAims},
    {"S_FRIEND", 2, kRpgUp, kRpgAims},
    {"S_FRIEND", 0, kLowUU, kLowAims},
};

rider_record *rec(actor *a) { return actor_work<rider_record>(a); }
int form_of(const actor *a) { return a->placement.move; }

vec3 camera_pos() {
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  return c.pos;
}

// The angles (degrees) from the rider toward camera 0, in the frame of the leader it rides.
void look_at_camera(actor *a, float *pitch, float *yaw) {
  const vec3 c = camera_pos(), p = a->world_pos;
  const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
  // The rider's own rotation is relative to its leader, so the leader's yaw is taken out of the
  // heading.
  const float leader_yaw = a->leader ? a->leader->world_rot.y : 0.0f;
  *yaw = actor_angle_wrap180(actor_heading_deg(c.x, c.z, p.x, p.z) - leader_yaw);
  *pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 180.0f / kPi;
}

// Starts a figure's fall: off the leader, the cry, its flight and its script.
void leave_leader(actor *a) {
  // Call this once the base pose is in world space, since the leader's frame no longer applies
  // afterwards.
  a->flags |= af_no_ground;
  actor_detach(a);
  actor_sound_near_far(170, 171, &a->world_pos, 100.0f);
  obj_detach(a->model);
}

// One frame of a falling figure; true when it has landed (or has no ground under it).
bool fall(actor *a, thrown_state *t) {
  ground_hit g{};
  bool landed = false;
  if (hit_ground_probe(a->base.pos.x, a->base.pos.y, a->base.pos.z, a->display, &g)) {
    // Below the ground the figure is set onto it and has landed; that frame applies no velocity.
    if (a->base.pos.y < g.height) {
      a->base.pos.y = g.height;
      landed = true;
    } else {
      // Velocities are per frame and gravity acts before the move. A start of 0.08 gives 0.063,
      // 0.047, 0.030 and 0.013, so the figure rises for four frames and then falls.
      t->vy -= 1.0f / 60.0f;
      a->base.pos.y += t->vy;
      a->base.pos.x += t->vx;
      a->base.pos.z += t->vz;
    }
  } else {
    // Without ground below, the fall ends here instead of going on forever.
    landed = true;
  }
  motion_script_step(a->model, &t->player);
  return landed;
}

void throw_one(actor *a) {
  obj_resume(a->model);
  motion_script_clear(&actor_work<thrown_state>(a)->player);
  actor_set_state(a, st_dead);
  // Replaces the actor's own death handler, so every thrown figure takes the same flight whatever
  // it was before.
  a->on_dead = rider_thrown;
}

}  // namespace

const motion_step *rider_pick_script(const rider_aim *table, float pitch) {
  if (!table || !table[0].script) return nullptr;
  const rider_aim *last = table;
  for (const rider_aim *e = table; e->script; ++e) {
    // For the rifle table a pitch of -45 (camera above the rider) passes -60 and stops at -30,
    // giving kRifleU. A pitch of 70 is above all limits and takes the last script.
    if (e->limit > pitch) return e->script;
    last = e;
  }
  return last->script;
}

const motion_step *rider_idle_script(int move) { return move >= 0 && move < 4 ? kForms[move].idle : nullptr; }
const rider_aim *rider_attack_table(int move) { return move >= 0 && move < 4 ? kForms[move].aims : nullptr; }

void rider_init(actor *a) {
  const int move = form_of(a);
  actor *leader = actor_find_by_id(a->placement.buka);
  // Checked before anything is attached, so a rider without a usable leader or form is just marked
  // for deletion.
  if (!leader || move > 3 || !leader->model) {
    actor_set_state(a, st_delete);
    return;
  }
  rider_record *r = rec(a);
  const rider_form &f = kForms[move];
  a->placement.delete_cond = del_next;
  if (a->placement.ground_flag) a->flags |= af_no_ground;
  actor_shadow_hide(a);
  actor_shadow_probe_on(a);
  pose local{};
  model_joint *joint = nullptr;
  if (!obj_get_null_local(leader->model, f.socket, &local, &joint)) {
    actor_set_state(a, st_delete);
    return;
  }
  if (move == 0) {
    // Only the markers: the live part table stays the boss's (a passenger may ride a boss).
    r->markers = parts_markers_create(a, 16);
    parts_weak_flag_off(a);
  } else {
    actor_weapons_attach(a->model, -1, f.weapon);
    r->weapon = f.weapon;
  }
  r->leader = leader;
  r->idle_script = f.idle;
  r->attack_table = f.aims;
  // The socket's pose is local to the leader, so base stays relative to it until the rider leaves.
  a->base = local;
  actor_attach(a, leader);
  if (a->model) {
    obj_attach(leader->model, joint, a->model);
    obj_set_pos_rot(a->model, local.pos.x, local.pos.y, local.pos.z, local.rot.x, local.rot.y, local.rot.z);
  }
  motion_script_clear(&r->thrown.player);
  motion_script_start(&r->thrown.player, f.idle, a->slot);
  // One step straight away, so the figure has its idle pose from the first frame.
  motion_script_step(a->model, &r->thrown.player);
  actor_set_state(a, st_wait);
}

void rider_main(actor *a) {
  rider_record *r = rec(a);
  // A rider does not outlast its leader: a missing or deleted one removes it without a death
  // sequence.
  if (!a->leader || a->leader->state == st_delete) {
    actor_set_state(a, st_delete);
    return;
  }
  if (r->markers) parts_weak_flag_on(a);
  const int move = form_of(a);
  if (move >= 1 && move <= 3) {
    float pitch = 0.0f, yaw = 0.0f;
    look_at_camera(a, &pitch, &yaw);
    // The body follows the camera every frame, but the script is chosen at step 0 only, so the aim
    // height is fixed for one attack.
    a->base.rot.y = yaw;
    switch (a->step) {
    case 0:
      // Rockets come singly; rifles get 3 or 4 rounds of the script.
      r->shot_count = static_cast<int16_t>(move == 2 ? 1 : 3 + rnd_below(2));
      r->attack_started = 0;
      r->attack_script = rider_pick_script(r->attack_table, pitch);
      actor_next_step(a);
      [[fallthrough]];
    case 1:
      if (rider_attack(a)) {
        r->pause = static_cast<int16_t>(move == 2 ? 60 + rnd_below(90) : 30 + rnd_below(60));
        actor_next_step(a);
      }
      break;
    default:
      // The test comes before the decrement, so a pause of 30 lasts 32 frames before the next
      // attack begins.
      if (r->pause-- < 0) actor_set_step(a, 0);
      break;
    }
  } else {
    motion_script_step(a->model, &r->thrown.player);
  }
  // Saved last, so that rider_dead can take the difference to the current position as the motion
  // carried over from the vehicle.
  r->last_pos = a->world_pos;
}

int rider_attack(actor *a) {
  rider_record *r = rec(a);
  // Blends into the script once per attack; rider_main clears the flag when it picks a new script.
  if (!r->attack_started) {
    motion_script_start_blend(&r->thrown.player, r->attack_script, a->slot);
    r->attack_started = 1;
  }
  const int code = motion_script_step(a->model, &r->thrown.player);
  // The script has ended, which sends rider_main into its pause.
  if (code == -1) return 1;
  if (code != 1 && code != 2) return 0;
  int player = 0, hit = 0;
  diff_pick_target_hit(a, &player, &hit);
  vec3 muzzle = a->world_pos, dir{0, 0, 1};
  actor_muzzle_pose(a->model, 1, code == 1 ? 0 : 2, &muzzle, &dir);
  if (code == 1) {
    // Rifle shots from beyond 30 units are turned into misses, whatever the difficulty pick said.
    // Rockets do not use this value.
    if (actor_camera_distance(a) > 30.0f) hit = 0;
    eshot_fire_tracking(a, 0, player, &muzzle, nullptr, 0.12f, hit);
  } else {
    eshot_fire_rocket(a, player, &muzzle, nullptr, 1);
  }
  fx_spawn_muzzle_flash(&muzzle, &dir, 1);
  return 0;
}

int rider_burst(actor *a) {
  if (!a) return 0;
  rider_record *r = rec(a);
  // A count of 3 returns 0 twice and the following step at the third call. Both macros put the
  // callback on the last step, so the following step is the end marker.
  if (--r->shot_count > 0) return 0;
  return r->thrown.player.step + 1;
}

void rider_dead(actor *a) {
  rider_record *r = rec(a);
  thrown_state *t = &r->thrown;
  const int move = form_of(a);
  switch (a->step) {
  case 0: {
    a->placement.delete_cond = del_next_arr;
    actor_shadow_show(a);
    // The saved leader serves when the actor has already lost its link.
    actor *leader = a->leader ? a->leader : r->leader;
    if (move == 0 && leader) actor_mark_shot_kill(kill_player(a->kill_record), leader);
    pose p{};
    // Swaps the leader-relative base for the socket's world pose. This must happen before
    // leave_leader, or the figure would fall from near the world origin.
    if (leader && leader->model && obj_get_null_pos_rot(leader->model, move == 0 ? "S_HUMAN" : "S_FRIEND", &p))
      a->base = p;
    const vec3 moved{a->world_pos.x - r->last_pos.x, 0.0f, a->world_pos.z - r->last_pos.z};
    leave_leader(a);
    const motion_step *script = kThrownB;
    if (move != 0) {
      // A blast lifts the gunner and keeps half of the vehicle's motion; other kills let it drop
      // with 0.4 of it.
      if (kill_cause(a->kill_record) == kill_blast) {
        t->vy = 0.08f;
        t->vx = moved.x * 0.5f;
        t->vz = moved.z * 0.5f;
        const int k = rnd_below(3);
        script = k == 0 ? kThrownB : (k == 1 ? kThrownS : kThrownSMirrored);
      } else {
        t->vy = 0.0f;
        t->vx = moved.x * 0.4f;
        t->vz = moved.z * 0.4f;
      }
    } else if (rnd_below(3) != 0) {
      // Two times in three the passenger keeps the full motion of the vehicle and is thrown
      // forwards; otherwise it goes straight up and down with the default script.
      t->vy = 0.08f;
      t->vx = moved.x;
      t->vz = moved.z;
      script = kThrownF;
    } else {
      t->vy = 0.08f;
      t->vx = t->vz = 0.0f;
    }
    motion_script_start(&t->player, script, a->slot);
    actor_next_step(a);
    break;
  }
  case 1:
    if (fall(a, t)) actor_next_step(a);
    break;
  default: {
    motion_script_step(a->model, &t->player);
    int x = 0, y = 0;
    // The body stays where it landed until it no longer projects onto the screen.
    if (gfx_world_to_screen(0, &a->world_pos, &x, &y) != 1) actor_set_state(a, st_delete);
    break;
  }
  }
}

void rider_thrown(actor *a) {
  thrown_state *t = actor_work<thrown_state>(a);
  actor_show(a);
  switch (a->step) {
  case 0:
    leave_leader(a);
    // The base may still be relative to the leader, so the flight starts from where the figure was
    // last drawn.
    if (a->display) a->base.pos = a->display->position;
    t->vx = 0.12f;
    if (rnd_below(3) != 0) {
      t->vy = 0.13f;
      t->vz = 0.03f;
      motion_script_start(&t->player, kThrownF, a->slot);
    } else {
      t->vy = 0.14f;
      t->vz = -0.05f;
      motion_script_start(&t->player, kThrownB, a->slot);
    }
    actor_next_step(a);
    break;
  case 1:
    if (fall(a, t)) actor_next_step(a);
    break;
  default:
    motion_script_step(a->model, &t->player);
    break;
  }
}

// Throws off two groups: unattached figures of two categories standing near the vehicle, then the
// riders attached to it.
void rider_throw_off(actor *vehicle) {
  if (!vehicle) return;
  const vec3 at = vehicle->world_pos;
  for (int i = 0; i < actor_count; ++i) {
    actor *a = actor_get(i);
    // Attached actors are left out here, as the second loop deals with this vehicle's own riders;
    // those already dying are not thrown again.
    if (!a || a == vehicle || !a->used || a->leader || a->state >= st_dead || !a->model || !a->model->first_joint)
      continue;
    if (a->category != cat_pr && a->category != cat_nr) continue;
    const matrix44 &w = a->model->first_joint->world;
    const float dx = w.m[3][0] - at.x, dz = w.m[3][2] - at.z;
    // Compares squared distance, so the reach is 3 units on the ground plane; height is ignored.
    if (dx * dx + dz * dz < 9.0f) throw_one(a);
  }
  for (actor *c = vehicle->first_rider; c;) {
    // Read before the throw, so the walk does not depend on the thrown rider's links.
    actor *next = c->next_sibling;
    if (c->state < st_dead && c->model) throw_one(c);
    c = next;
  }
}

void rider_delete(actor *a) {
  rider_record *r = rec(a);
  if (r->markers) parts_markers_free(r->markers);
  // Cleared so that a second call does not free the markers again.
  r->markers = nullptr;
}

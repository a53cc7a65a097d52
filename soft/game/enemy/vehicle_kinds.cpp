// Cars, armoured cars, helicopters and the gunship helicopter.
#include "enemy/vehicle.h"
#include "enemy/vehicle_kinds.h"

#include "effect/fx.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {

// Gives cars, armoured cars, helicopters and the gunship their setup and frame functions; a frame
// runs a small table of steps, each returning the next step. Setup takes a slot through
// vehicle_common_setup, the start step comes first, and a drive or fly step then moves the actor
// until its route is finished. Around the steps the frame functions add wheel spin, sway, rotors
// and dust, while the steps work the turret and guns. Counters in the slot time the smoke, dust
// and shots, so calling a step twice in a frame changes that rhythm.
constexpr float kDeg = 3.1415927f / 180.0f;
const char *const kWheelsAll[6] = {"N_br", "N_bl", "N_mr", "N_ml", "N_fr", "N_fl"};
const char *const kWheels[4] = {"N_br", "N_bl", "N_fr", "N_fl"};

bool is_eo(const actor *a) { return a->category == cat_eo; }

// Leaves out as it was when the model or joint is missing, so callers fill in a fallback first.
void world_of(model_object *m, const char *joint, vec3 *out) {
  matrix44 w;
  if (m && obj_get_joint_matrix(m, joint, &w)) *out = vec3{w.m[3][0], w.m[3][1], w.m[3][2]};
}

// Path mode 0 with the segment rule: 0 while driving, 1 at the route's end (segment index + 1).
int drive_segment(actor *a, bool fit) {
  float left = 0;
  const int r = fit ? route_drive_fit(a, &left) : route_drive(a, &left);
  const bool arrived = r == 1 && left == 0;
  const int n = actor_path_count(a);
  if (arrived) ++a->point_counter;
  // point_counter has already moved on, so the segment just finished is one less. With 3 points
  // there are segments 0 and 1: the first arrival tests 0 >= 1, the second 1 >= 1, which ends the
  // route.
  return arrived && a->point_counter - 1 >= n - 2;
}

// One frame of a ground vehicle's route by path mode (1 hops, 0 drives fitted, others stay);
// true when the route has finished.
bool ground_route_step(actor *a) {
  if (a->placement.path_mode == 1) return route_hop(a) != 0;
  if (a->placement.path_mode == 0) return drive_segment(a, true) != 0;
  return false;
}

void car_crash(actor *a) {
  if (game_get_stage_id() == 12 && actor_stage_progress().cur_area == 31) {
    rider_throw_off(a);
    stage12_shake(&a->world_pos);
  }
  actor_set_state(a, st_dead);
  if (stage_trace_on()) stage_trace("vehicle %d crash", a->slot);
}

// Car ---------------------------------------------------------------------------------------------

int car_start(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (a->placement.move == 0 && is_eo(a) && v && v->gauge) parts_gauge_enable(v->gauge);
  return 1;
}

int car_drive(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  const bool finished = ground_route_step(a);
  int next = 1;
  // A car with move 2 is wrecked at the end of its route, and the 0 is not stored once the actor
  // has left st_main. Other cars go on to the idle steps.
  if (finished && a->placement.move == 2) {
    car_crash(a);
    next = 0;
  } else if (finished) {
    next = 2;
  }
  if (v) {
    if (v->frame_count % 4 == 0) {
      for (const char *w : kWheels) {
        vec3 p = a->world_pos;
        world_of(a->model, w, &p);
        fx_spawn_smoke_puff(&p, nullptr, 0, 0);
      }
    }
    ++v->frame_count;
  }
  return next;
}

constexpr vehicle_step_fn kCarProgram[4] = {car_start, car_drive, vehicle_idle, vehicle_idle};

// Armoured car -----------------------------------------------------------------------------------

int armcar_start(actor *a) {
  turret_target(a);
  vehicle_slot *v = vehicle_slot_of(a);
  if (is_eo(a)) {
    parts_weak_flag_on(a);
    if (v && v->gauge) parts_gauge_enable(v->gauge);
  }
  return 1;
}

int armcar_drive(actor *a) {
  armcar_turret(a);
  return ground_route_step(a) ? 2 : 1;
}

int armcar_guard(actor *a) {
  armcar_turret(a);
  return 3;
}

// Step 2 idles for one frame and hands over to step 3, so the turret misses a frame after the
// route ends and then keeps working in armcar_guard.
constexpr vehicle_step_fn kArmcarProgram[4] = {armcar_start, armcar_drive, vehicle_idle, armcar_guard};

// Helicopters ------------------------------------------------------------------------------------

constexpr uint8_t kDustBySurface[26] = {1, 1, 1, 0, 2, 2, 2, 1, 1, 1, 2, 2, 2,
                                        2, 2, 2, 2, 2, 2, 2, 1, 1, 0, 2, 1, 1};

void rotors(actor *a, vehicle_slot *v, float main_factor) {
  if (a->model) {
    obj_set_joint_override_rot(a->model, "N_brotor", v->rotor_angle, 0, 0);
    obj_set_joint_override_rot(a->model, "N_mrotor", 0, v->rotor_angle * main_factor, 0);
  }
  v->rotor_angle = actor_angle_wrap360(v->rotor_angle + 32.0f);
  if (v->frame_count % 4 == 0) {
    ground_hit g{};
    if (hit_ground_probe(a->world_pos.x, a->world_pos.y, a->world_pos.z, a->display, &g)) {
      const int m = g.material < 26 ? g.material : 25;
      fx_spawn_ground_dust(&a->world_pos, kDustBySurface[m], 0);
    }
  }
}

void rotor_setup(actor *a) {
  vehicle_common_setup(a);
  if (!a->model) return;
  obj_set_joint_override_mode(a->model, "N_brotor", override_add, 0);
  obj_set_joint_override_mode(a->model, "N_mrotor", override_add, 0);
}

int heli_start(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  // Lets route_hop_loop start again at the first point instead of finishing.
  if (a->placement.move == 1 && v) v->route_loop = 1;
  return 1;
}

int heli_fly(actor *a) {
  if (a->placement.path_mode == 1) return route_hop_loop(a) ? 2 : 1;
  if (a->placement.path_mode == 0) return drive_segment(a, false) ? 2 : 1;
  return 1;
}

constexpr vehicle_step_fn kHeliProgram[4] = {heli_start, heli_fly, vehicle_idle, vehicle_idle};

// Gun windows of the gunship by MOVE: the program count lies strictly inside.
constexpr int kGunFrom[7] = {82, 54, 54, 47, 54, 69, 82};
constexpr int kGunTo[7] = {240, 215, 223, 270, 244, 242, 240};

int gunship_start(actor *a) {
  if (is_eo(a)) {
    actor_sound_falloff(42, &a->world_pos, 10, 1200);
    a->looping_sound = 1;
  }
  if (vehicle_slot *v = vehicle_slot_of(a)) v->program_count = 0;
  return 1;
}

int gunship_fly(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return 1;
  int result = 1;
  // Only path mode 1 moves the gunship. gunship_start does not set route_loop, so after the last
  // point each later fly step finds the route finished again and returns -1.
  if (a->placement.path_mode == 1 && route_hop_loop(a)) {
    if (is_eo(a)) actor_sound_falloff(46, &a->world_pos, 10, 1200);
    a->looping_sound = 0;
    if (game_get_stage_id() == 13) {
      if (stage13_train_flag()) {
        // Starts the vehicle over: the slot goes back, the path index returns to 0 and st_init
        // asks for a new setup. The early return is needed because v points at the slot just
        // released.
        vehicle_slot_release(a);
        a->category_slot = -1;
        a->path_index = 0;
        actor_set_state(a, st_init);
        if (stage_trace_on()) stage_trace("vehicle %d restart", a->slot);
        stage13_train_flag_clear();
        return -1;
      }
      stage13_train_flag_clear();
    }
    result = -1;
  }
  // Odd counts only, so the guns work on every second count: for move 1 the window 54 to 215 gives
  // 55, 57 and so on up to 213.
  if (gunship_window_open(a->placement.move, v->program_count) && (v->program_count & 1)) gunship_guns(a);
  ++v->program_count;
  return result;
}

constexpr vehicle_step_fn kGunshipProgram[4] = {gunship_start, gunship_fly, vehicle_idle, vehicle_idle};

}  // namespace

// Car ---------------------------------------------------------------------------------------------

void car_setup(actor *a) {
  vehicle_common_setup(a);
  vehicle_slot *v = vehicle_slot_of(a);
  // Only eo cars get hit points, markers and a gauge. If no slot was free an eo car has no gauge,
  // and vehicle_hit then returns 1 on the first hit.
  if (is_eo(a) && v) {
    v->part_set = 5;
    v->markers = parts_markers_create(a, 5);
    a->hit_points = static_cast<int16_t>(parts_get_base_hp(5));
    v->gauge = parts_gauge_create(a, "N_body", 0, 2, 0, a->hit_points, "ECAR");
    if (v->gauge) parts_gauge_enable(v->gauge);
    parts_weak_flag_off(a);
  }
  a->hit_handler = vehicle_hit;
}

void car_frame(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v || !vehicle_runs_program(a)) return;
  v->rot_copy = a->base.rot;
  vehicle_run_program(a, kCarProgram, 4);
  if (a->state != st_main) return;
  vec3 mv{a->base.pos.x - v->pos_copy.x, a->base.pos.y - v->pos_copy.y, a->base.pos.z - v->pos_copy.z};
  const float len = std::sqrt(mv.x * mv.x + mv.y * mv.y + mv.z * mv.z);
  matrix34 m;
  mtx_identity(&m);
  mtx_rotate_ypr_deg(&m, a->base.rot.y, a->base.rot.x, a->base.rot.z);
  float x = mv.x, y = mv.y, z = mv.z;
  mtx_transform_xyz(&m, &x, &y, &z);
  v->sideways = x > 0.01f ? 0.08f : (x < -0.01f ? -0.08f : 0.0f);
  vehicle_body_kick(a, v->sideways, 0);
  // About 0.8 wheel turns per unit: a move of 0.2 units adds 0.2 * 0.7957982 * 360, or 57.3
  // degrees.
  v->wheel_angle = actor_angle_wrap360(v->wheel_angle + len * 0.7957982f * 360.0f);
  if (!a->model) return;
  for (const char *w : kWheelsAll) {
    obj_set_joint_override_mode(a->model, w, override_replace, 0);
    obj_set_joint_override_rot(a->model, w, v->wheel_angle, 0, 0);
  }
}

// Armoured car -----------------------------------------------------------------------------------

void armcar_setup(actor *a) {
  vehicle_common_setup(a);
  vehicle_slot *v = vehicle_slot_of(a);
  if (is_eo(a) && v) {
    v->part_set = 4;
    v->markers = parts_markers_create(a, 4);
    parts_weak_flag_off(a);
    a->hit_points = static_cast<int16_t>(parts_get_base_hp(4));
    v->gauge = parts_gauge_create(a, "N_body", 0, 2, 0, a->hit_points, "ARM CAR");
    if (v->gauge) parts_gauge_disable(v->gauge);
  }
  a->hit_handler = vehicle_hit;
}

void armcar_frame(actor *a) {
  if (!vehicle_slot_of(a) || !vehicle_runs_program(a)) return;
  vehicle_run_program(a, kArmcarProgram, 4);
  // Even with zero amounts the call has work to do: it makes the present pose the spring's target,
  // steps the oscillator and writes N_body.
  vehicle_body_shake(a, 0, 0);
}

// Splits the calls into rounds of 120 and fires in the opening part only. At level 0.5 stage 2
// fires on counts 0, 4 and 8 (below 10), other stages on 0, 3 and so on to 27 (below 30); level 0
// never fires.
int armcar_fire_due(int shot_count, float level, int stage_id) {
  const int s = shot_count % 120;
  if (stage_id == 2) return s < level * 20 && s % 4 == 0;
  return s < level * 60 && s % 3 == 0;
}

// Tips the body by where the turret points: yaw 0 gives pitch 6, yaw 90 gives roll 6 and pitch 0,
// yaw -120 gives roll -6 and pitch -3. Expects a yaw within -180 to 180, since 350 would fall into
// the band from 135 up.
void armcar_recoil(float turret_yaw, float *pitch, float *roll) {
  const float a = std::fabs(turret_yaw);
  *pitch = 0;
  *roll = 0;
  if (a >= 135) {
    *pitch = -6;
  } else if (a >= 45) {
    *roll = turret_yaw > 0 ? 6.0f : -6.0f;
    *pitch = a > 105 ? -3.0f : (a > 75 ? 0.0f : 3.0f);
  } else {
    *pitch = 6;
  }
}

void armcar_turret(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  int fire = 0, target = -1, hits = 1;
  turret_target(a);
  diff_pick_target_hit(a, &target, &hits);
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  float ty = v->turret_target_yaw, ay = a->base.rot.y;
  float rel = actor_angle_diff(&ty, &ay);
  float tu = v->turret_yaw;
  const float rem = actor_angle_diff(&rel, &tu);
  // Turns 2.5 degrees a call and may fire only once aligned. With 6 degrees to go and a still
  // target, the first two calls leave 3.5 and 1, and the third snaps to the target and asks the
  // schedule.
  if (std::fabs(rem) < 2.5f) {
    float level = 0;
    diff_base_level(&level);
    fire = armcar_fire_due(v->shot_count, level, game_get_stage_id());
    v->turret_yaw = rel;
  } else {
    v->turret_yaw += rem > 0 ? 2.5f : -2.5f;
  }
  if (a->model) {
    obj_set_joint_override_mode(a->model, "N_turret", override_add, 0);
    obj_set_joint_override_rot(a->model, "N_turret", 0, v->turret_yaw, 0);
  }
  pose gun{a->world_pos, a->world_rot};
  if (a->model) obj_get_joint_pos_rot(a->model, "N_gun", &gun);
  matrix34 m;
  // turret_target_yaw - rem is the world yaw the turret had before this call's turn: a target at
  // 100 with 30 to go gives 70.
  mtx_set_pos_ypr_deg(&m, gun.pos.x, gun.pos.y, gun.pos.z, v->turret_target_yaw - rem, gun.rot.x, 0);
  vec3 muzzle{0, 0, 2.25f};
  mtx_transform_xyz(&m, &muzzle.x, &muzzle.y, &muzzle.z);
  const float hd = std::sqrt((cam.pos.x - muzzle.x) * (cam.pos.x - muzzle.x) +
                             (cam.pos.z - muzzle.z) * (cam.pos.z - muzzle.z));
  // The heading function serves for a vertical angle here: distance and height stand in for x and
  // z, and taking the result from 90 measures the gun from the horizontal.
  const float e = actor_angle_wrap180(90.0f - actor_heading_deg(hd, muzzle.y, 0, cam.pos.y));
  if (a->model) {
    obj_set_joint_override_mode(a->model, "N_gun", override_add, 0);
    obj_set_joint_override_rot(a->model, "N_gun", e, 0, 0);
  }
  if (fire) {
    float pitch = 0, roll = 0;
    armcar_recoil(v->turret_yaw, &pitch, &roll);
    vehicle_body_kick(a, pitch, roll);
    vehicle_sound(a, 152, 152, 153);
    eshot_fire(a, 9, target, &muzzle, nullptr, 0.16f, hits);
    if (stage_trace_on()) stage_trace("vehicle %d fire row 9 target %d", a->slot, target);
  }
  // Counts calls, not shots, so the schedule runs on while the turret is still turning.
  ++v->shot_count;
}

// Helicopters ------------------------------------------------------------------------------------

void heli_setup(actor *a) { rotor_setup(a); }

void heli_frame(actor *a) {
  a->flags &= ~af_shootable;
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v || !vehicle_runs_program(a)) return;
  rotors(a, v, 1.0f);
  ++v->frame_count;
  vehicle_run_program(a, kHeliProgram, 4);
}

void gunship_setup(actor *a) {
  rotor_setup(a);
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  v->flag_byte = 1;
  v->attached = fx_spawn_flare(a->base.pos.x, a->base.pos.y, a->base.pos.z, 2);
}

void gunship_flare_point(actor *a, vec3 *out) {
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, a->world_pos.x, a->world_pos.y, a->world_pos.z, a->world_rot.y, a->world_rot.x,
                      a->world_rot.z);
  *out = vec3{0, -3.6f, 2.0f};
  mtx_transform_xyz(&m, &out->x, &out->y, &out->z);
}

void gunship_frame(actor *a) {
  a->flags &= ~af_shootable;
  a->hit_cooldown = 255;
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v || !vehicle_runs_program(a)) return;
  rotors(a, v, 1.2f);
  if (v->attached) {
    vec3 p;
    gunship_flare_point(a, &p);
    const vec3 r{a->world_rot.x * kDeg, a->world_rot.y * kDeg, a->world_rot.z * kDeg};
    fx_set_object_pose(v->attached, &p, &r);
  }
  ++v->frame_count;
  // -1 is outside the table, where vehicle_run_program would answer 3, so it is handled here.
  // wreck_fall returns 1, the fly step, to switch back, and it also counts up program_count, which
  // the gun windows read.
  if (a->step == -1) {
    // The fall of the wreck, alternating with the fly step once the route has ended.
    const int next = wreck_fall(a);
    vehicle_trace_step(a, -1, next);
    a->step = static_cast<int16_t>(next);
    return;
  }
  const int step = a->step;
  const int next = step >= 0 && step < 4 ? kGunshipProgram[step](a) : 3;
  vehicle_trace_step(a, step, next);
  // After a restart the state is st_init, and the -1 from gunship_fly must not be stored.
  if (a->state == st_main) a->step = static_cast<int16_t>(next);
}

int gunship_window_open(int move, int program_count) {
  if (move < 0 || move > 6) return 0;
  return program_count > kGunFrom[move] && program_count < kGunTo[move];
}

void gunship_pick_target(const actor *a, const vec3 *muzzle, int *target, int *hits) {
  *target = -1;
  *hits = 2;
  float best = 180.0f;
  for (int p = 0; p < 4; ++p) {
    if (!player_is_playing(p)) continue;
    vec3 pp{};
    player_get_position(p, &pp);
    float h = actor_heading_deg(pp.x, pp.z, muzzle->x, muzzle->z), y = a->base.rot.y;
    const float d = std::fabs(actor_angle_diff(&h, &y));
    if (d < 2.0f) {
      *target = p;
      *hits = 1;
      return;
    }
    // The second test accepts a first candidate at exactly 180 degrees, which is not below the
    // starting best. On equal angles the lower player number stays.
    if (d < best || *target < 0) {
      best = d;
      *target = p;
    }
  }
}

void gunship_guns(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  const char *const nulls[2] = {"S_LGUN", "S_RGUN"};
  for (int g = 0; g < 2; ++g) {
    vec3 muzzle = a->world_pos;
    matrix44 m;
    if (a->model && obj_get_null_matrix(a->model, nulls[g], &m)) muzzle = vec3{m.m[3][0], m.m[3][1], m.m[3][2]};
    int target = -1, hits = 2;
    gunship_pick_target(a, &muzzle, &target, &hits);
    if (g == 0 && v->gun_count % 2 == 0) vehicle_sound(a, 152, 152, 153);
    // gun_count is the same for both guns in one call: both shoot on 0, 4, 8 and so on, and on
    // other counts, or with nobody to aim at, they only flash. The sound above plays once for the
    // pair on each even count.
    if (v->gun_count % 4 == 0 && target >= 0) {
      eshot_fire(a, 7, target, &muzzle, nullptr, 0.24f, hits);
      if (stage_trace_on()) stage_trace("vehicle %d fire row 7 target %d hits %d", a->slot, target, hits);
    } else {
      shot_row_flash(a, &muzzle, 7);
    }
  }
  ++v->gun_count;
}

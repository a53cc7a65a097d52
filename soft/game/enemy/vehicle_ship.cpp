// "SHIP" objects by MOVE (ship, blast object, launched missile, gravity crusher, homing
// missiles), the tank body with its follower object and the quad walker.
#include "enemy/vehicle.h"
#include "enemy/vehicle_kinds.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/m3d.h"
#include "gfx/model_files.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/hit_probe.h"
#include "stage/prop.h"

#include <cmath>

namespace {

constexpr float kDeg = 3.1415927f / 180.0f;

// Ordering of the approach sounds over the whole run of the program (never reset).
uint32_t g_approach_count = 0;

void not_shootable(actor *a) { a->flags &= ~af_shootable; }
void hide_display(actor *a) {
  if (a->display) a->display->flags &= ~dobj_active;
}
int playing_players() {
  int n = 0;
  for (int p = 0; p < 4; ++p) n += player_is_playing(p) != 0;
  return n;
}

// Actor and gauge start from the same hit points. No hit handler is set, so ship_frame passes
// losses to the gauge when it sees af_lost_hp.
void body_gauge(actor *a, vehicle_slot *v, int hp, const char *label) {
  v->markers = parts_marker_create_body(a, 0, 0, 0);
  parts_clear_weak_flag(a);
  a->hit_points = static_cast<int16_t>(hp);
  v->gauge = parts_gauge_create(a, nullptr, 0, 0, 0, hp, label);
  if (v->gauge) parts_gauge_enable(v->gauge);
  a->hit_handler = nullptr;
}

// Result 0 stays on this step, 1 goes on to ship_run. With a slot, only move 0 can wait here, and
// it builds no gauge, so the gauges of moves 4 to 6 are made once.
int ship_start(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return 0;
  const int move = a->placement.move;
  if (move == 4) {
    // With nobody playing, ship_gravity_hp would give 0, so the actor keeps the hit points it has.
    // Two players give 20.
    const int n = playing_players();
    body_gauge(a, v, n ? ship_gravity_hp(n) : a->hit_points, "GRAVITY");
  } else if (move == 5 || move == 6) {
    body_gauge(a, v, playing_players() ? 1 : a->hit_points, "MISSILE");
  }
  if (a->category == cat_eo) {
    if (v->gauge) parts_gauge_enable(v->gauge);
  } else {
    not_shootable(a);
  }
  if (move == 0) {
    const actor *c = a->first_rider;
    // The ship waits for a first rider that has reached the end of its path: with 6 points,
    // point_counter must be at least 5 and step at least 2.
    if (!c || c->point_counter < actor_path_count(c) - 1 || c->step <= 1) return 0;
  }
  if (move == 2) {
    const vec3 r{a->base.rot.x * kDeg, a->base.rot.y * kDeg, a->base.rot.z * kDeg};
    prop_blast_at(&a->world_pos, &r);
    // ship_frame hides the object before it runs this step, so the flag set here survives the
    // call.
    if (a->display) a->display->flags |= dobj_active;
  }
  return 1;
}

void hit_players_at_goal(int kind, int impact) {
  for (int p = 0; p < 4; ++p) {
    if (!player_is_playing(p)) continue;
    player_take_hit(p, kind);
    if (impact >= 0) {
      vec3 pp{};
      player_get_position(p, &pp);
      fx_spawn_impact(pp.x, pp.y, pp.z, impact);
    }
  }
}

// Path mode 1; -1 when the step goes on to the effects, else the step's result.
int ship_hop(actor *a, int move) {
  if (move == 2) {
    const float d = actor_camera_distance(a);
    // Box factor by camera distance: 0.5 at distance 0, 0.8 at 30 and 1.0 beyond 50, so the box
    // shrinks as the object comes near.
    const float g = d > 50.0f ? 1.0f : d * 0.01f + 0.5f;
    const vec3 r{a->world_rot.x * kDeg, a->world_rot.y * kDeg, a->world_rot.z * kDeg};
    hit_missile_box(a->display, &a->world_pos, &r, g);
    if (d < 40.0f) parts_set_weak_flag(a);
  }
  // Moves 1, 4, 5 and 6 end here in the dead state. Move 2 leaves the switch and goes on to the
  // check below; other moves finish with result 2.
  if (route_hop_loop(a)) {
    const vec3 p = a->world_pos;
    switch (move) {
    case 1:
      for (int i = 0; i < 4; ++i) fx_spawn_impact(p.x, p.y, p.z, 20);
      hit_players_at_goal(4, -1);
      actor_set_state(a, st_dead);
      return 0;
    case 2: stage8_missile_through(a); break;
    case 4:
      hit_players_at_goal(2, 0);
      actor_set_state(a, st_dead);
      return 0;
    case 5:
    case 6: {
      const int buka = a->placement.buka;
      // buka counts players from 1, so buka 3 hits player index 2. Other values hit nobody, and
      // the actor dies either way.
      if (move == 5 && buka >= 1 && buka <= 4 && player_is_playing(buka - 1)) player_take_hit(buka - 1, 2);
      actor_set_state(a, st_dead);
      return 0;
    }
    default: return 2;
    }
  }
  if (move == 2 && game_get_stage_id() == 8 && actor_stage_progress().cur_path == 1) {
    int x = 0, y = 0;
    if (gfx_world_to_screen(0, &a->world_pos, &x, &y) == 0) {
      stage8_missile_through(a);
      return 2;
    }
  }
  return -1;
}

// In path mode 1 a result of 0 or more from ship_hop ends the step at once and skips the effects.
// In mode 0 the result is held back to the last line, so the effects still run on the final frame.
int ship_run(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return 1;
  const int move = a->placement.move;
  int result = 1;
  if (a->placement.path_mode == 1) {
    const int r = ship_hop(a, move);
    if (r >= 0) return r;
  } else if (a->placement.path_mode == 0) {
    float left = 0;
    const int r = route_drive(a, &left);
    if (r == 1 && left == 0) {
      ++a->point_counter;
      // Tests the count from before the increment: on a 6-point path the step ends when the
      // counter goes from 4 to 5, the last index.
      if (a->point_counter - 1 >= actor_path_count(a) - 2) result = 2;
    }
  }
  if (move == 0 && rnd_below(2) == 1) {
    m3d_angles ang{a->world_rot.x * kDeg, a->world_rot.y * kDeg, a->world_rot.z * kDeg};
    vec3 dir{};
    m3d_angles_to_dir(&ang, &dir);
    fx_spawn_ground_decal(&a->world_pos, &dir, 3);
  }
  const int p = a->path_index;
  const int n = actor_path_count(a);
  if ((move == 2 || move == 5 || move == 6) && p < n) {
    vec3 pp{}, pr{};
    actor_path_point_pos(a, p, &pp.x, &pp.y, &pp.z);
    actor_path_point_rot(a, p, &pr.x, &pr.y, &pr.z);
    m3d_angles ang{pr.x * kDeg, pr.y * kDeg, pr.z * kDeg};
    vec3 dir{};
    m3d_angles_to_dir(&ang, &dir);
    fx_spawn_muzzle_flash(&pp, &dir, 5);
    fx_spawn_puff(pp.x, pp.y, pp.z, 0, 0, 0, 1.0f, 6);
    if (move == 2 && (p == 4 || p == 5)) vehicle_sound(a, 138, 138, 138);
    if (n == p + 20 || n == p + 21) {
      // Stored before ship_approach_sound raises the counter, so the first approach gets 0. On a
      // 60-point path the test above matches index 39 or 40.
      v->sound_order = static_cast<int16_t>(g_approach_count);
      snd_play_se(ship_approach_sound());
    }
  }
  if (move == 4) {
    if (p == 4 || p == 5) vehicle_sound(a, 138, 138, 138);
    pose cam;
    gfx_get_camera_pose(&cam, camera_id{0});
    matrix34 r;
    mtx_identity(&r);
    mtx_rotate_ypr_rad(&r, cam.rot.y, cam.rot.x, cam.rot.z);  // camera angles: radians
    for (int side = 0; side < 2; ++side) {
      // The two pieces stand 3 units to either side along the camera's own x axis, so they stay
      // side by side in the view however it turns.
      float x = side == 0 ? 3.0f : -3.0f, y = 0, z = 0;
      mtx_transform_xyz(&r, &x, &y, &z);
      const vec3 pos{a->world_pos.x + x, a->world_pos.y + y, a->world_pos.z + z};
      const float yaw = a->world_rot.y + (side == 0 ? 90.0f : -90.0f);
      const vec3 rot{a->world_rot.x * kDeg, yaw * kDeg, a->world_rot.z * kDeg};
      prop_crusher_set(&pos, &rot, side + 1);
    }
    matrix44 m;
    matrix34 m3;
    mtx_set_pos_ypr_deg(&m3, a->world_pos.x, a->world_pos.y, a->world_pos.z, a->world_rot.y, a->world_rot.x,
                        a->world_rot.z);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) m.m[i][j] = m3.m[i][j];
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0;
    m.m[3][3] = 1;
    fx_spawn_gunfire(&m, 0, 7);
    ground_hit g{};
    hit_ground_probe(a->world_pos.x, a->world_pos.y, a->world_pos.z, a->display, &g);
    const vec3 smoke{a->world_pos.x, g.height, a->world_pos.z};
    fx_spawn_smoke_puff(&smoke, nullptr, 0, 0);
  }
  return result;
}

constexpr vehicle_step_fn kShipProgram[4] = {ship_start, ship_run, vehicle_idle, vehicle_idle};

// Tank body ---------------------------------------------------------------------------------------

// The follower's record: its actor and what tells that record's placement apart.
struct tank_follower {
  // Borrowed, not owned. The record may come to hold another placement while the follower lives
  // on, so the values below are compared before the pose is read.
  actor *owner;
  uint32_t first_point;
  uint8_t identity, id, spawn_tag;
};

bool follower_owner_live(const tank_follower *f) {
  const actor *a = f->owner;
  return a && a->used && !a->deleted && a->placement.identity == f->identity && a->placement.id == f->id &&
         a->placement.first_point == f->first_point && a->spawn_tag == f->spawn_tag;
}

int tankbody_spawn(actor *a) {
  display_object *d = dlist_create_object(tankbody_follow, nullptr, fx_draw_model_object);
  if (d) {
    d->work = dlist_alloc_work(0);
    // Without a work record the follower could not find its actor, so the object is freed again.
    // The step returns 1 in either case and does not retry.
    if (tank_follower *f = dlist_work_as<tank_follower, 0>(d->work)) {
      *f = tank_follower{a, a->placement.first_point, a->placement.identity, a->placement.id, a->spawn_tag};
      d->bias = 1.0f;
      d->model = mdl_find_model("CMN", "ZL_TANKB");
      vec3 p = a->base.pos, r{};
      actor_path_point_pos(a, 0, &p.x, &p.y, &p.z);
      actor_path_point_rot(a, 0, &r.x, &r.y, &r.z);
      d->position = p;
      d->rotation = vec3{r.x * kDeg, r.y * kDeg, r.z * kDeg};
      d->scale = vec3{1, 1, 1};
    } else {
      dlist_free_object(d);
    }
  }
  return 1;
}

int tankbody_drive(actor *a) {
  const int n = actor_path_count(a);
  // On a 60-point path this is index 44 or 45. Raising the counter stops a second play. Because
  // ships share it, a ship that sounded first silences the tank, and a later ship gets sound 216.
  if (a->placement.move == 0 && (a->path_index == n - 15 || a->path_index == n - 16) && g_approach_count == 0) {
    g_approach_count = 1;
    snd_play_se(212);
  }
  if (a->placement.path_mode != 1) return 1;
  if (route_hop_loop(a)) {
    snd_play_se(772);
    return 2;
  }
  return 1;
}

constexpr vehicle_step_fn kTankProgram[4] = {tankbody_spawn, tankbody_drive, vehicle_idle, vehicle_idle};

// Quad walker -------------------------------------------------------------------------------------

int quad_next(actor *a) { return a->step + 1; }

// program_count serves as the phase: 0 waits for the launch moment, 1 waits for the first motion
// to end and starts the second, 2 leaves for the idle row without waiting for the second to end.
int quad_launch(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v || !a->model) return 2;
  const stage_progress sp = actor_stage_progress();
  switch (v->program_count) {
  case 0:
    if (game_get_stage_id() == 8 && sp.cur_path == 0 && sp.area_frame > 150) {
      motion_play(a->model, "quad_mssls");
      motion_set_cur_mirror_mode(a->model, 3);
      motion_set_cur_loop(a->model, 0);
      v->program_count = 1;
    }
    return 2;
  case 1:
    if (motion_cur_is_end(a->model)) {
      motion_play(a->model, "quad_mssll");
      motion_set_cur_mirror_mode(a->model, 3);
      motion_set_cur_loop(a->model, 0);
      v->program_count = 2;
    }
    return 2;
  case 2: return 3;
  default: return 2;
  }
}

constexpr vehicle_step_fn kQuadProgram[4] = {quad_next, quad_next, quad_launch, vehicle_idle};

}  // namespace

int ship_gravity_hp(int playing) {
  static constexpr int kHp[5] = {0, 15, 20, 25, 30};
  return playing >= 1 && playing <= 4 ? kHp[playing] : 0;
}
uint32_t ship_approach_count() { return g_approach_count; }
// Setting it back to 0 makes the next approach play 212 again.
void ship_approach_count_set(uint32_t n) { g_approach_count = n; }
int ship_approach_sound() {
  if (g_approach_count == 0) {
    g_approach_count = 1;
    return 212;
  }
  ++g_approach_count;
  return 216;
}

void ship_setup(actor *a) {
  a->state = st_wait;
  a->category_slot = vehicle_slot_alloc();
  vehicle_slot *v = vehicle_slot_of(a);
  if (a->category != cat_eo) {
    not_shootable(a);
    return;
  }
  if (!v) return;
  switch (a->placement.move) {
  case 0:
    v->part_set = 11;
    v->markers = parts_markers_create(a, 11);
    a->hit_points = static_cast<int16_t>(parts_get_base_hp(11));
    v->gauge = parts_gauge_create(a, "N_body", 0, 2, 0, a->hit_points, "SHIP");
    if (v->gauge) parts_gauge_enable(v->gauge);
    parts_weak_flag_off(a);
    a->hit_handler = vehicle_hit;
    break;
  case 1:
    v->markers = parts_marker_create_body(a, 0, 0, 0);
    a->hit_points = 3;
    v->gauge = parts_gauge_create(a, nullptr, 0, 0, 0, 3, "KAN");
    if (v->gauge) parts_gauge_disable(v->gauge);
    a->hit_handler = nullptr;
    parts_weak_flag_off(a);
    break;
  case 2:
    v->markers = parts_marker_create_body(a, 0, 0, 0);
    parts_clear_weak_flag(a);
    hide_display(a);
    a->hit_points = 1;
    a->hit_handler = nullptr;
    break;
  case 4:
  case 5:
  case 6: hide_display(a); break;
  default: break;
  }
  a->score = 200;
}

void ship_frame(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v || !vehicle_runs_program(a)) return;
  if (!a->hit_handler && (a->flags & af_lost_hp) && v->gauge) parts_gauge_hit(v->gauge);
  // Step 0 hides these again on every frame, ahead of the program, so they do not show before the
  // start step has run.
  if (a->placement.move == 2 || (a->placement.move >= 4 && a->placement.move <= 6)) {
    if (a->step == 0) hide_display(a);
  }
  vehicle_run_program(a, kShipProgram, 4);
}

void tankbody_setup(actor *a) {
  a->state = st_wait;
  a->category_slot = vehicle_slot_alloc();
  if (a->model) obj_delete(a->model);
  // The visible body is the display object from tankbody_spawn, so the actor's own model is
  // dropped and its pointer cleared against later use.
  a->model = nullptr;
}

void tankbody_frame(actor *a) {
  if (!vehicle_slot_of(a) || !vehicle_runs_program(a)) return;
  vehicle_run_program(a, kTankProgram, 4);
}

// The owner check comes before its pose is read; a deleted or replaced owner gives 1 and leaves
// the object's pose as it was.
int32_t tankbody_follow(display_object *d) {
  const tank_follower *f = dlist_work_as<tank_follower, 0>(d->work);
  if (!f || !follower_owner_live(f)) return 1;
  d->flags |= dobj_active;
  d->position = f->owner->world_pos;
  d->rotation = vec3{f->owner->world_rot.x * kDeg, f->owner->world_rot.y * kDeg, f->owner->world_rot.z * kDeg};
  return 0;
}

void quad_setup(actor *a) {
  a->state = st_wait;
  a->category_slot = vehicle_slot_alloc();
  if (a->model) motion_play(a->model, "quad_stndp");
  salvo_create(a);
  // Starts on row 2, quad_launch, skipping the two rows that merely step on.
  a->step = 2;
}

void quad_frame(actor *a) {
  not_shootable(a);
  if (!vehicle_slot_of(a) || !vehicle_runs_program(a)) return;
  vehicle_run_program(a, kQuadProgram, 4);
}

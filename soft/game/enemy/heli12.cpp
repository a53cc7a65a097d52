// The stage-12 helicopter (object kind row 22): the boss that follows the camera, its event
// table, the turret gun, side guns and rockets, the strafing tracers and the fall on path 13; and
// the passing helicopters (MOVE 1).
#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "enemy/robot_socket.h"
#include "enemy/stage12.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "stage/actor.h"
#include "stage/actor_debris.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"

#include <cmath>

namespace {

// Drives the stage-12 helicopters along their paths, with init choosing the behaviour from the
// placement. For the boss, each frame steers the look-at, rotors and turret, steps the path, then
// matches an event table against the current area and frame. Events start small weapon programs or
// switch strafing and turret watching on and off. Once the turret gun is destroyed the side guns
// take over from turret and rockets. On path 13 init swaps the normal main for a scripted fall,
// and any other kind of placement merely passes by.
struct heli_event {
  uint8_t area;
  int16_t frame, code;
};
// The gun-lost bit stays set for the actor's life once main sets it; the other two are switched by
// event codes 4 and 5, and 6 and 7.
enum : uint8_t { hf_gun_lost = 1, hf_watch_turret = 2, hf_strafe = 4 };
// State 0 is idle, 1 the warning flashes, 2 firing. The counter counts frames within a state and
// is used by the side guns and rockets while firing; the turret counts its shots instead.
struct weapon_program {
  uint8_t state, shots, level, counter;
};
struct heli_work {
  uint32_t cursor;
  // Both are created by init for the boss only and released by heli12_delete.
  display_object *gauge, *markers;
  const heli_event *events;
  uint8_t flags;
  float rotor[2];
  float turret_yaw, gun_pitch, gun_roll;
  int16_t path_end;
  weapon_program program[3];
  uint8_t wobble[3];
  int32_t fall_frames;
};

// Rows are area, frame, code, and code 0 ends the table. Codes 1 to 3 start the turret, side gun
// and rocket programs, 4 and 5 begin and end watching the turret, 6 and 7 begin and end strafing.
// In area 18, for example, strafing lasts from frame 1 to 360 and the turret program starts at
// 170, 210, 255 and 310.
constexpr heli_event kEvents[] = {
    {16, 1, 6},   {17, 1, 6},   {18, 1, 6},   {18, 100, 4}, {18, 170, 1}, {18, 210, 1}, {18, 255, 1},
    {18, 310, 1}, {18, 360, 7}, {18, 400, 5}, {19, 30, 4},  {19, 60, 6},  {19, 70, 1},  {19, 170, 7},
    {19, 200, 5}, {21, 20, 4},  {21, 50, 1},  {21, 70, 6},  {21, 100, 3}, {21, 160, 1}, {21, 250, 7},
    {21, 270, 5}, {22, 10, 4},  {22, 40, 1},  {22, 60, 6},  {22, 170, 1}, {22, 260, 7}, {22, 300, 5},
    {23, 0, 4},   {23, 1, 6},   {23, 10, 2},  {23, 50, 7},  {23, 60, 5},  {26, 20, 4},  {26, 30, 6},
    {26, 70, 1},  {26, 100, 3}, {26, 160, 1}, {26, 240, 7}, {26, 270, 5}, {27, 10, 4},  {27, 40, 1},
    {27, 60, 6},  {27, 170, 1}, {27, 270, 7}, {27, 300, 5}, {28, 0, 4},   {28, 1, 6},   {28, 10, 2},
    {28, 50, 7},  {28, 60, 5},  {0, 0, 0},
};
constexpr uint8_t kTurretShots[8] = {3, 4, 6, 8, 10, 12, 14, 16};
constexpr const char *kJoints[5] = {"N_body", "N_brotor", "N_mrotor", "N_turret", "N_gun"};
constexpr name_value kThrown[] = {{"N_brotor", 0}, {"N_mrotor", 0}, {"N_turret", 0}, {"N_gun", 0}, {nullptr, 0}};

heli_work *work_of(actor *a) { return actor_work<heli_work>(a); }
stage_progress progress() { return actor_stage_progress(); }

// Lands exactly on the target once it is within one step, so it cannot overshoot or jitter: 10
// towards 20 by 3 gives 13, 16, 19, 20. It does not wrap angles, which suits callers that clamp
// their target to a limited arc.
float move_toward(float v, float target, float step) {
  const float d = target - v;
  return std::fabs(d) <= step ? target : v + (d > 0 ? step : -step);
}
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

vec3 camera_pos() {
  pose c{};
  gfx_get_camera_pose(&c, camera_id{0});
  return c.pos;
}

// Tries the name as a null node first and as a joint second, so callers may pass either a socket
// such as S_LGUN or a joint such as N_turret. If neither is found nothing is spawned.
void gunfire_at(actor *a, const char *name, int kind) {
  matrix44 m{};
  if (a->model && obj_get_null_matrix(a->model, name, &m)) fx_spawn_gunfire(&m, rnd_below(4), kind);
  else if (a->model && obj_get_joint_matrix(a->model, name, &m)) fx_spawn_gunfire(&m, rnd_below(4), kind);
}

// Twenty degrees a frame makes a full turn in 18 frames. The angles advance even without a model;
// the two rotors turn about different axes.
void spin_rotors(actor *a, heli_work *w) {
  w->rotor[0] = actor_angle_wrap360(w->rotor[0] + 20.0f);
  w->rotor[1] = actor_angle_wrap360(w->rotor[1] + 20.0f);
  if (!a->model) return;
  obj_set_joint_override_rot(a->model, "N_brotor", w->rotor[0], 0, 0);
  obj_set_joint_override_rot(a->model, "N_mrotor", 0, w->rotor[1], 0);
}

// 1 one frame after the path's end was reached; 0 for placements without a path.
int heli12_follow_path(actor *a) {
  heli_work *w = work_of(a);
  if (a->placement.path_mode == 0) return 0;
  if (w->path_end) return 1;
  if (actor_path_cursor_step(a, &w->cursor)) w->path_end = 1;
  pose p{};
  // When no pose can be had for the cursor the helicopter keeps its last one.
  if (actor_path_cursor_pose(a, w->cursor, &p)) a->base = p;
  return 0;
}

// The turret gun (type 0) and the rockets (type 2).
void heli12_fire(int selector, int player, actor *a, int type, int hits) {
  static constexpr const char *kGuns[3] = {"S_MGUN01", "S_MGUN02", "S_MGUN03"};
  static constexpr const char *kRockets[8] = {"S_RMISSILE01", "S_RMISSILE02", "S_RMISSILE03", "S_RMISSILE04",
                                              "S_LMISSILE01", "S_LMISSILE02", "S_LMISSILE03", "S_LMISSILE04"};
  vec3 pos{}, dir{};
  if (type == 2) {
    // Only rockets check that the target is playing, so a rocket aimed at an absent player is
    // dropped without flash or sound.
    if (!player_is_playing(player)) return;
    socket_pose(a->model, kRockets[selector & 7], &pos, &dir, 0.8f);
    fx_spawn_muzzle_flash(&pos, &dir, 3);
    // Targets 2 and 3 come from the second rocket of run_rockets and take the other curve type.
    if (player >= 2) eshot_fire_rocket_curve_b(a, player, &pos, nullptr, hits);
    else eshot_fire_rocket_curve_a(a, player, &pos, nullptr, hits);
  } else {
    // The double remainder keeps a negative selector in range: -1 gives index 2. The turret passes
    // its shot count, so successive shots cycle through the three muzzles.
    socket_pose(a->model, kGuns[((selector % 3) + 3) % 3], &pos, &dir, 0.5f);
    fx_spawn_muzzle_flash(&pos, &dir, 2);
    eshot_fire_tracking(a, 0, player, &pos, nullptr, actor_rand_shot_speed(), hits);
  }
  actor_sound_near_far(153, 152, &pos, 300.0f);
  if (stage_trace_on()) stage_trace("BOSS 12 fire type %d at %d", type, player);
}

void heli12_gun_shot(const char *socket, actor *a) {
  vec3 pos{}, dir{}, target{};
  socket_pose(a->model, socket, &pos, &dir);
  // A player number of zero or more gets a tracking shot worth one hit. Otherwise the shot goes to
  // the returned point with zero hits.
  const int p = actor_aim_player_or_ahead(a, &pos, &dir, &target);
  if (p >= 0) eshot_fire_tracking(a, 0, p, &pos, nullptr, actor_rand_shot_speed(), 1);
  else eshot_fire(a, 0, 0, &pos, &target, actor_rand_shot_speed(), 0);
  actor_sound_near_far(153, 152, &pos, 80.0f);
  fx_spawn_muzzle_flash(&pos, &dir, 4);
  if (stage_trace_on()) stage_trace("BOSS 12 side gun %s at %d", socket, p);
}

// The first argument is ignored. Mode 0 means the left gun and any other value the right, which is
// why the side gun program passes 0 and 3.
void heli12_fire_mode(int, int mode, actor *a) { heli12_gun_shot(mode == 0 ? "S_LGUN" : "S_RGUN", a); }

// The pitch range depends on the height gap between camera and gun: -15 to 15 degrees up to 3
// units, 5 to 35 up to 8 units, and 20 to 50 beyond that.
float heli12_spread_pitch(const vec3 &gun) {
  const float dy = std::fabs(camera_pos().y - gun.y);
  if (dy <= 3.0f) return static_cast<float>(rnd_below(31)) - 15.0f;
  return static_cast<float>(rnd_below(31)) + (dy <= 8.0f ? 5.0f : 20.0f);
}

// Fires on even area frames only, two tracers from each side gun, so up to four per firing frame.
void strafe(actor *a) {
  if ((progress().area_frame & 1) != 0) return;
  static constexpr const char *kSides[2] = {"S_LGUN", "S_RGUN"};
  for (int side = 0; side < 2; ++side) {
    vec3 pos{}, dir{};
    if (!socket_pose(a->model, kSides[side], &pos, &dir)) continue;
    const float dy = pos.y - a->base.pos.y;
    const float dx = pos.x - a->base.pos.x, dz = pos.z - a->base.pos.z;
    // A gun within 5 units of the helicopter's base position gives speed 1. Farther out the signed
    // height decides, so a gun below the base counts as under 15 and gives 1.5.
    const float speed = dx * dx + dy * dy + dz * dz <= 25.0f ? 1.0f : (dy < 15.0f ? 1.5f : 2.0f);
    for (int k = 0; k < 2; ++k) {
      // The yaw spread is mirrored, 0 to 12 degrees for the left gun and 0 to -12 for the right.
      const float yaw = side == 0 ? static_cast<float>(rnd_below(13)) : -static_cast<float>(rnd_below(13));
      const vec3 d = direction_spread(dir, heli12_spread_pitch(pos), yaw);
      heli12_fire_tracer(&pos, 0, &d, speed);
    }
    fx_spawn_muzzle_flash(&pos, &dir, 4);
    actor_sound_near_far(254, 255, &pos, 30.0f);
  }
}

// Restarts the program from its warning phase even if it is already running, and leaves the level
// as it was.
void start_program(heli_work *w, int i) {
  w->program[i].state = 1;
  w->program[i].counter = 0;
  w->program[i].shots = 0;
}

// Also called on every idle frame that gets this far, so the level follows the difficulty while
// idle and stays fixed once the program has started.
void program_idle(weapon_program &p) {
  p = weapon_program{0, 0, static_cast<uint8_t>(diff_boss_level_index()), 0};
}

void run_turret(actor *a, heli_work *w) {
  weapon_program &p = w->program[0];
  if (w->flags & hf_gun_lost) return;
  if (p.state == 0) {
    program_idle(p);
  } else if (p.state == 1) {
    gunfire_at(a, "N_turret", 4);
    // The flashes last 11 frames including the one on which the event fires. A start at frame 170
    // flashes through 180 and shoots first on 181, given one call per area frame.
    if (++p.counter >= 11) p.state = 2, p.counter = 0;
  } else {
    heli12_fire(p.shots, diff_pick_target_player(), a, 0, 1);
    ++p.shots;
    // The test comes after the increment, so a table value of 3 yields four shots, one per frame.
    if (p.shots > kTurretShots[p.level & 7]) program_idle(p);
  }
}

void run_side_guns(actor *a, heli_work *w) {
  weapon_program &p = w->program[1];
  // Nothing here runs until the turret gun is lost, so a start given earlier keeps its state and
  // plays out after the loss.
  if (!(w->flags & hf_gun_lost)) return;
  if (p.state == 0) {
    program_idle(p);
  } else if (p.state == 1) {
    gunfire_at(a, "S_LGUN", 4);
    gunfire_at(a, "S_RGUN", 4);
    if (++p.counter >= 11) p.state = 2, p.counter = 0;
  } else {
    heli12_fire_mode(p.counter, 0, a);
    heli12_fire_mode(p.counter, 3, a);
    // Both guns fire on each of 13 frames, 26 shots in all.
    if (++p.counter >= 13) program_idle(p);
  }
}

// Falls back to the other candidate without checking it; heli12_fire drops the rocket if that one
// is not playing either.
int rocket_target(int r, int other) { return player_is_playing(r) ? r : other; }

void run_rockets(actor *a, heli_work *w) {
  weapon_program &p = w->program[2];
  if (w->flags & hf_gun_lost) return;
  if (p.state == 0) {
    program_idle(p);
  } else if (p.state == 1) {
    gunfire_at(a, "S_LMISSILE04", 5);
    gunfire_at(a, "S_RMISSILE04", 5);
    // Sixteen frames of flashes, then one rocket on the first firing frame and one on the
    // sixteenth.
    if (++p.counter >= 16) p.state = 2, p.counter = 0;
  } else {
    ++p.counter;
    if (p.counter == 1) {
      // Takes the parity of the tens digit, an even chance: 37 gives 3 and so 1. One minus r is
      // then the other of players 0 and 1.
      const int r = (rnd_below(100) / 10) & 1;
      heli12_fire(2, rocket_target(r, 1 - r), a, 2, 1);
    } else if (p.counter == 16) {
      // Same draw shifted to targets 2 and 3, where 5 minus r swaps the two.
      const int r = 2 + ((rnd_below(100) / 10) & 1);
      heli12_fire(7, rocket_target(r, 5 - r), a, 2, 1);
      program_idle(p);
    }
  }
}

void heli12_events(actor *a, heli_work *w) {
  const stage_progress sp = progress();
  for (const heli_event *e = w->events; e && e->code != 0; ++e) {
    // Frames are compared for equality, so an event is lost if this does not run on its exact
    // frame. Several rows may share a frame, and all of them apply.
    if (e->area != sp.cur_area || e->frame != sp.area_frame) continue;
    if (stage_trace_on()) stage_trace("BOSS 12 event %d area %d frame %d", e->code, e->area, e->frame);
    switch (e->code) {
      case 1: case 2: case 3: start_program(w, e->code - 1); break;
      case 4: w->flags |= hf_watch_turret; break;
      case 5: w->flags &= ~hf_watch_turret; break;
      case 6: w->flags |= hf_strafe; break;
      case 7: w->flags &= ~hf_strafe; break;
      default: break;
    }
  }
  // The programs run after the table scan so that a start or a strafe switch takes effect on the
  // same frame.
  run_turret(a, w);
  run_side_guns(a, w);
  run_rockets(a, w);
  if (w->flags & hf_strafe) strafe(a);
}

// Turret and gun follow the camera by at most 3 degrees a frame. A camera at 100 degrees is
// clamped to 90, which takes 30 frames to reach from zero. If an aim cannot be computed the last
// angle is kept.
void aim_turret(actor *a, heli_work *w) {
  if (!a->model) return;
  const vec3 cam = camera_pos();
  vec3 aim{};
  if (actor_joint_aim_angles(a->model, "N_turret", &cam, &aim))
    w->turret_yaw = move_toward(w->turret_yaw, clampf(aim.y, -90.0f, 90.0f), 3.0f);
  if (actor_joint_aim_angles(a->model, "N_gun", &cam, &aim))
    w->gun_pitch = move_toward(w->gun_pitch, clampf(aim.x, -20.0f, 60.0f), 3.0f);
  obj_set_joint_override_rot(a->model, "N_turret", 0, w->turret_yaw, 0);
  obj_set_joint_override_rot(a->model, "N_gun", w->gun_pitch, 0, w->gun_roll);
}

void heli12_prop_main(actor *a) {
  heli_work *w = work_of(a);
  actor_show(a);
  spin_rotors(a, w);
  if (heli12_follow_path(a)) {
    if (progress().cur_area > 18) snd_play_se(46);
    actor_set_state(a, st_delete);
    return;
  }
  actor_sound_falloff(42, &a->base.pos, 10.0f, 300.0f);
}

int32_t heli12_hit(actor *a) {
  // Hits are ignored while the marker distance is under 20.
  if (progress().marker_distance < 20) return 0;
  heli_work *w = work_of(a);
  stage12_state *s = stage12_state_get();
  model_joint *joint = nullptr;
  int index = 0;
  vec3 point{};
  // When a hit is not credited to a boss part, the joint that was struck, if any, only shakes.
  if (parts_apply_hit(s->boss_parts, a, &joint, &index, &point)) {
    parts_gauge_hit(w->gauge);
    a->hit_points = static_cast<int16_t>(parts_body_hp(s->boss_parts));
    // Remembered in the stage state because the kill is announced later, by the init on path 13.
    if (a->display) s->last_hitter = a->display->hit.record.shooter;
    actor_wobble_start(w->wobble, 0);
    if (stage_trace_on()) stage_trace("BOSS 12 hit hp %d core %d", a->hit_points, stage12_core_destroyed());
    return stage12_boss_beaten();
  }
  if (joint) joint_start_shake(joint);
  return 0;
}

}  // namespace

// The helicopter's tracer strikes shake the camera and kick up the ground by the area frame's
// low bits; d is the strike's horizontal distance from the camera.
void heli12_tracer_strike(const vec3 &p, float d) {
  const int f = progress().area_frame;
  // Shakes on the eight of every sixteen frames with bit 3 clear. Impacts need bit 1 and the
  // near-camera effects also need bit 0, so a strike on frame 8 does nothing at all, while one on
  // frame 3 shakes and throws an impact.
  if ((f & 8) == 0) stage12_shake(&p);
  if (f & 2) {
    if (p.y < 1.0f) {
      fx_spawn_impact(p.x, p.y, p.z, 17);
      fx_spawn_impact(p.x, p.y, p.z, 22);
      fx_play_graded_sound(&p, 10);
      // A ground strike within 5 units can shake a second time on the same frame.
      if (d < 5.0f) stage12_shake(&p);
    } else {
      if (d < 1.0f && (f & 1)) fx_spawn_lens_dust(1);
      fx_spawn_impact(p.x, p.y, p.z, 22);
      fx_play_graded_sound(&p, 10);
    }
  } else if (d < 1.0f && (f & 1)) {
    fx_spawn_cloud_puff(&p, 0xFFFFFFFFu, 0);
  }
}

void heli12_fire_tracer(const vec3 *start, int, const vec3 *direction, float speed) {
  // The check sits here because tracer_spawn does not test for a ceasefire; stage12_fire_tracer
  // has no such test and keeps firing through one.
  if (actor_get_ceasefire()) return;
  tracer_spawn(0, start, direction, speed, heli12_tracer_strike);
}
void stage12_fire_tracer(const vec3 *start, int, const vec3 *direction, float speed) {
  tracer_spawn(0, start, direction, speed, heli12_tracer_strike);
  if (stage_trace_on())
    stage_trace("SCRIPT 12 strafe tracer from (%.3f, %.3f, %.3f)", start->x, start->y, start->z);
}

void heli12_init(actor *a) {
  heli_work *w = work_of(a);
  *w = heli_work{};
  actor_hide(a);
  // The work record has just been cleared, so a placement rejected here reaches heli12_delete with
  // a null gauge and markers.
  if (a->placement.path_mode != 1) {
    actor_set_state(a, st_delete);
    return;
  }
  w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(1.0f), 0, 0);
  const int move = a->placement.move > 1 ? 1 : a->placement.move;
  stage12_state *s = stage12_state_get();
  if (move == 0) {
    w->events = kEvents;
    a->hit_handler = heli12_hit;
    a->placement.delete_cond = del_next;
    if (a->placement_ptr) a->placement_ptr->delete_cond = del_next;
    // Reads the current value from the stage's boss parts and resets nothing, so damage already
    // recorded there carries into this actor.
    a->hit_points = static_cast<int16_t>(parts_body_hp(s->boss_parts));
    w->gauge = parts_gauge_create(a, "N_body", 0, -1.0f, 0, parts_body_hp_max(s->boss_parts), "BLACK HOKE");
    // Created disabled and switched on by heli12_main, so it stays off during the fall, which
    // never enables it.
    parts_gauge_disable(w->gauge);
    w->markers = parts_markers_create(a, 13);
    parts_markers_bind(s->boss_parts, w->markers);
    if (progress().cur_area > 14) parts_weak_flag_on(a);
    else parts_weak_flag_off(a);
    // Path 13 is the fall: the kill and its comment are announced once here, and the fall replaces
    // the normal main.
    if (progress().cur_path == 13) {
      hud_announce_boss_kill(s->last_hitter);
      hud_show_boss_comment(stage12_core_destroyed() ? 1 : 0);
      if (stage_trace_on()) stage_trace("BOSS 12 fall comment %d", stage12_core_destroyed() ? 1 : 0);
      a->on_main = heli12_fall;
    }
  } else {
    a->on_main = heli12_prop_main;
  }
  if (a->model)
    for (const char *j : kJoints) obj_set_joint_override_mode(a->model, j, override_add, 0);
  if (stage_trace_on()) stage_trace("BOSS 12 init move %d path %d", move, progress().cur_path);
  actor_set_state(a, st_wait);
}

void heli12_main(actor *a) {
  heli_work *w = work_of(a);
  stage12_state *s = stage12_state_get();
  actor_show(a);
  parts_gauge_enable(w->gauge);
  // The flag makes this a one-time change. From here on the turret and rocket programs return at
  // once and the side guns may run.
  if (parts_group_destroyed(s->boss_parts, 0) && !(w->flags & hf_gun_lost)) {
    w->flags |= hf_gun_lost;
    if (stage_trace_on()) stage_trace("BOSS 12 turret gun lost");
  }
  if (a->first_rider) a->first_rider->flag_byte = 1;
  // While watching, the look-at aims one unit below the turret joint with a blend of 0.3;
  // otherwise the blend goes back to 1. It is set again each frame, so a flag change shows at
  // once.
  if (w->flags & hf_watch_turret) {
    vec3 t{};
    if (a->model && actor_links_joint_pos(a->model, "N_turret", &t)) stage12_lookat_set_point(t.x, t.y - 1.0f, t.z);
    stage12_lookat_set_blend(0.3f, 0.1f);
  } else {
    stage12_lookat_set_blend(1.0f, 0.1f);
  }
  spin_rotors(a, w);
  float wa = 0, wb = 0;
  actor_wobble_angles(w->wobble, &wa, &wb);
  if (a->model) obj_set_joint_override_rot(a->model, "N_body", wa, 0, wb);
  aim_turret(a, w);
  // At the path's end the look-at blend is restored before the actor goes, since it will no longer
  // steer it, and no events run on that frame.
  if (heli12_follow_path(a)) {
    stage12_lookat_set_blend(1.0f, 0.3f);
    if (progress().cur_area > 18) snd_play_se(46);
    actor_set_state(a, st_delete);
    return;
  }
  actor_sound_falloff(42, &a->base.pos, 10.0f, 300.0f);
  heli12_events(a, w);
}

// A timetable counted in fall_frames. The counter only rises, so each case happens once, while the
// smoke and afterimage continue for as long as the function is called.
void heli12_fall(actor *a) {
  heli_work *w = work_of(a);
  const int f = w->fall_frames;
  // Copied before the path step below, so sounds and effects use the position from the frame
  // before.
  const vec3 p = a->base.pos;
  actor_show(a);
  parts_weak_flag_off(a);
  if (a->model) {
    vec3 win{};
    if (actor_links_joint_pos(a->model, "N_window", &win)) stage12_lookat_set_point(win.x, win.y, win.z);
  }
  // The rotors stop once the path has ended, although the timetable goes on.
  if (!w->path_end) spin_rotors(a, w);
  heli12_follow_path(a);
  if (stage_trace_on() && (f == 0 || f == 10 || f == 40 || f == 80 || f == 100 || f == 110))
    stage_trace("BOSS 12 fall frame %d path %d", f, progress().cur_path);
  switch (f) {
    case 0:
      actor_sound_near_far(67, 68, &p, 30.0f);
      snd_play_se(46);
      break;
    case 10:
      stage12_lookat_set_blend(0.3f, 0.1f);
      fx_spawn_impact(p.x, p.y, p.z, 3);
      break;
    case 40: stage12_lookat_set_move(7.0f, 1.0f, 0.1f); break;
    case 80:
      fx_shake_screen(&p, 0, 1.0f);
      fx_spawn_impact(p.x, p.y, p.z, 3);
      break;
    case 100:
      snd_play_se(261);
      fx_shake_screen(&p, 0, 2.0f);
      // The model is switched before the rotors, turret and gun are thrown as debris.
      if (a->model) obj_switch_to_b_type(a->model);
      actor_debris_throw(a, kThrown);
      fx_spawn_impact(p.x, p.y, p.z, 3);
      break;
    case 110:
      fx_shake_screen(&p, 0, 3.0f);
      fx_spawn_impact(p.x, p.y, p.z, 4);
      stage12_set_boss_done();
      if (stage_trace_on()) stage_trace("BOSS 12 fall done");
      break;
    default: break;
  }
  if (f > 110) post_set_afterimage(150);
  // A puff on every third frame, starting at 12.
  if (f > 10 && f % 3 == 0) fx_spawn_puff(p.x, p.y, p.z, 0, 0, 0, 1.0f, 8);
  ++w->fall_frames;
}

void heli12_dead(actor *a) { heli12_fall(a); }

void heli12_delete(actor *a) {
  heli_work *w = work_of(a);
  // Each pointer is cleared after its release, so a second call does nothing. The markers go
  // through their own function and not through the display list directly.
  if (w->gauge) dlist_free_object(w->gauge);
  w->gauge = nullptr;
  if (w->markers) parts_markers_free(w->markers);
  w->markers = nullptr;
}

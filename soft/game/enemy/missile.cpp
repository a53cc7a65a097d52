// Guided missiles: homing, slots, spawners and the flight programs A and C.
#include "enemy/missile.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "platform/crt/rand.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/prop.h"

#include <cmath>

namespace {

// Flies guided missiles that live in a fixed array of slots. Spawning pairs a display object with
// a slot and keeps the slot's index in the object's type, which is how the per-frame update finds
// its state again. An update picks speed, turn limit and aim offset from the phase, turns the
// flight pose towards a camera-relative point, then derives the drawn pose and from that the hit
// shape and smoke, so this order must stay. A flight that ends frees its slot and returns 1. The
// stop flag ends flights at their next update until the stage reset clears it.
constexpr float kPi = 3.1415927f;
constexpr float kDeg = kPi / 180.0f;
// Lanes 0 to 3 lie near the camera axis and double as player numbers in program C; lanes 4 to 7
// pass wider and damage nobody there.
constexpr float kLanes[8] = {-0.6f, -0.2f, 0.2f, 0.6f, -4.0f, -2.0f, 2.0f, 4.0f};

// Program C's offset ranges: [variant][count 0, 1, >= 2][x lo, x hi, y lo, y hi, z lo, z hi].
constexpr float kTable[4][3][6] = {
    {{-40, -20, -15, 10, 10, -15}, {10, 30, -10, -5, 10, -15}, {-30, -10, -15, -5, 10, -15}},
    {{-40, -20, -5, 15, -10, -25}, {10, 30, -20, -10, -10, -25}, {-30, -10, -15, -5, -10, -25}},
    {{20, 40, -15, 5, -20, -35}, {-30, -10, -15, -5, -10, -15}, {10, 30, -15, -5, 10, -35}},
    {{20, 40, -5, 25, 10, -15}, {-40, -20, -10, 15, -10, -35}, {20, 40, -15, -5, 10, -15}},
};

missile_slot g_slots[missile_slot_count];
int g_stop = 0;

// The remainder runs from 0 to 32766, so the result includes 0 but stays below 1.
float rnd01() { return static_cast<float>(crt_rand() % 32767) / 32767.0f; }
float wrap360(float a) { return actor_angle_wrap360(a); }
float wrap180(float a) { return actor_angle_wrap180(a); }

float camera_distance(const vec3 &p) {
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  const float dx = p.x - c.pos.x, dy = p.y - c.pos.y, dz = p.z - c.pos.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Gives null for a slot that has been cleared, which makes the update return 1 at once.
missile_slot *slot_of(const display_object *d) {
  missile_slot *s = missile_slot_get(d->type);
  return s && s->used ? s : nullptr;
}

int end_flight(display_object *d, missile_slot *s, const char *reason) {
  // The age is read before the free, which wipes the slot. The updates hand on the 1 as their own
  // result.
  if (stage_trace_on()) stage_trace("missile %d end %s age %d", d->type, reason, s ? s->flight_frames : -1);
  missile_slot_free(s);
  return 1;
}

void trace_phase(const display_object *d, const missile_slot *s) {
  if (stage_trace_on()) stage_trace("missile %d %c phase %d", d->type, s->program, s->phase);
}

void hit_player_of_screen(const vec3 &p) {
  int x = 0, y = 0;
  // A point that does not project causes neither damage nor effect. Once projected, effect and
  // sound play even if that quarter's player is not playing.
  if (gfx_world_to_screen(0, &p, &x, &y) != 1) return;
  const int player = missile_quarter_player(x);
  if (player_is_playing(player)) player_take_hit(player, 2);
  fx_spawn_impact(p.x, p.y, p.z, 11);
  actor_sound_near_far(48, 49, &p, 30);
}

// Program A's random offset at distance b from the camera.
void offset_a(missile_slot *s, float b) {
  // The count's parity picks the side. At b = 100 an even count gives x 10 to 30 and y 10 to 30,
  // an odd one x -10 to -30 and y 0 to 10, both with z -40 to -70. The offsets scale with the
  // distance, so they tighten as the missile closes in.
  const int n = s->offset_count++;
  const bool odd = n & 1;
  const float sign = odd ? -1.0f : 1.0f;
  s->aim_offset.x = sign * (0.1f * b + rnd01() * 0.2f * b);
  s->aim_offset.y = odd ? rnd01() * 0.1f * b : 0.1f * b + rnd01() * 0.2f * b;
  s->aim_offset.z = -0.4f * b + rnd01() * (-0.3f * b);
}

void offset_c(missile_slot *s) {
  const int n = s->offset_count++;
  missile_table_offset(s->variant, n, &s->aim_offset);
}

// The drawn pose: the flight pose turned by the spiral and shifted by its offsets and the lift.
void drawn_pose(display_object *d, missile_slot *s, float lift) {
  // Works on a matrix and leaves the flight pose alone, so roll and lift do not feed back into the
  // homing. The lift is applied along the already rolled local axis, which makes the drawn missile
  // circle its flight path.
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, s->flight.pos.x, s->flight.pos.y, s->flight.pos.z, s->flight.rot.y, s->flight.rot.x,
                      s->flight.rot.z);
  mtx_rotate_ypr_deg(&m, s->spiral[4], s->spiral[3], s->spiral[5]);
  mtx_translate_local(&m, s->spiral[0], lift, s->spiral[2]);
  vec3 r;
  mtx_get_ypr_deg_v(&r, &m);
  d->position = vec3{m.m[3][0], m.m[3][1], m.m[3][2]};
  // The flight pose is kept in degrees, the display object in radians.
  d->rotation = vec3{r.x * kDeg, r.y * kDeg, r.z * kDeg};
  s->heading = vec3{m.m[2][0], m.m[2][1], m.m[2][2]};
}

void roll(missile_slot *s, float speed) {
  s->spiral[5] = s->offset_count ? s->spiral[5] + speed : s->spiral[5] - speed;
  // One correction is enough because the callers pass at most 10 degrees per frame.
  if (s->spiral[5] > 360.0f) s->spiral[5] -= 360.0f;
  if (s->spiral[5] < 0.0f) s->spiral[5] += 360.0f;
}

// Uses the object's drawn position and rotation, so it must follow drawn_pose in the frame.
void hit_shape(display_object *d, float sx, float sy, float sz) {
  const vec3 size{sx, sy, sz};
  d->hit.hittable = 1;
  d->hit.bounding_radius = sz + sx;
  hit_event_add(d, &d->position, &d->rotation, 0, 10, 2, 2, 0, &size, 0);
}

bool shot_down(display_object *d) { return d->hit.hit_prev != 0; }
int shooter(const display_object *d) { return d->hit.record.shooter; }

void smoke(display_object *d, missile_slot *s) {
  // Bit 2 of the age gives four frames with smoke after four without: 4 to 7, 12 to 15 and so on.
  if (s->flight_frames & 4) fx_spawn_puff(d->position.x, d->position.y, d->position.z, 0, 0, 0, 1.0f, 6);
}

void next_phase(display_object *d, missile_slot *s) {
  fx_spawn_muzzle_flash(&d->position, &s->heading, 2);
  ++s->phase;
  // Frame 0 of the new phase is what triggers the choice of a new aim offset in the updates.
  s->phase_frames = 0;
  trace_phase(d, s);
}

int32_t update_a(display_object *d) {
  missile_slot *s = slot_of(d);
  if (!s) return 1;
  const stage_progress sp = actor_stage_progress();
  if (g_stop) return end_flight(d, s, "stop");
  // A missile does not outlive the camera path or area it was launched in; program C has no such
  // test.
  if (sp.cur_area != s->start_area || sp.cur_path != s->start_path) return end_flight(d, s, "area");
  const int f = s->phase_frames;
  const float b = camera_distance(s->flight.pos);
  float speed = 0, turn = 0, lift = 0, roll_speed = 0, radius = 1.0f;
  switch (s->phase) {
  case 0:
    // Speed climbs from 5 to 19 over the 15 frames. The turn limit is still 0, so the missile
    // keeps its launch direction.
    speed = static_cast<float>(f) + 5;
    if (f % 15 == 0) offset_a(s, b);
    break;
  case 1: {
    const float g = f / 30.0f;
    speed = 10 * g + 20, turn = g + 2, lift = g, roll_speed = 5 * g;
    // The phase lasts 30 frames, so this holds on its first frame alone.
    if (f % 60 == 0) offset_a(s, b);
    break;
  }
  case 2: {
    const float g = f / 30.0f;
    speed = 5 * g + 30, turn = g + 3, lift = 1, roll_speed = 5 * g + 5;
    if (f % 30 == 0) {
      offset_a(s, b);
      // Halves the sideways and depth offset and puts the aim point one unit below the camera,
      // narrowing the approach before the final run.
      s->aim_offset = vec3{s->aim_offset.x * 0.5f, -1.0f, s->aim_offset.z * 0.5f};
    }
    break;
  }
  default: {
    // The last phase aims at the lane point one unit from the camera, recomputed as the camera
    // moves. Over 60 frames lift and roll fade to 0 while the turn limit grows from 4 to 7
    // degrees.
    s->aim_offset = vec3{kLanes[s->lane], 0, -1};
    const float g = f / 60.0f;
    speed = 5 * g + 35, turn = 3 * g + 4, radius = 0.6f, lift = 1 - g, roll_speed = 10 - 10 * g;
    break;
  }
  }
  lift = missile_lift_fade(lift, b);
  vec3 target;
  missile_camera_point(&s->aim_offset, &target);
  homing_init(&s->homing, &target, speed, turn);
  if (homing_step(&s->flight, &s->homing, radius)) {
    // Before the last phase, reaching the aim point counts as arrival only when the camera itself
    // is within the radius; otherwise the missile flies on.
    if (camera_distance(s->flight.pos) < radius || s->phase >= 3) {
      // drawn_pose has not run yet, so this is the position drawn in the previous frame.
      hit_player_of_screen(d->position);
      return end_flight(d, s, "arrived");
    }
  }
  drawn_pose(d, s, lift);
  roll(s, roll_speed);
  hit_shape(d, 0.2f, 0.2f, 1.0f);
  if (shot_down(d)) {
    if (shooter(d) < 4) stats_add_score(shooter(d), 100);
    fx_spawn_impact(d->position.x, d->position.y, d->position.z, 2);
    return end_flight(d, s, "shot");
  }
  smoke(d, s);
  if (++s->flight_frames >= 301) return end_flight(d, s, "age");
  static constexpr int kLength[3] = {15, 30, 30};
  if (s->phase < 3) {
    // The phases last 15, 30 and 30 frames, so the final run starts after 75.
    if (++s->phase_frames >= kLength[s->phase]) next_phase(d, s);
  } else if (s->phase_frames < 60) {
    // Held at 60 so that the last phase's factor g stops at 1.
    ++s->phase_frames;
  }
  return 0;
}

int32_t update_c(display_object *d) {
  missile_slot *s = slot_of(d);
  if (!s) return 1;
  if (g_stop) return end_flight(d, s, "stop");
  const int f = s->phase_frames;
  // A negative variant flies at a lane in front of the camera; variants 0 to 3 wander between
  // random table points.
  const bool aimed = s->variant < 0;
  float speed = 0, turn = 0, radius = 1.0f;
  if (s->phase == 0) {
    if (aimed) {
      speed = 15;
    } else {
      speed = 10.0f * f / 15.0f + 20 + ((s->variant == 1 || s->variant == 3) ? 10 : 0);
      turn = 2.0f * f / 15.0f;
    }
    if (f % 30 == 0 && !aimed) {
      offset_c(s);
      // Raises the first aim point alone; later offsets come straight from the table.
      s->aim_offset.y += 5;
    }
  } else {
    const float g = f / 30.0f;
    speed = 40 * (g + 1), turn = 4 * g + 6;
    if (aimed) {
      s->aim_offset = vec3{kLanes[s->lane], 0, -1};
      speed = 35 * g + 15, turn = 2 * g + 3, radius = 0.8f;
    } else if (f == 0) {
      offset_c(s);
    }
  }
  vec3 target;
  missile_camera_point(&s->aim_offset, &target);
  homing_init(&s->homing, &target, speed, turn);
  if (homing_step(&s->flight, &s->homing, radius)) {
    if (!aimed) {
      // A table point is just a waypoint: the missile takes the next one and goes on until impact,
      // a shot, the stop flag or its age ends it.
      offset_c(s);
    } else {
      stage14_shake_at(&d->position);
      if (s->lane < 4 && player_is_playing(s->lane)) player_take_hit(s->lane, 2);
      fx_spawn_impact(d->position.x, d->position.y, d->position.z, 11);
      actor_sound_near_far(48, 49, &d->position, 50);
      return end_flight(d, s, "arrived");
    }
  }
  // Saved before drawn_pose overwrites it, because the hit sweep covers the path between the two
  // drawn positions.
  const vec3 old = d->position;
  drawn_pose(d, s, 0);
  const vec3 move{d->position.x - old.x, d->position.y - old.y, d->position.z - old.z};
  // Frames 0 to 10 skip the sweep, letting the missile clear its launch place. The launcher's own
  // object stays excluded afterwards too.
  if (s->flight_frames >= 11) {
    const display_object *skip = s->launcher ? s->launcher->display : nullptr;
    vec3 at{};
    uint8_t kind = 0, cls = 0, mode = 0;
    if (hit_sweep_test(skip, d, &old, &move, 2, shot_type_enemy, 255, &at, &kind, &cls, &mode)) {
      prop_trigger_hit_near(&d->position);
      fx_spawn_impact(d->position.x, d->position.y, d->position.z, d->position.y < 0.1f ? 17 : 2);
      return end_flight(d, s, "impact");
    }
  }
  if (aimed && (s->flight_frames & 2)) fx_spawn_muzzle_flash(&d->position, &move, 5);
  roll(s, 0);
  hit_shape(d, 0.12f, 0.12f, 0.8f);
  // Shots start to count at age 16; earlier ones are ignored.
  if (s->flight_frames >= 16 && shot_down(d)) {
    if (shooter(d) < 4) stats_add_score(shooter(d), 100);
    stage14_shake_at(&d->position);
    fx_spawn_impact(d->position.x, d->position.y, d->position.z, 2);
    return end_flight(d, s, "shot");
  }
  smoke(d, s);
  if (++s->flight_frames >= 121) return end_flight(d, s, "age");
  if (s->phase == 0) {
    if (++s->phase_frames >= 15) next_phase(d, s);
  } else if (s->phase_frames < 30) {
    ++s->phase_frames;
  }
  return 0;
}

display_object *spawn(int32_t (*update)(display_object *), dlist_draw_fn draw, const pose *p) {
  display_object *d = dlist_create_object(update, nullptr, draw);
  if (!d) return nullptr;
  missile_slot *s = missile_slot_alloc();
  if (!s) {
    // Without a free slot the new object is given back, so no object flies without state.
    dlist_free_object(d);
    return nullptr;
  }
  d->type = static_cast<int32_t>(s - g_slots);
  d->model = mdl_find_model("GUNS", "ZL_MISSILE01");
  d->position = p->pos;
  d->rotation = vec3{p->rot.x * kDeg, p->rot.y * kDeg, p->rot.z * kDeg};
  d->flags |= dobj_active;
  s->flight = *p;
  const stage_progress sp = actor_stage_progress();
  s->start_area = sp.cur_area;
  s->start_path = sp.cur_path;
  s->spiral[1] = 0.6f;
  // Starts the offset count at 0 or 1 at random, which varies the first side of program A and the
  // first table row of program C.
  s->offset_count = static_cast<int16_t>((rnd_next16() >> 8) & 1);
  return d;
}

}  // namespace

void homing_init(homing_target *h, const vec3 *point, float speed, float max_turn) {
  h->target = *point;
  // The factor is 1000 / 3600 / 30, so 108 km/h becomes 1 unit per frame.
  h->speed = speed * 1000.0f * 9.259259e-6f;
  h->max_turn = max_turn;
}

// Returns 1 without moving when the target is already within the radius. Otherwise it turns pitch
// and yaw separately by at most max_turn and moves a full step along the new heading, even if that
// does not face the target yet.
int homing_step(pose *p, const homing_target *h, float radius) {
  const vec3 d{h->target.x - p->pos.x, h->target.y - p->pos.y, h->target.z - p->pos.z};
  const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
  if (len2 < radius * radius) return 1;
  const float len = std::sqrt(len2);
  const float want_pitch = wrap360(-std::atan2(d.y, len) / kDeg);
  const float want_yaw = wrap360(std::atan2(d.x, d.z) / kDeg);
  const float pitch = wrap360(p->rot.x), yaw = wrap360(p->rot.y);
  auto limit = [h](float v) { return v > h->max_turn ? h->max_turn : (v < -h->max_turn ? -h->max_turn : v); };
  p->rot.x = wrap360(pitch + limit(wrap180(want_pitch - pitch)));
  // Wrapping the difference picks the short way round: from yaw 350 towards 10 the difference is
  // 20, and a limit of 4 gives 354.
  p->rot.y = wrap360(yaw + limit(wrap180(want_yaw - yaw)));
  matrix34 m;
  mtx_identity(&m);
  mtx_rotate_ypr_deg(&m, p->rot.y, p->rot.x, p->rot.z);
  p->pos = vec3{p->pos.x + m.m[2][0] * h->speed, p->pos.y + m.m[2][1] * h->speed, p->pos.z + m.m[2][2] * h->speed};
  return 0;
}

int homing_step(const homing_target *h, pose *p, float radius) { return homing_step(p, h, radius); }

missile_slot *missile_slot_alloc() {
  for (missile_slot &s : g_slots) {
    if (s.used) continue;
    s = missile_slot{};
    s.used = 1;
    return &s;
  }
  return nullptr;
}

void missile_slot_free(missile_slot *s) {
  if (s) *s = missile_slot{};
}

missile_slot *missile_slot_get(int i) { return i >= 0 && i < missile_slot_count ? &g_slots[i] : nullptr; }

int missile_count() {
  int n = 0;
  for (const missile_slot &s : g_slots) n += s.used != 0;
  return n;
}

// The flag also ends missiles spawned later, at their first update, until missile_stage_reset.
void missile_stop_all() { g_stop = 1; }
int missile_stop_flag() { return g_stop; }

void missile_stage_reset() {
  for (missile_slot &s : g_slots) s = missile_slot{};
  g_stop = 0;
}

display_object *missile_spawn_a(const pose *p, int variant, int lane) {
  display_object *d = spawn(update_a, dlist_draw_model, p);
  if (!d) return nullptr;
  missile_slot *s = slot_of(d);
  s->program = 'A';
  s->variant = static_cast<int16_t>(variant);
  s->lane = static_cast<int16_t>(lane < 0 ? 0 : (lane > 7 ? 7 : lane));
  d->bias = 1000.0f;
  snd_play_se(37);
  trace_phase(d, s);
  return d;
}

display_object *missile_spawn_c(actor *launcher, const pose *p, int variant, int lane) {
  // Tested before anything is created, so a ceasefire leaves no object or slot behind.
  if (actor_get_ceasefire()) return nullptr;
  display_object *d = spawn(update_c, fx_draw_model_object, p);
  if (!d) return nullptr;
  missile_slot *s = slot_of(d);
  s->program = 'C';
  // Every negative variant becomes -1, the aimed mode; large ones fall back to 3.
  s->variant = static_cast<int16_t>(variant < 0 ? -1 : (variant > 3 ? 3 : variant));
  s->lane = static_cast<int16_t>(lane < 0 ? 0 : (lane > 7 ? 7 : lane));
  s->launcher = launcher;
  d->scale = vec3{0.6f, 0.6f, 0.6f};
  d->bias = 1.5f;
  snd_play_se(37);
  trace_phase(d, s);
  return d;
}

float missile_lane_x(int lane) { return kLanes[lane < 0 ? 0 : (lane > 7 ? 7 : lane)]; }

int missile_quarter_player(int x) { return x < 320 ? 0 : (x < 640 ? 1 : (x < 960 ? 2 : 3)); }

void missile_table_offset(int variant, int count, vec3 *out) {
  // Counts above 2 keep using the third row. Variant 0 with count 1 gives x 10 to 30, y -10 to -5
  // and z from 10 down to -15; a range may run downwards.
  const float *r = kTable[variant < 0 ? 0 : (variant > 3 ? 3 : variant)][count < 0 ? 0 : (count > 2 ? 2 : count)];
  out->x = r[0] + rnd01() * (r[1] - r[0]);
  out->y = r[2] + rnd01() * (r[3] - r[2]);
  out->z = r[4] + rnd01() * (r[5] - r[4]);
}

float missile_lift_fade(float lift, float distance) {
  if (distance < 1.0f) return 0;
  // Rises linearly from 0 at distance 1 to the full lift at 50, so there is no jump at either end.
  // At 25.5 the factor is 24.5 / 49 = 0.5.
  if (distance < 50.0f) return lift * (distance - 1.0f) / 49.0f;
  return lift;
}

void missile_camera_point(const vec3 *offset, vec3 *out) {
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, c.pos.x, c.pos.y, c.pos.z, c.rot.y / kDeg, c.rot.x / kDeg, c.rot.z / kDeg);  // camera angles: radians
  *out = *offset;
  mtx_transform_xyz(&m, &out->x, &out->y, &out->z);
}

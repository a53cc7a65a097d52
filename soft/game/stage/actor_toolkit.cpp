// The kinds' toolkit.
#include "stage/actor_toolkit.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/play_links.h"
#include "gfx/camera.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "platform/sound/sound.h"
#include "stage/actor.h"

#include <cmath>

namespace {
// Gives the actor kinds small helpers that keep no state of their own: what must last between
// frames sits in the caller's cursor word, counters, oscillator or sway. Those are set up by a
// set, start or init call and then advanced by a step, angles or apply call, which moves them on
// by one frame each time and so belongs once in an update. Model joints are reached by name, and a
// helper that finds no joint gives up without an effect. Sounds and aiming work from world
// positions, the camera pose and the players' positions.
constexpr float kPi = 3.1415927f;
constexpr float kRad = kPi / 180.0f;
constexpr vec3 kHandMuzzle{-0.6f, 0.0f, 0.1f};

constexpr weapon_model_row kWeapons[weapon_model_rows] = {
    {"ZL_WCGUN", 0, kHandMuzzle},   {"ZL_AK", 0, kHandMuzzle},      {"ZL_RPG", 0, kHandMuzzle},
    {"ZL_RPGHEAD", 0, kHandMuzzle}, {"ZL_GLOCK", 0, kHandMuzzle},   {"ZL_M249B", 0, kHandMuzzle},
    {"ZL_M2GUN", 0, {0, 0, 1}},     {"ZL_M2BODY", 0, kHandMuzzle},  {"ZL_HGRE", 0, kHandMuzzle},
    {"ZL_HGREPIN", 0, kHandMuzzle}, {"ZL_KNIFE01", 0, kHandMuzzle}, {"ZLU_AK02", 0, kHandMuzzle},
    {"ZL_AKLEFT", 0, kHandMuzzle},  {"ZL_AKCRAWL", 0, kHandMuzzle}, {"ZL_RPG2", 0, kHandMuzzle},
    {"ZL_LOUDSPEAKER", 0, kHandMuzzle},
};

float sin_deg(float d) { return std::sin(d * kRad); }

constexpr uint32_t kReverse = 1u, kLoop = 2u, kPosMask = 0x3FFFFFu << 2;
int cursor_pos(uint32_t c) { return static_cast<int>((c & kPosMask) >> 2); }
// Replaces only the 22 position bits, so speed and flags survive. Position 40 is stored as 160,
// two bits up.
uint32_t with_pos(uint32_t c, int pos) {
  return (c & ~kPosMask) | ((static_cast<uint32_t>(pos) << 2) & kPosMask);
}

void play(int sound) {
  if (game_m_flag()) snd_play_se_ex(sound, 127, 0);
  else snd_play_se(sound);
}
}  // namespace

const weapon_model_row *weapon_model_table() { return kWeapons; }
const char *weapon_model_name(int row) {
  return row >= 0 && row < weapon_model_rows ? kWeapons[row].model : nullptr;
}

// Weapons --------------------------------------------------------------------------------------

void actor_weapons_attach(model_object *model, int left, int right) {
  const char *l = weapon_model_name(left), *r = weapon_model_name(right);
  obj_set_joint_model(model, "N_lweapon", l ? mdl_find_model("GUNS", l) : mdl_no_model);
  obj_set_joint_flip(model, "N_lweapon", l ? 1 : 0);
  obj_set_joint_model(model, "N_rweapon", r ? mdl_find_model("GUNS", r) : mdl_no_model);
  obj_set_joint_flip(model, "N_rweapon", 0);
}

// The matrix holds the joint's axes in rows 0 to 2 and its position in row 3. The offset is
// carried along those axes, so the usual -0.6 in x puts the muzzle 0.6 units forward along the
// returned direction when the axes have unit length. A row outside the table gives no offset,
// hence the joint's own position.
int actor_muzzle_pose(model_object *model, int right_hand, int row, vec3 *pos, vec3 *dir) {
  matrix44 m;
  if (!obj_get_joint_matrix(model, right_hand ? "N_rweapon" : "N_lweapon", &m)) return 0;
  if (!right_hand) {  // 180 degrees about z: the first two axes turn over
    for (int k = 0; k < 3; ++k) {
      m.m[0][k] = -m.m[0][k];
      m.m[1][k] = -m.m[1][k];
    }
  }
  const vec3 o = row >= 0 && row < weapon_model_rows ? kWeapons[row].muzzle : vec3{0, 0, 0};
  *dir = vec3{-m.m[0][0], -m.m[0][1], -m.m[0][2]};
  *pos = vec3{o.x * m.m[0][0] + o.y * m.m[1][0] + o.z * m.m[2][0] + m.m[3][0],
              o.x * m.m[0][1] + o.y * m.m[1][1] + o.z * m.m[2][1] + m.m[3][1],
              o.x * m.m[0][2] + o.y * m.m[1][2] + o.z * m.m[2][2] + m.m[3][2]};
  return 1;
}

// Camera path and demo skip ----------------------------------------------------------------------

void actor_camera_path_start(int path) { campath_start(0, path, 0); }

int stage_demo_skip(int from_area, int to_area, int path) {
  const area_block *area = actor_area();
  const int frames = campath_area_frames();
  if (area->area_marker < from_area || area->area_marker > to_area || frames <= 1) return 0;
  // The prompt blinks: it is drawn in the first 15 frames of each 30.
  if (frames % 30 < 15) hud_draw_common_sprite("ZL_DEMOS00", 150, 32);
  if (!player_any_playing_pressed()) return 0;
  // The scene is cleared before the next path starts, so that its caption and actors do not carry
  // over. Callers must not use an actor pointer after a return of 1.
  caption_stop();
  actor_delete_all();
  actor_camera_path_start(path);
  return 1;
}

// Path points -----------------------------------------------------------------------------------

int actor_path_count(const actor *a) { return a->path_points ? a->placement.path_count : 0; }

// The outputs stay untouched when the index is outside the path.
int actor_path_point_pos(const actor *a, int i, float *x, float *y, float *z) {
  if (i < 0 || i >= actor_path_count(a)) return 0;
  const path_point &p = a->path_points[i];
  *x = p.x;
  *y = p.y;
  *z = p.z;
  return 1;
}

int actor_path_point_rot(const actor *a, int i, float *x, float *y, float *z) {
  if (i < 0 || i >= actor_path_count(a)) return 0;
  const path_point &p = a->path_points[i];
  // The stored angles are units of a turn in which 4095 stands for 360 degrees, so 1024 gives
  // about 90.
  constexpr float k = 360.0f / 4095.0f;
  *x = p.ax * k;
  *y = p.ay * k;
  *z = p.az * k;
  return 1;
}

uint32_t actor_path_cursor_clear() { return 0; }

uint32_t actor_path_cursor_set(const actor *, uint32_t, int start, float speed, int reverse,
                               int loop) {
  // Speed is cut to whole sixteenths of a point: 0.5 gives 16, one point per step, while 0.03
  // gives 0 and the cursor stands still. Negative or non-finite speeds also give 0, and the byte
  // tops out at 255, just under 16 points per step.
  float s = std::isfinite(speed) && speed > 0 ? std::floor(speed * 32.0f) : 0.0f;
  uint32_t byte = s > 255.0f ? 255u : static_cast<uint32_t>(s);
  uint32_t c = (byte << 24) | (reverse ? kReverse : 0u) | (loop ? kLoop : 0u);
  // The start is in sixteenths as well, so 32 begins at point 2.
  return with_pos(c, start < 0 ? 0 : start);
}

int actor_path_cursor_position(uint32_t c) { return cursor_pos(c); }

int actor_path_cursor_step(const actor *a, uint32_t *cursor) {
  const int n = actor_path_count(a);
  if (n < 1) return 1;
  // The last reachable position is the last point itself: 4 points give 48. With a single point it
  // is 0, and the tests below then stop even a looping cursor instead of wrapping it by nothing.
  const int end = (n - 1) * 16;
  const int speed = static_cast<int>(*cursor >> 24);
  int p = cursor_pos(*cursor);
  int stopped = 0;
  if (!(*cursor & kReverse)) {
    p += speed;
    if (p >= end) {
      // A loop carries the overshoot on: with an end of 48, position 40 at speed 16 becomes 56 and
      // then 8. Landing exactly on the end gives 0, so the last and first points count as the same
      // place.
      if ((*cursor & kLoop) && end > 0) p -= end;
      else p = end, stopped = 1;
    }
  } else {
    p -= speed;
    // In reverse, arriving exactly at 0 is not yet a stop; the next step, which would go below it,
    // reports that. Going forward, the stop is reported on arrival.
    if (p < 0) {
      if ((*cursor & kLoop) && end > 0) p += end;
      else p = 0, stopped = 1;
    }
  }
  *cursor = with_pos(*cursor, p);
  return stopped;
}

int actor_path_cursor_pose(const actor *a, uint32_t cursor, pose *out) {
  const int n = actor_path_count(a);
  if (n < 1) return 0;
  const int p = cursor_pos(cursor);
  // Position 40 lies in segment 2, halfway (8/16) to point 3. The clamp covers a cursor set beyond
  // the path, and the last point, which has no successor, is returned as it is.
  int i = p / 16;
  if (i > n - 1) i = n - 1;
  pose p0;
  actor_path_point_pos(a, i, &p0.pos.x, &p0.pos.y, &p0.pos.z);
  actor_path_point_rot(a, i, &p0.rot.x, &p0.rot.y, &p0.rot.z);
  if (n == 1 || i == n - 1) {
    *out = p0;
    return 1;
  }
  pose p1;
  actor_path_point_pos(a, i + 1, &p1.pos.x, &p1.pos.y, &p1.pos.z);
  actor_path_point_rot(a, i + 1, &p1.rot.x, &p1.rot.y, &p1.rot.z);
  const float t = static_cast<float>(p % 16) / 16.0f;
  auto lerp = [t](float x, float y) { return x + (y - x) * t; };
  // Angles take the shorter way round: from 350 to 10 the difference of -340 wraps to 20, so
  // halfway gives 360. The result itself is not wrapped.
  auto turn = [t](float x, float y) { return x + actor_angle_wrap180(y - x) * t; };
  out->pos = vec3{lerp(p0.pos.x, p1.pos.x), lerp(p0.pos.y, p1.pos.y), lerp(p0.pos.z, p1.pos.z)};
  out->rot = vec3{turn(p0.rot.x, p1.rot.x), turn(p0.rot.y, p1.rot.y), turn(p0.rot.z, p1.rot.z)};
  return 1;
}

// Aiming ----------------------------------------------------------------------------------------

void actor_aim_angles(const vec3 *from, const vec3 *to, vec3 *out) {
  const float dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
  out->x = -std::atan2(dy, len) / kRad;
  out->y = std::atan2(dx, dz) / kRad;
  out->z = 0;
}

// Yaw 0 looks along +z and 90 along +x; height plays no part.
float actor_yaw_to(const pose *p, const vec3 *t) {
  return std::atan2(t->x - p->pos.x, t->z - p->pos.z) / kRad;
}

float actor_yaw_delta_offset(pose *p, const vec3 *t, float offset) {
  const float target = actor_angle_wrap360(actor_yaw_to(p, t) + offset);
  // The wrapped yaw is written back to the caller's pose, which is why p is not const. With yaw
  // 350 and a target at 10 the result is 20, the short turn, and not -340.
  p->rot.y = actor_angle_wrap360(p->rot.y);
  return actor_angle_wrap180(target - p->rot.y);
}

float actor_yaw_delta(pose *p, const vec3 *t) { return actor_yaw_delta_offset(p, t, 0.0f); }

float actor_rand_shot_speed() { return 0.18f + 0.001f * static_cast<float>(rnd_below(30)); }

void actor_aim_dir_to_player(int player, const vec3 *from, vec3 *out) {
  vec3 p{};
  player_get_position(player, &p);
  vec3 d{p.x - from->x, p.y - from->y, p.z - from->z};
  // A point exactly on the player gives a zero direction instead of a division by zero.
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  *out = len > 0 ? vec3{d.x / len, d.y / len, d.z / len} : vec3{0, 0, 0};
}

int actor_aim_player_or_ahead(const actor *, const vec3 *from, const vec3 *dir, vec3 *target) {
  int best = -1;
  // -2 is below any dot product of unit vectors, so the first playing player is always taken and
  // later ones must beat it.
  float best_dot = -2.0f;
  for (int p = 0; p < 4; ++p) {
    if (!player_is_playing(p)) continue;
    vec3 u;
    actor_aim_dir_to_player(p, from, &u);
    const float d = u.x * dir->x + u.y * dir->y + u.z * dir->z;
    if (d > best_dot) best_dot = d, best = p;
  }
  // The limit is the cosine of 8 degrees, so dir must have unit length; the 50 units ahead depend
  // on that too. The coin is tossed only after the angle test passes, so a player outside the cone
  // uses up no random number.
  if (best >= 0 && best_dot > 0.990268f && rnd_below(65536) < 32768) {
    player_get_position(best, target);
    return best;
  }
  *target = vec3{from->x + dir->x * 50, from->y + dir->y * 50, from->z + dir->z * 50};
  return -1;
}

float actor_camera_distance(const actor *a) {
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  const float dx = a->world_pos.x - c.pos.x, dy = a->world_pos.y - c.pos.y,
              dz = a->world_pos.z - c.pos.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Effect scripts --------------------------------------------------------------------------------

int actor_effect_script_fires(const effect_script_entry *e, int frame) {
  if (e->start < 0 || e->start > frame || (e->end >= 0 && frame > e->end)) return 0;
  // Multiples count from frame 0 and not from the start: start 5 with step 4 fires at 8, 12 and so
  // on. A step of 0 or less fires in every frame of the range.
  return e->step <= 0 || frame % e->step == 0;
}

void actor_effect_script_run(actor *a, const effect_script_entry *s, int frame) {
  if (!s) return;
  for (; s->start >= 0; ++s) {
    if (!actor_effect_script_fires(s, frame)) continue;
    vec3 at{};
    vec3 axis_z{0, 0, 1};
    // A missing joint skips just this entry; the rest of the script still runs.
    if (!actor_links_point_of(a->model, s->joint, &at, &axis_z)) continue;
    switch (s->kind) {
    case 0:
      if (s->id < 3) {
        vec3 dir{axis_z.x * 0.06f, axis_z.y * 0.06f, axis_z.z * 0.06f};
        fx_spawn_debris_burst(&at, &dir, s->id);
      }
      break;
    case 1:
      if (s->id < 28) fx_spawn_puff(at.x, at.y, at.z, 0, 0, 0, 1.0f, s->id);
      break;
    case 2:
      if (s->id < 23) fx_spawn_impact(at.x, at.y, at.z, s->id);
      break;
    case 3:
      if (s->id < 6) fx_spawn_dust_puff(at.x, at.y, at.z, s->id);
      break;
    default: break;
    }
  }
}

// Sounds ----------------------------------------------------------------------------------------

int actor_sound_near_far(int near_sound, int far_sound, const vec3 *point, float radius) {
  int x = 0, y = 0;
  const int r = gfx_world_to_screen(0, point, &x, &y);
  if (!r) return 0;
  x = x < 0 ? 0 : (x > 639 ? 639 : x);
  const int pan = static_cast<int>(x * 0.09921875f);
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  const float dx = point->x - c.pos.x, dy = point->y - c.pos.y, dz = point->z - c.pos.z;
  // Squares are compared to spare a root; a point exactly at the radius still gets the near sound.
  const int sound = dx * dx + dy * dy + dz * dz <= radius * radius ? near_sound : far_sound;
  play(sound);
  SetPanpot(sound, pan);
  return r;
}

int actor_sound_falloff_volume(float d, float near_dist, float far_dist) {
  // Without a real range between the two distances the volume becomes a step: full up to near,
  // silent beyond. This also keeps the division below from dividing by zero.
  if (!(far_dist > near_dist)) return d <= near_dist ? 0 : -10000;
  d = d < near_dist ? near_dist : (d > far_dist ? far_dist : d);
  // The volume falls in a straight line: with near 10 and far 30, a distance of 20 gives 50 - 100
  // = -50, times 100, so -5000.
  return static_cast<int>(((1.0f - (d - near_dist) / (far_dist - near_dist)) * 100.0f - 100.0f) *
                          100.0f);
}

int actor_sound_falloff(int sound, const vec3 *point, float near_dist, float far_dist) {
  int x = 0, y = 0;
  // A return of 0 is not proof of silence, since a sound played within the near distance returns 0
  // as well.
  if (!gfx_world_to_screen(0, point, &x, &y)) return 0;
  x = x < 0 ? 0 : (x > 1279 ? 1279 : x);
  // The factor is 127/1280, so the left edge gives 1, the middle (640) gives 64 and the right edge
  // gives 127.
  int pan = 1 + static_cast<int>(x * 0.09921875f);
  if (pan > 127) pan = 127;
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  const float dx = point->x - c.pos.x, dy = point->y - c.pos.y, dz = point->z - c.pos.z;
  const int volume = actor_sound_falloff_volume(std::sqrt(dx * dx + dy * dy + dz * dz), near_dist,
                                                far_dist);
  play(sound);
  SetPanpot(sound, pan);
  SetVolume(sound, volume);
  return volume;
}

// Wobbles ---------------------------------------------------------------------------------------

void actor_wobble_start(uint8_t c[3], int type) {
  // Each value is the number of calls the wobble lasts. Starting one that is still running sets it
  // back to full strength.
  static const uint8_t kStart[3] = {30, 4, 60};
  if (type >= 0 && type < 3) c[type] = kStart[type];
}

// Each running counter adds its swing to the angles and drops by one, so wobbles of different
// types add up. Callers should pass fresh base angles each time, or the offsets pile up. Type 0
// starts at n = 30 with a swing of 0 and reaches -9 on a at n = 27, fading as n falls.
void actor_wobble_angles(uint8_t c[3], float *a, float *b) {
  if (c[0]) {
    const float n = c[0]--;
    *a = actor_angle_wrap360(*a + n / 30.0f * 10.0f * sin_deg(-30.0f * n));
    *b = actor_angle_wrap360(*b + n / 30.0f * 8.0f * sin_deg(20.0f * n));
  }
  // A short jolt: a moves by about -2.6, 0, 1.3 and -0.65 over the four calls, and b by the
  // opposite.
  if (c[1]) {
    const float n = c[1]--;
    *a = actor_angle_wrap360(*a + 0.75f * n * sin_deg(-120.0f * n));
    *b = actor_angle_wrap360(*b + 0.75f * n * sin_deg(120.0f * n));
  }
  if (c[2]) {
    const float n = c[2]--;
    *a = actor_angle_wrap360(*a + n / 60.0f * 15.0f * sin_deg(-10.0f * n));
  }
}

// Oscillators and sway --------------------------------------------------------------------------

void actor_osc_clear(oscillator *o) { *o = oscillator{}; }

void actor_osc_value(const oscillator *o, float *a, float *b) {
  float va = sin_deg(o->phase_a) * o->amp_a, vb = sin_deg(o->phase_b) * o->amp_b;
  if (o->blend > 0 && o->blend_length > 0) {
    // h falls from 1 to 0 as blend counts down, so the value leaves the old swing without a jump
    // and ends wholly on the new one.
    const float h = static_cast<float>(o->blend) / o->blend_length;
    va = actor_angle_wrap180(va) * (1 - h) + actor_angle_wrap180(o->prev_a) * h;
    vb = actor_angle_wrap180(vb) * (1 - h) + actor_angle_wrap180(o->prev_b) * h;
  }
  *a = va;
  *b = vb;
}

void actor_osc_start(oscillator *o, float amp_a, float decay_a, float phase_a, float rate_a,
                     float amp_b, float decay_b, float phase_b, float rate_b) {
  // Only amp_a decides, by size and not by sign: with 0.4 running, 0.3 is refused and -0.5
  // accepted. Since amp_a decays, weaker swings get their chance later.
  if (!(std::fabs(amp_a) > std::fabs(o->amp_a))) return;
  // The current value must be taken before the fields are overwritten. It includes any blend still
  // under way, so restarts in quick succession stay smooth too.
  actor_osc_value(o, &o->prev_a, &o->prev_b);
  o->blend = o->blend_length = 10;
  o->amp_a = amp_a;
  o->decay_a = decay_a;
  o->phase_a = phase_a;
  o->rate_a = rate_a;
  o->amp_b = amp_b;
  o->decay_b = decay_b;
  o->phase_b = phase_b;
  o->rate_b = rate_b;
}

void actor_osc_step(oscillator *o) {
  if (o->blend > 0) --o->blend;
  // The decays are factors per step: 1 keeps a swing going for good, and 0.9 leaves about a third
  // after ten steps.
  o->amp_a *= o->decay_a;
  o->amp_b *= o->decay_b;
  o->phase_a = actor_angle_wrap360(o->phase_a + o->rate_a);
  o->phase_b = actor_angle_wrap360(o->phase_b + o->rate_b);
}

void actor_sway_init(sway *s, int stage_id) {
  // Stage 14 gets slower and mostly smaller motion. The clear that follows has to come before
  // actor_osc_start, which would refuse these amplitudes if equal or stronger ones were still
  // running.
  const bool s14 = stage_id == 14;
  *s = sway{};
  actor_osc_start(&s->osc[0], 0.2f, 1.0f, 0, s14 ? 8.07f : 16.07f, 0.9f, 1.0f, 0,
                  s14 ? 4.02f : 9.02f);
  actor_osc_start(&s->osc[1], 0.5f, 1.0f, 0, s14 ? 18.03f : 38.03f, 2.0f, 1.0f, 0,
                  s14 ? 6.03f : 16.03f);
  for (oscillator &o : s->osc) o.blend = 0;  // no blend from rest
  const float amp[5] = {s14 ? 0.3f : 1.0f, s14 ? 0.3f : 1.0f, 0.1f, s14 ? 0.06f : 0.2f,
                        s14 ? 0.1f : 0.3f};
  const float rate[5] = {s14 ? 0.6f : 1.0f, s14 ? 0.6f : 1.0f, s14 ? 2.0f : 4.0f,
                         s14 ? 3.4f : 8.4f, s14 ? 0.3f : 0.8f};
  // Channels 0 and 2 move x, 1 and 3 move y, and 4 moves z; a decay of 1 keeps them all going.
  for (int i = 0; i < 5; ++i) s->channel[i] = sway_channel{amp[i], 1.0f, 0.0f, rate[i]};
}

void actor_sway_apply(sway *s, const pose *base, pose *out) {
  float o1a, o1b, o2a, o2b;
  // Everything advances before it is read, so each call is one frame of motion. The offsets are
  // added to base, which should stay the unswayed pose, or the camera would drift.
  for (oscillator &o : s->osc) actor_osc_step(&o);
  actor_osc_value(&s->osc[0], &o1a, &o1b);
  actor_osc_value(&s->osc[1], &o2a, &o2b);
  float ch[5];
  for (int i = 0; i < 5; ++i) {
    sway_channel &c = s->channel[i];
    c.amplitude *= c.decay;
    c.phase = actor_angle_wrap360(c.phase + c.rate);
    ch[i] = sin_deg(c.phase) * c.amplitude;
  }
  out->pos = vec3{base->pos.x + ch[2] + ch[0], base->pos.y + ch[3] + ch[1], base->pos.z + ch[4]};
  // The oscillators work in degrees, hence the conversion. Together they tilt x by at most 0.7 and
  // z by at most 2.9 degrees; yaw is left alone.
  out->rot = vec3{base->rot.x + (o2a + o1a) * kRad, base->rot.y, base->rot.z + (o2b + o1b) * kRad};
}

int actor_head_hit(actor *a) {
  if (a->category != cat_er || !a->model || !a->display || !a->display->hit.hit_prev) return 0;
  return actor_links_hit_joint_is(a->model, a->display, "N_head");
}

// Footsteps and ground dust ----------------------------------------------------------------------

int actor_footstep_count(int8_t *c, int below) {
  if (below) {
    // Positive values count frames below and negative ones frames above, so a change of side
    // starts afresh. A step needs three frames in a row below. The cap at 100 keeps a long stand
    // from overflowing the byte and passing 3 again.
    if (*c < 0) *c = 0;
    if (*c < 100) ++*c;
    return *c == 3;
  }
  // 156 in a signed byte is -100, the floor of the upward count.
  if (*c > 0) *c = 0;
  *c = *c <= -100 ? static_cast<int8_t>(156) : static_cast<int8_t>(*c - 1);
  return 0;
}

int actor_footstep_sound(actor *a, const char *null_name, int8_t *counter, int sound,
                         float near_dist, float far_dist) {
  pose null_pose, base;
  if (!a->model || !actor_links_null_world(a->model, null_name, &null_pose)) return 0;
  obj_get_pos_rot(a->model, &base);
  // The null counts as down within 0.05 units above the model's base height. The function returns
  // 1 for the step even when the sound is left out because the point is not in view.
  if (!actor_footstep_count(counter, null_pose.pos.y < base.pos.y + 0.05f)) return 0;
  actor_sound_falloff(sound, &null_pose.pos, near_dist, far_dist);
  return 1;
}

int actor_ground_kind() {
  const int stage = game_get_stage_id();
  return stage == 2 || stage == 5 ? 16 : (stage == 4 ? 4 : 2);
}

int actor_joint_dust(actor *a, const char *null_name, int id) {
  matrix44 m;
  if (!a->model || !obj_get_null_matrix(a->model, null_name, &m)) return 0;
  const vec3 at{m.m[3][0], m.m[3][1], m.m[3][2]};
  fx_spawn_joint_spray(&at, nullptr, &m, actor_ground_kind(), id);
  return 1;
}

// Enemy shots: bullets, rockets, grenades and bombs flying at the players as display objects, the
// shot table, the tracking, straight and RPG-dive flights, their bookkeeping and impact test.
#include "enemy/enemy.h"
#include "enemy/eshot_local.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/m3d.h"
#include "gfx/model_table.h"
#include "gfx/prim2d.h"
#include "gfx/xform.h"
#include "platform/sound/sound.h"
#include "stage/actor.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/projectile.h"

#include <cmath>

namespace {

// Launches enemy projectiles and moves them once per frame, each one a display object whose work
// block holds an eshot_record. An init routine checks its arguments, fills the record and picks
// the model and path; the matching update then moves the object, publishes a hit sphere if it can
// be shot down, and runs eshot_bookkeeping and eshot_finish in that order. An update that returns
// 1 asks for the object to be removed. The counters, sound toggle and mark latches in g are shared
// by all shots, so one launch can affect the next.
constexpr float kPi = 3.14159265358979f;

// One shot kind: flash is the muzzle-flash kind (negative for none), shootable lets players shoot
// it down, and life is the frame count after which eshot_bookkeeping stops its off-screen and
// distance checks.
struct shot_row {
  int32_t flash;
  int32_t shootable;
  const char *pack, *model;
  uint8_t life;
};
// The index is the row number that callers pass, so the order must stay. The model named here is
// overridden in dress for types 10, 12 and 13.
constexpr shot_row kRows[eshot_rows] = {
    {0, 0, "CMN", "ZL_NORMALBE4", 200},  {3, 0, "CMN", "ZL_NORMALBE4", 200}, {3, 1, "CMN", "ZL_TANKB", 200},
    {-1, 0, "CMN", "ZL_FLASH00", 0},     {-1, 1, "GUNS", "ZL_HGRE", 200},    {-1, 0, "CMN", "ZL_NORMALBE4", 20},
    {0, 0, "CMN", "ZL_NORMALBE4", 200},  {2, 0, "CMN", "ZL_NORMALBE4", 200}, {3, 0, "CMN", "ZL_NORMALBE4", 200},
    {3, 0, "CMN", "ZL_NORMALBE4", 200},
};

// Frames to arrive by type (tracking); type 0 is by distance. Type 11 is a plain rocket of 45.
constexpr int32_t kTrackFrames[eshot_types] = {30, 60, 45, 20, 120, 30, 60, 45, 45, 80, 96, 45, 80, 100};

// eshot_stage_reset clears the first three counters; the two marked bytes have their own reset,
// and rpg_pattern simply keeps cycling from stage to stage.
struct shot_globals {
  int32_t counter, lesson_rockets, toggle, rpg_pattern;
  uint8_t marked_seen, marked_near;
};
shot_globals g{};

// Types split into three groups: 0 is the bullet, 1, 6, 12 and 13 are lobbed, and the other types
// up to 13 are rockets. A new type has to join one of these tests, or it falls through to
// inconsistent branches in the updates.
bool arc_type(int t) { return t == 1 || t == 6 || t == 12 || t == 13; }
bool rocket_type(int t) { return (t >= 2 && t <= 5) || (t >= 7 && t <= 11); }
// Height added at mid-flight, scaled by a sine that is zero at both ends, so the arc doesn't shift
// where the shot lands.
float arc_height(int t) { return t == 1 ? 0.5f : 0.1f; }
// Largest sideways swing of a rocket at mid-flight. Types 7 and 8 mirror each other, and 0 means a
// straight path.
float curve_factor(int t) {
  switch (t) {
  case 2: return 0.96f;
  case 7: return 0.32f;
  case 8: return -0.32f;
  case 10: return 0.8f;
  default: return 0.0f;
  }
}
int hit_kind(int t) { return arc_type(t) ? 4 : (t == 0 ? 0 : 2); }

vec3 add(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 sub(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 mul(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float len(vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Camera 0's turn: local to world and back.
matrix34 camera_turn() {
  // Only the camera's rotation goes into the matrix, so turn and unturn suit offsets and
  // directions, not world points.
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  matrix34 m;
  mtx_identity(&m);
  mtx_rotate_ypr_rad(&m, c.rot.y, c.rot.x, c.rot.z);
  return m;
}
vec3 turn(const matrix34 &m, vec3 v) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}
// Multiplying by the transpose undoes turn, which holds only because the matrix is a pure
// rotation; a scale in it would break the round trip.
vec3 unturn(const matrix34 &m, vec3 v) {
  return {v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2], v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
          v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]};
}
// v turned about the vertical axis by yaw (radians).
vec3 turn_yaw(vec3 v, float yaw) {
  const float s = std::sin(yaw), c = std::cos(yaw);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
// v turned by pitch and yaw (degrees).
vec3 deviate(vec3 v, float pitch_deg, float yaw_deg) {
  const float p = pitch_deg * kPi / 180.0f, s = std::sin(p), c = std::cos(p);
  v = {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
  return turn_yaw(v, yaw_deg * kPi / 180.0f);
}

vec3 camera_pos() {
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  return c.pos;
}

// The owner while it is the actor that fired (a freed or reused record is nobody).
actor *live_owner(const eshot_record *r) {
  actor *o = r->owner;
  // Actor records are reused, so the pointer alone proves nothing. The placement id, slot and,
  // while the actor has a display object, its generation must match what set_owner stored at
  // firing.
  if (!o || !o->used || o->placement.id != r->owner_id || o->slot != r->owner_slot) return nullptr;
  if (o->display && o->display->generation != r->owner_gen) return nullptr;
  return o;
}
bool owner_marked(const eshot_record *r) {
  const actor *o = live_owner(r);
  return o && o->marked_shot;
}
bool owner_frozen(const eshot_record *r) {
  const actor *o = live_owner(r);
  return o && soldier_frozen(o);
}
void set_owner(eshot_record *r, actor *owner) {
  r->owner = owner;
  // With no owner the identity fields stay untouched; live_owner tests the pointer before it reads
  // them.
  if (!owner) return;
  r->owner_id = owner->placement.id;
  r->owner_slot = owner->slot;
  r->owner_gen = owner->display ? owner->display->generation : 0;
}

void owner_flash(const actor *owner, const vec3 *start, int kind) {
  // Without an owner the flash points along +z. Otherwise it follows the owner's pitch and yaw,
  // converted from degrees, with roll ignored.
  vec3 dir{0, 0, 1};
  if (owner) {
    const float k = kPi / 180.0f;
    m3d_angles a{owner->world_rot.x * k, owner->world_rot.y * k, 0.0f};
    m3d_angles_to_dir(&a, &dir);
  }
  fx_spawn_muzzle_flash(start, &dir, kind);
}

// Speed after the owner's mark or the difficulty, and the miss factor.
float shot_speed(float s, const eshot_record *r, bool marked) {
  // The mark replaces the difficulty factor instead of stacking with it. A marked shot of speed
  // 1.0 flies at 1.6, or at 1.608 when it is meant to miss.
  if (marked) {
    s *= 1.6f;
  } else {
    float f = 1.0f;
    diff_bullet_speed(&f);
    s *= f;
  }
  if (!(r->flags & eshot_to_hit)) s *= 1.005f;
  return s;
}

// The deviation of a shot not to hit, and the unseen drop of every fourth one.
void miss_deviation(eshot_record *r, vec3 *v) {
  if (r->flags & eshot_to_hit) return;
  // Each axis turns by minus step, zero or plus step degrees, so a draw of zero on both leaves the
  // path unchanged.
  const float step = rnd_below(6) < 5 ? 0.2f : 0.5f;
  const float p = static_cast<float>(rnd_below(3) - 1) * step;
  const float y = static_cast<float>(rnd_below(3) - 1) * step;
  *v = deviate(*v, p, y);
  // The counter still excludes this shot but includes earlier shots that were to hit, so a miss
  // launched at count 0, 4, 8 and so on is dropped. A value of 2 makes removal_cause end it on its
  // first update.
  if (g.counter % 4 == 0) r->offscreen = 2;
}

void fill_record(eshot_record *r, actor *owner, int target, int row, int hits, int type) {
  set_owner(r, owner);
  r->target = static_cast<int8_t>(target);
  r->row = static_cast<uint8_t>(row);
  r->type = static_cast<int8_t>(type);
  r->life = kRows[row].life;
  // A shot starts with exactly one of the two flags. The near mark later decides which of the two
  // glow draws shows the model.
  r->flags = hits ? eshot_to_hit : eshot_near_mark;
}

// Model, bias and size; bias_0 is type 0's bias.
void dress(display_object *d, eshot_record *r, float bias_0, float size) {
  const int t = r->type;
  if (t == 10) {
    d->model = mdl_find_model("CMN", "ZL_RPG");
  } else if (t == 12 || t == 13) {
    d->model = mdl_find_model("GUNS", "ZL_BOSSBAKU");
  } else {
    d->model = mdl_find_model(kRows[r->row].pack, kRows[r->row].model);
  }
  float radius_sq = 0.0f, radius = 0.0f;
  mdl_get_model_bounds(d->model, &radius_sq, &radius);
  // Rockets take their bias from the model's bounding radius, the others from fixed values.
  // publish_sphere passes the same bias on to the hit system, so changing it affects more than
  // drawing.
  d->bias = t == 0 ? bias_0 : (t == 1 || t == 12 || t == 13) ? 0.5f : t == 6 ? 0.1f : radius;
  d->scale = {size, size, size};
}

int publish_start(display_object *d, const vec3 *start) {
  d->position = *start;
  return 1;
}

// Sets pitch and yaw but leaves rotation.z alone, so the roll that rockets add each frame keeps
// building up.
void face(display_object *d, const vec3 &to) {
  const vec3 dir = sub(to, d->position);
  m3d_angles a;
  m3d_vec_to_angles(&dir, &a);
  d->rotation.x = a.pitch;
  d->rotation.y = a.yaw;
}

void play_toggle_sound(eshot_record *r) {
  // The counter is shared by all shots, so successive closing sounds alternate: 212 first after a
  // stage reset, then 216.
  const int t = g.toggle++;
  r->side = static_cast<uint8_t>(t);
  snd_play_se((t & 1) ? 216 : 212);
}

// Uses the object's current position, so updates call it after moving the shot. eshot_impact_test
// reads the outcome from d->hit.
void publish_sphere(display_object *d, float size) {
  const vec3 s{size, size, size};
  hit_event_add(d, &d->position, &d->rotation, 1, 1, 0, 2, 0, &s, d->bias);
}

// Player position of the target, or the anchor kept when the player has none.
vec3 anchor_of(eshot_record *r) {
  // Writes the player's position straight into the record, so the last anchor survives. A shot
  // with target -1 keeps the fixed point given at launch.
  if (r->target >= 0 && r->target < kPlayers) player_get_position(r->target, &r->target_pos);
  return r->target_pos;
}

void arrive(display_object *d, eshot_record *r) {
  // Damage needs both the to-hit flag and a real player; the impact effect appears either way.
  const bool hits = (r->flags & eshot_to_hit) && r->target >= 0;
  stage_trace("enemy shot: type %d arrived at player %d%s", r->type, r->target, hits ? ", hit" : "");
  if (hits) player_take_hit(r->target, hit_kind(r->type));
  fx_spawn_impact(d->position.x, d->position.y, d->position.z, 20);
}

// The closing sound five frames ahead and the arrival of every type but the bullet: 1 arrived.
bool arrival(display_object *d, eshot_record *r, int32_t f) {
  const int t = r->type;
  if (t == 0) return false;
  // The count tested here is the one before this frame's bookkeeping. A type 2 rocket of 45 frames
  // sounds at count 40 and arrives at 43; a type 12 bomb of 80 frames sounds at 75 and arrives at
  // 80. Types 1 and 6 arrive without the closing sound.
  if ((t == 12 || t == 13 || rocket_type(t)) && r->count + 5 == f) play_toggle_sound(r);
  if (r->count < (arc_type(t) ? f : f - 2)) return false;
  arrive(d, r);
  return true;
}

int removal_cause(const eshot_record *r) {
  const area_block *a = actor_area();
  // A marker change or a boss phase clears shots in flight without any impact effect. The
  // offscreen test catches shots flagged 2 by miss_deviation or 8 by eshot_finish.
  return a->marker_changed || a->boss_phase || r->offscreen > 1;
}

}  // namespace

// Bookkeeping and impact ----------------------------------------------------------------------

void eshot_bookkeeping(display_object *d, eshot_record *r) {
  if (r->target >= 0 && r->target < kPlayers) {
    vec3 p{};
    player_get_position(r->target, &p);
    const float dist = len(sub(p, d->position));
    if (owner_marked(r)) {
      // These latches stay set until eshot_reset_marked_shot, even after the shot is gone.
      g.marked_seen = 1;
      if (dist < 0.8f) g.marked_near = 1;
    }
    // The passing sound of a bullet meant to miss; side is set so that it plays once per shot.
    if (r->type == 0 && !(r->flags & eshot_to_hit) && !r->side && dist < 0.5f) {
      snd_play_se(79 + rnd_below(8));
      r->side = 1;
    }
    // Once the shot has been this close, the mark is gone for good, and the model moves from the
    // miss draw to the hit draw.
    if (dist < 0.2f) r->flags &= static_cast<uint8_t>(~eshot_near_mark);
  }
  // This is the one place where a shot's age advances, so each update must call it exactly once
  // per moving frame. With a life of 20, the checks below run for counts 0 to 20.
  const int32_t prev = r->count++;
  if (prev > r->life) return;
  int x = 0, y = 0;
  // Raising offscreen here makes eshot_finish remove the shot in this same update.
  if (gfx_world_to_screen(0, &d->position, &x, &y) == 2 || !(d->flags & (dobj_drawn_s0 | dobj_drawn_s1)))
    ++r->offscreen;
  if (r->offscreen == 0) {
    const float c = len(sub(camera_pos(), d->position));
    // Distance band from the camera: 2 under 3 units, 1 under 15, else 0. eshot_sound uses the
    // near sound for any non-zero band.
    r->near = c < 3.0f ? 2 : (c < 15.0f ? 1 : 0);
  }
}

int eshot_impact_test(display_object *d, eshot_record *r) {
  const int t = r->type;
  // Only a shot that is to hit and whose owner is unmarked can be stopped by what the sweep meets;
  // misses and marked shots fly on. The sweep gets the current position and delta, the step ahead,
  // so an obstacle is found before the shot passes it.
  if ((r->flags & eshot_to_hit) && !owner_marked(r)) {
    const actor *o = live_owner(r);
    vec3 point{};
    uint8_t surface = 0, cls = 0, mode = 0;
    if (hit_sweep_test(d, o ? o->display : nullptr, &d->position, &r->delta, 0, shot_type_enemy, 255, &point,
                       &surface, &cls, &mode)) {
      stage_trace("enemy shot: type %d struck class %d at %.2f %.2f %.2f", t, cls, point.x, point.y, point.z);
      hit_surface_sound(surface);
      if (rocket_type(t)) {
        eshot_sound(d, 217, 213);
        fx_spawn_impact(d->position.x, d->position.y, d->position.z, 20);
      } else if (arc_type(t)) {
        snd_play_se(58);
        fx_spawn_impact(d->position.x, d->position.y, d->position.z, 13);
      }
      return 1;
    }
  }
  // Reached when the sweep struck nothing. Rows that aren't shootable publish no sphere and ignore
  // player hits.
  if (kRows[r->row].shootable && d->hit.hit_prev) {
    stage_trace("enemy shot: type %d shot down by player %d", t, d->hit.record.shooter);
    if (rocket_type(t)) {
      if (r->side) eshot_sound(d, 218, 219);
      else eshot_sound(d, 214, 215);
      fx_spawn_impact(d->position.x, d->position.y, d->position.z, 20);
    } else if (arc_type(t)) {
      snd_play_se(77);
      fx_spawn_impact(d->position.x, d->position.y, d->position.z, 13);
    }
    return 1;
  }
  return 0;
}

// The end of every update: the impact test once per frame (a hit removes the shot next update).
int32_t eshot_finish(display_object *d, eshot_record *r) {
  // A shot that has left the view goes without an impact test. After an impact the update still
  // returns 0, and the 8, being above 1, lets removal_cause end the shot next time.
  if (r->offscreen) return 1;
  if (eshot_impact_test(d, r)) r->offscreen = 8;
  return 0;
}

// Returns null for a null object, so callers must test the result; the updates treat null as a
// reason to remove the object.
eshot_record *eshot_of(display_object *d) {
  return d ? dlist_work_as<eshot_record, eshot_work_kind>(d->work) : nullptr;
}

eshot_record *eshot_take_work(display_object *d) {
  if (!d) return nullptr;
  // A block already on the object is kept, and one is allocated only if there is none. If no
  // record results, the init routines free the object and return 0.
  if (!d->work) d->work = dlist_alloc_work(eshot_work_kind);
  return eshot_of(d);
}

// Interfaces ----------------------------------------------------------------------------------

void eshot_stage_reset() {
  g.counter = 0;
  g.lesson_rockets = 0;
  g.toggle = 0;
}
void eshot_reset_marked_shot() { g.marked_seen = g.marked_near = 0; }
int eshot_marked_shot_fired() { return g.marked_seen ? 1 : 0; }
int eshot_lesson_shot_near() { return g.marked_near ? 1 : 0; }
int eshot_lesson_rockets() { return g.lesson_rockets; }
int eshot_row_flash_kind(int row) { return row >= 0 && row < eshot_rows ? kRows[row].flash : -1; }
void eshot_count_lesson_rocket() { ++g.lesson_rockets; }
int eshot_counter() { return g.counter; }

void eshot_sound(display_object *shot, int far_sound, int near_sound) {
  const eshot_record *r = eshot_of(shot);
  if (!r) return;
  int x = 0, y = 0;
  // A point that can't be projected gives no sound at all.
  if (!gfx_world_to_screen(0, &shot->position, &x, &y)) return;
  x = x < 0 ? 0 : (x > 1279 ? 1279 : x);
  // The factor is 127/1280, which maps the 1280-pixel width onto pan 1 to 127: x 0 gives 1, 640
  // gives 64 and 1279 gives 127.
  int pan = 1 + static_cast<int>(static_cast<float>(x) * 0.09921875f);
  if (pan > 127) pan = 127;
  const int id = r->near ? near_sound : far_sound;
  snd_play_se(id);
  SetPanpot(id, pan);
}

// Tracking flight ------------------------------------------------------------------------------

int eshot_init_tracking(const vec3 *start, display_object *d, actor *owner, int row, int target,
                        const vec3 *target_point, float speed, int hits, int type) {
  eshot_record *r = eshot_take_work(d);
  // Type 11 is refused here and flies only with eshot_init_straight. A target of -1 needs an
  // explicit point. On refusal the display object is freed, so the caller must not use d after a
  // 0.
  if (!r || !start || row < 0 || row >= eshot_rows || type < 0 || type >= eshot_types || type == 11 ||
      target >= kPlayers || (target < 0 && !target_point)) {
    if (d) dlist_free_object(d);
    return 0;
  }
  const stage_progress sp = actor_stage_progress();
  const int stage = game_get_stage_id();
  // Applied before the cap below, so a speed of 1.0 becomes 2.5 and is then held to 1.6.
  if (stage == 12 && sp.cur_path == 2) speed *= 2.5f;
  if (type == 0) dlist_set_list(d, dlist_id_flashes);
  fill_record(r, owner, target, row, hits, type);
  // Speed matters only to type 0, whose flight time comes from it. The cap precedes the factors,
  // so a marked bullet can reach 2.56 while a difficulty-scaled one stops at 2.4.
  float s = speed < 1.6f ? speed : 1.6f;
  if (owner && owner->marked_shot) {
    s *= 1.6f;
  } else {
    float f = 1.0f;
    diff_bullet_speed(&f);
    s *= f;
    if (s > 2.4f) s = 2.4f;
  }
  if (!hits) s *= 1.005f;
  vec3 tp{};
  if (target_point) tp = *target_point;
  else player_get_position(target, &tp);
  r->target_pos = tp;
  if (type == 10) {
    // Successive type 10 rockets cycle through four bend directions, which eshot_update_tracking
    // reads from pattern.
    r->pattern = static_cast<uint8_t>(g.rpg_pattern);
    g.rpg_pattern = (g.rpg_pattern + 1) % 4;
  }
  dress(d, r, 0.05f, type == 0 ? (hits ? 0.04f : 0.005f) : 1.0f);
  publish_start(d, start);
  r->base = *start;
  const matrix34 cam = camera_turn();
  // The start is kept relative to the target in camera space. Each update turns it back with the
  // current camera, so the shot approaches the player along the same line of view even when the
  // camera swings.
  r->offset = unturn(cam, sub(*start, tp));
  if (type == 0) {
    const float dist = len(r->offset);
    // Frames are distance over speed, held to 30 to 250. At speed 1.6, a distance of 60 gives 37
    // frames, while 30 gives 18 and is raised to 30. A speed of zero or less takes the longest
    // time instead of dividing.
    const float f = s > 0.0f ? dist / s : 250.0f;
    r->frames = f < 30.0f ? 30 : (f > 250.0f ? 250 : static_cast<int32_t>(f));
  } else {
    r->frames = kTrackFrames[type];
  }
  // Turning the offset keeps its length, so the frame count worked out above still fits.
  miss_deviation(r, &r->offset);
  if (kRows[row].flash >= 0) owner_flash(owner, start, kRows[row].flash);
  stage_trace("enemy shot: type %d row %d at player %d%s, %d frames", type, row, target, hits ? ", to hit" : "",
              r->frames);
  // The count after this shot doubles as the success value, since failure returns 0.
  return ++g.counter;
}

int32_t eshot_update_tracking(display_object *d) {
  eshot_record *r = eshot_of(d);
  if (!r || removal_cause(r)) return 1;
  if (r->row == 5) d->flags &= ~static_cast<uint32_t>(dobj_active);
  // While the owner is frozen, neither position nor count changes, so the shot hangs in the air
  // and later resumes where it stopped. Removal causes are still honoured because they are tested
  // first.
  if (owner_frozen(r)) return 0;
  const int t = r->type;
  const int32_t f = r->frames > 0 ? r->frames : 1;
  if (arrival(d, r, f)) return 1;
  const vec3 anchor = anchor_of(r);
  const float c0 = static_cast<float>(r->count), c1 = c0 + 1.0f, ff = static_cast<float>(f);
  // kg is the share of the offset left on this frame and kh on the next: with 30 frames, count 15
  // gives 0.5. Past the last frame the share turns negative, which carries a missing bullet
  // through and beyond the anchor.
  float kg = 1.0f - c0 / ff, kh = 1.0f - c1 / ff;
  const int stage = game_get_stage_id();
  const bool eased = stage == 6 || (stage == 12 && actor_stage_progress().cur_path == 2 && t == 0);
  if (eased && r->count <= f) {
    // Quick at first and slow near the player: halfway through, about 0.29 of the offset is left
    // instead of 0.5. Beyond the last frame the linear shares apply again, since the sine would
    // turn back.
    kg = 1.0f - std::sin(c0 * kPi / (2.0f * ff));
    kh = 1.0f - std::sin(c1 * kPi / (2.0f * ff));
  }
  const matrix34 cam = camera_turn();
  const vec3 G = turn(cam, mul(r->offset, kg)), H = turn(cam, mul(r->offset, kh));
  const float wave = std::sin(c1 * kPi / ff);
  // The step to the next frame, used by the sweep in eshot_impact_test and by draw_glow to orient
  // the model.
  r->delta = sub(H, G);
  if (t == 0) {
    d->position = add(anchor, G);
  } else if (arc_type(t)) {
    d->position = add(anchor, G);
    d->position.y += arc_height(t) * wave;
    if (t == 12 || t == 13) {
      d->rotation.z += 0.8f;
    } else {
      d->rotation.x += 0.2f;
      d->rotation.y += 0.1f;
    }
  } else {
    // base runs along the unbent line and the bend is added on top, so the swing never
    // accumulates. It is turned by the yaw left from the previous frame, because face runs
    // afterwards.
    r->base = add(anchor, G);
    const float c = curve_factor(t) * wave;
    vec3 bend{c, 0, 0};
    if (t == 10 && r->pattern == 1) bend = {-c, 0, 0};
    if (t == 10 && r->pattern == 2) bend = {0, c, 0};
    if (t == 10 && r->pattern == 3) bend = {0, -c, 0};
    d->position = add(r->base, turn_yaw(bend, d->rotation.y));
    face(d, anchor);
    d->rotation.z += 0.6f;
    vec3 back = sub(anchor, d->position);
    const float l = len(back);
    // The smoke starts 3 units behind the rocket on the line from the anchor; the length test
    // avoids dividing by zero when the two coincide.
    r->trail = l > 0.0f ? sub(d->position, mul(back, 3.0f / l)) : d->position;
    if (r->count % 3 == 0) fx_spawn_puff(r->trail.x, r->trail.y, r->trail.z, 0, 0, 0, 1.0f, 6);
    if (r->count % 16 == 0) {
      vec3 dir = sub(d->position, r->trail);
      fx_spawn_muzzle_flash(&r->trail, &dir, 5);
    }
    if (t == 4) {
      // Repeats only while exactly one lesson rocket has been counted since the stage reset.
      if (r->count % 3 == 0 && g.lesson_rockets == 1) snd_play_se(2);
      int x = 0, y = 0;
      const model_handle sign = mdl_find_model(hud_lang_is_japanese() ? "JGCMN" : "UGCMN", "ZL_OTOSE");
      // The sign blinks, shown for 8 of every 15 frames, 48 pixels above the rocket.
      if (r->count % 15 < 8 && gfx_world_to_screen(0, &d->position, &x, &y) == 1)
        prim2d_queue_model(static_cast<float>(x), static_cast<float>(y - 48), 0.0f, sign, 0xFFFFFFFFu, 6);
    }
  }
  if (kRows[r->row].shootable) publish_sphere(d, 1.2f);
  eshot_bookkeeping(d, r);
  r->flags &= static_cast<uint8_t>(~(eshot_tested | 0x08));
  // Must follow the bookkeeping, which has just advanced the count. With 30 frames, the update
  // that begins at count 30 puts the bullet on the anchor, the count becomes 31 and the hit lands.
  // A bullet that has just left the view does no damage.
  if (r->offscreen == 0 && t == 0 && (r->flags & eshot_to_hit) && r->count > f) {
    arrive(d, r);
    return 1;
  }
  return eshot_finish(d, r);
}

// Straight flight -----------------------------------------------------------------------------

int eshot_init_straight(actor *owner, int target, const vec3 *start, const vec3 *target_point, float speed, int hits,
                        int type, int row, display_object *d) {
  eshot_record *r = eshot_take_work(d);
  if (!r || !start || row < 0 || row >= eshot_rows || type < 0 || type >= eshot_types || target >= kPlayers ||
      (target < 0 && !target_point)) {
    if (d) dlist_free_object(d);
    return 0;
  }
  fill_record(r, owner, target, row, hits, type);
  // Unlike the tracking flight, this speed has no cap.
  const float s = shot_speed(speed, r, owner && owner->marked_shot);
  vec3 tp{};
  if (target_point) tp = *target_point;
  else player_get_position(target, &tp);
  r->target_pos = tp;
  vec3 dir = sub(tp, *start);
  const float dist = len(dir);
  // A target at the start point leaves a zero direction, so the shot stays in place instead of
  // dividing by zero.
  if (dist > 0.0f) dir = mul(dir, 1.0f / dist);
  r->frames = type == 13 ? 120 : (arc_type(type) ? 60 : kTrackFrames[type]);
  // Only type 0 uses the speed. Other types cover the distance in their fixed time: 90 units in 45
  // frames is 2 units per frame.
  const float step = type == 0 ? s : dist / static_cast<float>(r->frames);
  const bool big = (type >= 1 && type <= 3) || type == 6 || type == 12 || type == 13;
  dress(d, r, 0.15f, big ? 1.0f : (hits ? 0.04f : 0.005f));
  publish_start(d, start);
  r->base = *start;
  // Done on the unit direction before scaling, so a miss changes the heading and not the step
  // length.
  miss_deviation(r, &dir);
  r->delta = mul(dir, step);
  if (kRows[row].flash >= 0) owner_flash(owner, start, kRows[row].flash);
  stage_trace("enemy shot: type %d row %d at player %d%s, straight", type, row, target, hits ? ", to hit" : "");
  return ++g.counter;
}

int32_t eshot_update_straight(display_object *d) {
  eshot_record *r = eshot_of(d);
  if (!r || removal_cause(r)) return 1;
  if (owner_frozen(r)) return 0;
  const int t = r->type;
  const int32_t f = r->frames > 0 ? r->frames : 1;
  if (arrival(d, r, f)) return 1;
  const float wave = std::sin((static_cast<float>(r->count) + 1.0f) * kPi / static_cast<float>(f));
  if (t == 0) {
    // Bullets have no arrival in this flight; they end through eshot_finish or removal_cause.
    d->position = add(d->position, r->delta);
  } else if (rocket_type(t)) {
    r->base = add(r->base, r->delta);
    d->position = add(r->base, turn_yaw({curve_factor(t) * wave, 0, 0}, d->rotation.y));
    // Faces the point fixed at launch, so this rocket doesn't follow a player who moves.
    face(d, r->target_pos);
    d->rotation.z += 0.6f;
    // Stores the position on every eighth frame and, seven frames later, flashes there along the
    // path flown since.
    if (r->count % 8 == 0) r->trail = d->position;
    else if (r->count % 8 == 7) {
      vec3 dir = sub(d->position, r->trail);
      fx_spawn_muzzle_flash(&r->trail, &dir, 5);
    }
  } else {
    r->base = add(r->base, r->delta);
    d->position = r->base;
    d->position.y += arc_height(t) * wave;
    d->rotation.x += 0.2f;
    d->rotation.y += 0.1f;
  }
  if (kRows[r->row].shootable) publish_sphere(d, 1.0f);
  eshot_bookkeeping(d, r);
  return eshot_finish(d, r);
}

// RPG dive --------------------------------------------------------------------------------------

int eshot_init_rpg_dive(actor *owner, int target, const vec3 *start, const vec3 *angles_deg, display_object *d) {
  eshot_record *r = eshot_take_work(d);
  // A real player is required, because the update reads that player's position on every moving
  // frame.
  if (!r || !start || !angles_deg || target < 0 || target >= kPlayers) {
    if (d) dlist_free_object(d);
    return 0;
  }
  set_owner(r, owner);
  r->target = static_cast<int8_t>(target);
  // Row 2 makes the rocket shootable. This launch bypasses fill_record and miss_deviation, so the
  // shot is to hit from the start.
  r->row = 2;
  r->flags = eshot_to_hit;
  r->type = 10;
  r->life = 255;
  r->pattern = 0;
  d->model = mdl_find_model("CMN", "ZL_RPG");
  float radius_sq = 0.0f, radius = 0.0f;
  mdl_get_model_bounds(d->model, &radius_sq, &radius);
  d->bias = radius;
  d->scale = {1, 1, 1};
  const float k = kPi / 180.0f;
  m3d_angles a{angles_deg->x * k, angles_deg->y * k, angles_deg->z * k};
  vec3 dir{};
  m3d_angles_to_dir(&a, &dir);
  r->delta = mul(dir, 0.2f);
  r->delta.y += 0.0032f;
  m3d_angles la;
  m3d_vec_to_angles(&r->delta, &la);
  r->launch_dir = {la.pitch, la.yaw, la.roll};
  d->rotation = r->launch_dir;
  publish_start(d, start);
  r->base = *start;
  fx_spawn_muzzle_flash(start, &dir, 3);
  // Estimates where the climb ends, 60 steps out, and takes the angles from there to the player's
  // position at launch as the pose to turn towards.
  r->target_pos = add(*start, mul(r->delta, 60.0f));
  vec3 p{};
  player_get_position(target, &p);
  vec3 to = sub(p, r->target_pos);
  m3d_angles aa;
  m3d_vec_to_angles(&to, &aa);
  r->aim_dir = {aa.pitch, aa.yaw, aa.roll};
  return ++g.counter;
}

int32_t eshot_update_rpg_dive(display_object *d) {
  eshot_record *r = eshot_of(d);
  if (!r || removal_cause(r)) return 1;
  if (owner_frozen(r)) return 0;
  // Taken before pattern changes, so the frame that switches phase still moves by the old phase's
  // rules.
  const int phase = r->pattern;
  if (phase == 0) {
    // Counts 53 to 60 are eight frames of one eighth each, which completes the turn from
    // launch_dir to aim_dir.
    if (r->count >= 53 && r->count <= 60) d->rotation = add(d->rotation, mul(sub(r->aim_dir, r->launch_dir), 0.125f));
    if (r->count > 60) r->pattern = 1;
  } else if (phase == 1) {
    // The rocket aims once, at the player's position on this frame, and then dives at 0.56 per
    // frame without correcting its course.
    vec3 p{};
    player_get_position(r->target, &p);
    vec3 to = sub(p, d->position);
    const float l = len(to);
    if (l > 0.0f) r->delta = mul(to, 0.56f / l);
    face(d, p);
    r->pattern = 2;
  } else if (phase <= 30) {
    // pattern now serves as a timer. Phases 1 to 30 skip the move below, so the rocket hangs for
    // 30 frames before diving.
    ++r->pattern;
  }
  if (phase == 0 || phase > 30) d->position = add(d->position, r->delta);
  r->trail = add(r->base, mul(r->delta, static_cast<float>(r->count - 24)));
  if ((phase == 0 && r->count % 2 == 0) || (phase != 0 && r->count % 8 == 0)) {
    fx_spawn_muzzle_flash(&r->trail, &r->delta, 5);
    fx_spawn_puff(r->trail.x, r->trail.y, r->trail.z, r->delta.x, r->delta.y, r->delta.z, 1.0f, 6);
  }
  vec3 p{};
  player_get_position(r->target, &p);
  // Plays once, on first coming within 6 units of the player; close_sound blocks repeats.
  if (!r->close_sound && len(sub(p, d->position)) < 6.0f) {
    r->close_sound = 1;
    play_toggle_sound(r);
  }
  publish_sphere(d, 0.96f);
  eshot_bookkeeping(d, r);
  return eshot_finish(d, r);
}

// Draws ---------------------------------------------------------------------------------------

namespace {
void draw_glow(display_object *d, bool model_shown) {
  const float size = d->scale.x;
  // The billboard is drawn in every case; the model is added only if the caller asks for it and
  // one was found.
  fxbatch_billboard(&d->position, d->rotation.z, size, size, 0xFFFFFFFFu, game_get_stage_id() == 6 ? 59 : 45, 6);
  if (!model_shown || d->model == mdl_no_model) return;
  const eshot_record *r = eshot_of(d);
  m3d_angles a{};
  // The model points along the direction of travel in delta, not the object's own rotation, whose
  // z only spins the billboard.
  if (r) m3d_vec_to_angles(&r->delta, &a);
  const vec3 rot{a.pitch, a.yaw, 0.0f}, half{size * 0.5f, size * 0.5f, size * 0.5f};
  matrix44 m;
  g_math.pose_zxy(&m, &d->position, &rot);
  g_math.scale(&m, &half);
  if (g_gfx_device) g_gfx_device->set_transform(d3d_ts_world, xf_to_device(m));
  mdl_draw(d->model);
}
}  // namespace

void eshot_draw_glow_hit(display_object *d) {
  const eshot_record *r = eshot_of(d);
  // Shows the model for shots that are to hit, and for misses once they have passed within 0.2 of
  // the player. Without a record only the glow appears.
  draw_glow(d, r && !(r->flags & eshot_near_mark));
}
void eshot_draw_glow_miss(display_object *d) {
  const eshot_record *r = eshot_of(d);
  // The reverse of the hit draw: the model shows only while the near mark remains.
  draw_glow(d, r && (r->flags & eshot_near_mark));
}
void eshot_draw_model(display_object *d) { dlist_draw_model(d); }

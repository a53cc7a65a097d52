// The players' shots: bullets, shotgun pellets, rockets, homing missiles, hand grenades, the
// stun, flare and smoke grenades and the strike; the blast and the stun of the enemies.
#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/weapon.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/prim2d.h"
#include "platform/crt/rand.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/projectile.h"

#include <cmath>

namespace {
// Launches the players' shots and carries each one as a display object with a shot_work block
// until it hits, times out or finishes its effect. The shot_fire functions build the object
// through make_shot and give it an update and, for shots that fly and strike, a draw routine. The
// update counts frames and clears moved; the draw routine then takes one step, tests it for hits
// and sets done or explode, which the next update acts on. Explosions end in shot_blast, which
// marks hit data on enemies and leaves the reaction to them. The stun, flare, smoke and strike
// shots have no draw routine and run as timed effects in their updates.
struct shot_work {
  projectile *proj;
  int16_t frame, lifetime;
  uint8_t player, weapon, moved, done;
  vec3 vel;  // velocity, or the direction of missiles and grenades
  float speed, rise, fall;
  uint8_t stopped, explode, homing, phase;
  actor *target;
  int32_t alpha, count;
};
shot_work *work_of(display_object *o) { return o ? dlist_work_as<shot_work, 0>(o->work) : nullptr; }

vec3 scaled(const vec3 &v, float k) { return {v.x * k, v.y * k, v.z * k}; }
void add_to(vec3 &a, const vec3 &b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
}
float len2(const vec3 &v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

display_object *player_object(int player) {
  const player_slot *s = player_get_slot(player);
  return s ? s->hit_object : nullptr;
}

// Handed to every shot object as its free callback, so the projectile record goes back with the
// object whether the shot hit, timed out or was removed from outside.
void free_shot(display_object *o) {
  if (shot_work *w = work_of(o)) {
    proj_free(w->proj);
    w->proj = nullptr;
  }
}

// A shot object with its work block and projectile record; null when the pool is empty.
display_object *make_shot(int player, int weapon, const vec3 &pos, const vec3 &vel, dlist_update_fn update,
                          dlist_draw_fn draw, const char *pack = "GCMN", const char *model = "ZL_BLT01", bool proj = true) {
  display_object *o = dlist_create_object(update, free_shot, draw);
  if (!o) return nullptr;
  // Steps and hit tests run in the draw routines, so a shot skipped for being out of view would
  // stop moving and could no longer hit.
  o->flags &= ~static_cast<uint32_t>(dobj_frustum_test);
  o->model = mdl_find_model(pack, model);
  o->position = pos;
  o->work = dlist_alloc_work(0);
  // Only these fields are filled in. The updates count on frame, phase, alpha, count and done
  // starting at zero, and the object is returned even when it has no work block.
  if (shot_work *w = work_of(o)) {
    w->player = static_cast<uint8_t>(player);
    w->weapon = static_cast<uint8_t>(weapon);
    w->lifetime = static_cast<int16_t>(weapon_get(weapon)->lifetime);
    w->vel = vel;
    if (proj) w->proj = proj_alloc(shot_type_player, player, weapon, &pos, &vel);
  }
  return o;
}

vec3 gun_position(int player) {
  vec3 p{};
  player_get_position(player, &p);
  return p;
}

// The common update: 1 ends the shot (done, or the frame count before counting above the lifetime).
int32_t count_frame(shot_work *w, bool *expired = nullptr) {
  w->moved = 0;
  // With a lifetime of 60, before runs 0 to 60 on the first 61 updates; the 62nd sees 61 and ends
  // the shot.
  const int16_t before = w->frame++;
  const bool out = before > w->lifetime;
  // A shot that has already hit does not count as expired, so a hit in the last frame is not also
  // taken as a miss.
  if (expired) *expired = out && !w->done;
  return w->done || out ? 1 : 0;
}

// The shot's step tested once per frame (the draw routine runs per screen).
bool first_draw(shot_work *w) {
  if (!w || w->moved) return false;
  w->moved = 1;
  return true;
}

struct sweep_hit {
  vec3 at;
  uint8_t surface, cls, volume;
};
bool sweep(display_object *o, shot_work *w, const vec3 &step, sweep_hit *h) {
  return hit_sweep_test(o, player_object(w->player), &o->position, &step, w->weapon, shot_type_player, w->player,
                        &h->at, &h->surface, &h->cls, &h->volume) != 0;
}

// Surfaces 2, 7 and 8 share effect 17. Anything outside 2..8 gets the plain effect 0, which
// grenades in the air use as well.
int impact_type(int surface) {
  if (surface < 2 || surface > 8) return 0;
  if (surface == 3) return 16;
  if (surface == 4 || surface == 5) return 18;
  if (surface == 6) return 19;
  return 17;
}

void explosion_sound(int player, const vec3 &at) {
  actor_sound_near_far(weapon_sound_row(player, 9), weapon_sound_row(player, 10), &at, 15.0f);
}

void puff(const vec3 &p, float scale, int type) { fx_spawn_puff(p.x, p.y, p.z, 0, 0, 0, scale, type); }

// ---- bullets ------------------------------------------------------------------------------------
int32_t bullet_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  bool expired = false;
  const int32_t end = count_frame(w, &expired);
  // A bullet that runs out its lifetime without hitting anything is a miss and breaks the player's
  // combo.
  if (expired) stats_reset_combo(w->player);
  return end;
}
void bullet_draw(display_object *o) {
  shot_work *w = work_of(o);
  if (!first_draw(w)) return;
  sweep_hit h{};
  if (sweep(o, w, w->vel, &h)) {
    // A hit that reports volume 0 breaks the combo just as a timeout does; volume 1 adds to it
    // only if the condition below also holds.
    if (h.volume == 0) stats_reset_combo(w->player);
    else if (h.volume == 1 && actor_lesson_done() == eshot_marked_shot_fired()) stats_count_combo(w->player);
    fx_spawn_surface_hit(h.at.x, h.at.y, h.at.z, h.surface);
    stage_trace("shot of player %d hits surface %d class %d at %.2f %.2f %.2f", w->player, h.surface, h.cls, h.at.x,
                h.at.y, h.at.z);
    w->done = 1;
  }
  add_to(o->position, w->vel);
}

// ---- pellets and rockets ------------------------------------------------------------------------
int32_t pellet_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  // A small puff on every fourth frame, 0, 4, 8 and so on, against one per frame for rockets. It
  // must stand before count_frame, which advances the frame.
  if ((w->frame & 3) == 0) puff(o->position, 0.2f, 6 | 0x10000);
  return count_frame(w);
}
void pellet_draw(display_object *o) {
  shot_work *w = work_of(o);
  if (!first_draw(w)) return;
  sweep_hit h{};
  if (sweep(o, w, w->vel, &h)) {
    fx_spawn_surface_hit(h.at.x, h.at.y, h.at.z, h.surface);
    w->done = 1;
  }
  add_to(o->position, w->vel);
}

int32_t rocket_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  puff(o->position, 1.0f, 6);
  return count_frame(w);
}
// Shared by rockets and missiles. The caller picks the radius: rockets pass their weapon's spread,
// missiles a fixed 2.
void rocket_hit(display_object *o, shot_work *w, const sweep_hit &h, float radius) {
  fx_spawn_impact(o->position.x, o->position.y, o->position.z, impact_type(h.surface));
  shot_blast(w->player, w->weapon, &h.at, radius);
  explosion_sound(w->player, h.at);
  w->done = 1;
}
void rocket_draw(display_object *o) {
  shot_work *w = work_of(o);
  if (!first_draw(w)) return;
  sweep_hit h{};
  if (sweep(o, w, w->vel, &h)) rocket_hit(o, w, h, weapon_get(w->weapon)->spread);
  add_to(o->position, w->vel);
}

// ---- homing missiles ----------------------------------------------------------------------------
void missile_draw(display_object *o) {
  shot_work *w = work_of(o);
  if (!first_draw(w)) return;
  if (w->homing) {
    // Also covers a launch that found no target. The missile then keeps its last direction and
    // flies on like a rocket.
    if (!w->target || !w->target->used) {
      w->homing = 0;
    } else if (w->frame > 5) {
      // Reached only once frame has passed 5, so the missile first flies straight along the aim.
      // From then on it turns fully toward the target at each step, with no limit on the turn.
      const vec3 &t = w->target->world_pos;
      const vec3 d{t.x - o->position.x, t.y - o->position.y, t.z - o->position.z};
      const float l = std::sqrt(len2(d));
      // On top of the target there is no direction to normalise; dividing by this length would put
      // infinities or NaN into the velocity. The missile ends here without a blast.
      if (!(l > 0)) {
        w->done = 1;
        return;
      }
      w->vel = scaled(d, 1.0f / l);
    }
  }
  const vec3 step = scaled(w->vel, w->speed);
  sweep_hit h{};
  if (sweep(o, w, step, &h)) rocket_hit(o, w, h, 2.0f);
  add_to(o->position, step);
}

// ---- hand grenades ------------------------------------------------------------------------------
int32_t grenade_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  w->moved = 0;
  const int16_t before = w->frame++;
  hit_event_add(o, &o->position, &o->rotation, 1, 23, 0, 2, 0, &o->scale, 0.5f);
  // Two ways to go off: the fuse, counted as in count_frame, or the explode flag that the draw
  // routine sets after another shot struck the grenade.
  if (before > w->lifetime || w->explode) {
    shot_blast(w->player, w->weapon, &o->position, weapon_get(w->weapon)->spread);
    explosion_sound(w->player, o->position);
    fx_spawn_impact(o->position.x, o->position.y, o->position.z, 0);
    w->done = 1;
  }
  return w->done;
}
void grenade_draw(display_object *o) {
  shot_work *w = work_of(o);
  if (!first_draw(w)) return;
  // Stands before the stopped test so that a grenade at rest can still be shot.
  if (o->hit.hit_prev) w->explode = 1;
  if (w->stopped) return;
  const vec3 step = scaled(w->vel, w->speed);
  add_to(o->position, step);
  o->rotation.x += 0.08726647f;
  // The arc is separate from the thrown direction. From a rise of 0.05 and a fall of 0.01 the
  // steps are 0.05, 0.04, 0.03, 0.02 and 0.01, a climb of about 0.15, and then it drops faster
  // each frame.
  o->position.y += w->rise;
  w->rise -= w->fall;
  w->speed *= 0.9f;
  vec3 out{};
  uint8_t surface = 0;
  if (hit_segment_test(o, player_object(w->player), &o->position, &step, &out, &surface)) {
    const float l = std::sqrt(len2(out));
    // Takes the vector from the segment test as the new direction, at unit length so that speed
    // alone sets the step. A zero vector leaves the old direction.
    if (l > 0) w->vel = scaled(out, 1.0f / l);
    w->rise = 0.05f;
    return;
  }
  float ground = 0;
  // Only ground above the grenade counts, meaning it has sunk below the floor. It is lifted back
  // and given a new small hop.
  if (hit_ground_probe(o, &o->position, &ground, nullptr, nullptr, nullptr, nullptr) && ground > o->position.y) {
    o->position.y = ground;
    w->rise = 0.05f;
    // The squared limit stands for a step of 0.02. With a unit direction and a starting speed of
    // 0.5, losing a tenth per frame, the step falls below that after 31 frames; the next bounce
    // then ends the movement.
    if (len2(step) < 0.0004f) w->stopped = 1;
  }
}

// ---- grenade effects ----------------------------------------------------------------------------
int32_t stun_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  // A white flash over the whole screen: alpha climbs by 25 to 250, holds for seven updates, falls
  // by 50 to 0, and the object ends in the default case. The stun itself is applied at launch.
  switch (w->phase) {
  case 0:
    if (w->alpha < 250) w->alpha += 25;
    else w->phase = 1;
    break;
  case 1:
    if (w->count++ == 6) w->phase = 2;
    break;
  case 2:
    if (w->alpha > 0) w->alpha -= 50;
    else w->phase = 3;
    break;
  default:
    return 1;
  }
  // Clamped because the value is shifted into the top byte of the colour; 250 gives 0xFAFFFFFF.
  const uint32_t a = static_cast<uint32_t>(w->alpha < 0 ? 0 : w->alpha > 255 ? 255 : w->alpha);
  prim2d_fill_rect(0, 0, 1280, 480, a << 24 | 0xFFFFFFu, 0, 0, 6, 0);
  return 0;
}

int32_t flare_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  puff(o->position, 1.0f, 6);
  add_to(o->position, w->vel);
  w->vel.x *= 0.9f;
  w->vel.z *= 0.9f;
  if (w->rise < 0.5f) w->rise += 0.05f;
  o->position.y += w->rise;
  // The flare climbs for 32 updates, its sideways drift shrinking by a tenth each time, and only
  // then lights up.
  if (w->frame++ != 31) return 0;
  run_state *r = game_get_run_state();
  // While sight_block is set no second light is spawned, but the sound still plays and the flare
  // still ends.
  if (!r->sight_block) {
    r->sight_block = 1;
    fx_spawn_flare_light(weapon_get(w->weapon)->lifetime, 0);
  }
  snd_play_se(244);
  return 1;
}

int32_t smoke_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  puff(o->position, 1.0f, 6);
  add_to(o->position, w->vel);
  // Bursts on the seventh update. The weapon's lifetime is not the flight time here but is passed
  // to the fade as its length.
  if (w->frame++ != 6) return 0;
  game_get_run_state()->effect_flag = 1;
  fx_spawn_ambient_fade(weapon_get(w->weapon)->lifetime, 0xFFFFFFFFu);
  shot_stun_enemies(90);
  snd_play_se(244);
  return 1;
}

int32_t strike_update(display_object *o) {
  shot_work *w = work_of(o);
  if (!w) return 1;
  if (w->phase == 0) {
    // The whiteout starts on the 32nd update. Phase 1 then takes 61 more, and the update after
    // those ends the stage as cleared.
    if (w->count++ > 30) {
      fx_spawn_fog_whiteout(0);
      fx_shake_screen(nullptr, 1, 1.0f);
      w->count = 0;
      w->phase = 1;
    }
    return 0;
  }
  if (w->phase == 1) {
    if (w->count++ == 60) w->phase = 2;
    return 0;
  }
  snd_play_se(285);
  // Undoes the hud_hide of shot_fire_strike.
  hud_show();
  game_set_bonus_flag();
  game_set_stage_end();
  game_set_stage_cleared();
  return 1;
}

// Row 62 and actors outside these three states take no blast.
bool blastable(const actor &a) {
  return a.used && a.placement.act_no != 62 && a.category == cat_er &&
         (a.state == st_init || a.state == st_wait || a.state == st_main);
}
}  // namespace

void shot_fire_bullet(int player, int weapon, const vec3 *dir) {
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  display_object *o = make_shot(player, weapon, cam.pos, scaled(*dir, weapon_get(weapon)->speed), bullet_update, bullet_draw);
  // The model is turned half a circle from its flight: a direction along +z gives an angle of 0,
  // so the rotation becomes pi.
  if (o) o->rotation.y = std::atan2(dir->x, dir->z) + 3.14159265f;
}

void shot_fire_pellet(int player, int weapon, const vec3 *dir) {
  make_shot(player, weapon, gun_position(player), scaled(*dir, weapon_get(weapon)->speed), pellet_update, pellet_draw);
}

void shot_fire_shotgun(int player, int weapon, const vec3 *dir) {
  const float s = weapon_get(weapon)->spread;
  shot_fire_pellet(player, weapon, dir);
  // Gives a value from -s up to just under s: a remainder of 0 yields -s, 32766 almost +s.
  auto spread = [s] { return (static_cast<float>(crt_rand() % 32767) / 32767.0f * 2.0f - 1.0f) * s; };
  // Ten pellets in all, one exactly on the aim and nine scattered. The scattered directions are
  // not normalised again, so their speeds differ a little.
  for (int i = 0; i < 9; ++i) {
    vec3 d = *dir;
    d.x += spread();
    d.y += spread();
    d.z += spread();
    shot_fire_pellet(player, weapon, &d);
  }
}

void shot_fire_rocket(int player, int weapon, const vec3 *dir) {
  make_shot(player, weapon, gun_position(player), scaled(*dir, weapon_get(weapon)->speed), rocket_update, rocket_draw);
}

void shot_fire_missile(int player, int weapon, const vec3 *dir) {
  const vec3 pos = gun_position(player);
  display_object *o = make_shot(player, weapon, pos, *dir, rocket_update, missile_draw, "GUNS", "ZL_MISSILE01");
  if (shot_work *w = work_of(o)) {
    w->speed = weapon_get(weapon)->speed;
    // Chosen once at launch; missile_draw follows this actor and never looks for another.
    w->target = shot_find_homing_target(dir, &pos);
    w->homing = 1;
  }
}

void shot_fire_grenade(int player, int weapon, const vec3 *dir) {
  display_object *o = make_shot(player, weapon, gun_position(player), *dir, grenade_update, grenade_draw, "GUNS", "ZL_HGRE");
  if (shot_work *w = work_of(o)) {
    o->scale = {0.5f, 0.5f, 0.5f};
    o->rotation = {};
    o->hit.hittable = 1;  // other shots strike its sphere
    o->hit.bounding_radius = 0.5f;
    w->speed = weapon_get(weapon)->speed;
    w->rise = 0.05f;
    w->fall = 0.01f;
  }
}

void shot_fire_stun(int player, int weapon, const vec3 *dir) {
  snd_play_se(244);
  shot_stun_enemies(1);
  make_shot(player, weapon, gun_position(player), *dir, stun_update, nullptr, "GCMN", "ZL_BLT01", false);
}

void shot_fire_flare(int player, int weapon, const vec3 *dir) {
  make_shot(player, weapon, gun_position(player), *dir, flare_update, nullptr, "GCMN", "ZL_BLT01", false);
}

void shot_fire_smoke(int player, int weapon, const vec3 *dir) {
  make_shot(player, weapon, gun_position(player), scaled(*dir, 5.0f), smoke_update, nullptr, "GCMN", "ZL_BLT01", false);
}

void shot_fire_strike(int player, int weapon, const vec3 *dir) {
  // Must succeed before the HUD is hidden, since only strike_update shows it again and ends the
  // stage.
  if (!make_shot(player, weapon, vec3{}, *dir, strike_update, nullptr, "GCMN", "ZL_BLT01", false)) return;
  snd_play_se(748);
  snd_play_se(37);
  hud_hide();
  stats_add_score(player, 1);
}

void shot_blast(int player, int weapon, const vec3 *centre, float radius) {
  if (!centre) return;
  actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) {
    actor &a = pool[i];
    if (!blastable(a) || !a.display) continue;
    const vec3 d{a.display->position.x - centre->x, a.display->position.y - centre->y, a.display->position.z - centre->z};
    // Compares squares to save the root; an enemy exactly at the radius is still hit. Walls
    // between it and the centre are not considered.
    if (len2(d) > radius * radius) continue;
    hit_data &h = a.display->hit;
    h.hit_prev = h.hit_now = 1;
    h.record.blast = 1;
    h.record.shot_type = shot_type_player;
    h.record.shooter = static_cast<uint8_t>(player);
    h.record.weapon = static_cast<uint8_t>(weapon);
    // Points from the centre of the blast to the enemy.
    h.record.shot = d;
  }
}

void shot_stun_enemies(int frames) {
  actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) {
    actor &a = pool[i];
    const int row = a.placement.act_no;
    const bool excluded = row == 5 || row == 13 || row == 15 || row == 25 || (row >= 43 && row <= 50) || (row >= 53 && row <= 56);
    if (!a.used || a.category != cat_er || excluded) continue;
    if (a.state != st_init && a.state != st_wait && a.state != st_main) continue;
    // Replaces the remaining time instead of adding to it, so a later short stun cuts a longer
    // one.
    a.stun_frames = static_cast<int16_t>(frames);
  }
}

actor *shot_find_homing_target(const vec3 *direction, const vec3 *position) {
  vec3 at{};
  // The target is the actor nearest to the point the aim ray strikes, not nearest to the player.
  // Any ray result other than 2 means no target.
  if (hit_ray_cast(position, direction, &at) != 2) return nullptr;
  actor *best = nullptr;
  float best_d2 = 1e8f;
  actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) {
    actor &a = pool[i];
    if (!a.used || a.placement.act_no == 62 || a.category > 2 || a.state != st_main) continue;
    const vec3 d{a.world_pos.x - at.x, a.world_pos.y - at.y, a.world_pos.z - at.z};
    // At equal distance the earlier pool entry wins. The starting value limits the search to 10000
    // units around the point.
    if (len2(d) < best_d2) {
      best_d2 = len2(d);
      best = &a;
    }
  }
  return best;
}

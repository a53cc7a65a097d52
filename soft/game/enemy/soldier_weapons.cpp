// Soldier weapons: loadouts, aim class and retarget, the fire forms, grenades, rockets, melee,
// the target soldiers' fire, fire and body-fall sounds, and weapons dropped at death.
#include "enemy/soldier_local.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/m3d.h"
#include "gfx/model_files.h"
#include "gfx/object.h"
#include "platform/crt/rand.h"
#include "platform/sound/sound.h"
#include "stage/actor_toolkit.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {

// Arms soldiers, fires their weapons and throws those weapons from their hands at death. A loadout
// writes weapon ids, shot row and drop item into the soldier's slot, and the fire forms later read
// them back, so a loadout must come before the first shot. soldier_retarget fills the target and
// the hit flag that soldier_fire_loadout uses. Most fire forms go hand by hand from the muzzle,
// play a sound and then hand the shot to an eshot spawner. The death drop reads the models on the
// hand joints instead of the slot.
constexpr float kDegToRad = 3.1415927f / 180.0f;

// Alternation counters of the fire sounds, one per class (row 6, row 2, others).
int g_sound_turn[3];

// A weapon id of -1 leaves that hand empty, while 0 is a real weapon. A row of -1 keeps the fire
// forms silent even when a hand holds something. Without a slot neither the slot nor the model
// changes.
void set_loadout(actor *a, int left, int right, int row, int drop) {
  ai_slot *s = soldier_slot(a);
  if (!s) return;
  s->left_weapon = static_cast<int16_t>(left);
  s->right_weapon = static_cast<int16_t>(right);
  s->shot_row = static_cast<int16_t>(row);
  s->drop_item = static_cast<uint8_t>(drop);
  actor_weapons_attach(a->model, left, right);
}

// While this holds, soldier_fire_loadout and soldier_fire_burst pass 0 hits, and soldier_retarget
// halves the chance of becoming eager.
bool lesson_holds() { return game_get_stage_id() == 2 && !actor_lesson_done(); }

// The muzzle point of a hand's weapon; the actor's position when the model has no such joint.
vec3 muzzle(actor *a, bool right) {
  // Without a slot the pose is asked for weapon 0. The position is set beforehand so that there is
  // a usable point even if the pose call leaves it alone.
  const ai_slot *s = soldier_slot(a);
  vec3 pos = a->world_pos, dir{};
  actor_muzzle_pose(a->model, right ? 1 : 0, s ? (right ? s->right_weapon : s->left_weapon) : 0,
                    &pos, &dir);
  return pos;
}

// A playing player chosen at random; player 0 when nobody plays.
int random_playing() {
  int list[5];
  const int n = playing_players(list);
  return n > 0 ? list[rnd_below(n)] : 0;
}

// Each armed hand, right first, while the slot has a shot row.
template <class F> void each_hand(actor *a, F &&fire) {
  // Hands are tested with >= 0 because weapon 0 counts as armed. The shot row is left to the
  // callback, which has to test it before firing. With both hands armed the callback runs twice.
  ai_slot *s = soldier_slot(a);
  if (!s) return;
  if (s->right_weapon >= 0) fire(true, muzzle(a, true));
  if (s->left_weapon >= 0) fire(false, muzzle(a, false));
}

void fire_real(actor *a, int tracking, int hits) {
  ai_slot *s = soldier_slot(a);
  if (!s || soldier_is_passive(a)) return;
  // Set before the hands are looked at, so it is raised even when no hand is armed or the row is
  // -1.
  s->fired = 1;
  each_hand(a, [&](bool, vec3 at) {
    // A row below 0 means a weapon for show: neither sound nor shot.
    if (s->shot_row < 0) return;
    soldier_fire_sound(a);
    if (tracking == 1) eshot_fire_tracking(a, s->shot_row, s->target_player, &at, nullptr, 0.12f, hits);
    else eshot_fire(a, s->shot_row, s->target_player, &at, nullptr, 0.12f, hits);
  });
}

// The weapon thrown from a dead soldier's hand.
struct weapon_drop_work {
  vec3 velocity, spin;  // spin in radians per frame
  // The dead soldier's own height, used when the probe finds no ground under the weapon.
  float floor;
  int32_t frames;
};

// Gives 0 up to just under 1: the largest remainder, 32766, divided by 32767.
float unit_rand() { return static_cast<float>(crt_rand() % 32767) / 32767.0f; }

// Flies the weapon one frame at a time and returns 1 once the flight is over: after 90 frames,
// below the ground, or when the area marker has changed.
int32_t weapon_drop_update(display_object *d) {
  weapon_drop_work *w = dlist_work_as<weapon_drop_work, 0>(d->work);
  if (!w) return 1;
  ++w->frames;
  d->position = vec3{d->position.x + w->velocity.x, d->position.y + w->velocity.y,
                     d->position.z + w->velocity.z};
  d->rotation = vec3{d->rotation.x + w->spin.x, d->rotation.y + w->spin.y, d->rotation.z + w->spin.z};
  // The move uses the old velocity and gravity comes after it. A start of 0.2 upward gives eight
  // rising frames, the last by about 0.013, and the weapon falls from the ninth.
  w->velocity.y -= 0.026666667f;
  ground_hit g{};
  const float ground = hit_ground_probe(d->position.x, d->position.y, d->position.z, d, &g)
                           ? g.height
                           : w->floor;
  if (w->frames > 90 || ground > d->position.y || actor_area()->marker_changed) return 1;
  // Reached only when the ground is not above the weapon, so a normal landing ends without this
  // effect. On these early paths of stage 7, height 0 acts as the surface that ends the flight.
  if (game_get_stage_id() == 7 && campath_path_id() <= 2 && d->position.y < 0.0f) {
    fx_spawn_surface_hit(d->position.x, d->position.y, d->position.z, 6);
    return 1;
  }
  return 0;
}

void weapon_drop_init(display_object *d, const pose &joint, uint32_t model, float floor) {
  weapon_drop_work *w = dlist_work_as<weapon_drop_work, 0>(d->work);
  d->position = joint.pos;
  // The joint's pose is in degrees, while the display object and the spin use radians.
  d->rotation = vec3{joint.rot.x * kDegToRad, joint.rot.y * kDegToRad, joint.rot.z * kDegToRad};
  d->model = model;
  d->bias = 2.0f;
  // Sideways speed lies between -0.15 and 0.15 on x and z. Upward speed lies between 0.05 and 0.2,
  // so the weapon first hops off the hand.
  w->velocity = vec3{0.3f * unit_rand() - 0.15f, 0.15f * unit_rand() + 0.05f, 0.3f * unit_rand() - 0.15f};
  // Each axis turns by at most about 5.6 degrees a frame, in either direction.
  w->spin = vec3{(11.266666f * unit_rand() - 5.633333f) * kDegToRad,
                 (10.866667f * unit_rand() - 5.4666667f) * kDegToRad,
                 (11.1f * unit_rand() - 5.5666666f) * kDegToRad};
  w->floor = floor;
  w->frames = 0;
}

}  // namespace

// Loadouts -----------------------------------------------------------------------------------------

void foot_loadout(actor *a) {
  // The arguments are left weapon, right weapon, shot row and drop item. Variant 12 thus holds
  // weapon 8 in the right hand, fires row 4 and drops item 19. Variant 24 is armed on the left
  // alone, and 27 fires from both hands.
  switch (soldier_variant(a)) {
  case 11: set_loadout(a, -1, 2, 2, 8); break;
  case 12: case 30: set_loadout(a, -1, 8, 4, 19); break;
  case 24: set_loadout(a, 0, -1, 0, 0); break;
  case 27: set_loadout(a, 0, 0, 0, 0); break;
  default: set_loadout(a, -1, 0, 0, 0); break;
  }
}

void mounted_loadout(actor *a) {
  const int v = soldier_variant(a), m = a->placement.move;
  if (v == 1 || v == 11) set_loadout(a, -1, 6, 0, 0);
  else if ((v >= 6 && v <= 10) || v == 14) set_loadout(a, m != 0 ? 0 : -1, m == 0 ? 0 : -1, 0, 0);
  else set_loadout(a, -1, -1, -1, 0);
}

// The row is -1 in each case, so these weapons are only carried: the fire forms that check the row
// make no shot with them.
void figure_loadout(actor *a) {
  const int v = soldier_variant(a), m = a->placement.move;
  if (v == 1) set_loadout(a, -1, (m == 0 || m == 4 || m == 5 || m == 7) ? 0 : (m == 1 ? 15 : -1), -1, 0);
  else if (v == 8 || v == 10) set_loadout(a, -1, 0, -1, 0);
  else set_loadout(a, -1, -1, -1, 0);
}

void melee_loadout(actor *a) {
  const int m = a->placement.move;
  // Move 4 is the odd one: it gets weapon 8, row 4 and item 19, the same set as foot variants 12
  // and 30. The other moves share row 3 and drop item 0.
  set_loadout(a, -1, m == 0 ? 10 : (m == 1 ? 1 : (m == 4 ? 8 : 0)), m == 4 ? 4 : 3, m == 4 ? 19 : 0);
}

void cover_loadout(actor *a) {
  const int m = a->placement.move;
  // Moves 5 and 6 hold the same weapon 4 in opposite hands and fire row 6, which has its own pair
  // of fire sounds. Other moves carry weapon 0 on the right with row 0.
  set_loadout(a, m == 6 ? 4 : -1, m == 5 ? 4 : (m == 6 ? -1 : 0), (m == 5 || m == 6) ? 6 : 0, 0);
}

void loadout_rifle(actor *a) { set_loadout(a, -1, 0, 0, 0); }
void loadout_knife(actor *a) { set_loadout(a, -1, 10, 3, 0); }
void loadout_rocket(actor *a) { set_loadout(a, -1, 2, 2, 0); }
// The row stays 0 here; it is the two empty hands that stop each_hand from firing.
void loadout_none(actor *a) { set_loadout(a, -1, -1, 0, 0); }

// Aim and target -----------------------------------------------------------------------------------

int soldier_aim_class(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s) return 2;
  // The pitch is measured again only while the stored one is within 24 degrees of level. A steeper
  // stored pitch is used as it stands.
  if (std::fabs(s->aim_pitch) < 24.0f) {
    pose cam{};
    actor_get_camera_pose(0, &cam);
    vec3 m = a->world_pos, dir{};
    actor_muzzle_pose(a->model, 1, 0, &m, &dir);
    const float dx = cam.pos.x - m.x, dz = cam.pos.z - m.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    s->aim_pitch = actor_angle_wrap180(90.0f - actor_heading_deg(h, cam.pos.y - m.y, 0, 0));
  }
  const float p = s->aim_pitch;
  // Bands run from 0 for the highest aim to 4 for the lowest, with 2 as level. A pitch of 25 gives
  // 1, exactly -20 still gives 2, and -30 gives 3.
  return p >= 40 ? 0 : (p >= 20 ? 1 : (p >= -20 ? 2 : (p >= -40 ? 3 : 4)));
}

void soldier_retarget(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s) return;
  int player = -1, hit = 0;
  diff_pick_target_hit(a, &player, &hit);
  // With no target found the soldier only stops being eager; the earlier target and hit flag stay
  // in the slot.
  if (player < 0) {
    s->eager = 0;
    return;
  }
  s->target_player = static_cast<uint8_t>(player);
  s->shot_hits = hit ? 1 : 0;
  float f = 0;
  diff_base_level(&f);
  if (lesson_holds()) f *= 0.5f;
  // The draw has steps of 0.01 from 0 to 0.99. A level of 0.4 makes 40 of the 100 values eager,
  // and 20 during the lesson.
  const float d = static_cast<float>(rnd_below(100)) * 0.01f;
  s->eager = d < f ? 1 : 0;
}

// The array needs five places: up to four players and the closing -1.
int playing_players(int out[5]) {
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (player_is_playing(i)) out[n++] = i;
  out[n] = -1;
  return n;
}

// Fire -------------------------------------------------------------------------------------------

void soldier_fire_loadout(actor *a, int tracking) {
  const ai_slot *s = soldier_slot(a);
  if (!s) return;
  fire_real(a, tracking, lesson_holds() ? 0 : s->shot_hits);
}

void soldier_fire_burst(actor *a, int tracking) {
  // About one burst shot in 32 may hit, whatever soldier_retarget stored in shot_hits. One draw
  // covers both hands.
  const int hits = rnd_below(32) == 0 && !lesson_holds() ? 1 : 0;
  fire_real(a, tracking, hits);
}

// Makes sound and flash but no shot. It neither asks whether the soldier is passive nor sets the
// fired mark.
void soldier_fire_simple(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s) return;
  each_hand(a, [&](bool, vec3 at) {
    if (s->shot_row < 0) return;
    soldier_fire_sound(a);
    shot_row_flash(a, &at, s->shot_row);
  });
}

void shot_row_flash(actor *a, const vec3 *position, int row) {
  const int kind = eshot_row_flash_kind(row);
  if (kind == -1 || !a || !position) return;
  const m3d_angles ang{a->world_rot.x * kDegToRad, a->world_rot.y * kDegToRad,
                       a->world_rot.z * kDegToRad};
  vec3 dir{};
  m3d_angles_to_dir(&ang, &dir);
  fx_spawn_muzzle_flash(position, &dir, kind);
}

// Fires from the right hand alone at the player given by the caller, leaving the slot's target and
// hit flag out of it.
void soldier_fire_at_player(actor *a, int player) {
  ai_slot *s = soldier_slot(a);
  if (!s || soldier_is_passive(a) || s->right_weapon < 0 || s->shot_row < 0) return;
  const vec3 at = muzzle(a, true);
  soldier_fire_sound(a);
  eshot_fire(a, s->shot_row, player, &at, nullptr, 0.08f, 1);
}

void soldier_throw_grenade(actor *a) {
  if (!soldier_slot(a) || soldier_is_passive(a)) return;
  int list[5];
  if (playing_players(list) == 0) return;  // nobody to throw at
  // Read before the hands are emptied, while the model still holds what it was throwing. The
  // slot's weapon ids stay unchanged by the throw.
  const vec3 at = muzzle(a, true);
  actor_weapons_attach(a->model, -1, -1);
  eshot_throw_grenade(a, random_playing(), &at, nullptr, 1);
}

void soldier_fire_rocket(actor *a) {
  if (!soldier_slot(a) || soldier_is_passive(a)) return;
  int list[5];
  // Needed because random_playing falls back to player 0 when nobody plays.
  if (playing_players(list) == 0) return;
  const vec3 at = muzzle(a, true);
  const int p = random_playing();
  soldier_fire_sound(a);
  switch (game_get_stage_id()) {
  case 2: eshot_fire_rocket_lesson(a, p, &at, nullptr, 1); break;
  case 13: eshot_fire_rocket_slow(a, p, &at, nullptr, 1); break;
  default: eshot_fire_rocket(a, p, &at, nullptr, 1); break;
  }
}

void soldier_melee_hit(actor *a) {
  int best = -1;
  float best_d = 50.0f;
  for (int i = 0; i < 4; ++i) {
    if (!player_is_playing(i)) continue;
    vec3 p{};
    player_get_position(i, &p);
    const float dx = p.x - a->world_pos.x, dy = p.y - a->world_pos.y, dz = p.z - a->world_pos.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Strictly nearer wins, so only players under 50 units are reached and the lower number wins a
    // tie.
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  if (best >= 0) player_take_hit(best, a->placement.move == 0 ? 3 : 4);
}

void target_fire(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s || soldier_is_passive(a)) return;
  s->fired = 1;
  int target = player_get_leader();
  if (target < 0 || target > 3 || !player_is_playing(target)) {
    target = -1;
    const int from = rnd_below(4);
    // Without a playing leader the search starts at a random player and wraps round. Starting at 2
    // with only player 1 playing, it tries 2, 3, 0 and then 1.
    for (int k = 0; k < 4 && target < 0; ++k)
      if (player_is_playing((from + k) % 4)) target = (from + k) % 4;
  }
  if (target < 0) return;  // nobody plays
  each_hand(a, [&](bool right, vec3 at) {
    if (s->shot_row < 0) return;
    soldier_fire_sound(a);
    eshot_fire(a, s->shot_row, target, &at, nullptr, right ? 0.16f : 0.12f, 1);
  });
}

void target_fire_spread(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s || soldier_is_passive(a)) return;
  s->fired = 1;
  each_hand(a, [&](bool, vec3 at) {
    // Each hand draws its own player from all four, playing or not. Only a shot that happens to go
    // to ally_player carries the hit flag.
    const int p = rnd_below(4);
    if (s->shot_row < 0) return;
    soldier_fire_sound(a);
    eshot_fire(a, s->shot_row, p, &at, nullptr, 0.12f, p == s->ally_player ? 1 : 0);
  });
}

void target_fire_arc(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s || soldier_is_passive(a)) return;
  int list[5];
  if (playing_players(list) == 0) return;
  each_hand(a, [&](bool, vec3 at) {
    // Each hand picks its own playing player, so two armed hands may aim at different ones.
    const int p = random_playing();
    if (s->shot_row < 0) return;
    soldier_fire_sound(a);
    eshot_fire_rocket_short(a, p, &at, nullptr, 1);
  });
}

// Sounds -------------------------------------------------------------------------------------------

void soldier_fire_sound(actor *a) {
  const ai_slot *s = soldier_slot(a);
  if (!s) return;
  static const int kFar[3][2] = {{140, 146}, {141, 147}, {139, 145}};
  static const int kNear[3][2] = {{137, 143}, {138, 144}, {136, 142}};
  const int c = s->shot_row == 6 ? 0 : (s->shot_row == 2 ? 1 : 2);
  // The counters are shared by all soldiers, so two firing in turn with row 6 nearby sound 137,
  // then 143. The turn advances even when the shooter is off screen and nothing is heard.
  const int e = g_sound_turn[c] % 2;
  soldier_sound(a, kFar[c][e], kNear[c][e]);
  g_sound_turn[c] = (g_sound_turn[c] + 1) & 0xFFFF;
}

void soldier_fire_sound_reset() { g_sound_turn[0] = g_sound_turn[1] = g_sound_turn[2] = 0; }

int soldier_pan(int x) {
  x = x < 0 ? 0 : (x >= 1280 ? 1279 : x);
  // Maps the 1280-pixel width to 1..127: 0 gives 1, 640 gives 64 and 1279 gives 127.
  const int pan = 1 + static_cast<int>(static_cast<float>(x) * 0.09921875f);
  return pan > 127 ? 127 : pan;
}

void soldier_sound(actor *a, int far_sound, int near_sound) {
  if (!a) return;
  int x = 0, y = 0;
  // An actor that can't be placed on the screen makes no sound, since the pan comes from its
  // screen column.
  if (!gfx_world_to_screen(0, &a->world_pos, &x, &y)) return;
  const int pan = soldier_pan(x);
  const ai_slot *s = soldier_slot(a);
  const int id = s && s->far ? far_sound : near_sound;
  snd_play_se(id);
  SetPanpot(id, pan);
}

void soldier_body_fall_sound(actor *a) {
  ground_hit g{};
  const int found = hit_ground_probe(a->world_pos.x, a->world_pos.y, a->world_pos.z, a->display, &g);
  if (found && g.material == 4) soldier_sound(a, 159, 158);
  else soldier_sound(a, 157, 156);
}

// Dropped weapons ----------------------------------------------------------------------------------

void soldier_drop_weapons(actor *a) {
  if (!a->model) return;
  static const char *const kJoints[2] = {"N_lweapon", "N_rweapon"};
  for (const char *name : kJoints) {
    model_joint *j = obj_find_joint(a->model, name);
    if (!j) continue;
    // Taken from the joint itself, so a hand that was emptied earlier drops nothing.
    const uint32_t model = j->attached;  // the weapon put on the hand
    if (model == mdl_no_model) continue;
    pose w{};
    if (!actor_links_joint_world(a->model, j, &w)) continue;
    display_object *d = dlist_create_object(weapon_drop_update, nullptr, dlist_draw_model);
    if (!d) continue;
    d->work = dlist_alloc_work(0);
    if (!dlist_work_as<weapon_drop_work, 0>(d->work)) {
      dlist_free_object(d);
      continue;
    }
    weapon_drop_init(d, w, model, a->world_pos.y);
    // Done last, so a failure above leaves the weapon on the hand. Once cleared, a second call
    // finds no model and can't drop it twice.
    obj_set_joint_model(a->model, name, mdl_no_model);
  }
}

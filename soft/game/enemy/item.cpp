// Item pickups: floating icons placed by the enemy sets or dropped by dying soldiers; the choice
// of what a placement becomes, the spin, the time-out and the hand-over to the player who shot it.
#include "enemy/enemy.h"
#include "enemy/item_local.h"

#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/soldier.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/model_table.h"
#include "gfx/object.h"
#include "gfx/prim2d.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {

// Takes an item from a hidden placement to its pick-up. item_init hides the actor, item_wait holds
// it until its start condition and lets the choice rules keep, change or remove it, item_main
// shows it as a spinning, shootable billboard for a limited time, and item_dead credits the player
// who shot it. The rules work on one snapshot of the players' statistics, and a zero result means
// the item goes away. The display object's work block carries the spin and size between the
// actor's frames and the draw. g_drop allows one soldier-dropped item at a time through its lock.
constexpr float kPi = 3.14159265358979f;

struct item_kind_row {
  const char *name, *model;
  int32_t id;
};
// Indexed by item kind, which is not the id given to the HUD: kind 1 has id 11, and kinds 0 and 21
// share id 20. The numbers passed to become() are indices here, so reordering rows changes the
// choice rules.
constexpr item_kind_row kKinds[item_kinds] = {
    {"LIFE UP", "ZL_LIFE", 20},        {"20 SCOPE", "ZL_SNP", 11},      {"SUB MACHINE GUN", "ZL_MCGSB", 6},
    {"RPG", "ZL_BOZIA", 9},            {"3BURST", "ZL_3BURST", 3},      {"SHOT GUN", "ZL_STG", 7},
    {"FULL AUTO", "ZL_FLA", 4},        {"SHIELD REPAIR", "ZL_REPAIR", 21}, {"RPG2", "ZL_BOZIB", 10},
    {"40 SCOPE", "ZL_SNPPWR", 12},     {"MACHINE GUN", "ZL_MCG", 5},    {"AUTO SHOT GUN", "ZL_STGFLA", 8},
    {"ASSULT SSR", "ZL_SSR", 1},       {"SILENCER", "ZL_SILENT", 2},    {"HOMING 1", "ZL_STINA", 13},
    {"HOMING 2", "ZL_STINB", 14},      {"STUN GRENADE", "ZL_GRNSTN", 16}, {"HAND GRENADE", "ZL_GRNHND", 15},
    {"FLARE BOM", "ZL_BOMBFL", 17},    {"SMOKE BOM", "ZL_BOMBSM", 18},  {"XXX", "ZL_ICBM", 19},
    {"LIFE UP", "ZL_LIFE", 20},        {"GAS MASK", "ZL_MASK", 22},     {"FIRST NAME", "ZL_LIFE", 23},
};

// The single dropped item: the placement it was built from, the actor that dropped it, and a lock
// that is non-zero while that item is outstanding.
struct drop_state {
  enemy_placement placement;
  actor *owner;
  int32_t lock;
};
drop_state g_drop{};

item_record *record(actor *a) { return actor_work<item_record>(a); }

item_display *display_rec(display_object *d) {
  return d ? dlist_work_as<item_display, item_display_work>(d->work) : nullptr;
}

// Clearing the draw callback keeps the billboard from being drawn while the actor waits for its
// deletion.
void remove_item(actor *a) {
  actor_hide(a);
  if (a->display) a->display->draw = nullptr;
  actor_set_state(a, st_delete);
}

uint32_t stage_count(int p, int counter, int bank = kBankStage) {
  const player_stats *s = stats_get_record(p);
  return s ? s->bank[bank][counter] : 0;
}

// What the choice reads of the players.
struct choice_inputs {
  // R is one random draw below 1000 shared by the rules, C is 1 if a player has an active card, P
  // counts the playing players and B is a bonus growing with P. S sums special kills over all
  // player slots, T human kills over playing ones only.
  int R, C, S, P, B, T;
};
choice_inputs read_inputs() {
  choice_inputs in{};
  in.R = rnd_below(1000);
  for (int p = 0; p < kPlayers; ++p) {
    if (player_card_active(p)) in.C = 1;
    in.S += static_cast<int>(stage_count(p, kStatSpecialKill));
    if (player_is_playing(p)) {
      ++in.P;
      in.T += static_cast<int>(stage_count(p, kStatKillHuman));
    }
  }
  static constexpr int kBonus[5] = {0, 0, 5, 20, 40};
  // Clamped to the table: one player gives 0, two give 5, three 20, and four or more 40.
  in.B = kBonus[in.P > 4 ? 4 : in.P];
  return in;
}
bool young_player(int limit) {
  for (int p = 0; p < kPlayers; ++p)
    if (player_is_playing(p) && stage_count(p, kStatPlayFrames) < static_cast<uint32_t>(limit)) return true;
  return false;
}
// Also true when nobody is playing; homing_rule rules that case out before it asks.
bool all_playing_hold(int weapon) {
  for (int p = 0; p < kPlayers; ++p)
    if (player_is_playing(p) && !player_owns_weapon(p, weapon)) return false;
  return true;
}

// Becomes kind k: the record, the placement's ACT NO and the model.
int become(actor *a, int k) {
  record(a)->kind = static_cast<int16_t>(k);
  a->placement.act_no = static_cast<uint8_t>(k);
  if (a->display) a->display->model = mdl_find_model("GCMN", kKinds[k].model);
  return 1;
}
// The scope rule: the kind only changes, the ACT NO stays.
int scope_rule(actor *a, const choice_inputs &in) {
  // A scope appears only in stage 2, while game_no_sniper_owned holds and some player has under
  // 1800 frames in the stage. A lone player with a card and special kills keeps the placed kind;
  // any other lone player gets kind 1, so a placed 9 is lowered. Two or more players get nothing.
  if (game_get_stage_id() != 2 || !game_no_sniper_owned() || !young_player(1800)) return 0;
  if (in.C && in.S > 0) return in.P == 1 ? 1 : 0;
  if (in.P != 1) return 0;
  record(a)->kind = 1;
  if (a->display) a->display->model = mdl_find_model("GCMN", kKinds[1].model);
  return 1;
}
// Passes when the shared draw is below x, in thousandths: kind 8 with cards and three players has
// x = 20 + 30, or 5 percent. A failed drop frees the lock at once so another soldier may drop
// something.
int chance(const actor *a, const choice_inputs &in, int x) {
  if (in.R < x) return 1;
  if (a->placement.move == 2) g_drop.lock = 0;
  return 0;
}
// The first playing card holder still early enough decides. At 2000 frames with special kills the
// result is kind 12, without them 13; at 2400 it is 13 either way; from 2700 the next player is
// tried.
int silencer_rule(actor *a, const choice_inputs &in) {
  if (game_get_stage_id() != 1) return 0;
  for (int p = 0; p < kPlayers; ++p) {
    if (!player_is_playing(p) || !player_card_active(p)) continue;
    const uint32_t frames = stage_count(p, kStatPlayFrames);
    if (frames < 2100 && in.S > 0) return become(a, 12);
    if (frames < 2700) return become(a, 13);
  }
  return 0;
}
int homing_rule(actor *a, const choice_inputs &in) {
  if (game_get_stage_id() != 4 || in.P == 0 || in.S <= 0) return 0;
  // The upgrade to kind 15 needs a card and weapon 13 in every playing player's hands; otherwise
  // the placed kind stays.
  if (in.C && all_playing_hold(13)) return become(a, 15);
  return 1;
}
int special_kills_total() {
  int n = 0;
  for (int p = 0; p < kPlayers; ++p) n += static_cast<int>(stage_count(p, kStatSpecialKill, kBankTotal));
  return n;
}

// Returns 1 to show the item, possibly after become() changed it, and 0 to remove it. Most kinds
// are tied to one stage.
int choose_with_cards(actor *a, int kind, const choice_inputs &in) {
  const int stage = game_get_stage_id();
  switch (kind) {
  case 0: case 21: return in.R < 500 ? 1 : 0;
  case 1: case 9: return scope_rule(a, in);
  case 2: case 3: case 7: case 18: return 1;
  case 4: case 6:
    if (stage != 12 || in.S <= 0) return 0;
    // With 30 human kills and a card this gives kind 6; 30 without a card or 22 with one gives
    // kind 4; 19 or fewer gives nothing.
    if (in.C && in.T > 24) return become(a, 6);
    return in.T > 19 ? become(a, 4) : 0;
  case 5: case 11:
    if (stage != 9) return 0;
    if (in.T > 24 && in.C) return become(a, 11);
    // From 20 kills the placed kind stays, below that it becomes kind 2, so in stage 9 something
    // always appears.
    return in.T > 19 ? 1 : become(a, 2);
  case 8: return in.C ? chance(a, in, in.B + 30) : 0;
  case 10: return stage == 7 ? 1 : 0;
  case 12: case 13: return silencer_rule(a, in);
  case 14: case 15: return homing_rule(a, in);
  case 16: return stage == 3 && !game_hostage_shot() ? 1 : 0;
  case 17: return stage == 14 && in.S > 0 ? 1 : 0;
  case 19: return in.C ? chance(a, in, in.B + 50) : 0;
  case 20: return stage == 7 && in.C && special_kills_total() > 7 ? 1 : 0;
  case 22: case 23:
    if (stage != 13 || actor_surprise_shown()) return 0;
    return in.C && in.S > 0 ? become(a, 23) : 1;
  default: return 0;
  }
}

int choose_without_cards(actor *a, int kind, const choice_inputs &in) {
  switch (kind) {
  case 0: case 3: case 7: case 18: case 21: return 1;
  case 8: return chance(a, in, in.B + 20);
  case 19: return chance(a, in, in.B + 30);
  case 1: case 9: case 14: case 15: case 16: case 17: return choose_with_cards(a, kind, in);
  default:
    // Bands of the draw: 0 gives kind 20, 1 to 9 kind 12, then nothing up to B + 199. With two
    // players that gap is 10 to 204, and from 205 it is kind 2 two times in three, else kind 10.
    if (in.R == 0) return become(a, 20);
    if (in.R < 10) return become(a, 12);
    if (in.R < in.B + 200) return 0;
    return become(a, rnd_below(3) ? 2 : 10);
  }
}

// The leader an item rides on; null when none (any other leader an item already rides counts).
bool leader_taken(const actor *leader, const actor *self) {
  // Items already heading for deletion do not count, so their leader is free for another one.
  for (int i = 0; i < actor_count; ++i) {
    const actor *o = actor_get(i);
    if (o && o != self && o->used && o->category == cat_i && o->state < st_delete &&
        actor_work<item_record>(const_cast<actor *>(o))->leader == leader)
      return true;
  }
  return false;
}

}  // namespace

const char *item_kind_name(int kind) { return kind >= 0 && kind < item_kinds ? kKinds[kind].name : "?"; }
int item_kind_id(int kind) { return kind >= 0 && kind < item_kinds ? kKinds[kind].id : -1; }
int item_drop_locked() { return g_drop.lock; }
void item_drop_reset() { g_drop = drop_state{}; }

// Drops the actor's own model, as the item is drawn through its display object, and keeps it
// unshootable while it waits.
void item_init(actor *a) {
  actor_hide(a);
  item_record *r = record(a);
  r->angle = 0.0f;
  r->kind = static_cast<int16_t>(actor_kind_number(a));
  if (a->model) {
    obj_delete(a->model);
    a->model = nullptr;
  }
  a->flags &= ~af_shootable;
  a->flags |= af_no_ground;
  actor_set_state(a, st_wait);
}

int item_choose(actor *a) {
  const choice_inputs in = read_inputs();
  const int kind = record(a)->kind;
  // Checked before the rules run because the kind is used as an index into kKinds.
  if (kind < 0 || kind >= item_kinds) return 0;
  return cardsess_region_has_cards() ? choose_with_cards(a, kind, in) : choose_without_cards(a, kind, in);
}

void item_wait(actor *a) {
  item_record *r = record(a);
  // Kinds 8 and 19 skip the placement's wait and go straight to the choice.
  if (r->kind == 8 || r->kind == 19) actor_set_state(a, st_main);
  else actor_wait_default(a);
  if (a->state != st_main) return;
  if (!item_choose(a)) {
    actor_hide(a);
    actor_set_state(a, st_delete);
    return;
  }
  display_object *d = a->display;
  if (!d) {
    actor_set_state(a, st_delete);
    return;
  }
  if (!d->work) {
    d->work = dlist_alloc_work(item_display_work);
    if (item_display *w = display_rec(d)) w->owner = a;
  }
  // Catches both a failed allocation and a work block of another type; the later steps use the
  // record without a null test.
  if (!display_rec(d)) {
    remove_item(a);
    return;
  }
  d->bias = 0.5f;
  d->update = item_display_update;
  d->draw = item_draw;
  d->model = mdl_find_model("GCMN", kKinds[r->kind].model);
  dlist_set_list(d, dlist_id_effects);
  item_set_size(d, 1.0f);
  display_rec(d)->height_scale = 1.0f;
  const enemy_placement &pl = a->placement;
  const int wt = pl.wait_type;
  r->leader = nullptr;
  // For these wait types the wait value names a leader, and without it the item is removed.
  if (wt == 4 || wt == 5 || wt == 8 || wt == 9) {
    r->leader = actor_find_by_id_here(pl.wait_value, a);
    if (!r->leader) {
      remove_item(a);
      return;
    }
  }
  if (pl.move == 1 || pl.move == 2) {
    actor *l = pl.move == 1 ? actor_find_by_id_here(pl.wait_value, a) : g_drop.owner;
    // A leader already gone does not cancel the item; it then appears at its own position, which
    // for a drop is where the soldier stood.
    if (l && (!l->used || l->state == st_delete)) l = nullptr;
    if (l) {
      r->leader = l;
      a->base.pos = {l->world_pos.x, l->world_pos.y + 1.2f, l->world_pos.z};
      actor_pose_update(a);
    }
  }
  // Must follow the move onto the leader, since item_main returns the item to this height every
  // frame.
  r->base_height = a->base.pos.y;
  if (r->leader && leader_taken(r->leader, a)) {
    remove_item(a);
    return;
  }
  // Stays hidden for the rest of this frame; item_main shows it.
  actor_hide(a);
}

void item_main(actor *a) {
  item_record *r = record(a);
  display_object *d = a->display;
  actor_show(a);
  if (++r->frames == 1) stage_trace("item shown: kind %d", r->kind);
  if (r->frames < 3) a->flags &= ~af_shootable;  // the actor pass sets it in every MAIN frame
  // Visible for 300 frames; the 301st removes it, as does a hidden HUD or a missing display
  // object.
  if (r->frames > 300 || hud_is_hidden() || !d) {
    actor_hide(a);
    actor_set_state(a, st_delete);
    return;
  }
  const item_display *w = display_rec(d);
  const float k = 180.0f / kPi;
  // The display object's angles are in radians, the actor's in degrees.
  a->base.rot = {d->rotation.x * k, d->rotation.y * k, d->rotation.z * k};
  float radius_sq = 0.0f, radius = 0.0f;
  mdl_get_model_bounds(d->model, &radius_sq, &radius);
  // The model radius times the size of the last draw, so the hit size passed below grows with the
  // icon as the camera distance does.
  d->bias = radius * (w ? w->draw_scale : 1.0f);
  const vec3 one{1, 1, 1};
  hit_event_add(d, &d->position, &d->rotation, 1, 19, hit_class_enemy_side, 2, 0, &one, d->bias);
  if (game_get_stage_id() == 14) {
    a->base.pos.y = r->base_height;
  } else {
    ground_hit g{};
    // Starts again from the stored height so an earlier lift does not persist, then keeps 1.2
    // above the ground: base 5.0 over ground 4.5 gives 5.7, over ground 3.0 it stays 5.0.
    a->base.pos.y = r->base_height;
    if (hit_ground_probe(a->base.pos.x, a->base.pos.y, a->base.pos.z, d, &g) && a->base.pos.y < g.height + 1.2f)
      a->base.pos.y = g.height + 1.2f;
  }
  r->angle += 8.0f;
  // The draw reads the angle from the display record, so it has to be copied there.
  if (item_display *wd = display_rec(d)) wd->spin_angle = r->angle;
  if (game_get_stage_id() == 2) {
    int x = 0, y = 0;
    if (gfx_world_to_screen(0, &d->position, &x, &y) == 1)
      prim2d_queue_model(static_cast<float>(x), static_cast<float>(y - 80), 0.0f,
                         mdl_find_model(hud_common_pack(), "ZL_UTE"), 0xFFFFFFFFu, 6);
  }
}

int32_t item_display_update(display_object *d) {
  if (const item_display *w = display_rec(d)) d->scale.y = w->height_scale;
  return 0;
}

// Imitates turning on a flat billboard by narrowing its width with the sine of the spin: at 30
// degrees and size 2 it is 1 wide and 2 high, at 0 or 180 edge-on.
void item_set_size(display_object *d, float s) {
  item_display *w = display_rec(d);
  if (!w) return;
  const float spin = std::fabs(std::sin(w->spin_angle * kPi / 180.0f));
  d->scale = {spin * s, s, s};
}

void item_draw(display_object *d) {
  item_display *w = display_rec(d);
  if (!w) return;
  pose c;
  gfx_get_camera_pose(&c, camera_id{0});
  const float dx = d->position.x - c.pos.x, dy = d->position.y - c.pos.y, dz = d->position.z - c.pos.z;
  // Scaling with the distance from camera 0 offsets perspective, so the icon keeps about the same
  // size on screen; at distance 8 the scale is 2.
  w->draw_scale = 0.25f * std::sqrt(dx * dx + dy * dy + dz * dz);
  item_set_size(d, w->draw_scale);
  dlist_draw_billboard(d);
}

// Step 0 reports the pick-up once, with the HUD id instead of the kind. Step 1 spins six times
// faster than item_main for 20 frames, and the next step removes the item.
void item_dead(actor *a) {
  item_record *r = record(a);
  switch (a->step) {
  case 0:
    stage_trace("item collected: kind %d by player %d", r->kind, a->last_hitter);
    hud_item_pickup(a->last_hitter, item_kind_id(r->kind));
    r->dead_frames = 0;
    actor_next_step(a);
    break;
  case 1:
    r->angle += 48.0f;
    if (a->display)
      if (item_display *w = display_rec(a->display)) w->spin_angle = r->angle;
    if (++r->dead_frames >= 20) actor_next_step(a);
    break;
  default:
    remove_item(a);
    break;
  }
}

void item_delete(actor *a) {
  // MOVE 2 marks a dropped item; a placed one must leave the lock alone.
  if (a->placement.move == 2) g_drop.lock = 0;
  actor_hide(a);
}

// Ignored while an earlier drop is outstanding. Otherwise builds an actor by hand from a placement
// made here, at the dropping actor's position, and leaves it in INIT.
void item_drop(actor *a, int kind) {
  if (g_drop.lock || !a || kind < 0 || kind >= item_kinds) return;
  enemy_placement &p = g_drop.placement;
  p = enemy_placement{};
  p.category = cat_i;
  p.move = 2;
  p.act_no = static_cast<uint8_t>(kind);
  p.wait_type = 0;
  p.wait_value = 0;
  g_drop.owner = a;
  actor *n = actor_alloc();
  // Returns before the lock is taken, so a full actor pool does not block later drops.
  if (!n) return;
  const area_block *area = actor_area();
  n->display = actor_create_objects(n, &p);
  n->shadow = nullptr;
  n->used = 1;
  n->category = cat_i;
  n->hit_points = 1;
  n->state = st_init;
  n->spawn_path_id = area->path_id;
  n->spawn_marker_index = area->marker_index;
  n->spawn_area = area->area_marker;
  n->placement = p;
  // Points at the actor's own copy because the next drop overwrites g_drop.placement.
  n->placement_ptr = &n->placement;
  n->path_points = nullptr;
  n->wait_counter = n->point_counter = n->path_index = 0;
  n->work_ptr = n->work;
  n->work_size = actor_work_bytes;
  n->category_slot = -1;
  n->base.pos = a->world_pos;
  actor_kind_install(n, kind);
  actor_pose_update(n);
  g_drop.lock = 1;
}

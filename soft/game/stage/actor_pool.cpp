// The 128 actor records: allocation, reset, stage start, leader links and release.
#include "stage/actor.h"

#include "effect/fx.h"
#include "enemy/enemy.h"
#include "gfx/dlist.h"
#include "stage/actor_kinds.h"
#include "stage/area_progress.h"
#include "stage/difficulty.h"
#include "core/sound.h"

#include <cstring>

namespace {
// Keeps the actors in one fixed array, where used marks a live record and an actor's slot is its
// index. Leaders and riders form trees inside that array: a leader points to its first rider, and
// the riders are chained through their sibling links. Deleting a record frees what it owns, takes
// it out of its tree and gives back its category slot. The bulk deletes scan the array and pick
// either single records or whole trees.
actor g_actors[actor_count];
}

actor *actor_pool() { return g_actors; }
actor *actor_get(int slot) { return slot >= 0 && slot < actor_count ? &g_actors[slot] : nullptr; }

int actor_used_count() {
  int n = 0;
  for (const actor &a : g_actors) n += a.used ? 1 : 0;
  return n;
}

// The record points into itself, so these pointers must be set again after every clear. A
// category_slot of -1 means that no slot is held.
void actor_zero_fill(actor *a) {
  std::memset(static_cast<void *>(a), 0, sizeof *a);
  a->work_size = actor_work_bytes;
  a->work_ptr = a->work;
  a->placement_ptr = &a->placement;
  a->category_slot = -1;
}

// The record comes back cleared but not marked: until the caller sets used, the next call returns
// the same one.
actor *actor_alloc() {
  for (int i = 0; i < actor_count; ++i) {
    actor *a = &g_actors[i];
    if (a->used) continue;
    actor_zero_fill(a);
    a->slot = static_cast<int16_t>(i);
    return a;
  }
  return nullptr;
}

// This forgets display objects and models without freeing them, so live actors have to be deleted
// beforehand.
void actor_reset_all() {
  for (int i = 0; i < actor_count; ++i) {
    actor_zero_fill(&g_actors[i]);
    g_actors[i].slot = static_cast<int16_t>(i);
  }
  ai_slot_clear_all();
  vehicle_slot_clear_all();
  effect_slot_clear_all();
  eshot_stage_reset();
  diff_pressure_stage_reset();
  eshot_reset_marked_shot();
  actor_surprise_clear();
}

void actor_stage_start() {
  actor_reset_all();
  actor_enemy_set_load();
  missile_stage_reset();
  mission_target_stage_reset();
  ally_route_reset();
  actor_stage_script_init();
  area_progress_reset();
  obj_unfreeze_all();
  actor_unfreeze();
}

// Leaders and riders ----------------------------------------------------------------------------

void actor_detach(actor *a) {
  if (!a || !a->leader) return;
  if (a->prev_sibling) a->prev_sibling->next_sibling = a->next_sibling;
  else a->leader->first_rider = a->next_sibling;
  if (a->next_sibling) a->next_sibling->prev_sibling = a->prev_sibling;
  a->leader = a->prev_sibling = a->next_sibling = nullptr;
}

void actor_attach(actor *a, actor *leader) {
  if (!a || !leader || a == leader) return;
  for (actor *l = leader; l; l = l->leader)
    if (l == a) return;  // would make a loop
  actor_detach(a);
  a->leader = leader;
  // The walk ends on the link that holds null, either first_rider or the last rider's
  // next_sibling, so riders keep the order in which they were attached.
  actor **tail = &leader->first_rider;
  actor *prev = nullptr;
  while (*tail) {
    prev = *tail;
    tail = &(*tail)->next_sibling;
  }
  *tail = a;
  a->prev_sibling = prev;
}

namespace {
void free_display(display_object **d) {
  if (*d) dlist_free_object(*d);
  *d = nullptr;
}
}  // namespace

// Frees the record's objects and slot; it also unlinks the actor from its leader and turns its
// riders into roots, so that no chain keeps a freed record.
void actor_delete(actor *a) {
  if (!a) return;
  while (a->first_rider) actor_detach(a->first_rider);
  actor_detach(a);
  if (a->attached_effect) fx_remove(static_cast<display_object *>(a->attached_effect));
  a->attached_effect = nullptr;
  free_display(&a->display);
  if (a->model) obj_delete(a->model);
  a->model = nullptr;
  free_display(&a->display2);
  actor_shadow_release(a);
  free_display(&a->shadow);
  free_display(&a->extra[0]);
  free_display(&a->extra[2]);
  free_display(&a->extra[1]);
  // The hook runs once the model and display objects are gone, but while placement, category slot
  // and used are still valid.
  if (a->on_delete) a->on_delete(a);
  switch (a->placement.category) {
  case cat_er: case cat_pr: case cat_nr: ai_slot_release(a); break;
  case cat_eo: case cat_po: case cat_no: vehicle_slot_release(a); break;
  case cat_ef: effect_slot_release(a); break;
  default: break;
  }
  a->used = 0;
  a->category_slot = -1;
}

void actor_delete_tree(actor *a) {
  if (!a) return;
  if (a->looping_sound && a->placement.act_no == 18) {
    snd_play_se(46);
    a->looping_sound = 0;
  }
  // Riders go before their leader, because actor_delete would otherwise turn them into roots. The
  // sibling call lets the first rider's call cover the whole chain.
  if (a->first_rider) actor_delete_tree(a->first_rider);
  if (a->next_sibling) actor_delete_tree(a->next_sibling);
  actor_delete(a);
}

void actor_delete_all() {
  for (actor &a : g_actors)
    if (a.used) actor_delete(&a);
}

void actor_delete_all_trees() {
  for (actor &a : g_actors)
    if (a.used && !a.leader) actor_delete_tree(&a);
}

// Works on single records: a rider from the current area outlives a leader from another one and
// becomes a root.
void actor_delete_other_areas() {
  uint8_t area = actor_area()->area_marker;
  for (actor &a : g_actors)
    if (a.used && a.spawn_area != area) actor_delete(&a);
}

namespace {
// -1 matches everything: (-1, 5) picks id 5 in any category.
bool matches(const actor &a, int category, int id) {
  return (category == -1 || a.placement.category == category) && (id == -1 || a.placement.id == id);
}
}  // namespace

void actor_delete_old_by_id(int category, int id) {
  uint8_t area = actor_area()->area_marker;
  for (actor &a : g_actors)
    if (a.used && a.spawn_area != area && matches(a, category, id)) actor_delete_tree(&a);
}

void actor_delete_by_id(int category, int id) {
  for (actor &a : g_actors)
    if (a.used && matches(a, category, id)) actor_delete_tree(&a);
}

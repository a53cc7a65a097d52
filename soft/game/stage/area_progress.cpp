// Area progress and the area-clear tests.
#include "stage/area_progress.h"

#include "game/campath.h"
#include "game/game_flow.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"

namespace {
area_progress_block g_ap{};

bool old_area_rule() {
  const int s = game_get_stage_id();
  return s == 0 || s == 12 || s == 14;
}

// Whether a used actor holds the clear test of `mode`.
bool counts(const actor &a, int mode) {
  if (!a.used || a.deleted || a.not_counted) return false;
  if (a.state != st_init && a.state != st_wait && a.state != st_main) return false;
  const bool waiting = a.state == st_init || a.state == st_wait;
  if (waiting && a.placement.wait_type == 11) return false;
  const int row = a.placement.act_no;
  const bool er = a.category == cat_er, eo = a.category == cat_eo;
  if (er && row == 62) return false;
  if (eo && row == 18 && waiting) return false;
  const bool eo_here = eo && (!old_area_rule() || a.spawn_area == actor_area()->area_marker);
  switch (mode) {
  case 0:
    return er || eo_here;
  case 1:
    return eo_here;
  case 2:
    return er;
  case 3:
    return (er || eo) && a.placement.id == g_ap.target_id;
  default:
    return false;
  }
}
}  // namespace

const actor_kind ap_kinds[4] = {
    {ap_setup_gate, ap_frame_gate, 0},
    {ap_setup_gate, ap_frame_gate, 1},
    {ap_setup_gate, ap_frame_gate, 2},
    {ap_setup_hold, ap_frame_hold, 3},
};

area_progress_block *area_progress() { return &g_ap; }
void area_progress_reset() { g_ap = area_progress_block{}; }

int actor_area_clear_mode(int mode) {
  const actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i)
    if (counts(pool[i], mode)) return 0;
  return 1;
}
int actor_area_clear() { return actor_area_clear_mode(0); }
int actor_area_clear_objects() { return actor_area_clear_mode(1); }

int actor_area_may_advance() {
  int a = g_ap.mode != 0 ? g_ap.may_advance : actor_area_clear_mode(old_area_rule() ? 2 : 0);
  if (g_ap.force) {
    g_ap.force = 0;
    a = 1;
  }
  return g_ap.block == 1 ? 0 : a;
}

int actor_get_ceasefire() { return g_ap.cease_fire; }
int area_cease_fire() { return g_ap.cease_fire; }
void actor_set_ceasefire() { g_ap.cease_fire = 1; }
void actor_area_force_next() {
  g_ap.force = 1;
  g_ap.block = 0;
}
void actor_area_block() { g_ap.block = 1; }

void ap_init(actor *a) {
  if (g_ap.mode != 0) {
    actor_set_state(a, st_delete);
    return;
  }
  if (a->kind && a->kind->setup) a->kind->setup(a);
  a->placement.delete_cond = 2;  // NEXT
  actor_set_state(a, st_main);
}

void ap_setup_gate(actor *a) {
  g_ap.mode = 1;
  g_ap.target_id = g_ap.count_limit = a->placement.buka;
  g_ap.duration = a->placement.duration;
}

void ap_frame_gate(actor *a) {
  switch (a->kind ? a->kind->variant : 0) {
  case 0:
    g_ap.cease_fire = 0;
    break;
  case 1:
    g_ap.cease_fire = campath_arrived() ? 0 : 1;
    break;
  default:
    g_ap.cease_fire = g_ap.timer < g_ap.duration;
    g_ap.timer += 2;
    break;
  }
  const int move = a->placement.move;
  if (move <= 3) {
    if (actor_area_clear_mode(move)) g_ap.may_advance = 1;
  } else if (move == 4) {
    g_ap.may_advance = ap_count_step();
  } else {
    g_ap.may_advance = move == 5 ? 0 : 1;
  }
}

int ap_count_step() {
  const int reached = g_ap.count >= g_ap.count_limit;
  ++g_ap.count;
  return reached;
}

void ap_setup_hold(actor *a) {
  g_ap.mode = 2;
  g_ap.duration = a->placement.duration;
  g_ap.cease_fire = 1;
  g_ap.may_advance = 1;
  actor_hold_clear();
}

void ap_frame_hold(actor *a) {
  if (game_get_stage_id() == 3) {
    actor_set_state(a, st_delete);
    return;
  }
  if (g_ap.timer >= g_ap.duration) {
    actor_hold_start();
    actor_set_state(a, st_delete);
  }
  g_ap.timer += 2;
}

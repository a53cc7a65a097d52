// The soldier actor: slots, the common and family setups, MAIN, DEAD and DELETE, the per-frame
// routines that run the step tables, the lesson freeze, ground dust and the marker finish.
#include "enemy/soldier_local.h"

#include "effect/fx.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/display.h"
#include "gfx/object.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"
#include "stage/hit_probe.h"

#include <cmath>
#include <cstring>

namespace {

using step_fn = int (*)(actor *);

// Foot soldier steps 0-5.
constexpr step_fn kFootSteps[6] = {foot_enter, foot_walk, foot_attack_start, foot_attack,
                                   soldier_runoff_start, soldier_runoff};
constexpr step_fn kDeathSteps[2] = {soldier_fall_start, soldier_fall};
constexpr step_fn kBlastSteps[2] = {soldier_blown_start, soldier_blown};

void set_step_result(actor *a, int next) { soldier_store_step(a, next); }

// The display visible; characters that are not frozen run one step.
template <class F> void run_frame(actor *a, F &&step) {
  if (soldier_frame_ready(a)) set_step_result(a, step(a));
}

// A step outside the table gives -1, which soldier_store_step turns into DELETE.
int table_step(actor *a, const step_fn *table, int count) {
  if (a->step < 0 || a->step >= count || !table[a->step]) return -1;
  return table[a->step](a);
}

void lesson_shootable(actor *a) {
  if (actor_lesson_done() && a->frozen) {
    a->frozen = 0;
    obj_resume(a->model);
  }
}

}  // namespace

// Slots and shared facts -----------------------------------------------------------------------

void soldier_store_step(actor *a, int next) {
  if (next != a->step && stage_trace_on())
    stage_trace("slot %d id %d step %d -> %d", a->slot, a->placement.id, a->step, next);
  // A negative step is how a step routine asks for removal; it is not stored, the step goes back
  // to 0 instead.
  if (next < 0) {
    a->step = 0;
    actor_set_state(a, st_delete);
    return;
  }
  a->step = static_cast<int16_t>(next);
}

// The display is made active before the tests, so a frozen soldier stays visible though his steps
// stand still.
bool soldier_frame_ready(actor *a) {
  if (a->display) a->display->flags |= dobj_active;
  if (!soldier_is_character(a) || a->frozen) return false;
  if (!soldier_slot(a)) {  // no slot: no steps (the setup already asked for DELETE)
    actor_set_state(a, st_delete);
    return false;
  }
  return true;
}

// Clears the slot but does not claim it: the caller has to set in_use, or the next call hands out
// the same slot. Returns -1 when all are taken.
int ai_slot_alloc() {
  for (int i = 0; i < ai_slot_count; ++i) {
    ai_slot *s = ai_slot_get(i);
    if (!s->in_use) {
      *s = ai_slot{};
      return i;
    }
  }
  return -1;
}

ai_slot *soldier_slot(const actor *a) {
  ai_slot *s = a ? ai_slot_get(a->category_slot) : nullptr;
  return s && s->in_use ? s : nullptr;
}

int soldier_variant(const actor *a) {
  const actor_kind *k = actor_kind_of(a);
  return k ? k->variant : 0;
}

bool soldier_is_character(const actor *a) {
  return a->placement.category == cat_er || a->placement.category == cat_pr ||
         a->placement.category == cat_nr;
}
bool soldier_is_passive(const actor *a) {
  return a->placement.category == cat_pr || a->placement.category == cat_nr;
}
int soldier_path_n(const actor *a) { return actor_path_count(a); }

// Setup ------------------------------------------------------------------------------------------

void soldier_setup(actor *a) {
  if (a->placement.byte23 && a->model) {
    obj_change_type(a->model, "ENEMY01");
    obj_set_variation(a->model, 4);
  }
  // WAIT is set before the slot is sought, so a failed setup can overwrite it with DELETE; the
  // family setups test for that state before they give out weapons.
  actor_set_state(a, st_wait);
  a->step = 0;
  if (!soldier_is_character(a)) return;
  const int slot = ai_slot_alloc();
  a->category_slot = slot;
  // When no slot was free, -1 goes in here, and the null check below depends on ai_slot_get giving
  // null for it.
  ai_slot *s = ai_slot_get(slot);
  if (!s) {
    actor_set_state(a, st_delete);
    return;
  }
  s->in_use = 1;
  s->target_point = 1;
  s->trigger_frame = static_cast<int16_t>(prog_trigger_frame(a->placement.act_no, a->placement.move));
  s->left_weapon = s->right_weapon = s->shot_row = -1;
  s->death_dir = -1;
  ai_slot_set_home(a);
  // The camera pose is needed before the angles are chosen: without kept angles, or without a
  // rotation at point 0, the soldier is turned to face the camera.
  actor_get_camera_pose(0, &a->next_marker);
  vec3 r{};
  if (a->placement.keep_angles && actor_path_point_rot(a, 0, &r.x, &r.y, &r.z)) a->base.rot = r;
  else
    a->base.rot = vec3{0, actor_heading_deg(a->next_marker.pos.x, a->next_marker.pos.z,
                                            a->base.pos.x, a->base.pos.z), 0};
  a->initial = a->base;
  s->last_pos = a->base.pos;
  // Takes the last point out of the walked path and notes this in point_kept. It comes after point
  // 0 was read for the angles, so a path of one point can still give them.
  if (a->placement.byte22 && a->placement.path_count) {
    --a->placement.path_count;
    a->point_kept = 1;
  }
  if (soldier_is_passive(a)) a->draw_mode = 1;
}

void foot_setup(actor *a) {
  const int id = a->placement.id;
  // Ids 101 to 104 stand for players 0 to 3 (103 is player 2), and a figure whose player is not
  // playing is dropped before it takes a slot.
  if (a->placement.act_no == 15 && id >= 101 && id <= 104 && !player_is_playing(id - 101)) {
    actor_set_state(a, st_delete);
    return;
  }
  soldier_setup(a);
  if (a->state == st_delete) return;
  foot_loadout(a);
  if (a->placement.act_no == 44) a->draw_mode = 1;
}

void mounted_setup(actor *a) {
  actor *leader = actor_find_by_id(a->placement.buka);
  if (!leader) {
    // The leader is not there yet: going back to INIT lets the setup be tried again, and nothing
    // has been attached or allocated so far.
    a->state = st_init;
    a->step = -1;
    return;
  }
  actor_set_state(a, st_wait);
  actor_attach(a, leader);
  soldier_setup(a);
  if (a->state != st_delete) mounted_loadout(a);
}

void figure_setup(actor *a) {
  soldier_setup(a);
  if (a->state != st_delete) figure_loadout(a);
}
void patrol_setup(actor *a) {
  soldier_setup(a);
  if (a->state != st_delete) loadout_rifle(a);
}
void melee_setup(actor *a) {
  soldier_setup(a);
  if (a->state == st_delete) return;
  melee_loadout(a);
  a->draw_mode = 1;
}
void cover_setup(actor *a) {
  soldier_setup(a);
  if (a->state == st_delete) return;
  cover_loadout(a);
  if (a->placement.move == 7) a->draw_mode = 1;
}

// MAIN, DEAD, DELETE -----------------------------------------------------------------------------

void soldier_main(actor *a) {
  soldier_update_view(a);
  actor_follow_leader(a, a->leader);
  // A soldier with a leader keeps the height he got from following; the ground probe would
  // overwrite it.
  if (a->placement.ground_flag && !a->leader && !(a->flags & af_no_ground)) {
    ground_hit g{};
    if (hit_ground_probe(a->world_pos.x, a->world_pos.y, a->world_pos.z, a->display, &g)) {
      a->base.pos.y = g.height;
      a->slope[0] = g.slope[0];
      a->slope[1] = g.slope[1];
    }
  }
  if (eshot_lesson_shot_near() && !a->frozen && a->placement.act_no != 16 && !actor_lesson_done()) {
    a->frozen = 1;
    obj_pause(a->model);
  }
  lesson_shootable(a);
  // Set anew each frame before the family routine runs, so that foot_frame can still clear the
  // flag for its own case.
  if (a->frozen && game_get_stage_id() == 2 && !actor_lesson_done()) a->flags &= ~af_shootable;
  else a->flags |= af_shootable;
  if (a->kind && a->kind->frame) a->kind->frame(a);
  if (game_get_stage_id() == 12 && campath_path_id() == 2 && a->state == st_main) {
    int x = 0, y = 0;
    const int on = gfx_world_to_screen(0, &a->world_pos, &x, &y) == 1;
    // offscreen is 0 until the soldier is first seen, then 1, and grows by one for each frame out
    // of view. It is not reset when he comes back, so 15 such frames in total bring DELETE.
    if (a->offscreen == 0) {
      if (on) a->offscreen = 1;
    } else if (!on && ++a->offscreen > 15) {
      actor_set_state(a, st_delete);
    }
  }
}

void soldier_dead(actor *a) {
  if (actor_lesson_done() && a->frozen) {
    a->frozen = 0;
    obj_resume(a->model);
    a->flags |= af_shootable;
  }
  const step_fn *table = kBlastSteps;
  // A blast, or any death while attached to a leader, uses the blown-away steps; other deaths use
  // the fall. Act 62 leaves for its own routine unless a blast killed it.
  if (kill_cause(a->kill_record) != kill_blast) {
    if (a->placement.act_no == 62) {
      hostage_dead(a);
      return;
    }
    // With a leader there may be no blast direction in the record, so bits 5 to 7 get a random
    // value from 0 to 7 and the other bits stay: a 3 is stored as 0x60.
    if (!a->leader) table = kDeathSteps;
    else a->kill_record = (a->kill_record & ~(7u << 5)) | (static_cast<uint32_t>(rnd_below(8)) << 5);
  }
  if (a->display) a->display->flags |= dobj_active;
  if (a->placement.category != cat_er) return;
  if (!soldier_slot(a)) {
    actor_set_state(a, st_delete);
    return;
  }
  set_step_result(a, table_step(a, table, 2));
}

// Only releases the slot; its contents are cleared when ai_slot_alloc hands it out again.
void soldier_delete(actor *a) {
  if (ai_slot *s = ai_slot_get(a->category_slot)) s->in_use = 0;
}

// Family per-frame routines ------------------------------------------------------------------------

void foot_frame(actor *a) {
  run_frame(a, [](actor *x) {
    if (x->placement.act_no == 15) {
      // soldier_main has just set the flag, so it has to be cleared again on each frame until the
      // lesson is done.
      if (!actor_lesson_done()) x->flags &= ~af_shootable;
      x->marked_shot = 1;
    }
    return table_step(x, kFootSteps, 6);
  });
}

void mounted_frame(actor *a) {
  run_frame(a, [](actor *x) {
    // The next step is held back until the pose is taken over, and run_frame stores it last.
    // Variants 2 and 13 copy the leader's body pose, 5 to 11, 14 and 15 take theirs from his path,
    // and the rest keep what soldier_main's follow call gave them.
    const int next = mounted_step(x, x->step);
    if (ai_slot *s = soldier_slot(x)) ++s->main_frames;
    const int v = soldier_variant(x);
    if (x->leader) {
      if (v == 2 || v == 13) actor_pose_from_leader_body(x, x->leader);
      else if ((v >= 5 && v <= 11) || v == 14 || v == 15) {
        if (v <= 9 && game_get_stage_id() == 6) x->placement.keep_angles = 1;
        actor_pose_from_path_of(x, x->leader);
      }
    }
    return next;
  });
}

void figure_frame(actor *a) { run_frame(a, [](actor *x) { return figure_step(x, x->step); }); }
void patrol_frame(actor *a) { run_frame(a, [](actor *x) { return patrol_step(x, x->step); }); }
void melee_frame(actor *a) { run_frame(a, [](actor *x) { return melee_step(x, x->step); }); }
void cover_frame(actor *a) { run_frame(a, [](actor *x) { return cover_step(x, x->step); }); }

// Ground dust and markers -------------------------------------------------------------------------

void soldier_ground_dust(actor *a) {
  if (!a || !a->model) return;
  if (a->state != st_main && a->state != st_dead && a->state != st_delete) return;
  const vec3 d{a->world_pos.x - a->prev_world_pos.x, a->world_pos.y - a->prev_world_pos.y,
               a->world_pos.z - a->prev_world_pos.z};
  const float speed = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Stride over the joints: only those whose index matches the frame modulo e are tried, which
  // spreads the work over e frames. With e at 4, frame 10 tries joints 2, 6, 10 and so on.
  int e = speed < 0.005f ? 4 : (speed < 0.01f ? 6 : (speed < 0.02f ? 5 : 4));
  float limit = 0.0f;
  const bool object = a->category == cat_eo || a->category == cat_po || a->category == cat_no;
  if (object) {
    e = 4;
    limit = 1.2f;
  } else if (a->state == st_dead) {
    e = 8;
  }
  const int frame = gfx_get_frame_count();
  const int kind = object ? 2 : (a->state == st_main && speed < 0.005f ? 5 : 1);
  for (int n = 0;; ++n) {
    model_joint *j = actor_links_joint_at(a->model, n);
    if (!j) break;
    pose w{};
    // A joint counts as touching the ground at height 0 or below, for the object categories at 1.2
    // or below.
    if (!actor_links_joint_world(a->model, j, &w) || w.pos.y > limit) continue;
    // The double modulo keeps a negative frame count in range: -1 with e at 4 gives 3, not -1.
    if (((frame % e) + e) % e != n % e) continue;
    const vec3 at{w.pos.x, 0.01f, w.pos.z};
    fx_spawn_ground_decal(&at, &d, kind);
  }
}

// Flags the marker's work record as finished through its first byte; returns 1 even when there is
// no record to write to.
int marker_finish(display_object *d) {
  if (d && d->work && d->work->data) *static_cast<uint8_t *>(d->work->data) = 1;
  return 1;
}

int soldier_frozen(const actor *a) { return a && a->frozen ? 1 : 0; }

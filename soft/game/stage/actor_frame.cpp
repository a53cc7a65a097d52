// The per-frame actor pass, one actor's frame and state machine, the walk and the world pose.
#include "core/sound.h"
#include "effect/fx.h"
#include "enemy/enemy.h"
#include "enemy/stage_script.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/matrix_stack.h"
#include "stage/actor.h"
#include "stage/actor_debug.h"
#include "stage/area_progress.h"
#include "stage/difficulty.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {
// Runs the actors once per frame. actor_frame updates the difficulty pressure, leaves early when
// nobody plays or a hold is running, then syncs the area, runs the stage script and walks the
// actor trees unless frozen. For each live actor, actor_step applies hits, runs the state machine,
// computes the world pose and refreshes the display and hit spheres. Leaders are stepped before
// their riders, because a rider's pose is built on the world pose its leader has just received.
int16_t g_freeze = 0;
// 0 means no hold; 1 to 59 is the running hold count that actor_hold_step advances.
int16_t g_hold = 0;

constexpr float kDegToRad = 0.0055555557f * 3.1415927f;

void main_camera_rot(vec3 *rot) {
  pose p;
  gfx_get_camera_pose(&p, camera_id{0});
  *rot = p.rot;
}

// Hit handling while the actor is in INIT, WAIT or MAIN.
void step_hits(actor *a) {
  display_object *d = a->display;
  const bool hit = d && d->hit.hit_prev;
  const bool blast_hit = hit && weapon_is_explosive(d->hit.record.weapon);
  // While the cooldown runs, an ordinary hit is dropped and the counter goes down by one. An
  // explosive hit bypasses the cooldown and leaves the counter alone for that frame.
  if (a->hit_cooldown && !blast_hit) {
    --a->hit_cooldown;
  } else if ((a->flags & af_shootable) && hit) {
    // Kept so that points taken by a custom hit handler are noticed as well as the plain
    // decrement.
    const int16_t hp = a->hit_points;
    a->flags |= af_hit;
    a->last_hitter = d->hit.record.shooter;
    bool killed;
    // A handler decides about death by its return value and does its own point accounting; without
    // one, each hit costs one point.
    if (a->hit_handler) {
      killed = a->hit_handler(a) != 0;
    } else {
      --a->hit_points;
      killed = a->hit_points <= 0;
    }
    if (a->hit_points < hp) a->flags |= af_lost_hp;
    actor_count_hit(a);
    if (killed) {
      if (d->hit.record.blast == 1)
        actor_set_blast_kill(a, a->last_hitter, d->position.x - d->hit.record.shot.x,
                             d->position.y - d->hit.record.shot.y,
                             d->position.z - d->hit.record.shot.z);
      else
        actor_set_shot_kill(a, a->last_hitter);
    }
  }
  // Tested outside the hit branch, so a record written from elsewhere, such as by
  // actor_blast_kill_category, also kills here. The move to DEAD keeps step_hits from running
  // again, which makes each kill count once.
  if (kill_cause(a->kill_record) != kill_alive) {
    a->flags &= ~af_shootable;
    actor_set_state(a, st_dead);
    actor_count_head_shot(a);
    diff_count_kill(a);
    // The actor may die while still waiting, when its model is paused; without this it would stay
    // paused in DEAD.
    obj_resume(a->model);
    actor_count_kill(a);
  }
}

// Maps a category to the sphere kind passed to the display list; 0 means that no spheres are
// added.
int hit_sphere_kind(int category) {
  switch (category) {
  case cat_er: case cat_eo: return 2;
  case cat_pr: case cat_po: return 1;
  case cat_nr: case cat_no: return 3;
  case cat_gr: case cat_go: return 4;
  default: return 0;
  }
}

// The state machine; false when the actor went to DELETE (nothing more this frame).
bool step_states(actor *a, bool *inited_with_model) {
  switch (a->state) {
  case st_init:
    actor_hide(a);
    if (a->model) {
      obj_pause(a->model);
      *inited_with_model = true;
    }
    if (a->on_init) a->on_init(a);
    else actor_set_state(a, st_wait);
    if (game_get_stage_id() == 7 && a->model)
      a->attached_effect = fx_spawn_head_glints(a->model, 0);
    // An actor that INIT leaves in WAIT goes on at once, so it can pass from INIT through WAIT to
    // MAIN in a single frame.
    if (a->state != st_wait) return true;
    [[fallthrough]];
  case st_wait:
    if (a->on_wait) a->on_wait(a);
    else actor_set_state(a, st_main);
    if (a->state != st_main) return true;
    // Undoes the hide and pause from INIT on the frame in which WAIT hands over to MAIN.
    obj_resume(a->model);
    actor_show(a);
    [[fallthrough]];
  case st_main:
    // Set before on_main on every MAIN frame, so a handler that wants protection must clear it
    // each time. Its choice takes effect in the next frame's step_hits.
    a->flags |= af_shootable;
    if (a->on_main) a->on_main(a);
    else actor_set_state(a, st_dead);
    return true;
  case st_dead:
    // This mark is what actor_find_dead_by_id looks for.
    a->dead_seen = 1;
    if (a->on_dead) a->on_dead(a);
    else actor_set_state(a, st_delete);
    return true;
  case st_delete:
    actor_hide(a);
    actor_mark_deleted_tree(a);
    marker_finish(a->extra[0]);
    marker_finish(a->extra[1]);
    // Returning false makes actor_step skip the pose, the spheres and the post hook.
    return false;
  default:
    actor_debug_bad_state(a);
    return true;
  }
}
}  // namespace

void actor_show(actor *a) {
  if (a && a->display) a->display->flags |= dobj_active;
}
void actor_hide(actor *a) {
  if (a && a->display) a->display->flags &= ~dobj_active;
}


void actor_step(actor *a) {
  // Cleared before hits and hooks, so the bits set during this step last until the next one.
  a->flags &= ~af_frame_bits;
  if (a->state == st_init || a->state == st_wait || a->state == st_main) step_hits(a);
  if (a->pre_hook) a->pre_hook(a);
  bool inited_with_model = false;
  if (!step_states(a, &inited_with_model)) return;
  // Must be copied before actor_pose_update overwrites world_pos.
  a->prev_world_pos = a->world_pos;
  actor_pose_update(a);
  // On the INIT frame the tree is updated right after the model gets its pose, before the root
  // position is read from it.
  if (inited_with_model && a->model) {
    obj_update_tree(a->model);
    if (a->display) {
      actor_links_root_pos(a->model, &a->display->position);
      a->display->rotation = vec3{a->world_rot.x * kDegToRad, a->world_rot.y * kDegToRad,
                                  a->world_rot.z * kDegToRad};
    }
  }
  if (a->model && a->display) {
    if (game_get_stage_id() == 7 && campath_path_id() <= 2) soldier_ground_dust(a);
    // Wait type 12 can be shot while still in WAIT, so it needs spheres before MAIN.
    if (a->state == st_main || a->placement.wait_type == 12) {
      int kind = hit_sphere_kind(a->category);
      if (kind) obj_add_hit_spheres_mode(a->model, a->display, kind, a->hit_cooldown == 0);
    }
    actor_links_root_pos(a->model, &a->model_root);
  }
  if (a->post_hook) a->post_hook(a);
}

// Siblings in a loop, riders by recursion: depth is bounded by the 128 records.
void actor_walk_tree(actor *a) {
  while (a) {
    // Saved before the step because the record may be released during it; if it is still in use,
    // the link is read again below.
    actor *next = a->next_sibling;
    if (a->used && !a->deleted) actor_step(a);
    if (a->used) {
      if (a->first_rider) actor_walk_tree(a->first_rider);
      next = a->next_sibling;  // a step may have changed the chain
    }
    a = next;
  }
}

void actor_walk_from(actor *a) { actor_walk_tree(a); }

namespace {
void walk_roots() {
  actor *pool = actor_pool();
  // Riders are left out here, since the walk reaches them through their leader.
  for (int i = 0; i < actor_count; ++i)
    if (pool[i].used && !pool[i].leader) actor_walk_tree(&pool[i]);
}
}  // namespace

void actor_frame() {
  // Runs ahead of the early returns, so it also runs while no one plays or a hold is active.
  diff_pressure_update();
  if (player_count_playing() == 0 || hud_training_panel_shown()) return;
  area_block *area = actor_area();
  if (area->pending_sound) {
    snd_play_se(13);
    area->pending_sound = 0;
  }
  if (actor_hold_step()) return;
  diff_player_frame();
  actor_area_sync();
  actor_stage_script_frame();
  // A freeze stops only the walk; the area sync and the stage script carry on.
  if (!g_freeze) walk_roots();
}

void actor_frame_demo() {
  actor_area_sync();
  walk_roots();
}

// Stage scripts ---------------------------------------------------------------------------------

void actor_stage_script_init() {
  // The debug tools are set up even in the stage intro, which skips only the stage script.
  actor_debug_stage_init();
  if (game_in_stage_intro()) return;
  stage_script_run_init(game_get_stage_id());
}

void actor_stage_script_frame() {
  actor_debug_frame();
  if (game_in_stage_intro()) return;
  stage_script_run_frame(game_get_stage_id());
}

// Freeze and hold -------------------------------------------------------------------------------

void actor_freeze() {
  obj_freeze_all();
  g_freeze = 1;
}
void actor_unfreeze() {
  obj_unfreeze_all();
  g_freeze = 0;
}
int16_t actor_freeze_flag() { return g_freeze; }

void actor_hold_start() {
  // A second request during a hold is ignored and does not lengthen it.
  if (g_hold != 0) return;
  g_hold = 1;
  obj_freeze_all();
  campath_freeze();
}

int actor_hold_step() {
  if (g_hold <= 0) return 0;
  // A hold starts at 1, and the calls made with counts 1 to 58 return 1. The call at 59 unfreezes,
  // reaches 60, resets to 0 and returns 0, so actors step again on the same frame as the unfreeze.
  if (g_hold == 59) {
    campath_unfreeze();
    obj_unfreeze_all();
  }
  ++g_hold;
  if (g_hold < 60) return 1;
  g_hold = 0;
  return 0;
}
int actor_hold_active() { return g_hold >= 1 && g_hold <= 59; }
int actor_hold_count() { return g_hold; }
// Drops only the count; objects and the camera path are not unfrozen here.
void actor_hold_clear() { g_hold = 0; }

// Deletion marks --------------------------------------------------------------------------------

void actor_mark_deleted(actor *a) {
  // The check makes a repeated mark harmless. The state is written directly, so the step counters
  // keep their values.
  if (!a || !a->used || a->deleted) return;
  a->state = st_delete;
  a->deleted = 1;
  actor_hide(a);
  obj_pause(a->model);
}

void actor_mark_deleted_tree(actor *a) {
  if (!a) return;
  // Riders and following siblings are marked before the record itself; the links stay intact for
  // the walk.
  if (a->first_rider) actor_mark_deleted_tree(a->first_rider);
  if (a->next_sibling) actor_mark_deleted_tree(a->next_sibling);
  actor_mark_deleted(a);
}

// World pose ------------------------------------------------------------------------------------

void actor_display_follow(actor *a) {
  if (!a->display) return;
  if (a->model) {
    actor_links_root_pos(a->model, &a->display->position);
    a->display->rotation = vec3{a->world_rot.x * kDegToRad, a->world_rot.y * kDegToRad,
                                a->world_rot.z * kDegToRad};
  } else {
    a->display->position = a->world_pos;
  }
}

void actor_pose_update(actor *a) {
  mtx_push();
  matrix34 *m = mtx_top();
  mtx_identity(m);
  mtx_translate_local(m, a->base.pos.x, a->base.pos.y, a->base.pos.z);
  vec3 cam_vec{0, 0, 0};
  // Negated angles in reverse order give the inverse of the camera rotation. This category ignores
  // its base rotation, local offset and camera offset.
  if (a->category == cat_ep) {
    vec3 r;
    main_camera_rot(&r);
    constexpr float k = 180.0f / 3.1415927f;
    mtx_rotate_rpy_deg(m, -r.z * k, -r.x * k, -r.y * k);
  } else {
    mtx_rotate_ypr_deg(m, a->base.rot.y, a->base.rot.x, a->base.rot.z);
    // The offset is applied in the frame of the base rotation. The second rotation follows it, so
    // it turns the actor about the offset point without moving that point.
    mtx_translate_local(m, a->local_offset.x, a->local_offset.y, a->local_offset.z);
    mtx_rotate_ypr_deg(m, a->second_rot.y, a->second_rot.x, a->second_rot.z);
    a->second_rot = vec3{a->second_rot.x * kDegToRad, a->second_rot.y * kDegToRad,
                         a->second_rot.z * kDegToRad};
    const vec3 &o = a->camera_offset;
    // The offset is given in camera axes, so it is turned by the camera rotation and then added to
    // the position alone.
    if (o.x != 0 || o.y != 0 || o.z != 0) {
      vec3 r;
      main_camera_rot(&r);
      matrix34 cm;
      mtx_identity(&cm);
      mtx_rotate_ypr_rad(&cm, r.y, r.x, r.z);
      cam_vec = o;
      mtx_transform_vec(&cm, &cam_vec);
    }
  }
  a->world_pos = vec3{m->m[3][0] + cam_vec.x, m->m[3][1] + cam_vec.y, m->m[3][2] + cam_vec.z};
  mtx_get_ypr_deg_v(&a->world_rot, m);
  mtx_pop();

  // Riders are excluded because their position is still relative to the leader here. When the
  // probe misses, the height, slope and material stay as they were.
  if (a->placement.ground_flag && !a->leader && !(a->flags & af_no_ground)) {
    ground_hit g{};
    if (hit_ground_probe(a->world_pos.x, a->world_pos.y, a->world_pos.z, a->display, &g)) {
      a->world_pos.y = g.height;
      a->slope[0] = g.slope[0];
      a->slope[1] = g.slope[1];
      a->ground_material = g.material;
    }
  }
  // Placed before the leader step on purpose: a rider's model receives the pose relative to its
  // leader, while world_pos and world_rot become absolute below.
  if (a->model)
    obj_set_pos_rot(a->model, a->world_pos.x, a->world_pos.y, a->world_pos.z, a->world_rot.x,
                    a->world_rot.y, a->world_rot.z);
  if (a->leader) {
    const actor *l = a->leader;
    matrix34 lm;
    mtx_set_pos_ypr_deg(&lm, l->world_pos.x, l->world_pos.y, l->world_pos.z, l->world_rot.y,
                        l->world_rot.x, l->world_rot.z);
    // The point must be transformed before lm is turned by the rider's own angles. With an
    // unrotated leader at (10, 0, 0), a rider at (2, 0, 0) ends at (12, 0, 0).
    mtx_transform_vec(&lm, &a->world_pos);
    mtx_rotate_ypr_deg(&lm, a->world_rot.y, a->world_rot.x, a->world_rot.z);
    mtx_get_ypr_deg_v(&a->world_rot, &lm);
  }
  actor_display_follow(a);
}

// Stage 8: after the opening salvo, missiles fly in on camera path 1; the camera leaves by path 2
// (cleared) when every enemy object is down, or by path 3 when a missile got through.
#include "enemy/enemy.h"
#include "enemy/stage8_local.h"
#include "enemy/stage_script.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/hit.h"
#include "stage/hit_probe.h"
#include "stage/prop.h"

namespace {

// Runs the missile defence as a four-phase script together with the missile actor that feeds it. A
// missile that arrives sets got_through in g_s8, and the script uses that flag twice: to choose
// the exit path and, at the end, to decide whether the stage counts as cleared. Each missile
// follows a path cursor in its own work block and ends either through arrive or through
// incoming_missile_dead. Reports count only for missiles spawned on path 1 of stage 8, so the same
// actor elsewhere leaves the script alone.
constexpr float kRad = 0.017453292f;

stage8_state g_s8;

void cb_panel() { hud_warn9_start(); }

constexpr stage_event kTimeline[] = {
    {0, 110, -1, 0, 1, 0, 0, 0, 75, 80, nullptr},   {0, 159, -1, 0, 2, 0, 0, 54, -1, 0, nullptr},
    {0, 173, -1, 0, 4, 0, 0, 55, -1, 0, nullptr},   {0, 191, -1, 0, 8, 0, 0, 263, -1, 0, nullptr},
    {0, 250, 0, 250, 16, 0, 0, 0, -1, 0, cb_panel}, {3, 0, -1, 0, 32, 0, 0, 701, -1, 0, nullptr},
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

void set_phase(int phase) {
  g_s8.phase = static_cast<uint8_t>(phase);
  const stage_progress p = actor_stage_progress();
  stage_trace("SCRIPT 8 path %d area %d phase %d exit %d through %d", p.cur_path, p.cur_area, phase, g_s8.exit_path,
              g_s8.got_through);
}

bool on_defence_path(const actor *a) { return game_get_stage_id() == 8 && a->spawn_path_id == 1; }

struct incoming_missile_work {
  display_object *marker;
  uint32_t cursor;
  int32_t frames;
};
incoming_missile_work *work_of(actor *a) { return actor_work<incoming_missile_work>(a); }

// The report goes first, while the actor still has its spawn path and slot; setting the delete
// state comes last.
void arrive(actor *a) {
  stage8_missile_through(a);
  fx_spawn_impact(a->base.pos.x, a->base.pos.y, a->base.pos.z, 20);
  actor_set_state(a, st_delete);
}

}  // namespace

stage8_state *stage8_get() { return &g_s8; }

void stage8_init() { g_s8 = stage8_state{}; }

void stage8_frame() {
  stage8_state &s = g_s8;
  stage_demo_skip(0, 0, 1);
  stage_script_timeline(kTimeline, &s.timeline_done);
  const stage_progress p = actor_stage_progress();
  switch (s.phase) {
  case 0:
    if (p.cur_path <= 0) {
      actor_area_force_next();
      break;
    }
    set_phase(1);
    [[fallthrough]];
  case 1:
    if (p.cur_path == 1) actor_area_block();
    // Tested before the clear check, because the missile that got through is removed as well. With
    // the order reversed, a last missile that hits could leave no objects and pick path 2.
    if (s.got_through) s.exit_path = 3;
    else if (actor_area_clear_objects()) s.exit_path = 2;
    if (s.exit_path) {
      set_phase(2);
      actor_camera_path_start(s.exit_path);
    }
    break;
  case 2:
    // The new path may not be current yet, so nothing is hidden or stopped until it is. Otherwise
    // the marker distance of path 1 could end this phase early.
    if (p.cur_path != s.exit_path) break;
    actor_area_block();
    hud_hide();
    actor_set_ceasefire();
    if (p.marker_distance == 0) set_phase(3);
    break;
  default:
    if (!s.got_through) game_set_stage_cleared();
    game_set_stage_end();
    break;
  }
}

void stage8_missile_through(actor *a) {
  if (!a || !on_defence_path(a)) return;
  // Traced before the flag is set, so just the first missile through writes a line.
  if (!g_s8.got_through) stage_trace("SCRIPT 8 missile through slot %d", a->slot);
  g_s8.got_through = 1;
}

void stage8_missile_killed(actor *a) {
  if (a && on_defence_path(a)) hud_announce_boss_kill(kill_player(a->kill_record));
}

// Shrinks the shape near the camera: 1.0 from 50 units outward, 0.7 at 20 and 0.5 at 0. The two
// parts meet at 50, so there is no jump.
float incoming_missile_scale(float c) { return c > 50.0f ? 1.0f : c * 0.01f + 0.5f; }

// Deletes the actor unless its placement has path mode 1. Otherwise it stays hidden with the weak
// flag off until the main routine shows it and, for move 1, turns the flag on.
void incoming_missile_init(actor *a) {
  incoming_missile_work *w = work_of(a);
  if (a->placement.path_mode != 1) {
    actor_set_state(a, st_delete);
    return;
  }
  w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(1.0f), 0, 0);
  w->marker = parts_marker_create_body(a, 0, 0, 0);
  parts_weak_flag_off(a);
  if (a->display) a->display->flags &= ~dobj_active;
  a->hit_points = 1;
  a->score = 1000;
  a->hit_handler = nullptr;
  actor_set_state(a, st_wait);
}

void incoming_missile_main(actor *a) {
  incoming_missile_work *w = work_of(a);
  if (a->display) a->display->flags |= dobj_active;
  // Measured before the cursor moves the missile, so the hit shape and the weak flag below use the
  // distance from the start of the frame.
  const float c = actor_camera_distance(a);
  if (a->step == 0) {
    snd_play_se(37);
    const vec3 rot{a->base.rot.x * kRad, a->base.rot.y * kRad, a->base.rot.z * kRad};
    prop_blast_at(&a->base.pos, &rot);
    fx_spawn_puff(a->base.pos.x, a->base.pos.y, a->base.pos.z, 0, 0, 0, 1.0f, 23);
    actor_set_step(a, 1);
  }
  if (a->step == 2) {
    arrive(a);
    return;
  }
  bool arrived = actor_path_cursor_step(a, &w->cursor) != 0;
  // Runs before the pose is updated, so the fire is placed where the missile was in the frame
  // before.
  if (arrived && a->placement.move == 2) fx_spawn_fire_field(&a->base.pos, 0);
  actor_path_cursor_pose(a, w->cursor, &a->base);
  if (a->placement.move == 1) {
    const float g = incoming_missile_scale(c);
    const vec3 rot{a->base.rot.x * kRad, a->base.rot.y * kRad, a->base.rot.z * kRad};
    hit_missile_box(a->display, &a->base.pos, &rot, g);
    ++w->frames;
    // True for two frames out of four: 2, 3, 6, 7 and so on.
    if (w->frames & 2) fx_spawn_puff(a->base.pos.x, a->base.pos.y, a->base.pos.z, 0, 0, 0, 1.0f, 7);
    int x = 0, y = 0;
    // A zero result counts as an arrival even if the path has not ended.
    if (gfx_world_to_screen(0, &a->base.pos, &x, &y) == 0) arrived = true;
    // Needs both a distance under 40 and at least 11 frames of flight, so a missile launched close
    // by is not marked at once.
    if (c < 40.0f && w->frames > 10) parts_weak_flag_on(a);
  }
  if (!arrived) return;
  if (a->placement.move == 1) snd_play_se(216);
  actor_set_step(a, 2);
  arrive(a);
}

// Acts at step 0 alone. The main routine leaves step at 1 or 2, so step has to be back at 0 when
// this state begins.
void incoming_missile_dead(actor *a) {
  if (a->step != 0) return;
  actor_sound_near_far(69, 70, &a->world_pos, 20.0f);
  stage8_missile_killed(a);
  fx_spawn_impact(a->base.pos.x, a->base.pos.y, a->base.pos.z, 14);
  actor_set_state(a, st_delete);
}

void incoming_missile_delete(actor *a) {
  incoming_missile_work *w = work_of(a);
  if (w->marker) parts_markers_free(w->marker);
  w->marker = nullptr;
}

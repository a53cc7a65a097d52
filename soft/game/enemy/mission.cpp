// The stage-9 mission target: its route of stops by camera path, its steps, the counted hits, the
// result sequence, the caption and the ending path.
#include "enemy/enemy.h"
#include "enemy/boss_trace.h"
#include "enemy/hostage_local.h"

#include "core/sound.h"
#include "game/campath.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/stage_links.h"
#include "gfx/dlist.h"
#include "gfx/model_table.h"
#include "gfx/object.h"
#include "gfx/prim2d.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"

namespace {

// Moves the mission target along a route and ends the mission once it has taken enough hits. Each
// frame runs one step: start the route, walk a leg, begin the action of a stop, or play that
// action until walking resumes. The route table and the slot's route index choose the action,
// while the shared target state holds its phase and the hits left. The hit handler reports the
// target down and starts the result sequence, which freezes the camera path, shows the caption,
// starts the ending path and then releases the freeze.
target_state g_target{};

result_block *result_of(display_object *d) { return d ? dlist_work_as<result_block, 0>(d->work) : nullptr; }
caption_block *caption_of(display_object *d) { return d ? dlist_work_as<caption_block, 0>(d->work) : nullptr; }

int32_t result_update(display_object *d) {
  result_block *r = result_of(d);
  if (!r) return 1;
  // The starter sets nothing in the work block, so this timing relies on count beginning at 0. The
  // caption then comes at count 30 and the ending path at 91.
  if (r->count == 30) {
    stage9_set_tank_results_next();
    target_caption_start();
  }
  if (r->count > 90) {
    // The ending path is chosen while the camera path is still frozen; the unfreeze pairs with the
    // freeze in target_result_start.
    target_end_path();
    campath_unfreeze();
    return 1;
  }
  ++r->count;
  return 0;
}

int32_t caption_update(display_object *d) {
  caption_block *c = caption_of(d);
  if (!c) return 1;
  switch (c->phase) {
  case 0:
    // Shrinks from 3.0 by 0.2 a frame, reaching normal size after about ten frames.
    if (c->scale > 1.0f) c->scale -= 0.2f;
    else c->phase = 1;
    break;
  case 1:
    if (c->count++ > 30) c->phase = 2;
    break;
  default:
    // The comparison keeps the unsigned alpha from wrapping. From 250 it takes ten frames to reach
    // 0, and the last one returns before drawing.
    c->alpha = c->alpha > 25 ? static_cast<uint8_t>(c->alpha - 25) : 0;
    if (c->alpha == 0) return 1;
    break;
  }
  prim2d_queue_model_scaled(320.0f, 240.0f, 0.0f, d->model, (static_cast<uint32_t>(c->alpha) << 24) | c->colour,
                            c->scale, c->scale, c->scale, 6);
  return 0;
}

// The target is down: the comment, the announcement, the HUD hidden, the result sequence.
int32_t target_down(actor *a, int comment) {
  hud_show_boss_comment(comment);
  hud_announce_boss_kill(a->last_hitter);
  hud_hide();
  snd_play_se(934);
  target_result_start();
  return 1;
}

// Route tables: the code at index i applies to the leg from point i and to the stop at point i.
// 0, 1 run on; 2 hold and fire; 3 look about; 4 duck out of cover; 5, 6 step out left, right;
// 7, 8 rush sideways; 9 surrender pose with the rocket launcher. Path 35 has none.
constexpr int32_t kRoute30[] = {0, 3, 7, 7, 5, 1, 5, 7, 1, 8, 8};
constexpr int32_t kRoute31[] = {3, 2, 2, 6, 2, 1, 3};
constexpr int32_t kRoute32[] = {3, 5, 1, 5, 1, 2, 3};
constexpr int32_t kRoute33[] = {3, 2, 2, 1, 3};
constexpr int32_t kRoute34[] = {3, 2, 3, 3, 5, 3};
constexpr int32_t kRoute36[] = {3, 1, 1, 6, 1, 1, 6, 3};
constexpr int32_t kRoute37[] = {3, 2, 2, 3, 8, 8, 3};
constexpr int32_t kRoute38[] = {3, 2, 3, 3, 1, 2, 3};
constexpr int32_t kRoute39[] = {3, 2, 2, 2, 2, 4, 2, 4, 1, 1, 1, 4, 3, 7, 7, 8, 8, 3, 1, 1, 1, 1, 1, 3};

// A null codes pointer marks a path without a route; target_route_start turns it into a null
// g_route.
struct target_route {
  const int32_t *codes;
  int count;
};
// Takes the length from the array itself, so a route can grow without a separate count to keep in
// step.
template <int N> constexpr target_route route(const int32_t (&t)[N]) { return {t, N}; }
constexpr target_route kRoutes[10] = {route(kRoute30), route(kRoute31), route(kRoute32), route(kRoute33),
                                      route(kRoute34), {nullptr, 0},     route(kRoute36), route(kRoute37),
                                      route(kRoute38), route(kRoute39)};
const target_route *g_route = nullptr;  // the stage's current table

// The code at a route index; 0 past the table; -1 without a table.
int route_code(int index) {
  // The callers tell the two fallbacks apart: 0 means run on, while -1 leaves the movement mode as
  // it is and starts no stop.
  if (!g_route) return -1;
  return index >= 0 && index < g_route->count ? g_route->codes[index] : 0;
}

const soldier_prog kRunW = whole_motion_prog("dush_m_W", 1, code_cycle, 0);
const soldier_prog kRunO = whole_motion_prog("dush_m_O", 1, code_cycle, 0);
// target_attack fires on the code_fire results and leaves the program at code_cycle, so the ranges
// here set the rhythm of the burst.
const soldier_prog kHoldShoot =
    one_motion_prog("hold_shoot_m_f", 2, {{code_fire, 0, 4}, {code_fire, 5, 7}, {code_fire, 8, 10}, {code_cycle, 11, 0}}, 1);
// Cover steps carry the body: the root motion is taken while they play.
const soldier_prog kWaitSee = whole_motion_prog("wait_see_r", 2, code_cycle, 0, soldier_take_root_xz_check);
const soldier_prog kOutSideL = whole_motion_prog("out_side_l", 2, code_cycle, 0, soldier_take_root_xz_check);
const soldier_prog kOutSideR = whole_motion_prog("out_side_r", 2, code_cycle, 0, soldier_take_root_xz_check);
const soldier_prog kTurnBackL = whole_motion_prog("turn_back_l", 2, code_cycle, 0, soldier_take_root_xz_check);
const soldier_prog kTurnBackR = whole_motion_prog("turn_back_r", 2, code_cycle, 0, soldier_take_root_xz_check);
// Ends with code_fire instead of code_cycle. For route code 4 this first code_fire is the cue to
// start shooting, not a shot.
const soldier_prog kHideShoot = whole_motion_prog("hide_shoot", 3, code_fire, 0);
const soldier_prog kShootHide = whole_motion_prog("shoot_hide", 3, code_cycle, 0);
const soldier_prog kOutShootL =
    one_motion_prog("out_shoot_l", 2, {{code_fire, 0, 4}, {code_fire, 5, 7}, {code_fire, 8, 10}, {code_cycle, 11, 0}}, 0);
const soldier_prog kOutShootR =
    one_motion_prog("out_shoot_r", 2, {{code_fire, 0, 7}, {code_fire, 9, 10}, {code_fire, 11, 13}, {code_cycle, 14, 0}}, 0);
const soldier_prog kRushDrop =
    one_motion_prog("rush_side_drop_r", 2, {{code_fire, 0, 5}, {code_fire, 6, 10}, {code_cycle, 11, 0}}, 1);
const soldier_prog kRushShoot = one_motion_prog(
    "rush_side_shoot_l", 2, {{code_fire, 0, 7}, {code_fire, 8, 14}, {code_fire, 15, 21}, {code_cycle, 22, 27}}, 1);
const soldier_prog kSurrender = whole_motion_prog("prisoner_h", 2, code_cycle, 1);

int cur_path() { return actor_stage_progress().cur_path; }

void start(actor *a, const soldier_prog *p) { soldier_start_prog(a, p, a); }

int target_route_start(actor *a) {
  // A target with a nonzero move takes no route; target_walk then leaves it in place as well.
  if (a->placement.move != 0) return 1;
  const int path = cur_path();
  if (path >= 30 && path <= 39) {
    // Path 35 clears the table. A path outside 30 to 39 leaves the previous table and program
    // untouched.
    g_route = kRoutes[path - 30].codes ? &kRoutes[path - 30] : nullptr;
    const bool walk = path == 31 || path == 32 || path == 36 || path == 37 || path == 39;
    start(a, walk ? &kRunW : &kRunO);
  }
  stage_trace("mission target: slot %d route of path %d", a->slot, path);
  return 1;
}

int target_walk(actor *a) {
  if (a->placement.move != 0) return 1;
  ai_slot *s = soldier_slot(a);
  const int n = soldier_path_n(a), path = cur_path();
  // The result is dropped, so the fire codes of the rush programs have no effect here; the shots
  // of a rush come from the frame test below.
  soldier_step_motion_prog(a);
  const int c = route_code(s->route_index);
  if (c == 7 || c == 8) s->move_mode = 6;
  else if (c >= 0 && c <= 9) s->move_mode = 7;
  int left = 0, result = 1;
  if (soldier_move_to_point(a, &left, s->move_mode)) {
    // From here on the index names the point just reached, so its code decides between a stop (2
    // to 9) and walking on.
    ++s->route_index;
    s->move_frames = 0;
    const int next = route_code(s->route_index);
    result = next >= 2 && next <= 9 ? 2 : 1;
  }
  // Read again because the index may have advanced above; a rush that begins at this point fires
  // from this frame.
  const int now = route_code(s->route_index);
  if ((now == 7 || now == 8) && s->main_frames % 4 == 0) target_fire_spread(a);
  soldier_face_camera_on_arrival(a, left);
  // Handles a path end reached in an earlier call. Looping paths go back to before point 0, so
  // that point 0 is walked to again; the others restart from point 0 towards 1 and force the next
  // area.
  if (a->path_index >= n - 1) {
    s->route_index = 0;
    if (path == 34 || path == 38 || path == 39) {
      a->path_index = -1;  // read as point 0
      s->target_point = 0;
    } else {
      a->path_index = 0;
      s->target_point = 1;
      actor_area_force_next();
    }
  }
  if (left == 0) {
    a->path_index = s->target_point;
    // With n = 5, reaching point 4 sets the next target to 0. Except on path 39, the -1 below then
    // replaces the result, even one asking for a stop.
    s->target_point = static_cast<int16_t>(a->path_index >= n - 1 ? 0 : a->path_index + 1);
    if (path != 39 && a->path_index == n - 1) {
      if (path != 34 && path != 38) actor_area_force_next();
      result = -1;  // the target leaves at the end of its path
    }
  }
  ++s->move_frames;
  return result;
}

int target_stop(actor *a) {
  // Indexed by route code, so its order must match the codes. Codes 7 and 8 start the rush here,
  // and target_attack returns to walking on its next call while the program plays on.
  static const soldier_prog *const kStops[10] = {&kRunO,      &kRunO,      &kHoldShoot, &kWaitSee, &kHideShoot,
                                                 &kOutSideL,  &kOutSideR,  &kRushDrop,  &kRushShoot, &kSurrender};
  const int c = route_code(soldier_slot(a)->route_index);
  if (c >= 0 && c <= 9) {
    if (c == 9) loadout_rocket(a);
    else if (c >= 2) loadout_rifle(a);
    start(a, kStops[c]);
  }
  // target_attack reads its progress from this phase, so a new stop has to begin at 0.
  g_target.phase = 0;
  return 3;
}

int target_attack(actor *a) {
  // The program advances before the code is looked at, so r belongs to this frame and to the
  // program chosen earlier.
  const int r = soldier_step_motion_prog(a);
  const int c = route_code(soldier_slot(a)->route_index);
  uint8_t &k = g_target.phase;
  auto run_on = [&] {
    start(a, &kRunO);
    return 1;
  };
  // Starts the next program of a stop and stays in the attack step; the raised phase keeps results
  // of the new program from being taken for those of the old one.
  auto next = [&](const soldier_prog *p) {
    start(a, p);
    ++k;
    return 3;
  };
  switch (c) {
  case 2:
    // The run program was started one call earlier, so walking resumes with it already playing.
    if (k == 1) return 1;
    if (k == 0 && r == code_fire) target_fire(a);
    if (k == 0 && r == code_cycle) return next(&kRunO);
    return 3;
  case 3: return r == code_cycle ? run_on() : 3;
  case 4:
    if (k == 0 && r == code_fire) return next(&kHoldShoot);
    if (k == 1 && r == code_fire) target_fire_spread(a);
    if (k == 1 && r == code_cycle) return next(&kShootHide);
    if (k == 2 && r == code_cycle) return run_on();
    return 3;
  case 5:
  case 6:
    // Step out, shoot, turn back, run on: each move waits for the code_cycle of the program before
    // it.
    if (k == 0 && r == code_cycle) return next(c == 5 ? &kOutShootL : &kOutShootR);
    if (k == 1 && r == code_fire) target_fire_spread(a);
    if (k == 1 && r == code_cycle) return next(c == 5 ? &kTurnBackL : &kTurnBackR);
    if (k == 2 && r == code_cycle) return run_on();
    return 3;
  case 7:
  case 8: return 1;  // the rush program goes on while walking
  case 9: return k == 0 && r == code_cycle ? run_on() : 3;
  default: return 3;
  }
}

int target_step(actor *a, int step) {
  switch (step) {
  case 0: return target_route_start(a);
  case 1: return target_walk(a);
  case 2: return target_stop(a);
  case 3: return target_attack(a);
  default: return -1;
  }
}

}  // namespace

target_state *target_state_get() { return &g_target; }

void mission_target_start() {
  // Scales with the players: one gives 8 hits, two give 11, four give 17.
  g_target.hits_left = static_cast<uint8_t>(3 * player_count_playing() + 5);
  g_target.phase = 0;
  g_target.head_hits = 0;
  g_target.started = 1;
}

void mission_target_stage_reset() {
  g_target = target_state{};
  g_route = nullptr;
}

int target_hits_start() {
  // Without the timeline's start the hits are those it would have given.
  if (!g_target.started) mission_target_start();
  return g_target.hits_left;
}

int32_t target_hit(actor *a) {
  target_hits_start();
  // Hits during the cooldown do not count as head hits. The fifth counted one brings the target
  // down whatever number of hits is left.
  if (actor_head_hit(a) && a->hit_cooldown == 0) ++g_target.head_hits;
  if (g_target.head_hits >= 5) {
    g_target.hits_left = 0;
    a->hit_points = 0;
    return target_down(a, 1);
  }
  if (a->display && a->display->hit.hit_prev) {
    hud_popup_target_hit(&a->world_pos);
    if (a->hit_cooldown == 0) {
      // Blocks further counting for a while, so a rapid series of shots costs one hit. The popup
      // above still appears.
      a->hit_cooldown = 30;
      if (g_target.hits_left) --g_target.hits_left;
    }
  }
  // The actor's hit points merely mirror the shared counter, which is the value to change.
  a->hit_points = g_target.hits_left;
  if (a->hit_points) return 0;
  return target_down(a, 0);
}

void target_result_start() {
  display_object *d = create_with_work(result_update, nullptr);
  // Returns before the freeze: without the object nothing would run the matching unfreeze.
  if (!d) return;
  campath_freeze();
}

void target_end_path() {
  // The mission counts as won when no tank was destroyed, and the stage is marked cleared in that
  // case alone. The caption uses the same test.
  if (stage9_tanks_destroyed() == 0) {
    actor_camera_path_start(40);
    game_set_stage_cleared();
  } else {
    actor_camera_path_start(41);
  }
}

void target_caption_start() {
  display_object *d = create_with_work(caption_update, nullptr);
  if (!d) return;
  caption_block *c = caption_of(d);
  // A multiple of 25, so the fade in caption_update comes out exactly at 0.
  c->alpha = 250;
  c->scale = 3.0f;
  const bool ok = stage9_tanks_destroyed() == 0;
  const bool jp = hud_lang_is_japanese();
  d->model = mdl_find_model("S10", ok ? (jp ? "ZF_S10MISSCOMP" : "ZF_S10MISSCOMPU")
                                      : (jp ? "ZF_S10MISSFAIL" : "ZF_S10MISSFAILU"));
  c->colour = ok ? 0xFFFFFFu : 0xFF0000u;
}

void target_setup(actor *a) {
  soldier_setup(a);
  // A failed base setup has already marked the actor for deletion; nothing below may touch it.
  if (a->state == st_delete) return;
  a->step = 0;
  a->hit_handler = target_hit;
  a->score = 8000;
  a->hit_points = static_cast<int16_t>(target_hits_start());
  loadout_rifle(a);
  soldier_slot(a)->prog_started = 1;  // the first program cross-fades
  actor_show(a);
  if (a->model) obj_set_joint_scale(a->model, "N_head", 0.8f);  // a smaller head hit sphere
}

void target_frame(actor *a) {
  if (!soldier_frame_ready(a)) return;
  // The step function returns the number of the next step, or -1 at the end of the route, and it
  // is stored here.
  soldier_store_step(a, target_step(a, a->step));
  // While the cooldown runs, hits on the target neither count nor add to a combo.
  if (display_object *d = a->display) {
    d->hit.volume_mode = a->hit_cooldown ? 2 : 1;
    d->hit.surface_kind = a->hit_cooldown ? 0 : 20;
  }
  if (ai_slot *s = soldier_slot(a)) {
    boss_trace_joint(a, "N_head", s->main_frames);  // every figure model has one
    // Advanced after the step, once a frame, because the rush fire in target_walk counts on it for
    // one shot in four frames.
    ++s->main_frames;
  }
}

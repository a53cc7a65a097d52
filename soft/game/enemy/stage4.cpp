// Stage 4: the chase through the path maze. The script picks each maze path's branch, turns the
// camera toward the boss during its heavy attacks and ends the stage after the boss's fall; the
// rotor-craft prop flies its placement path.
#include "enemy/enemy.h"
#include "enemy/stage4_local.h"
#include "enemy/stage_script.h"

#include "core/sound.h"
#include "game/campath.h"
#include "game/player.h"
#include "gfx/dlist.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <cstring>

namespace {

// Steers the chase from stage4_frame: the current path selects a row of kRoutes, and while the
// boss has hit points that row yields the next branch and the camera is eased between path and
// boss. The boss acts on the same g_s4 through the look, hold and killed functions, and the frame
// step carries out what they set. After the kill only the end step goes on. The rotor-craft is
// separate and keeps its state in its own actor.
stage4_state g_s4;

void music_change() {
  snd_play_bgm_ex(-2, 0, 0);
  snd_play_se(36);
}

constexpr stage_event kTimeline[] = {
    {0, 1, -1, 0, 1, 0, 0, 44, 47, 60, nullptr},
    {13, 1, -1, 0, 2, 0, 0, 0, -1, 0, music_change},
    {14, 1, -1, 0, 4, 0, 4, 0, -1, 0, nullptr},
    {14, 40, -1, 0, 8, 0, 0, 0, 48, 60, nullptr},
    {14, 100, -1, 0, 16, 0, 0, 44, 49, 60, nullptr},
    {14, 217, -1, 0, 32, 0, 0, 45, -1, 0, nullptr},
    {15, 18, -1, 0, 64, 0, 0, 54, -1, 0, nullptr},
    {15, 18, -1, 0, 128, 0, 0, 14, -1, 0, nullptr},
    {15, 90, -1, 0, 256, 0, 0, 46, -1, 0, nullptr},
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

// A branch's place in its row is the number given to campath_select_branch, so the order matters:
// on path 11, branch 1 leads to path 18. Unused places hold -1.
constexpr stage4_route kRoutes[] = {
    {10, 1, 'A', 0, {11, -1, -1, -1}},       {11, 3, 'B', 0, {12, 18, 26, -1}},
    {12, 4, 'C', 0, {13, 19, 27, 28}},       {13, 3, 'D', 0, {14, 22, 29, -1}},
    {14, 3, 'E', 0, {15, 20, 23, -1}},       {15, 3, 'F', 'G', {16, 24, 25, -1}},
    {16, 1, 'H', 0, {17, -1, -1, -1}},       {17, 2, 0, 0, {11, 21, -1, -1}},
    {18, 3, 'I', 0, {16, 24, 25, -1}},       {19, 1, 'J', 0, {17, -1, -1, -1}},
    {20, 1, 'K', 0, {17, -1, -1, -1}},       {21, 3, 'L', 0, {12, 18, 26, -1}},
    {22, 3, 'M', 0, {15, 20, 23, -1}},       {23, 3, 'N', 0, {16, 24, 25, -1}},
    {24, 1, 'O', 0, {17, -1, -1, -1}},       {25, 4, 'P', 0, {13, 19, 27, 28}},
    {26, 3, 'F', 'G', {16, 24, 25, -1}},     {27, 1, 'Q', 0, {17, -1, -1, -1}},
    {28, 3, 'F', 'G', {14, 22, 29, -1}},     {29, 2, 0, 0, {11, 21, -1, -1}},
    {-1, 0, 0, 0, {-1, -1, -1, -1}},
};
static_assert(std::size(kRoutes) == 21, "20 maze paths and the end row");

void look_hook(pose *camera) { stage4_look_apply(camera); }

// The hammer hold ends in its 62nd counted frame; the camera then eases back at rate 0.3.
void hold_step(stage4_state &s) {
  if (!s.hold) return;
  const int before = s.hold_frames++;
  if (before > 60) {
    s.hold = 0;
    s.hold_frames = 0;
    campath_unfreeze();
    s.weight_target = 1.0f;
    s.weight_rate = 0.3f;
  }
}

// Expects s.route to be the row of p.cur_path already. last_path limits it to one choice per path,
// made once the area has run more than 10 frames; a path entered again later gets a new choice.
void choose_branch(stage4_state &s, const stage_progress &p) {
  if (p.cur_path <= 8 || p.area_frame <= 10 || p.cur_path == s.last_path) return;
  // Path 10 sets bit 1 and path 29 bit 20; the range test keeps the shift below 32.
  if (p.cur_path - 9 >= 0 && p.cur_path - 9 < 32) s.visited |= 1u << (p.cur_path - 9);
  s.last_path = p.cur_path;
  s.chosen_branch = stage4_pick_branch(s.route, s.visited, rnd_below(100));
  campath_select_branch(0, s.chosen_branch);
  stage_trace("SCRIPT 4 path %d area %d phase %d branch %d visited %08x", p.cur_path, p.cur_area, s.common.end_phase,
              s.chosen_branch, s.visited);
}

constexpr stage_end_actions kEnd = {true, false, false, false, nullptr};

}  // namespace

stage4_state *stage4_get() { return &g_s4; }
const stage4_route *stage4_route_table() { return kRoutes; }

const stage4_route *stage4_route_of(int path) {
  for (const stage4_route *r = kRoutes; r->path >= 0; ++r)
    if (r->path == path) return r;
  return nullptr;
}

int stage4_pick_branch(const stage4_route *row, uint32_t visited, int draw) {
  if (!row || row->branch_count <= 0) return 0;
  const int n = row->branch_count > 4 ? 4 : row->branch_count;
  auto seen = [visited](int path) { return path - 9 >= 0 && path - 9 < 32 && (visited >> (path - 9) & 1u); };
  int unvisited = 0;
  for (int i = 0; i < n; ++i) unvisited += !seen(row->branch[i]);
  // With each branch already seen, they are drawn again with equal weight given to their places,
  // so the maze never runs out of ways on.
  if (unvisited == 0) return draw % n;
  int d = draw % unvisited;
  // d goes down only at unvisited branches, because the test for seen comes first. On path 11 with
  // path 12 visited, 18 and 26 remain: a draw of 57 gives d = 1, which passes over 18 and returns
  // 2, the place of 26.
  for (int i = 0; i < n; ++i)
    if (!seen(row->branch[i]) && d-- == 0) return i;
  return 0;
}

void stage4_init() {
  stage4_state &s = g_s4;
  s = stage4_state{};
  // Weight 1 is the value the camera eases back to after a hold, so the stage starts without a
  // turn toward the boss.
  s.weight = s.weight_target = 1.0f;
  s.weight_rate = 0.2f;
  s.crew_draw = static_cast<uint8_t>(rnd_below(4));
  s.last_group = 255;
  s.last_path = 0;
  s.common.boss_parts = parts_table_build(3);
  s.routes = kRoutes;
  s.route = kRoutes;
  s.timeline = kTimeline;
  stage_trace("SCRIPT 4 init crew %d", s.crew_draw);
}

void stage4_frame() {
  stage4_state &s = g_s4;
  stage_demo_skip(14, 16, 10);
  stage_script_timeline(s.timeline, &s.common.timeline_done);
  const stage_progress p = actor_stage_progress();
  s.route = stage4_route_of(p.cur_path);
  // On a path without a row the rest is skipped, the end step included.
  if (!s.route) return;
  // Once the body is beaten, holds are no longer counted down here; stage4_boss_killed has to
  // release the camera path itself.
  if (parts_body_hp(s.common.boss_parts) > 0) {
    hold_step(s);
    campath_set_hook(0, look_hook);
    s.weight = stage_ease(s.weight, s.weight_target, s.weight_rate);
    choose_branch(s, p);
  }
  stage_end_step(&s.common, parts_body_hp(s.common.boss_parts) <= 0, kEnd);
}

void stage4_set_look(const vec3 *point, float target, float rate) {
  // A null point keeps the last look point and changes just the target and rate.
  if (point) g_s4.look = *point;
  g_s4.weight_target = target;
  g_s4.weight_rate = rate;
}

// The release comes from hold_step, which counts hold_frames; a new call during a hold starts the
// count over.
void stage4_hold_start() {
  campath_freeze();
  g_s4.hold = 1;
  g_s4.hold_frames = 0;
}

void stage4_boss_killed(actor *a) {
  stage4_state &s = g_s4;
  // Setting both values drops the turn at once instead of easing it out.
  s.weight = s.weight_target = 1.0f;
  // The boss may die during a hold, and hold_step does not run after that, so a frozen path would
  // stay frozen.
  campath_unfreeze();
  actor_set_boss_phase(1);
  actor_area_block();
  // The block holds the camera only at a marker: shot down between two, the boss would be culled
  // at the next one before its death sequence reports the end, and the stage would never end.
  a->placement.delete_cond = del_notdel;
  s.orbit_centre = a->base.pos;
  s.orbit_frames = 0;
}

void stage4_look_apply(pose *camera) {
  stage_lookat_apply(camera, &g_s4.look, g_s4.weight, 0.0f, 0.0f, nullptr);
}

void stage4_orbit_apply(pose *camera) {
  // Pitch -60 degrees, yaw 1.2 degrees a frame, 2 above the centre and 7 away.
  static constexpr stage_camera_row kOrbit = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, -60.0f, 0.0f, 1.2f,
                                              2.0f, 7.0f, false, false, 1.0f, 0.2f, 0.0f};
  stage_orbit_pose(&kOrbit, &g_s4.orbit_centre, g_s4.orbit_frames, camera);
  // Raised after use, so the orbit starts at yaw step 0; at 1.2 degrees a frame, a full turn takes
  // 300 frames.
  ++g_s4.orbit_frames;
}

// Rotor-craft prop ----------------------------------------------------------------------------

namespace {
struct rotor_work {
  uint32_t cursor;
  float back, main;
};
}  // namespace

void rotor4_init(actor *a) {
  // Hidden until rotor4_main first runs, which switches the display on.
  if (a->display) a->display->flags &= ~dobj_active;
  // The prop moves solely along its placement path, so a placement with another path mode is
  // deleted before its work data is touched.
  if (a->placement.path_mode != 1) {
    actor_set_state(a, st_delete);
    return;
  }
  rotor_work *w = actor_work<rotor_work>(a);
  w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(1.0f), 0, 0);
  a->placement.delete_cond = 2;
  if (a->model) {
    joint_set_override_mode(a->model, obj_find_joint(a->model, "N_brotor"), 1, 0);
    joint_set_override_mode(a->model, obj_find_joint(a->model, "N_mrotor"), 1, 0);
  }
  actor_set_state(a, st_wait);
}

void rotor4_main(actor *a) {
  rotor_work *w = actor_work<rotor_work>(a);
  if (a->display) a->display->flags |= dobj_active;
  // Step 1 is set below when the path ends, so the last pose is kept for that frame and the delete
  // follows on the next call.
  if (a->step == 1) {
    actor_set_state(a, st_delete);
    return;
  }
  // Keeps the angle below 360: 350 + 20 becomes 10. A turn takes 18 frames.
  w->back = std::fmod(w->back + 20.0f, 360.0f);
  w->main = std::fmod(w->main + 20.0f, 360.0f);
  if (a->model) {
    joint_set_override_rot(a->model, obj_find_joint(a->model, "N_brotor"), w->back, 0, 0);
    joint_set_override_rot(a->model, obj_find_joint(a->model, "N_mrotor"), 0, w->main, 0);
  }
  // The cursor is stepped before the pose is read, so the craft is placed at this frame's point,
  // and the sound below uses the new position.
  const int ended = actor_path_cursor_step(a, &w->cursor);
  actor_path_cursor_pose(a, w->cursor, &a->base);
  if (ended) actor_set_step(a, 1);
  else actor_sound_falloff(42, &a->base.pos, 0.0f, 300.0f);
}

void rotor4_dead(actor *) {}
void rotor4_delete(actor *) {}

// Stage 1 ("FACTRY 1"): timeline, the boss route network and its branch choice, the end
// sequence, the camera helpers and the robots' kept hit points.
#include "enemy/stage1.h"

#include "core/sound.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "gfx/dlist.h"
#include "stage/enemy_set.h"

namespace {
// Runs stage 1 from one shared state: each frame steps the timeline, finds the route row of the
// current camera path and moves the end sequence on. The boss calls the branch choice, which marks
// paths as used and steers the camera to one still open. stage1_init must run first, since it
// builds the boss parts and empties the robots' kept hit points. Those let a robot that appears
// again go on with the hit points it had.
stage1_state g_s1{};

// Path 1 leads only to 2, and 2 leads to 6, 7 or 8. From there the network goes round: 6-8 lead to
// 9-11, those to 3-5, and those back to 6-8. The closing row's negative pattern ends the search.
constexpr stage1_route_row kRoutes[] = {
    {{0, 0, 0}, {0, 0, 0}, 1, 1, {2, 0, 0}},    {{1, 1, 1}, {0, 0, 0}, 2, 3, {6, 7, 8}},
    {{7, 9, 8}, {0, 4, 0}, 3, 3, {6, 7, 8}},    {{3, 4, 5}, {1, 2, 2}, 4, 3, {6, 7, 8}},
    {{6, 2, 10}, {2, 1, 4}, 5, 3, {6, 7, 8}},   {{9, 7, 8}, {4, 0, 0}, 6, 3, {9, 10, 11}},
    {{4, 5, 3}, {2, 2, 1}, 7, 3, {9, 10, 11}},  {{10, 2, 6}, {4, 1, 2}, 8, 3, {9, 10, 11}},
    {{8, 7, 9}, {0, 0, 4}, 9, 3, {3, 4, 5}},    {{5, 4, 3}, {2, 2, 1}, 10, 3, {3, 4, 5}},
    {{2, 6, 10}, {1, 2, 4}, 11, 3, {3, 4, 5}},  {{-1, 0, 0}, {0, 0, 0}, -1, 0, {0, 0, 0}},
};

constexpr uint32_t bit(int k) { return 1u << k; }
// The one-bit values are the events' done marks, collected in timeline_done. The row with area -1
// closes the table.
constexpr stage_event kTimeline[] = {
    {0, 1, -1, -1, bit(0), 0, 0, 0, 24, 50, nullptr},
    {0, 60, -1, -1, bit(1), 0, 0, 0, 25, 60, nullptr},
    {3, 180, -1, -1, bit(2), 0, 0, 0, 26, 60, nullptr},
    {15, 1, -1, -1, bit(3), 0, 0, 0, 25, 60, stage1_boss_music},
    {16, 1, -1, -1, bit(4), 0, 4, 0, -1, 0, nullptr},
    {16, 30, -1, -1, bit(5), 0, 0, 0, 27, 60, nullptr},
    {16, 90, -1, -1, bit(6), 0, 0, 0, 28, 60, nullptr},
    {16, 160, -1, -1, bit(7), 0, 0, 823, 22, 260, nullptr},
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

void mark_path(int path) {
  // Path p uses bit p - 1, so path 1 is bit 0 and path 32 is bit 31. Other numbers are ignored,
  // which keeps the shift in range.
  if (path >= 1 && path <= 32) g_s1.visited_paths |= 1u << (path - 1);
}
bool path_marked(int path) { return path >= 1 && path <= 32 && (g_s1.visited_paths & (1u << (path - 1))); }

// The robots' table holds placement ids 0..9 only.
int16_t *kept_entry(const actor *a) {
  // Both hit point functions go through here, so in other stages and for other ids they do
  // nothing.
  if (game_get_stage_id() != 1) return nullptr;
  const int id = a->placement.id;
  return id >= 0 && id < 10 ? &g_s1.hp_keep[id] : nullptr;
}
}  // namespace

stage1_state *stage1_get_state() { return &g_s1; }
const stage1_route_row *stage1_route_table() { return kRoutes; }

void stage1_init() {
  g_s1 = stage1_state{};
  g_s1.crew_draw = static_cast<uint8_t>(rnd_below(4));
  g_s1.crew_group = 255;
  g_s1.route_table = kRoutes;
  stage_camera_reset(&g_s1.cam, 1);
  // Zero would read as a robot already destroyed, so the cleared state has to be overwritten with
  // -1.
  for (int16_t &h : g_s1.hp_keep) h = -1;
  g_s1.c.boss_parts = parts_table_build(1);
}

void stage1_boss_music() {
  snd_play_bgm_ex(-2, 0, 0);
  snd_play_se(36);
  snd_play_bgm(4);
}

const stage1_route_row *stage1_area_row() {
  const int path = actor_stage_progress().cur_path;
  // Uses the fixed table while stage1_init has not yet set the pointer.
  for (const stage1_route_row *r = g_s1.route_table ? g_s1.route_table : kRoutes; r->pattern[0] >= 0; ++r)
    if (r->path == path) return r;
  return nullptr;
}

int stage1_boss_beaten() { return g_s1.c.boss_parts && parts_body_hp(g_s1.c.boss_parts) <= 0; }

void stage1_frame() {
  if (stage_demo_skip(16, 16, 2)) stage_trace("script 1 skip to path 2");
  stage_script_timeline(kTimeline, &g_s1.c.timeline_done);
  g_s1.route_row = stage1_area_row();
  // Off the boss network the frame ends here, after the timeline but before the end sequence.
  if (!g_s1.route_row) return;
  if (g_s1.c.end_phase == 0) actor_area_force_next();
  stage_end_step(&g_s1.c, stage1_boss_beaten(), stage_end_actions{true, true, false, false, nullptr});
}

void stage1_choose_branch(int damage_flags) {
  const stage_progress p = actor_stage_progress();
  // Needs more than 10 frames in the area. last_path lets the choice through once for a path,
  // although the boss calls it every frame.
  if (p.cur_path < 1 || p.area_frame <= 10 || p.cur_path == g_s1.last_path) return;
  // The next marker may lie on the path the camera goes on to while it is still on the one
  // before: a branch chosen now would be that one's, so the choice waits for the camera.
  const int on = campath_get_current_path_id(0);
  if (on >= 0 && on != p.cur_path) return;
  const stage1_route_row *row = g_s1.route_row ? g_s1.route_row : stage1_area_row();
  g_s1.chosen_branch = 0;
  g_s1.last_path = p.cur_path;
  mark_path(p.cur_path);
  if (!row) return;
  for (int k = 0; k < 3; ++k)
    if (row->mask[k] & damage_flags) mark_path(row->branch[k]);
  const int n = row->branch_count < 0 ? 0 : (row->branch_count > 3 ? 3 : row->branch_count);
  int open = 0;
  for (int k = 0; k < n; ++k) open += !path_marked(row->branch[k]);
  if (open > 0) {
    // Draws the r-th open branch. The countdown moves only on unmarked ones: with indexes 0 and 2
    // open and r = 1, index 0 lowers r to 0 and index 2 is taken.
    int r = rnd_below(100) % open;
    for (int k = 0; k < n; ++k)
      if (!path_marked(row->branch[k]) && r-- == 0) {
        g_s1.chosen_branch = k;
        break;
      }
  } else if (n > 0) {
    // With every branch marked, the choice falls on any of them, so the camera always has a way
    // on.
    g_s1.chosen_branch = rnd_below(100) % n;
  }
  campath_select_branch(0, g_s1.chosen_branch);
  stage_trace("script 1 branch path %d index %d to %d visited %x", p.cur_path, g_s1.chosen_branch,
              n > 0 ? row->branch[g_s1.chosen_branch] : -1, g_s1.visited_paths);
}

void stage1_mark_boss_start() {
  // Zero stands for not started, so later calls keep the first start frame.
  if (g_s1.boss_start_frame == 0) g_s1.boss_start_frame = game_get_stage_frames();
}
int stage1_boss_frames() { return game_get_stage_frames() - g_s1.boss_start_frame; }
void stage1_set_crew_kill() { g_s1.crew_kill = 1; }
int stage1_crew_kill() { return g_s1.crew_kill; }
void stage1_set_boss_done() {
  g_s1.c.boss_done = 1;
  stage_trace("script 1 boss_done");
}
int stage1_boss_done() { return g_s1.c.boss_done; }

// The first appearance stores the robot's present hit points; later ones put the kept value back.
// A kept 40 gives the robot 40 and returns 0, while a kept 0 returns 1.
int stage1_restore_hp(actor *a) {
  int16_t *e = kept_entry(a);
  if (!e) return 0;
  if (*e >= 0) {
    a->hit_points = *e;
    return a->hit_points <= 0 ? 1 : 0;
  }
  *e = a->hit_points;
  return 0;
}

void stage1_keep_hp(actor *a) {
  if (int16_t *e = kept_entry(a)) *e = a->hit_points;
}

void stage1_lookat_set_blend(float target, float rate) { stage_camera_set_blend(&g_s1.cam, target, rate); }
void stage1_lookat_set_point(float x, float y, float z) { stage_camera_set_point(&g_s1.cam, x, y, z); }
void stage1_lookat_blend_step() { stage_camera_blend_step(&g_s1.cam); }
void stage1_lookat_hook(pose *camera) { stage_camera_lookat(&g_s1.cam, camera); }
void stage1_defeat_point_set(const pose *p) {
  g_s1.cam.defeat = p->pos;
  // Restarts the orbit count for the new point.
  g_s1.cam.orbit_frames = 0;
}
void stage1_defeat_orbit_hook(pose *camera) { stage_camera_orbit(&g_s1.cam, camera); }
void stage1_shake(const vec3 *point) { stage_camera_shake_at(&g_s1.cam, point, 0); }

void actor_remove_at_init(actor *a) {
  // The display object, if there is one, is made inactive at once; the actor itself is only put
  // into the delete state.
  if (a->display) a->display->flags &= ~static_cast<uint32_t>(dobj_active);
  actor_set_state(a, st_delete);
}

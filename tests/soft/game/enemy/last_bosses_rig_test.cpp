// The last bosses shot down on the game-flow rig on the kit's sets, models and paths. Stage 12
// (EVENT MODE 4): the helicopter loses its turret gun, then falls to a rotor hit on the fall path
// and the stage ends cleared. The stage trace shows every event of the helicopter's table in its
// own area and frame only, and what the lost gun leaves of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings.h"
#include "enemy/boss14.h"
#include "enemy/stage12.h"
#include "enemy/stage14.h"
#include "game/player.h"
#include "stage/actor_crew.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "tests/soft/game/enemy/boss_rig.h"

namespace {

using namespace boss_rig;

// The helicopter's events by area, frame and code, as they must fire.
const std::set<std::tuple<int, int, int>> &heli_events() {
  static const std::set<std::tuple<int, int, int>> t = {
      {16, 1, 6},   {17, 1, 6},   {18, 1, 6},   {18, 100, 4}, {18, 170, 1}, {18, 210, 1}, {18, 255, 1},
      {18, 310, 1}, {18, 360, 7}, {18, 400, 5}, {19, 30, 4},  {19, 60, 6},  {19, 70, 1},  {19, 170, 7},
      {19, 200, 5}, {21, 20, 4},  {21, 50, 1},  {21, 70, 6},  {21, 100, 3}, {21, 160, 1}, {21, 250, 7},
      {21, 270, 5}, {22, 10, 4},  {22, 40, 1},  {22, 60, 6},  {22, 170, 1}, {22, 260, 7}, {22, 300, 5},
      {23, 0, 4},   {23, 1, 6},   {23, 10, 2},  {23, 50, 7},  {23, 60, 5},  {26, 20, 4},  {26, 30, 6},
      {26, 70, 1},  {26, 100, 3}, {26, 160, 1}, {26, 240, 7}, {26, 270, 5}, {27, 10, 4},  {27, 40, 1},
      {27, 60, 6},  {27, 170, 1}, {27, 270, 7}, {27, 300, 5}, {28, 0, 4},   {28, 1, 6},   {28, 10, 2},
      {28, 50, 7},  {28, 60, 5}};
  return t;
}

// The rig's EVENT MODE for stage id 12 or 14.
std::function<void()> event_mode(int stage) {
  return [stage] { cfg_get_game_options()[5] = stage == 12 ? 4 : 6; };
}

// The kit's game of stage id 12 or 14 on the stage's own paths, in play; the stage trace captured
// from here on.
void start_last_boss(flow_rig &rig, int stage) {
  ASSERT_NO_FATAL_FAILURE(use_last_boss_path(stage, stage == 12 ? "S13A_path.pat" : "S15A_path.pat"));
  ASSERT_NO_FATAL_FAILURE(start_kit_game(rig, stage, nullptr));
  testing::internal::CaptureStdout();
}

// The first frame at which a condition held, kept once.
struct first_frame {
  int at = -1;
  void note(bool now, int frame) {
    if (at < 0 && now) at = frame;
  }
};

// The gun first, from the helicopter's first appearance on; nothing while the events after the
// loss play (areas 18 to 23); from area 24 on a rotor.
TEST(LastBossesRig, Stage12HelicopterLosesItsTurretGunThenFallsToARotorHit) {
  write_kit();
  flow_rig rig("NR_SCREEN 2\n", event_mode(12));
  ASSERT_NO_FATAL_FAILURE(start_last_boss(rig, 12));
  const stage12_state *s = stage12_state_get();
  first_frame lost, beaten, fall_path, done, ended;
  int near_hits = 0, hp = -1;
  ground_check ground;
  rig.run_until(
      [&] {
        if (!s->boss_parts) return false;  // before the stage's script starts
        if (ended.at < 0 && game_in_play()) ground.frame();
        const stage_progress p = actor_stage_progress();
        const int now = parts_body_hp(s->boss_parts);
        if (hp >= 0 && now < hp && p.marker_distance < 20) ++near_hits;
        hp = now;
        lost.note(parts_group_destroyed(s->boss_parts, 0) != 0, rig.frame);
        beaten.note(stage12_boss_beaten() != 0, rig.frame);
        fall_path.note(p.cur_path == 13, rig.frame);
        done.note(stage12_boss_done() != 0, rig.frame);
        ended.note(game_get_stage_end() != 0, rig.frame);
        if (ended.at >= 0) return true;
        if (beaten.at >= 0) return false;
        actor *heli = boss_of(22);
        if (lost.at < 0) shoot_joint(rig, heli, "N_gun");
        else if (p.cur_area >= 24 && p.cur_area <= 28) shoot_joint(rig, heli, "N_brotor");
        return false;
      },
      9000);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  ASSERT_GE(ended.at, 0) << tail(lines);
  EXPECT_TRUE(game_get_stage_cleared());
  ground.expect_none();
  ASSERT_GE(lost.at, 0) << tail(lines);
  ASSERT_GT(beaten.at, lost.at) << tail(lines);

  // Every event fires in its own area and frame, once; areas 16 to 23 played whole.
  std::set<std::tuple<int, int, int>> seen;
  for (const std::string &l : lines) {
    int code = 0, area = 0, frame = 0;
    if (std::sscanf(l.c_str(), "BOSS 12 event %d area %d frame %d", &code, &area, &frame) != 3) continue;
    EXPECT_TRUE(heli_events().count({area, frame, code})) << l;
    EXPECT_TRUE(seen.insert({area, frame, code}).second) << "twice: " << l;
  }
  for (const auto &e : heli_events())
    if (std::get<0>(e) <= 23) {
      EXPECT_TRUE(seen.count(e)) << std::get<0>(e) << " " << std::get<1>(e);
    }

  // With the gun lost, codes 1 and 3 fire nothing; code 2 fires the side guns, 13 frames of a
  // shot from each.
  const size_t gone = find_trace_line(lines, "BOSS 12 turret gun lost");
  ASSERT_LT(gone, lines.size());
  EXPECT_EQ(find_trace_line(lines, "BOSS 12 fire type", gone), lines.size());
  EXPECT_GT(find_trace_line(lines, "BOSS 12 side gun"), gone);
  const size_t code2 = find_trace_line(lines, "BOSS 12 event 2 area 23 frame 10", gone);
  ASSERT_LT(code2, lines.size());
  int left = 0, right = 0;
  for (size_t i = code2; i < lines.size() && lines[i].find("BOSS 12 event 7 area 23") == std::string::npos; ++i) {
    left += lines[i].find("side gun S_LGUN") != std::string::npos;
    right += lines[i].find("side gun S_RGUN") != std::string::npos;
  }
  EXPECT_EQ(left, 13);
  EXPECT_EQ(right, 13);
  EXPECT_LT(find_trace_line(lines, "BOSS 12 event 1 area 18 frame 170", gone), lines.size());

  // A rotor (a core part) beats it whatever the body has left; the fall path's helicopter shows
  // comment 1 and falls through its frames; the stage ends a frame after the fall is done.
  EXPECT_EQ(near_hits, 0);
  const size_t rotor = find_trace_line(lines, "BOSS 12 hit hp 0 core 1", gone);
  ASSERT_LT(rotor, lines.size()) << tail(lines);
  const size_t phase1 = find_trace_line(lines, "SCRIPT 12 end phase 1", rotor);
  ASSERT_LT(phase1, lines.size());
  EXPECT_LT(find_trace_line(lines, "BOSS 12 fall comment 1", phase1), lines.size());
  size_t at = find_trace_line(lines, "BOSS 12 init move 0 path 13", phase1);
  ASSERT_LT(at, lines.size()) << tail(lines);
  for (int f : {0, 10, 40, 80, 100, 110}) {
    at = find_trace_line(lines, "BOSS 12 fall frame " + std::to_string(f) + " path 13", at);
    ASSERT_LT(at, lines.size()) << f << "\n" << tail(lines);
  }
  EXPECT_LT(find_trace_line(lines, "SCRIPT 12 end phase 2", at), lines.size());
  ASSERT_GE(fall_path.at, beaten.at);
  EXPECT_GE(done.at - fall_path.at, 110);
  EXPECT_GT(ended.at, done.at);
}

// The walker in any state (the running one first), MOVE 0 or not.
actor *walker() {
  actor *any = nullptr;
  for (int i = 0; i < 128; ++i) {
    actor *a = &actor_pool()[i];
    if (!a->used || a->category != cat_eo || a->placement.act_no != 19 || !a->model) continue;
    if (a->state == st_main || a->state == st_dead) return a;
    any = any ? any : a;
  }
  return any;
}

// The rider's head while it shows above the walker.
bool rider_head(actor *a, vec3 *at) {
  const boss14_work *w = boss14_work_of(a);
  if (!w->rider || actor_crew_state(w->rider) != crew_up) return false;
  model_object *m = actor_crew_model(w->rider);
  matrix44 j;
  if (!m || !stage_boss_matrix(m, "N_head", &j)) return false;
  *at = vec3{j.m[3][0], j.m[3][1], j.m[3][2]};
  return true;
}

// The right arm shot off first; then the rider, whenever it rises, is shot in the head: the
// walker goes down with comment 1, its death restarts the oscillator on its frames while the
// camera orbits the defeat point, and the stage ends cleared a frame after the end phase 2.
TEST(LastBossesRig, Stage14WalkerLosesAnArmThenFallsToARiderKill) {
  write_kit();
  flow_rig rig("NR_SCREEN 2\n", event_mode(14));
  ASSERT_NO_FATAL_FAILURE(start_last_boss(rig, 14));
  const stage14_state *s = stage14_state_get();
  first_frame lost, dead, done, phase2, ended;
  ground_check ground;
  // The lost arm: gesture frames counted against frames, its shots by gesture frame.
  int lost_frames = 0, lost_steps = 0, lost_shots = 0, off_beat = 0, prev_t = -1;
  actor *lost_walker = nullptr;
  struct restart {
    int frame;
    float amp_a, decay_a, amp_b, decay_b;
  };
  std::vector<restart> restarts;
  int orbit_bad = 0, orbit_seen = 0, prev_orbit = -1;
  rig.run_until(
      [&] {
        // The rider's head is up for moments only; a hit's control lock would let them pass.
        for (int p = 0; p < kPlayers; ++p) player_set_invulnerable(p, 2);
        if (!s->boss_parts) return false;
        if (ended.at < 0 && game_in_play()) ground.frame();
        const stage_progress p = actor_stage_progress();
        actor *b = walker();
        boss14_work *w = b ? boss14_work_of(b) : nullptr;
        lost.note(parts_group_destroyed(s->boss_parts, 0) != 0, rig.frame);
        dead.note(b && b->state == st_dead, rig.frame);
        done.note(stage14_boss_done() != 0, rig.frame);
        phase2.note(s->end_phase == 2, rig.frame);
        ended.note(game_get_stage_end() != 0, rig.frame);
        if (ended.at >= 0) return true;
        if (w && b->state == st_main && (w->control & b14_right_lost) && p.cur_area != 19 && !w->volley) {
          const int t = w->arm[1].frame;
          if (b != lost_walker) lost_walker = b, prev_t = -1;
          if (prev_t >= 10 && t >= prev_t) {
            ++lost_frames;
            lost_steps += t - prev_t;
            if (w->arm[1].recoil == 2) ++lost_shots, off_beat += (prev_t & 8) == 0;
          }
          prev_t = t;
        }
        if (w && b->state == st_dead) {
          const int f = w->dead_frames - 1;
          if (f == 0 || f == 30 || f == 60 || f == 90 || f == 120)
            restarts.push_back({f, s->osc.amp_a, s->osc.decay_a, s->osc.amp_b, s->osc.decay_b});
          pose eye;
          gfx_get_camera_pose(&eye, camera_id{0});
          const float dx = eye.pos.x - s->defeat_point.x, dz = eye.pos.z - s->defeat_point.z;
          if (prev_orbit >= 0 && f >= 2) {  // the hook DEAD installs turns the camera from the next frame
            ++orbit_seen;
            const bool bad = s->orbit_frames != prev_orbit + 1 || std::fabs(std::sqrt(dx * dx + dz * dz) - 5.909f) > 0.2f;
            orbit_bad += bad;
          }
          prev_orbit = s->orbit_frames;
        }
        if (!w || b->state != st_main || dead.at >= 0) return false;
        vec3 head{};
        if (lost.at < 0) shoot_joint(rig, b, "N_rhand");
        else if (rider_head(b, &head) && aim_at(rig, head)) fire_cadence(rig);
        return false;
      },
      12000);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  ASSERT_GE(ended.at, 0) << tail(lines);
  EXPECT_TRUE(game_get_stage_cleared());
  ground.expect_none();
  ASSERT_GE(lost.at, 0);
  ASSERT_GT(dead.at, lost.at) << tail(lines);
  // The lost arm's gestures run at half speed and fire 8 gesture frames on, 8 off.
  ASSERT_GT(lost_frames, 60);
  EXPECT_NEAR(static_cast<double>(lost_steps) / lost_frames, 0.5, 0.1);
  EXPECT_GT(lost_shots, 0);
  EXPECT_EQ(off_beat, 0);
  // The rider's kill brings it down with comment 1.
  const size_t kill = find_trace_line(lines, "BOSS 14 rider shot by 0");
  ASSERT_LT(kill, lines.size()) << tail(lines);
  EXPECT_LT(find_trace_line(lines, "BOSS 14 dead, comment 1", kill), lines.size());
  // Its death restarts the oscillator at frames 0, 30, 60, 90 and 120 (each stepped once since).
  const restart want[] = {{0, 4, 0.96f, 3, 0.9f}, {30, 5, 0.92f, 6, 0.9f}, {60, 4, 0.92f, 2, 0.9f},
                          {90, 5, 0.9f, 4, 0.9f}, {120, 10, 0.96f, 6, 0.9f}};
  ASSERT_EQ(restarts.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].frame);
    EXPECT_EQ(restarts[i].frame, want[i].frame);
    EXPECT_FLOAT_EQ(restarts[i].decay_a, want[i].decay_a);
    EXPECT_FLOAT_EQ(restarts[i].decay_b, want[i].decay_b);
    EXPECT_LE(restarts[i].amp_a, want[i].amp_a);
    EXPECT_GE(restarts[i].amp_a, want[i].amp_a * want[i].decay_a - 1e-4f);
  }
  EXPECT_GT(orbit_seen, 100);
  EXPECT_EQ(orbit_bad, 0);
  // The end: phase 2 once the death is done, the stage's end a frame later.
  ASSERT_GE(done.at, dead.at + 120);
  ASSERT_GE(phase2.at, done.at);
  EXPECT_EQ(ended.at, phase2.at + 1);
}

// Nobody shoots: the walker plays every area's choreography (26: removed at INIT; 25: kept when
// the camera moves on), then areas 28 and 29 count their clear frames, path 2 starts once and
// the route ends with the stage uncleared.
TEST(LastBossesRig, Stage14WalkerLeftAliveLeavesOverAreas28And29) {
  write_kit();
  flow_rig rig("NR_SCREEN 2\n", event_mode(14));
  ASSERT_NO_FATAL_FAILURE(start_last_boss(rig, 14));
  const stage14_state *s = stage14_state_get();
  first_frame left, ended;
  ground_check ground;
  int clear_frames = 0, busy_frames = 0, path2_starts = 0, prev_path = -1;
  bool kept_25 = false;
  rig.run_until(
      [&] {
        if (!s->boss_parts) return false;
        if (ended.at < 0 && game_in_play()) ground.frame();
        const stage_progress p = actor_stage_progress();
        if (left.at < 0 && (p.cur_area == 28 || p.cur_area == 29)) (actor_area_clear() ? clear_frames : busy_frames)++;
        left.note(s->left != 0, rig.frame);
        path2_starts += p.cur_path == 2 && prev_path != 2;
        prev_path = p.cur_path;
        if (p.cur_area == 26 && walker()) kept_25 = true;
        ended.note(game_get_stage_end() != 0, rig.frame);
        return ended.at >= 0;
      },
      12000);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  ASSERT_GE(ended.at, 0) << tail(lines);
  ground.expect_none();
  EXPECT_TRUE(kept_25);
  EXPECT_EQ(clear_frames, 61) << busy_frames;
  EXPECT_EQ(path2_starts, 1);
  EXPECT_EQ(find_trace_line(lines, "BOSS 14 down"), lines.size());
  // Each area's walker runs its choreography's codes in order until the camera moves on (area
  // 25's walks on into 26 and leaves by code 1; 26's own is removed at once).
  const std::vector<std::pair<int, std::vector<int>>> codes = {
      {17, {13, 9, 5, -1}},           {18, {9, 10, 5}},        {19, {5, -1}},          {20, {14, 9, 10, 9, 4, 12, 5}},
      {21, {17, 7, 5}},               {22, {19, 15, 9, 5}},    {23, {7, 17, 5}},       {24, {9, 16, 10, 5}},
      {25, {4, 9, 10, 7, 17, 8, 18, 5}}, {26, {9, 8, 10, 1}}, {27, {5, -1}}};
  size_t at = 0;
  for (const auto &[area, list] : codes) {
    at = find_trace_line(lines, "BOSS 14 init area " + std::to_string(area), at);
    ASSERT_LT(at, lines.size()) << area;
    for (int c : list) {
      at = find_trace_line(lines, "BOSS 14 code " + std::to_string(c) + " area " + std::to_string(area), at);
      ASSERT_LT(at, lines.size()) << area << " code " << c;
    }
  }
  EXPECT_LT(find_trace_line(lines, "BOSS 14 init area 26 (no choreography)"), lines.size());
  // Path 2 once, after the route's last walker area.
  EXPECT_LT(find_trace_line(lines, "SCRIPT 14 leave for path 2", at), lines.size());
}

}  // namespace

// The last bosses shot down on the game-flow rig on the kit's sets, models and paths. Stage 12
// (EVENT MODE 4): the helicopter loses its turret gun, then falls to a rotor hit on the fall path
// and the stage ends cleared. The stage trace shows every event of the helicopter's table in its
// own area and frame only, and what the lost gun leaves of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings.h"
#include "enemy/stage12.h"
#include "game/player.h"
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
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 4; });
  ASSERT_NO_FATAL_FAILURE(use_last_boss_path(12, "S13A_path.pat"));
  ASSERT_NO_FATAL_FAILURE(start_kit_game(rig, 12, nullptr));
  testing::internal::CaptureStdout();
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

}  // namespace

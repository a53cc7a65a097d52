// Stage scripts on the players' real frame and camera paths: the script switches paths, waits at
// markers and ends its stage as the camera rides a path file made for the case.
#include "enemy/enemy.h"
#include "enemy/stage4_local.h"
#include "enemy/stage6_local.h"
#include "enemy/stage7_local.h"
#include "enemy/stage8_local.h"
#include "game/campath.h"
#include "game/player_control.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "tests/soft/game/game/player_rig.h"
#include "tools/datakit/campath_kit.h"

#include <set>
#include <vector>

namespace {

struct stage_scripts : player_rig {
  // Paths 0..n-1, each a short line whose marker carries its own number as the area.
  static kit_campath lines(int n, int keys = 12) {
    kit_campath c;
    for (int p = 0; p < n; ++p)
      c.paths.push_back(kit_campath_line(p, keys, 0, 1.6f, 0, 4, 0, {static_cast<uint32_t>(keys - 2)}));
    return c;
  }
  static void link(kit_campath &c, int from, const std::vector<int> &to) {
    for (int i = 0; i < 2; ++i) {
      c.paths[from].branch_count[i] = static_cast<uint32_t>(to.size());
      for (size_t t = 0; t < to.size(); ++t) c.paths[from].branches[i][t] = static_cast<uint32_t>(to[t]);
    }
  }
  void begin(int stage, kit_campath c, int start) {
    c.starts = {static_cast<uint32_t>(start), static_cast<uint32_t>(start)};
    game_get_flow()->stage_id = static_cast<int8_t>(stage);
    const std::vector<uint8_t> b = kit_campath_file(c);
    ASSERT_EQ(campath_load_bytes("stage.pat", b.data(), b.size(), 255), 1);
    run = game_get_run_state();
    run->stage_end = run->stage_cleared = run->run_finished = 0;
    run->time_left = 100000;
    run->hud_hidden = 0;
    run->stage_frames = 1000;  // past the HUD delay
    actor_stage_script_init();
  }
  // One frame of play: the players' frame, then the actor pass with the script.
  void frame() {
    player_run_stage_frame();
    actor_frame();
  }
  // Frames until the stage ends (or the limit); the paths the camera's next marker was on.
  std::vector<int> ride(int limit) {
    std::vector<int> paths;
    for (int f = 0; f < limit && !game_get_stage_end(); ++f) {
      frame();
      const int p = actor_stage_progress().cur_path;
      if (paths.empty() || paths.back() != p) paths.push_back(p);
    }
    return paths;
  }
  run_state *run = nullptr;
};

TEST_F(stage_scripts, stage_8_leaves_by_path_2_cleared_or_by_path_3_after_a_missile) {
  struct exit_case {
    bool through;
    int exit, cleared;
  } cases[] = {{false, 2, 1}, {true, 3, 0}};
  for (const exit_case &c : cases) {
    SCOPED_TRACE(c.exit);
    kit_campath cp = lines(4);
    link(cp, 0, {1});
    begin(8, cp, 0);
    if (c.through) stage8_get()->got_through = 1;
    const std::vector<int> paths = ride(400);
    EXPECT_EQ(game_get_stage_end(), 1);
    EXPECT_EQ(game_get_stage_cleared(), c.cleared);
    EXPECT_EQ(stage8_get()->exit_path, c.exit);
    EXPECT_EQ(stage8_get()->phase, 3);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), c.exit);
    EXPECT_NE(std::find(paths.begin(), paths.end(), 1), paths.end());
  }
}

TEST_F(stage_scripts, stage_6_switches_paths_by_their_modes_and_ends_on_path_9) {
  kit_campath cp = lines(10);
  link(cp, 8, {9});
  begin(6, cp, 1);
  // Path-mode markers: hard cuts at the marker for paths 1..7, a smoothed switch from 4 on.
  std::vector<int> seen;
  for (int f = 0; f < 3000 && !game_get_stage_end(); ++f) {
    const int p = actor_stage_progress().cur_path;
    if (p >= 1 && p <= 8) stage6_set_path_mode(p, p >= 4 ? 1 : 3);
    frame();
    if (seen.empty() || seen.back() != actor_stage_progress().cur_path) seen.push_back(actor_stage_progress().cur_path);
  }
  EXPECT_EQ(game_get_stage_end(), 1);
  EXPECT_EQ(game_get_stage_cleared(), 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(stage6_get()->end_phase, 2);  // the script ended it, not the path's end
  EXPECT_GT(sounds(46), 0);  // the smoothed switches
}

TEST_F(stage_scripts, stage_4_takes_the_chosen_branches_through_the_maze) {
  kit_campath cp = lines(30, 40);
  for (const stage4_route *r = stage4_route_table(); r->path >= 0; ++r)
    link(cp, r->path, std::vector<int>(r->branch, r->branch + r->branch_count));
  link(cp, 8, {10});
  begin(4, cp, 8);
  std::vector<int> paths = ride(1200);
  ASSERT_GE(paths.size(), 4u);
  // Each maze path is followed by the branch the script chose for it, and the first two
  // choices that have an unvisited branch take one.
  for (size_t i = 0; i + 1 < paths.size(); ++i) {
    const stage4_route *r = stage4_route_of(paths[i]);
    if (!r) continue;
    const std::vector<int> next(r->branch, r->branch + r->branch_count);
    EXPECT_NE(std::find(next.begin(), next.end(), paths[i + 1]), next.end()) << paths[i] << " -> " << paths[i + 1];
  }
  EXPECT_EQ(stage4_get()->common.end_phase, 0);  // no boss was shot: the chase goes on
}

TEST_F(stage_scripts, stage_7_short_ending_in_event_mode) {
  cfg_get_game_options()[kOptEventMode] = 1;
  kit_campath cp = lines(26, 40);
  cp.paths[19] = kit_campath_line(19, 2000, 0, 1.6f, 0, 80, 0, {1999});  // longer than 450 frames
  link(cp, 22, {25});
  begin(7, cp, 3);
  parts_zero_body_hp(stage7_get()->boss_parts);
  ride(30);
  EXPECT_EQ(stage7_get()->final_state, 1);
  EXPECT_EQ(campath_player(0)->path, 19);
  // 450 frames on path 19, then the camera takes path 22 and its branch to 25.
  ride(600);
  EXPECT_EQ(game_get_stage_end(), 1);
  EXPECT_EQ(stage7_get()->final_state, 5);
  EXPECT_EQ(boss_last_stage_mode(), 1);
  cfg_get_game_options()[kOptEventMode] = 0;
}

TEST_F(stage_scripts, stage_7_timed_phase_ends_by_the_countdown_through_paths_22_26_and_area_52) {
  kit_campath cp = lines(27, 40);
  cp.paths[20] = kit_campath_line(20, 800, 0, 1.6f, 0, 80, 0, {799});
  cp.paths[22].marker_byte7 = {48};
  cp.paths[26].marker_byte7 = {52};
  link(cp, 19, {20});
  begin(7, cp, 3);
  ride(2);
  parts_zero_body_hp(stage7_get()->boss_parts);
  run->final_countdown = 30;
  std::vector<int> paths;
  for (int f = 0; f < 600 && !game_get_stage_end(); ++f) {
    frame();
    // The second form comes with fresh hit points (area 44's part set in the game).
    if (stage7_get()->final_state == 2 && parts_body_hp(stage7_get()->boss_parts) <= 0)
      stage7_get()->boss_parts = parts_table_build(20);
    const int p = campath_player(0)->path;
    if (paths.empty() || paths.back() != p) paths.push_back(p);
  }
  EXPECT_EQ(paths, (std::vector<int>{19, 20, 22, 26}));
  EXPECT_EQ(game_get_stage_end(), 1);
  EXPECT_EQ(game_get_timeout_end(), 1);
  EXPECT_EQ(game_get_stage_cleared(), 1);
  EXPECT_EQ(stage7_get()->final_state, 2);  // the boss outlived the countdown
  EXPECT_GE(sounds(282), 1);  // the countdown's clear
}

}  // namespace

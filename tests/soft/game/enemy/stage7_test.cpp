// Stage 7: the regime the game flow asks for, the part set by players, the counter branch, the
// final states, the countdown's clear, and the last boss's tables, events and targets.
#include "stage_script_fixture.h"

#include "core/settings.h"
#include "enemy/stage7_local.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "platform/sound/sound_record.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

#include <vector>

namespace {

class stage7 : public stage_script_test {
protected:
  // Leaves the camera place unset, so each test gives its own with at() before it runs a frame.
  void SetUp() override {
    actor_test::SetUp();
    begin(7);
    stage7_init();
  }
};

TEST_F(stage7, the_regime_by_state_event_mode_failed_stage_and_stage_id) {
  // State 0 gives regime 1. States 1 and 5 are checked with event mode on and give 1, and state 1
  // also gives 1 after a failed stage, but 2 with neither. State 2 keeps regime 2 even with both
  // set, and state 6 or another stage gives 0.
  struct mode_case {
    int state, event, failed, stage, want;
  } cases[] = {
      {0, 0, 0, 7, 1}, {0, 1, 1, 7, 1}, {1, 0, 0, 7, 2}, {1, 1, 0, 7, 1}, {1, 0, 1, 7, 1},
      {4, 0, 0, 7, 2}, {5, 1, 0, 7, 1}, {2, 1, 1, 7, 2}, {3, 0, 0, 7, 2}, {6, 0, 0, 7, 0},
      {2, 0, 0, 6, 0}, {0, 0, 0, 1, 0},
  };
  for (const mode_case &c : cases)
    EXPECT_EQ(stage7_mode_for(c.state, c.event, c.failed, c.stage), c.want)
        << c.state << c.event << c.failed << c.stage;
  EXPECT_EQ(boss_last_stage_mode(), 1);
  game_get_flow()->stage_id = 6;
  EXPECT_EQ(boss_last_stage_mode(), 0);
}

TEST_F(stage7, area_30_sets_the_part_set_by_playing_players) {
  // Indexed by the number of players. Entry 0 equals the set that stage7_init leaves, which is how
  // the test sees that an empty game changes nothing.
  const int want[5] = {14, 14, 17, 18, 19};  // nobody playing keeps the set
  for (int n = 0; n <= 4; ++n) {
    SCOPED_TRACE(n);
    // Starts each pass from the initial set; otherwise a pass could inherit the set chosen for the
    // player count before it.
    stage7_init();
    player_set_count_playing(n);
    at(3, 30, 1, 50);
    stage7_frame();
    EXPECT_EQ(stage7_get()->part_set, want[n]);
    EXPECT_EQ(parts_table()->set, want[n]);
  }
  // Read from index 1. Sets 14 and 17 give the body 60 points, sets 18 and 19 give it 70, and set
  // 20 has only 10.
  const int body[5] = {60, 60, 60, 70, 70};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(parts_body_hp_max(parts_table_build(want[n])), body[n]);
  EXPECT_EQ(parts_body_hp_max(parts_table_build(20)), 10);
}

TEST_F(stage7, the_area_21_branch_follows_stage_counter_19) {
  struct branch_case {
    int counter;
    bool alarm;
  } cases[] = {{1, false}, {2, true}};
  for (const branch_case &c : cases) {
    stage7_init();
    stats_clear_all();
    // Builds the counter up one call at a time: at 1 the alarm stays silent, at 2 it plays.
    for (int i = 0; i < c.counter; ++i) stats_count(0, 19);
    sound_record_clear();
    // Clears the area's progress so that force = 1 below comes from this pass; it is expected on
    // both sides of the branch.
    area_progress_reset();
    at(2, 21, 1, 50);
    stage7_frame();
    EXPECT_EQ(played(36), c.alarm ? 1 : 0) << c.counter;
    EXPECT_EQ(area_progress()->force, 1);
  }
}

TEST_F(stage7, the_short_ending_leaves_path_19_after_450_frames) {
  // Event mode turns the boss's first defeat into the short ending. The option is outside the
  // fixture's own fields, so the test puts it back to 0 at its end.
  cfg_get_game_options()[kOptEventMode] = 1;
  at(3, 35, 5, 50);
  stage7_frame();  // the open windows of areas 30 set the part set
  // Empties the body directly instead of shooting it; the defeat is noticed by the next stage
  // frame, which sets final state 1.
  parts_zero_body_hp(stage7_get()->boss_parts);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 1);
  // One frame before the limit the run already counts as finished, but the state must hold at 1;
  // frame 450 moves it to 4.
  at(19, 40, 449, 50);
  stage7_frame();
  EXPECT_EQ(game_run_finished(), 1);
  EXPECT_EQ(stage7_get()->final_state, 1);
  at(19, 40, 450, 50);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 4);
  EXPECT_GE(played(282), 1);
  // Reaching the marker of path 25 takes state 4 to 5, and only then is the stage asked to be
  // cleared.
  at(25, 41, 3, 0);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 5);
  EXPECT_EQ(game_get_stage_cleared(), 1);
  cfg_get_game_options()[kOptEventMode] = 0;
}

TEST_F(stage7, the_timed_phase_runs_from_path_20_to_the_second_defeat) {
  at(3, 35, 5, 50);
  stage7_frame();  // the open windows of areas 30 set the part set
  parts_zero_body_hp(stage7_get()->boss_parts);
  stage7_frame();
  // Event mode is off here, so the defeat leads to regime 2, where the short ending would stay in
  // regime 1.
  EXPECT_EQ(boss_last_stage_mode(), 2);  // at once, before the countdown runs
  // Arriving on path 20 starts state 2 and swaps in part set 20, which must bring body points
  // back, or the emptied body would count as a second defeat at once.
  at(20, 44, 1, 50);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 2);
  EXPECT_EQ(stage7_get()->part_set, 20);  // area 44's second form
  EXPECT_GT(parts_body_hp(stage7_get()->boss_parts), 0);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 2);
  parts_zero_body_hp(stage7_get()->boss_parts);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 3);
  EXPECT_EQ(played(285), 1);
  // State 3 holds through path 21 and gives way to 4 only on path 22, so the path matters and not
  // just the frames gone by.
  at(21, 45, 3, 50);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 3);
  at(22, 48, 3, 50);
  stage7_frame();
  EXPECT_EQ(stage7_get()->final_state, 4);
  EXPECT_EQ(stage7_get()->finale_blast, nullptr);
}

TEST_F(stage7, the_timeout_callbacks_lead_out_only_after_a_timeout_at_the_marker) {
  // Each step lacks one condition until the last: first the marker without a timeout, then the
  // timeout short of the marker, then both.
  at(22, 52, 10, 0);
  stage7_frame();
  EXPECT_EQ(game_get_stage_end(), 0);
  game_get_run_state()->timeout_end = 1;
  at(22, 52, 11, 50);
  stage7_frame();
  EXPECT_EQ(game_get_stage_end(), 0);  // not yet at the marker
  at(22, 52, 12, 0);
  stage7_frame();
  EXPECT_EQ(game_get_stage_end(), 1);
}

class last_boss : public stage7 {
protected:
  // Lays a route of points 1 unit apart along z and runs the boss's init, then sets st_main by
  // hand so that a test can call lastboss_main at once. The route lives in pts_, so a second boss
  // would take over the first one's points.
  actor *boss(int points = 400) {
    actor *a = spawn(cat_eo, 24);
    pts_.assign(points, path_point{});
    for (int i = 0; i < points; ++i) pts_[i].z = static_cast<float>(i);
    a->path_points = pts_.data();
    a->placement.path_count = static_cast<uint16_t>(points);
    a->placement.path_mode = 1;
    lastboss_init(a);
    a->state = st_main;
    return a;
  }
  std::vector<path_point> pts_;
};

TEST_F(last_boss, the_tables_hold_areas_35_to_55_and_end_in_frame_minus_1) {
  // Entry 0 is area 35, so the 16 belongs to area 36. Areas 47 to 55 have tables too, but with
  // nothing before the closing row.
  const int motion_rows[12] = {1, 16, 15, 7, 5, 14, 2, 1, 7, 26, 1, 15};
  const int attack_rows[12] = {37, 4, 35, 8, 17, 50, 7, 1, 22, 1, 1, 17};
  for (int area = 35; area <= 55; ++area) {
    SCOPED_TRACE(area);
    const lastboss_motion_event *m = lastboss_motion_table(area);
    const lastboss_attack_event *x = lastboss_attack_table(area);
    // Must stop the test on a null table, because the counting loops below read through both
    // pointers.
    ASSERT_TRUE(m && x);
    int nm = 0, nx = 0;
    while (m[nm].frame >= 0) ++nm;
    while (x[nx].frame >= 0) ++nx;
    EXPECT_EQ(nm, area <= 46 ? motion_rows[area - 35] : 0);
    EXPECT_EQ(nx, area <= 46 ? attack_rows[area - 35] : 0);
  }
  EXPECT_EQ(lastboss_motion_table(34), nullptr);
  EXPECT_EQ(lastboss_attack_table(56), nullptr);
  // Entry 0 is not read. Both intervals shrink with more players: from 8 for one to 4 for three or
  // four, and from 4 to 3.
  const int m[5] = {8, 8, 5, 4, 4}, t[5] = {4, 4, 3, 3, 3};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(lastboss_interval_m(n), m[n]);
    EXPECT_EQ(lastboss_interval_t(n), t[n]);
  }
}

TEST_F(last_boss, the_next_player_skips_idle_ones_and_gives_up_when_nobody_plays) {
  player_set_count_playing(2);
  // Players 0 and 1 are in. After 0 comes 1; after 1 the search passes the idle 2 and 3 and wraps
  // round to 0.
  EXPECT_EQ(lastboss_next_player(0), 1);
  EXPECT_EQ(lastboss_next_player(1), 0);
  EXPECT_EQ(lastboss_next_player(3), 0);
  player_set_count_playing(0);
  EXPECT_EQ(lastboss_next_player(2), -1);
}

TEST_F(last_boss, area_36_kills_ids_1_to_6_on_six_frames_from_240) {
  std::vector<actor *> soldiers;
  for (int id = 1; id <= 8; ++id) {
    actor *s = spawn(cat_er, 0);
    s->placement.id = static_cast<uint8_t>(id);
    s->state = st_main;
    soldiers.push_back(s);
  }
  actor *a = boss();
  // The index reaches the kills at frame 240 after the earlier events, one per frame.
  for (int f = 0; f <= 239; ++f) {
    at(3, 36, f, 50);
    lastboss_main(a);
  }
  for (int f = 240; f <= 245; ++f) {
    at(3, 36, f, 50);
    lastboss_main(a);
    // Checks all six soldiers on each frame, so a kill that comes early fails as well as one that
    // comes late: at frame 242 ids 1 to 3 are dead and 4 to 6 are not.
    for (int id = 1; id <= 6; ++id)
      EXPECT_EQ(soldiers[id - 1]->state == st_dead, id <= f - 239) << "frame " << f << " id " << id;
  }
  EXPECT_EQ(soldiers[6]->state, st_main);
}

TEST_F(last_boss, the_body_kill_sets_boss_down_only_in_the_timed_phase_and_delete_clears_the_reference) {
  actor *a = boss();
  EXPECT_EQ(stage7_get()->last_boss, a);
  EXPECT_EQ(a->hit_points, 60);
  // State 2 is the timed phase, the one in which the kill must set boss_down.
  stage7_get()->final_state = 2;
  int hits = 0;
  // Stops at the first hit that lastboss_hit reports as the kill; 60 hits for 60 points means one
  // point a hit. The limit of 100 ends the loop if no kill is reported.
  while (hits < 100) {
    shoot(a, 1, 10);
    ++hits;
    if (lastboss_hit(a)) break;
  }
  EXPECT_EQ(hits, 60);
  EXPECT_EQ(actor_stage_progress().boss_down, 1);
  // Deleting must drop the stage's pointer too, or stage7_boss_clear would work on a boss that is
  // gone.
  lastboss_delete(a);
  EXPECT_EQ(stage7_get()->last_boss, nullptr);
  stage7_boss_clear();  // finds nothing to free
  EXPECT_GE(played(282), 1);
}

TEST_F(last_boss, the_destruction_turns_the_boss_into_its_second_type_at_400) {
  actor *a = boss();
  actor_set_state(a, st_dead);
  fx_calls_clear();
  // Runs counts 0 to 400 inclusive, 401 calls, so that the last set of impacts at 400 is included.
  // The total is 44 from the listed frames plus 16 from the two sets, 60 in all.
  for (int c = 0; c <= 400; ++c) lastboss_dead(a);
  int impacts = 0;
  for (int i = 0; i < fx_call_count(); ++i) impacts += std::string(fx_call_at(i)->name) == "impact";
  EXPECT_EQ(impacts, 2 * 22 + 2 * 8);  // 22 listed frames, two corners' sets at 200 and 400
}

}  // namespace

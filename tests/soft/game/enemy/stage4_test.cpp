// Stage 4: the maze's branch choice, the camera weight and hammer hold, the end sequence, and the
// walking boss's hit guard, kill, death frames and route scripts.
#include "stage_script_fixture.h"

#include "enemy/stage4_local.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "platform/sound/sound_record.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

#include <algorithm>

namespace {

// Names the base set-up directly, so any set-up of the class in between is not run. The stage is
// begun before its own init, and the area is then placed on path 12 at frame 0, too early for the
// path to be handled.
class stage4 : public stage_script_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    begin(4);
    stage4_init();
    at(12, 12, 0, 50.0f);
  }
};

// Path 9 takes bit 0, so path 12 gives 1 << 3, which is 8. A path below 9 would shift by a
// negative count and must not be passed.
constexpr uint32_t bit(int path) { return 1u << (path - 9); }

// The result is an index into the row's branches, not a path number. With 13 and 27 visited,
// indices 1 and 3 remain, so draw 1 takes the second of them and returns 3. With only 28 left, 7
// mod 1 is 0 and the result is again 3.
TEST_F(stage4, the_branch_prefers_unvisited_paths_in_branch_order) {
  const stage4_route *r12 = stage4_route_of(12);  // 13, 19, 27, 28
  const stage4_route *r10 = stage4_route_of(10);  // 11
  ASSERT_TRUE(r12 && r10);
  struct pick_case {
    const stage4_route *row;
    uint32_t visited;
    int draw, branch;
  } cases[] = {
      {r12, 0, 0, 0},       {r12, 0, 5, 1},       {r12, 0, 99, 3},  // 4 unvisited: draw mod 4
      {r12, bit(13) | bit(27), 0, 1}, {r12, bit(13) | bit(27), 1, 3},  // the d-th unvisited one
      {r12, bit(13) | bit(19) | bit(27), 7, 3},                        // only 28 is left
      {r12, bit(13) | bit(19) | bit(27) | bit(28), 6, 2},              // all seen: draw mod 4
      {r10, bit(11), 42, 0},
  };
  for (const pick_case &c : cases)
    EXPECT_EQ(stage4_pick_branch(c.row, c.visited, c.draw), c.branch) << c.visited << " " << c.draw;
  // Paths 9 and 30 have no route row, and the lookup says so with null.
  EXPECT_EQ(stage4_route_of(9), nullptr);
  EXPECT_EQ(stage4_route_of(30), nullptr);
}

TEST_F(stage4, a_path_is_handled_once_after_frame_10_and_nothing_runs_off_the_maze) {
  stage4_state *s = stage4_get();
  at(12, 12, 10, 50);
  stage4_frame();
  EXPECT_EQ(s->visited, 0u);  // area_frame must be above 10
  at(12, 12, 11, 50);
  stage4_frame();
  EXPECT_EQ(s->visited, bit(12));
  EXPECT_EQ(s->last_path, 12);
  // Cleared by hand so that a second handling of path 12 would show; last_path still holds 12 and
  // prevents it.
  s->visited = 0;
  stage4_frame();
  EXPECT_EQ(s->visited, 0u);  // same path: not handled again
  at(5, 5, 30, 50);              // before the maze: no route row
  stage4_frame();
  EXPECT_EQ(s->route, nullptr);
  EXPECT_EQ(s->visited, 0u);
  EXPECT_EQ(s->common.end_phase, 0);
  // With the boss's body down the branch choice stops.
  parts_zero_body_hp(s->common.boss_parts);
  // A new path at frame 30 would normally be marked as visited, so the mask staying 0 comes from
  // the dead body alone.
  at(13, 13, 30, 50);
  stage4_frame();
  EXPECT_EQ(s->visited, 0u);
  EXPECT_EQ(s->common.end_phase, 1);
}

TEST_F(stage4, the_hammer_hold_ends_on_its_62nd_frame_and_the_weight_returns_at_0_3) {
  stage4_state *s = stage4_get();
  EXPECT_FLOAT_EQ(s->weight, 1.0f);
  const vec3 p{0, 5, 0};
  stage4_set_look(&p, 0.0f, 0.2f);
  stage4_hold_start();
  EXPECT_EQ(game_get_run_state()->camera_frozen, 1);
  int frames = 0;
  // The cap of 100 turns a hold that never ends into a failed count instead of a hang.
  while (s->hold && frames < 100) {
    stage4_frame();
    ++frames;
  }
  EXPECT_EQ(frames, 62);
  EXPECT_EQ(game_get_run_state()->camera_frozen, 0);
  EXPECT_FLOAT_EQ(s->weight_target, 1.0f);
  EXPECT_FLOAT_EQ(s->weight_rate, 0.3f);
  const float w = s->weight;
  stage4_frame();
  // Each frame closes 0.3 of the gap that is left to the target, so a weight of 0.5 would go to
  // 0.65.
  EXPECT_FLOAT_EQ(s->weight, w + (1.0f - w) * 0.3f);
}

TEST_F(stage4, the_stage_ends_only_after_the_death_sequence) {
  stage4_state *s = stage4_get();
  stage4_frame();
  EXPECT_EQ(s->common.end_phase, 0);
  parts_zero_body_hp(s->common.boss_parts);
  // Several frames show that phase 1 waits: cease-fire is on, but the stage does not end until
  // boss_done is set.
  for (int i = 0; i < 5; ++i) stage4_frame();
  EXPECT_EQ(s->common.end_phase, 1);
  EXPECT_EQ(game_get_stage_end(), 0);
  EXPECT_EQ(area_cease_fire(), 1);
  s->common.boss_done = 1;
  stage4_frame();
  EXPECT_EQ(s->common.end_phase, 2);
  EXPECT_EQ(game_get_stage_cleared(), 1);
  EXPECT_EQ(game_get_stage_end(), 1);
}

// Walks every script from A to Q up to its row without a motion, and compares the rows found with
// the stated row count.
TEST_F(stage4, the_route_scripts_reach_rising_points_and_the_bombs_fall_on_frames_17_to_23) {
  for (char l = 'A'; l <= 'Q'; ++l) {
    SCOPED_TRACE(l);
    const process_motion_step *s = boss4_script(l);
    ASSERT_NE(s, nullptr);
    int last = 0, rows = 0;
    for (; s[rows].motion; ++rows) {
      // A result of 0 marks no point and is skipped; the others must rise strictly, so a script
      // never repeats a point or goes back.
      if (s[rows].result) {
        EXPECT_GT(s[rows].result, last);
        last = s[rows].result;
      }
      EXPECT_EQ(s[rows].root_trans_mode, 3);
      EXPECT_EQ(s[rows].root_rot_mode, 4);
    }
    EXPECT_EQ(rows, boss4_script_rows(l));
    EXPECT_GT(last, 0);
  }
  EXPECT_EQ(boss4_script('R'), nullptr);
  const process_motion_step *g = boss4_script('G');
  std::vector<int> ends;
  for (int i = 0; g[i].motion; ++i)
    if (std::string(g[i].motion) == "toe_bomb" && g[i].start_frame > 10) ends.push_back(g[i].end_frame);
  EXPECT_EQ(ends, (std::vector<int>{17, 19, 21, 23}));
}

// The boss on the live part table, without a model: blast hits reach the body parts.
class stage4_boss : public stage4 {
protected:
  actor *boss() {
    actor *a = spawn(cat_eo, 8);
    // Static because the actor keeps the pointer after this function returns. The points lie at z
    // 0, 10 and 20.
    static path_point pts[3] = {};
    for (int i = 0; i < 3; ++i) pts[i].z = static_cast<float>(i * 10);
    a->path_points = pts;
    a->placement.path_count = 3;
    stage4_boss_init(a);
    return a;
  }
};

TEST_F(stage4_boss, hits_at_a_marker_are_ignored_and_the_body_hit_points_kill) {
  actor *a = boss();
  EXPECT_EQ(a->state, st_wait);
  EXPECT_EQ(a->hit_points, 20);
  EXPECT_EQ(a->score, 10000);
  EXPECT_EQ(a->hit_handler, stage4_boss_hit);
  at(12, 12, 20, 0.09f);  // 9 hundredths
  shoot(a, 1, 10);
  // Cleared after the shot is set up, so any effect counted below must come from the hit handler.
  fx_calls_clear();
  EXPECT_EQ(stage4_boss_hit(a), 0);
  EXPECT_EQ(parts_body_hp(stage4_get()->common.boss_parts), 20);
  EXPECT_EQ(fx_call_count(), 0);  // no spark, no impact
  at(12, 12, 20, 50);
  int kills = 0, hits = 0;
  // Twenty hits for 20 hit points means each one takes a single point. The bound of 40 stops the
  // loop if the kill never comes.
  while (!kills && hits < 40) {
    shoot(a, 2, 10);
    kills = stage4_boss_hit(a);
    ++hits;
  }
  EXPECT_EQ(hits, 20);
  EXPECT_EQ(actor_stage_progress().boss_down, 1);
  EXPECT_FLOAT_EQ(stage4_get()->weight, 1.0f);
  // Shot down between two markers, it outlives the camera's arrival at the next one, where the
  // area block does not hold: its death sequence still ends the stage.
  actor_area()->path_id = static_cast<int16_t>(a->spawn_path_id + 1);
  actor_cull();
  EXPECT_EQ(a->used, 1);
}

TEST_F(stage4_boss, the_death_sequence_sets_boss_done_at_frame_120_with_the_rider_comment) {
  actor *a = boss();
  stage4_get()->rider_kill = 1;
  actor_set_state(a, st_dead);
  sound_record_clear();
  int c = 0;
  // The first call is frame 0, so frame 120 is reached on call 121.
  while (!stage4_get()->common.boss_done && c < 200) {
    stage4_boss_dead(a);
    ++c;
    if (c == 90) {
      // After 90 calls the comment must still be unplayed, which shows that it comes late in the
      // sequence and not at its start.
      EXPECT_EQ(played(261), 0);
    }
  }
  EXPECT_EQ(c, 121);
  EXPECT_EQ(played(261), 1);
  stage4_boss_delete(a);
}

// The lower bound of the path: with a single point there is nowhere to walk to, and the init sets
// the delete state.
TEST_F(stage4_boss, a_placement_with_one_point_is_deleted_at_init) {
  actor *a = spawn(cat_eo, 8);
  static path_point one[1] = {};
  a->path_points = one;
  a->placement.path_count = 1;
  stage4_boss_init(a);
  EXPECT_EQ(a->state, st_delete);
}

}  // namespace

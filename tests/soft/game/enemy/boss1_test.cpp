// The stage-1 boss on the actor pass without a model: pattern choice, the runner's missile
// pauses, flame timings and scripted hits, speed-up, hits near the marker, the fall, the rider
// head shot and the death sequence.
#include "../stage/actor_fixture.h"

#include "enemy/boss1.h"
#include "enemy/missile.h"
#include "enemy/stage1.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Calls the stage-1 boss's routines directly, frame by frame, on actors that have no model, and
// checks what they leave in the work record, the stage state, the camera script and the effect
// call log. SetUp starts the stage with all four players in, and boss_on then places a boss on a
// camera path. Most of what is checked lives in globals shared by all tests, so TearDown puts the
// area, camera script, flame and stage id back before the base fixture closes.
class boss1 : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    game_get_flow()->stage_id = 1;
    stage1_init();
    player_set_count_playing(4);
    area_progress_reset();
    campath_unfreeze();
    // The distance is far from a marker: 50 is 5000 hundredths, while hits stop counting within
    // 20.
    campath_script_state()->distance = 50.0f;
  }
  void TearDown() override {
    game_get_flow()->stage_id = 0;
    actor_area()->path_id = 0;
    actor_area()->boss_phase = 0;
    campath_set_area_frames(0);
    campath_unfreeze();
    fx_flame_stop();
    actor_test::TearDown();
  }
  static actor *boss_on(int path) {
    // The path id has to be in place before boss1_init, because the pattern is picked from that
    // path's row.
    actor_area()->path_id = static_cast<int16_t>(path);
    actor *a = spawn(cat_eo, 2);
    boss1_init(a);
    return a;
  }
  // The runner state sits in bits 11 to 14 of control, so state 3 adds 0x1800. The state isn't
  // masked and must stay within 0 to 15, or it spills into the bits above.
  static void set_runner(boss1_work *w, int state) { w->control = (w->control & ~(15u << 11)) | (uint32_t(state) << 11); }
  static int count(const char *name) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i) n += std::strcmp(fx_call_at(i)->name, name) == 0;
    return n;
  }
};

TEST_F(boss1, the_pattern_comes_from_the_path_row_skipping_destroyed_weapons) {
  struct row {
    int path;
    int destroyed_group;  // -1 none
    std::set<int> allowed;
  };
  const row rows[] = {
      {1, -1, {0}}, {2, -1, {1}}, {3, -1, {7, 9, 8}}, {3, 2, {7, 8}},  // main gun gone: 9 out
      {4, 0, {3}},                                                     // left arm gone: 4, 5 out
      {5, 1, {6, 10}},                                                 // right arm gone: 2 out
  };
  for (const row &r : rows) {
    std::set<int> seen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      // The stage starts afresh for each seed, so that parts marked destroyed for one row don't
      // stay broken in the next.
      stage1_init();
      part_table *t = stage1_get_state()->c.boss_parts;
      if (r.destroyed_group >= 0)
        for (int i = 0; i < t->count; ++i)
          if (t->state[i].group == r.destroyed_group && t->state[i].kind == 3) t->state[i].destroyed = 1;
      rnd_seed(seed);
      actor *a = boss_on(r.path);
      const int p = boss1_pattern(boss1_get_work(a));
      EXPECT_TRUE(r.allowed.count(p)) << "path " << r.path << " pattern " << p;
      seen.insert(p);
      // The boss's own delete runs first, while its actor is still in the pool that the next call
      // empties.
      boss1_delete(a);
      actor_reset_all();
    }
    // Comparing whole sets also catches an allowed pattern that none of the 40 seeds draws.
    EXPECT_EQ(seen, r.allowed) << "path " << r.path;
  }
}

TEST_F(boss1, with_every_pattern_ruled_out_the_last_tried_plays) {
  part_table *t = stage1_get_state()->c.boss_parts;
  for (int i = 0; i < t->count; ++i)
    if (t->state[i].kind == 3) t->state[i].destroyed = 1;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    rnd_seed(seed);
    // Repeats the boss's own draw to learn which of the three columns is tried first: a draw of
    // 100 gives 33, then column 0. The second rnd_seed rewinds the generator so that boss1_init
    // draws the same value.
    const int start = (rnd_below(300) / 3) % 3;
    rnd_seed(seed);
    actor *a = boss_on(4);  // 3 (1), 4 (2), 5 (2)
    // Row 3 belongs to path 4. From start 1 the columns go 1, 2, 0, so the last one tried is (1 +
    // 2) % 3 = 0.
    const int want = stage1_route_table()[3].pattern[(start + 2) % 3];
    EXPECT_EQ(boss1_pattern(boss1_get_work(a)), want);
    boss1_delete(a);
    actor_reset_all();
  }
}

TEST_F(boss1, the_missile_pause_freezes_the_camera_at_40_and_the_volley_requests_eight) {
  actor *a = boss_on(6);
  boss1_work *w = boss1_get_work(a);
  set_runner(w, 2);
  // These 39 calls must leave the camera running; the 40th, after the loop, freezes it and returns
  // the runner to state 1.
  for (int i = 1; i < 40; ++i) {
    boss1_run_script(a);
    ASSERT_FALSE(campath_is_frozen()) << i;
  }
  EXPECT_EQ(stage1_get_state()->cam.blend_target, 0.0f);
  EXPECT_FLOAT_EQ(stage1_get_state()->cam.look.y, a->base.pos.y + 7.0f);
  boss1_run_script(a);
  EXPECT_TRUE(campath_is_frozen());
  EXPECT_EQ(boss1_runner_state(w), 1);
  // The volley: a request at counts 0, 4, ..., 28 (socket index count / 4), back to 1 at 32.
  set_runner(w, 3);
  // set_runner changes only the state bits, so the counter is zeroed by hand to start the volley
  // at count 0.
  w->runner_counter = 0;
  std::vector<int> requests;
  for (int i = 0; i < 32; ++i) {
    boss1_run_script(a);
    if (boss1_missile_request(w)) requests.push_back(boss1_missile_request(w));
    // A request stays up until a launch clears it. Without this the same request would be
    // collected again on the following calls.
    w->control &= ~(15u << 5);  // as a launch clears it
  }
  EXPECT_EQ(requests, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(boss1_runner_state(w), 1);
  // A request is stored as the socket index plus one, which leaves 0 to mean none. Index 2
  // therefore reads back as 3.
  boss1_request_missile(a, 2);
  boss1_launch_missile(a);  // no model: the socket is missing and the request stays
  EXPECT_EQ(boss1_missile_request(w), 3);
  // Waiting for the missiles: state 4 holds while one flies.
  set_runner(w, 4);
  const pose p{{0, 0, -20}, {0, 0, 0}};
  ASSERT_NE(missile_spawn_a(&p, 0, 0), nullptr);
  boss1_run_script(a);
  EXPECT_EQ(boss1_runner_state(w), 4);
  // Emptying the display list and the missile state removes the missile in flight, so the next
  // call finds nothing to wait for.
  dlist_init();
  missile_stage_reset();
  boss1_run_script(a);
  EXPECT_EQ(boss1_runner_state(w), 1);
}

TEST_F(boss1, flame_modes_by_area_frame) {
  struct row {
    int pattern, f;
    boss1_flame want;
  };
  // The rows sit on or beside the frames where the setting changes: 170, 180, 225 and 245 for
  // pattern 2. The 269 is expected on the first firing frame, 180, and is gone by 224.
  const row rows[] = {
      {2, 169, {2, 0, 0, 0, 0}}, {2, 170, {0, 0, 1, 0, 0}}, {2, 180, {0, 3, 1, 1, 269}}, {2, 224, {0, 3, 1, 1, 0}},
      {2, 225, {0, 0, 1, 0, 0}}, {2, 244, {0, 0, 1, 0, 0}}, {2, 245, {2, 0, 0, 0, 0}}, {3, 99, {2, 0, 0, 0, 0}},
      {3, 100, {0, 0, 1, 0, 0}}, {3, 120, {0, 3, 1, 1, 269}}, {3, 149, {0, 3, 1, 1, 0}}, {3, 169, {0, 0, 1, 0, 0}},
      {3, 170, {2, 0, 0, 0, 0}},
  };
  for (const row &r : rows) {
    const boss1_flame f = boss1_flame_setting(r.pattern, r.f);
    EXPECT_EQ(f.mode, r.want.mode) << r.pattern << " f " << r.f;
    EXPECT_EQ(f.aux_b, r.want.aux_b) << r.pattern << " f " << r.f;
    EXPECT_EQ(f.aux_a, r.want.aux_a) << r.pattern << " f " << r.f;
    EXPECT_EQ(f.firing, r.want.firing) << r.pattern << " f " << r.f;
    EXPECT_EQ(f.sound, r.want.sound) << r.pattern << " f " << r.f;
  }
}

TEST_F(boss1, scripted_flame_hits_only_players_who_play_and_only_with_the_arm) {
  std::vector<std::pair<int, int>> hits;
  // A miss is -1 and player 0 is a valid target, hence the test for p >= 0. Pattern 2 runs first,
  // so its four hits lead the list.
  for (int pattern : {2, 3})
    for (int f = 0; f < 300; ++f)
      if (int p = boss1_flame_hits(pattern, f); p >= 0) hits.emplace_back(f, p);
  EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{190, 3}, {200, 2}, {208, 1}, {215, 0},
                                                     {130, 0}, {140, 1}, {150, 2}, {160, 3}}));
  player_set_count_playing(2);
  // With two playing, only players 0 and 1 can be hit: frame 190 aims at player 3 and gives -1,
  // frame 208 aims at player 1 and still counts.
  EXPECT_EQ(boss1_flame_hits(2, 190), -1);
  EXPECT_EQ(boss1_flame_hits(2, 208), 1);
  // The timing runs only in step 0 with the right arm intact.
  actor *a = boss_on(4);
  boss1_work *w = boss1_get_work(a);
  // A set boss1_right_arm bit means the arm is lost.
  w->flags |= boss1_right_arm;
  boss1_flame_timing(a, 3, 120);
  EXPECT_FALSE(w->flags & boss1_arms_track);
  w->flags = 0;
  boss1_flame_timing(a, 3, 120);
  EXPECT_TRUE(w->flags & boss1_arms_track);
  EXPECT_TRUE(w->flags & boss1_locked_on);
}

TEST_F(boss1, no_hit_counts_within_20_of_the_marker) {
  actor *a = boss_on(3);
  campath_script_state()->distance = 0.1f;  // 10 hundredths
  shoot(a, 0, 0);
  // Read after the shot is set up, so the comparison covers only what boss1_hit does.
  const int before = parts_body_hp(stage1_get_state()->c.boss_parts);
  EXPECT_EQ(boss1_hit(a), 0);
  EXPECT_EQ(parts_body_hp(stage1_get_state()->c.boss_parts), before);
}

TEST_F(boss1, the_fall_blocks_the_area_and_sets_the_defeat_point) {
  actor *a = boss_on(3);
  // The position is set before the fall because the defeat point is taken from it.
  a->base.pos = vec3{-130, -6, -152};
  boss1_fall(a);
  EXPECT_EQ(area_progress()->block, 1);
  EXPECT_EQ(actor_stage_progress().boss_down, 1);
  EXPECT_EQ(stage1_get_state()->cam.defeat.x, -130.0f);
  EXPECT_TRUE(missile_stop_flag());
}

TEST_F(boss1, a_rider_head_shot_zeroes_the_body_and_shows_comment_variant_1) {
  actor *a = boss_on(3);
  // No shot is fired here, so the shooter is written into the hit record by hand; the kill record
  // must then name player 2.
  a->display->hit.record.shooter = 2;
  boss1_crew_kill(a);
  EXPECT_TRUE(stage1_boss_beaten());
  EXPECT_EQ(stage1_crew_kill(), 1);
  EXPECT_EQ(kill_player(a->kill_record), 2);
}

TEST_F(boss1, the_death_sequence_sets_boss_done_at_120) {
  actor *a = boss_on(3);
  a->base.pos = vec3{10, 0, 20};
  // This test skips boss1_fall, so the point the death camera circles is set by hand.
  stage1_defeat_point_set(&a->base);
  fx_calls_clear();
  std::vector<std::pair<int, float>> impacts;
  for (int f = 0; f <= 120; ++f) {
    // Only calls logged past this mark belong to frame f; a[3] is the impact's type.
    const int before = fx_call_count();
    boss1_dead(a);
    for (int i = before; i < fx_call_count(); ++i)
      if (std::strcmp(fx_call_at(i)->name, "impact") == 0) impacts.emplace_back(f, fx_call_at(i)->a[3]);
    EXPECT_EQ(stage1_boss_done() != 0, f == 120) << f;
    pose cam{};
    campath_run_hook(0, &cam);  // the orbit around the defeat point
    // The height is 2 - 5 * sin(5 degrees), about 1.564, on each frame, so the orbit stays level.
    EXPECT_NEAR(cam.pos.y, 2.0f - 5.0f * std::sin(5.0f * 3.14159265f / 180.0f), 1e-3f);
  }
  EXPECT_EQ(impacts, (std::vector<std::pair<int, float>>{{5, 0}, {12, 0}, {28, 0}, {42, 0}, {50, 4}, {56, 0},
                                                          {76, 0}, {86, 0}, {90, 5}}));
}

}  // namespace

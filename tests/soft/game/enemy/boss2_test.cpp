// The stage-2 walker on the actor pass without a model: the one boss placement, the trigger
// choice, event codes, sweeps, the aimed attack's states, the crew pop-up, the fall and the death.
#include "../stage/actor_fixture.h"

#include "enemy/boss2.h"
#include "enemy/stage2.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <vector>

namespace {

// Steps the stage-2 walker by calling its routines directly on actors that have no model, then
// compares the work record, the actor and the stage, area and camera state. Each walker gets the
// same three-point route, on whose points the event codes and the fall place it, while at() sets
// the area and frame that the trigger choice reads. A stage start accepts one boss placement, so
// tests that need several bosses call stage2_init before each. TearDown restores the globals these
// calls change.
path_point point(float x, float y, float z) {
  path_point p{};
  p.x = x, p.y = y, p.z = z;
  return p;
}

class boss2 : public actor_test {
protected:
  // The route turns at point 1, from +z to +x, so a facing taken there differs from the one at
  // point 0.
  std::vector<path_point> route{point(0, 0, 0), point(0, 0, 10), point(10, 0, 10)};
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    game_get_flow()->stage_id = 2;
    stage2_init();
    player_set_count_playing(2);
    area_progress_reset();
    campath_unfreeze();
  }
  void TearDown() override {
    game_get_flow()->stage_id = 0;
    actor_area()->area_marker = 0;
    actor_area()->boss_phase = 0;
    campath_set_area_frames(0);
    campath_unfreeze();
    actor_test::TearDown();
  }
  actor *walker(int move = 0) {
    actor *a = spawn(cat_eo, 1);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.path_count = static_cast<uint16_t>(route.size());
    // The actor holds a bare pointer into the fixture's vector, so route must not be resized while
    // a walker is in use. The placement is filled before boss2_init, which reads MOVE to decide
    // what the actor becomes.
    a->path_points = route.data();
    boss2_init(a);
    return a;
  }
  static void at(int area, int frame) {
    actor_area()->area_marker = static_cast<uint8_t>(area);
    campath_set_area_frames(frame);
  }
};

TEST_F(boss2, only_the_first_move_0_placement_becomes_the_boss) {
  actor *a = walker();
  EXPECT_EQ(a->state, st_wait);
  EXPECT_EQ(a->hit_handler, boss2_hit);
  EXPECT_EQ(a->flag_byte, 1);
  EXPECT_EQ(a->boss_flag_byte, 1);
  actor *b = walker();
  EXPECT_EQ(b->state, st_delete);
  // MOVE 1 only shows itself; other MOVE values act as 1.
  for (int move : {1, 7}) {
    // The stage isn't restarted here and its one boss is already placed, yet these actors still
    // reach st_wait: the limit applies to MOVE 0 alone.
    actor *c = walker(move);
    EXPECT_EQ(c->state, st_wait);
    EXPECT_EQ(c->on_main, boss2_appear_main);
    EXPECT_EQ(c->placement.delete_cond, del_next);
    EXPECT_EQ(c->flag_byte, 1);
    EXPECT_EQ(c->boss_flag_byte, 0);  // the boss placement's only
  }
  EXPECT_EQ(stage2_get_state()->boss_count, 1);
}

TEST_F(boss2, the_first_trigger_reached_plays_the_opening_then_a_or_b) {
  for (int first : {12, 15}) {
    // Clears the boss count; otherwise the walker of the second pass would be sent to st_delete.
    stage2_init();
    actor *a = walker();
    boss2_work *w = boss2_get_work(a);
    at(first, 1);
    EXPECT_EQ(boss2_choose(a), 0);  // trigger points are single frames
    at(first, 0);
    EXPECT_EQ(boss2_choose(a), 1);
    EXPECT_EQ(w->choreo, boss2_opening());
    at(first, 0);
    EXPECT_EQ(boss2_choose(a), 1);  // the opening is not one of the trigger's two
    // Area 12 is trigger 0 and area 15 is trigger 2. Which of the two choreographies plays is a
    // random draw, so either is accepted.
    const int t = first == 12 ? 0 : 2;
    EXPECT_TRUE(w->choreo == boss2_choreography(t, 0) || w->choreo == boss2_choreography(t, 1));
    EXPECT_EQ(boss2_choose(a), 0);  // already one of them
    actor_reset_all();
  }
  // Both A and B occur.
  int a_count = 0, b_count = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    stage2_init();
    rnd_seed(seed);
    actor *a = walker();
    // With the opening marked as played, the first trigger goes straight to A or B. Without it the
    // opening would play and neither count would rise.
    boss2_get_work(a)->flags |= boss2_opening_played;
    at(20, 0);
    boss2_choose(a);
    a_count += boss2_get_work(a)->choreo == boss2_choreography(3, 0);
    b_count += boss2_get_work(a)->choreo == boss2_choreography(3, 1);
    actor_reset_all();
  }
  EXPECT_GT(a_count, 5);
  EXPECT_GT(b_count, 5);
  // A sum of 40 shows that no seed led to some other choreography.
  EXPECT_EQ(a_count + b_count, 40);
}

TEST_F(boss2, event_codes) {
  actor *a = walker();
  boss2_work *w = boss2_get_work(a);
  boss2_event(a, 1);
  EXPECT_TRUE(campath_is_frozen());
  boss2_event(a, 2);
  EXPECT_FALSE(campath_is_frozen());
  struct place {
    int code;
    float x, z;
  };
  // Codes 3, 4 and 5 put the boss on route points 0, 1 and 2, and code 6 on point 1 again.
  for (const place &p : {place{3, 0, 0}, place{4, 0, 10}, place{5, 10, 10}, place{6, 0, 10}}) {
    boss2_event(a, p.code);
    EXPECT_EQ(a->base.pos.x, p.x) << p.code;
    EXPECT_EQ(a->base.pos.z, p.z) << p.code;
  }
  boss2_event(a, 4);  // on point 1 facing point 2 (+x)
  EXPECT_NEAR(a->base.rot.y, 90.0f, 1e-3f);
  // A point beyond the placement's does nothing.
  a->placement.path_count = 2;
  a->base.pos = vec3{5, 5, 5};
  boss2_event(a, 5);
  EXPECT_EQ(a->base.pos.x, 5.0f);
  boss2_event(a, 7);
  boss2_event(a, 8);
  EXPECT_EQ(w->flags & (boss2_burst_request | boss2_shot_request), boss2_burst_request | boss2_shot_request);
  // The plain assignment also drops the two requests raised above. A set boss2_main_gun bit means
  // the gun is lost, so codes 7 and 8 must now raise nothing.
  w->flags = boss2_main_gun;
  boss2_event(a, 7);
  boss2_event(a, 8);
  EXPECT_EQ(w->flags & (boss2_burst_request | boss2_shot_request), 0);
  area_progress_reset();
  actor_area_block();
  boss2_event(a, 9);
  EXPECT_EQ(area_progress()->force, 1);
  // Reset in between, so that the force read after code 10 can't be left over from code 9.
  area_progress_reset();
  boss2_event(a, 10);
  EXPECT_EQ(area_progress()->force, 1);
  EXPECT_EQ(a->step, 2);
  EXPECT_EQ(w->wait_counter, 30);
  boss2_event(a, 13);
  EXPECT_TRUE(w->aim_bits & boss2_body_tracking);
  boss2_event(a, 14);
  EXPECT_FALSE(w->aim_bits & boss2_body_tracking);
  boss2_event(a, 15);
  EXPECT_EQ(w->attack_state, 1);
  EXPECT_GE(w->shots_per_attack, 4);
  for (int code : {16, 17, 18}) {
    // A non-zero count shows that each sweep code restarts the counter.
    w->sweep_counter = 50;
    boss2_event(a, code);
    EXPECT_EQ(w->sweep_pattern, code - 16);
    EXPECT_EQ(w->sweep_counter, 0);
    EXPECT_TRUE(w->flags & boss2_sweeping);
  }
  // Both flags are raised by hand so that code -1 has something to clear.
  a->display->flags |= dobj_active;
  a->flags |= af_shootable;
  boss2_event(a, -1);
  EXPECT_FALSE(visible(a));
  EXPECT_FALSE(a->flags & af_shootable);
}

TEST_F(boss2, sweep_angles_and_the_sweep_ending_after_120) {
  float x, y;
  boss2_sweep_angles(0, 0, &x, &y);
  // -0.0 and 0.0 compare equal, so either sign passes.
  EXPECT_EQ(x, -0.0f);
  boss2_sweep_angles(1, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, -30.0f);
  // A full turn takes 90 frames, so frame 10 is 40 degrees. Then x is -40 * sin(48 degrees), about
  // -29.73, and y is -40 * sin(100 degrees), about -39.39.
  const float t = 10 * 2 * 3.14159265f / 90;
  boss2_sweep_angles(2, 10, &x, &y);
  EXPECT_NEAR(x, -40 * std::sin(1.2f * t), 1e-4f);
  EXPECT_NEAR(y, -40 * std::sin(2.5f * t), 1e-4f);
  actor *a = walker();
  boss2_work *w = boss2_get_work(a);
  boss2_event(a, 16);
  int frames = 0;
  // The limit of 200 turns a sweep that never ends into a failed count instead of a hang.
  while ((w->flags & boss2_sweeping) && frames < 200) {
    boss2_guns(a);
    ++frames;
  }
  EXPECT_EQ(frames, 121);
}

TEST_F(boss2, with_the_right_arm_gone_the_shot_count_still_advances) {
  actor *a = walker();
  boss2_work *w = boss2_get_work(a);
  w->flags |= boss2_right_arm;
  boss2_event(a, 15);
  int frames = 0;
  // The attack ends only when its shot count passes shots_per_attack, so a lost arm that stopped
  // the count would run this loop to its limit of 400.
  while (w->attack_state != 0 && frames < 400) {
    boss2_guns(a);
    ++frames;
  }
  EXPECT_EQ(w->attack_state, 0);
  EXPECT_GT(w->shots, w->shots_per_attack);
}

TEST_F(boss2, the_crew_rises_once_per_four_counts_on_its_draw) {
  actor *a = walker();
  boss2_work *w = boss2_get_work(a);
  w->crew_draw = 2;
  std::vector<int> risen;
  for (int c = 1; c <= 12; ++c) {
    // A change of crew_group across the event is the sign that the crew rose.
    const uint8_t group = w->crew_group;
    boss2_event(a, 11);
    if (w->crew_group != group) risen.push_back(c);
  }
  ASSERT_FALSE(risen.empty());
  EXPECT_EQ(risen[0], 2);
  // Dividing by 4 groups the counts as 1-3, 4-7, 8-11 and 12. The list is ascending, so comparing
  // neighbours is enough to rule out two rises in one group.
  for (size_t i = 1; i < risen.size(); ++i) EXPECT_NE(risen[i] / 4, risen[i - 1] / 4);
}

TEST_F(boss2, a_crew_head_shot_beats_it_at_any_hit_points_and_the_death_ends_at_120) {
  actor *a = walker();
  a->display->hit.record.shooter = 1;
  boss2_crew_kill(a);
  EXPECT_TRUE(stage2_boss_beaten());
  EXPECT_EQ(stage2_get_state()->crew_kill, 1);
  EXPECT_EQ(kill_player(a->kill_record), 1);
  EXPECT_EQ(actor_stage_progress().boss_down, 1);
  EXPECT_EQ(a->base.pos.z, 10.0f);  // on point 1 facing point 2
  // Cleared after the kill, so the 1 expected at the end must come from the death sequence.
  game_get_run_state()->bonus_kill = 0;
  for (int f = 0; f <= 120; ++f) {
    boss2_dead(a);
    EXPECT_EQ(stage2_get_state()->c.boss_done != 0, f == 120) << f;
    pose cam{};
    campath_run_hook(0, &cam);
    const float dx = cam.pos.x - a->base.pos.x, dz = cam.pos.z - a->base.pos.z;
    // The camera keeps 7 units away at a 10 degree pitch, which leaves 7 * cos(10 degrees), about
    // 6.894, on the ground plane.
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 7.0f * std::cos(10.0f * 3.14159265f / 180.0f), 1e-3f);
  }
  EXPECT_EQ(game_get_run_state()->bonus_kill, 1);  // the commander's comment, variant 1
}

TEST_F(boss2, a_defeat_by_damage_shows_no_comment) {
  actor *a = walker();
  // Emptying the body's hit points and calling the fall directly gives a defeat with no crew kill
  // recorded.
  parts_zero_body_hp(stage2_get_state()->c.boss_parts);
  boss2_fall(a);
  // Both fields are cleared after the fall, so the checks see only what boss2_dead writes on its
  // first frame.
  game_get_run_state()->bonus_kill = 0;
  game_get_run_state()->hud_hidden = 0;
  boss2_dead(a);
  EXPECT_EQ(game_get_run_state()->bonus_kill, 0);
  EXPECT_EQ(game_get_run_state()->hud_hidden, 0);
}

}  // namespace

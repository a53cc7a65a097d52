// Stage 6: how each path ends under its path mode, the clear wait, the finale, the ride camera's
// ease and engine sound, and the walkers' hops, goals, speeds, bursts, attack start and bounds.
#include "stage_script_fixture.h"

#include "enemy/stage6_local.h"
#include "enemy/walker6_local.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "platform/sound/sound_record.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <vector>

namespace {

class stage6 : public stage_script_test {
protected:
  // Calls actor_test::SetUp and then sets up the stage itself, in this order: begin(6), the
  // stage's own init, then a camera place on path 3, area 5. The last argument of at() is 50 here,
  // which stands for being short of the path's marker; tests that need the marker pass 0.
  void SetUp() override {
    actor_test::SetUp();
    begin(6);
    stage6_init();
    at(3, 5, 1, 50);
  }
};

// Modes 1 and 3 end on either the marker or a long clear, modes 0 and 4 on the marker alone, mode
// 2 on the long clear alone, and mode 5 on neither, even with both set. The result is a bit set,
// so a mode that ends must also give exactly its own switch and smooth bits.
TEST_F(stage6, the_path_mode_decides_end_switch_and_smoothing) {
  struct mode_case {
    int mode, at_marker, clear_long, want;
  } cases[] = {
      {0, 1, 0, s6_end},  {0, 0, 1, 0},
      {1, 1, 0, s6_end | s6_switch | s6_smooth}, {1, 0, 1, s6_end | s6_switch | s6_smooth}, {1, 0, 0, 0},
      {2, 1, 0, 0},       {2, 0, 1, s6_end | s6_switch | s6_smooth},
      {3, 1, 0, s6_end | s6_switch}, {3, 0, 1, s6_end | s6_switch}, {3, 0, 0, 0},
      {4, 1, 0, s6_end | s6_smooth}, {4, 0, 1, 0},
      {5, 1, 1, 0},
  };
  for (const mode_case &c : cases)
    EXPECT_EQ(stage6_path_end(c.mode, c.at_marker, c.clear_long), c.want) << c.mode << c.at_marker << c.clear_long;
}

TEST_F(stage6, the_clear_wait_counts_clear_frames_even_when_interrupted) {
  stage6_state *s = stage6_get();
  // Mode 2 ends only on the long clear, so the marker plays no part in the counts below.
  stage6_set_path_mode(3, 2);
  actor *enemy = spawn(cat_er, 0);
  enemy->state = st_main;
  for (int i = 0; i < 50; ++i) stage6_frame();
  EXPECT_EQ(s->clear_wait, 0);  // an enemy lives
  actor_delete(enemy);
  for (int i = 0; i < 50; ++i) stage6_frame();
  // A new enemy pauses the count and does not reset it: the 50 clear frames counted so far must
  // still stand after 20 frames with the enemy alive.
  enemy = spawn(cat_er, 0);
  enemy->state = st_main;
  for (int i = 0; i < 20; ++i) stage6_frame();
  EXPECT_EQ(s->clear_wait, 50);
  actor_delete(enemy);
  // 50 kept plus 41 more makes 91, one short of the end; the single frame after it makes 92.
  for (int i = 0; i < 41; ++i) stage6_frame();
  EXPECT_EQ(s->advanced, 0);  // 91 counted, the 92nd ends it
  stage6_frame();
  EXPECT_EQ(s->advanced, 1);
  EXPECT_EQ(s->clear_wait, 0);
  EXPECT_EQ(s->next_path, 4);
  EXPECT_EQ(s->transition, 149);  // 150, counted down once in the frame
  EXPECT_EQ(played(46), 1);
  // A second marker for the same path changes nothing; a new path re-arms.
  stage6_set_path_mode(3, 0);
  // Mode 0 was asked for and mode 2 stays, because path 3 already has its mode. Without this a
  // repeated marker could re-arm a path that has already ended.
  EXPECT_EQ(s->path_mode, 2);
  stage6_set_path_mode(4, 0);
  EXPECT_EQ(s->advanced, 0);
}

TEST_F(stage6, path_8_starts_the_finale_and_path_9_ends_the_stage_at_its_marker) {
  stage6_state *s = stage6_get();
  // Path 8 stands at its marker with mode 1, which on another path would end it with a switch.
  // Here advanced must stay 0 while next_path becomes 9, so the finale takes over from the usual
  // path end.
  at(8, 9, 10, 0);
  stage6_set_path_mode(8, 1);  // asks for a switch: the finale ignores it
  stage6_frame();
  EXPECT_EQ(s->end_phase, 1);
  EXPECT_EQ(s->next_path, 9);
  EXPECT_EQ(s->advanced, 0);
  stage6_frame();
  EXPECT_EQ(s->end_phase, 1);  // still on path 8
  // Being on path 9 short of the marker only brings the cease-fire; phase 2 and both stage flags
  // wait for the marker below.
  at(9, 10, 5, 50);
  stage6_frame();
  EXPECT_EQ(area_cease_fire(), 1);
  EXPECT_EQ(s->end_phase, 1);
  at(9, 10, 9, 0);
  stage6_frame();
  EXPECT_EQ(s->end_phase, 2);
  EXPECT_EQ(game_get_stage_cleared(), 1);
  EXPECT_EQ(game_get_stage_end(), 1);
}

TEST_F(stage6, the_transition_eases_and_the_engine_waits_out_its_first_90_frames) {
  // The first argument is the frames left, not the frames gone, so the ease rises from 0 to 1 as
  // the countdown falls from 150 to 0.
  EXPECT_NEAR(stage6_ease(150, 150), 0.0f, 1e-6f);
  EXPECT_NEAR(stage6_ease(75, 150), 0.5f, 1e-6f);
  EXPECT_NEAR(stage6_ease(0, 150), 1.0f, 1e-6f);
  stage6_state *s = stage6_get();
  stage6_set_path_mode(3, 4);
  pose cam{{0, 0, 0}, {0, 0, 0}};
  stage6_ride_apply(&cam);
  EXPECT_EQ(played(42), 1);
  EXPECT_EQ(played(42, "SetPanpot"), 1);
  EXPECT_EQ(played(42, "SetVolume"), 1);
  // Starts a full transition by hand and clears the sound record, so that played(42) counts only
  // what the loop below causes and not the first call above.
  s->transition = s->transition_length = 150;
  sound_record_clear();
  int frames = 0;
  // The loop sets the countdown itself, so the frames gone are 150 - t. The engine is first heard
  // with 91 gone, at t = 59, and the break leaves that number in frames.
  for (int t = 150; t > 0; --t, ++frames) {
    s->transition = static_cast<int16_t>(t);
    cam.pos.z += 1;
    stage6_ride_apply(&cam);
    if (played(42)) break;
  }
  EXPECT_EQ(frames, 91);  // the first 90 frames are silent
  // Area 6 and path 0 are silent.
  sound_record_clear();
  // With no transition left, the silence checked here can come only from the area and not from the
  // wait above.
  s->transition = 0;
  at(3, 6, 1, 50);
  stage6_ride_apply(&cam);
  EXPECT_EQ(played(42), 0);
}

TEST_F(stage6, the_spawn_index_counts_walkers_per_area_outside_the_ceasefire) {
  // Two walkers share area 3 and the third stands in area 4, so the third must start again from 0
  // and not go on to 2.
  actor *a = spawn(cat_eo, 21), *b = spawn(cat_eo, 21), *c = spawn(cat_eo, 21);
  a->spawn_area = b->spawn_area = 3;
  c->spawn_area = 4;
  EXPECT_EQ(stage6_spawn_index(a), 0);
  EXPECT_EQ(stage6_spawn_index(b), 1);
  EXPECT_EQ(stage6_spawn_index(c), 0);
  actor_set_ceasefire();
  EXPECT_EQ(stage6_spawn_index(a), 0);
  // The same walker that got index 1 in stage 6 gets 0 under another stage id.
  game_get_flow()->stage_id = 5;
  area_progress_reset();
  EXPECT_EQ(stage6_spawn_index(b), 0);
}

// Walkers ------------------------------------------------------------------------------------

TEST_F(stage6, walker_tables_and_bounds) {
  const float speeds[] = {1.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f, 3.0f};
  for (int v = 0; v < 10; ++v) EXPECT_FLOAT_EQ(walker6_speed_factor(v), speeds[v]) << v;
  const int shots[8] = {2, 2, 3, 3, 4, 4, 5, 6};  // a burst fires burst + 1
  for (int l = 0; l < 8; ++l) EXPECT_EQ(walker6_burst(l) + 1, shots[l]) << l;
  // With the other two arguments at 1.0 the result is held between 0.5 and 2.0: 3.0 is cut to 2.0,
  // 0.1 is raised to 0.5 and 1.2 passes unchanged. The last case has a step too small to divide by
  // and gives back the third argument.
  EXPECT_FLOAT_EQ(walker6_speed_sync(3.0f, 1.0f, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(walker6_speed_sync(0.1f, 1.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(walker6_speed_sync(1.2f, 1.0f, 1.0f), 1.2f);
  EXPECT_FLOAT_EQ(walker6_speed_sync(5.0f, 0.00005f, 0.7f), 0.7f);  // no root step: kept
  // Tries all 16 pairs of random value and current goal, since a goal equal to the current one
  // would give the walker nowhere to go.
  for (int cur = 0; cur < 4; ++cur)
    for (int r = 0; r < 4; ++r) EXPECT_NE(walker6_random_goal(r, cur), cur);
}

TEST_F(stage6, hops_go_out_to_one_side_and_back_through_the_centre) {
  walker6_work w{};
  EXPECT_EQ(walker6_hop_a(&w), -1);  // hops not allowed
  w.flags = 2;
  std::vector<int> sides;
  // Even calls ask hop_a, which answers 2, and odd calls ask hop_b, which answers 3. A negative
  // answer means no hop on that call; a hop re-arms the countdown with 3 to 6.
  for (int i = 0; i < 400; ++i) {
    const int r = (i & 1) ? walker6_hop_b(&w) : walker6_hop_a(&w);
    if (r >= 0) {
      EXPECT_EQ(r, (i & 1) ? 3 : 2);
      EXPECT_GE(w.hop_countdown, 3);
      EXPECT_LE(w.hop_countdown, 6);
      sides.push_back(w.hop_side);
    }
  }
  // Makes sure enough hops were recorded for the loop below to prove something; with an empty list
  // it would pass without checking.
  ASSERT_GT(sides.size(), 4u);
  for (size_t i = 1; i < sides.size(); ++i)
    if (sides[i] != 0) {
      EXPECT_EQ(sides[i - 1], 0) << i;  // never side to side
    }
}

class stage6_walker : public stage6 {
protected:
  // Makes a type 23 actor for a nonzero variant, else type 21, on a straight route with points 4
  // units apart along z, and runs the init. The actor points into pts_, which each call refills,
  // so only the walker made last has a valid route.
  actor *walker(int variant, int move, int points, int path_mode = 1) {
    actor *a = spawn(cat_eo, variant ? 23 : 21);
    pts_.assign(points, path_point{});
    for (int i = 0; i < points; ++i) pts_[i].z = static_cast<float>(i * 4);
    a->path_points = pts_.data();
    a->placement.path_count = static_cast<uint16_t>(points);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.path_mode = static_cast<uint8_t>(path_mode);
    stage6_walker_init(a);
    return a;
  }
  // Owns the route, since the actor holds only a pointer to it; it must outlive the walker's use
  // of its path.
  std::vector<path_point> pts_;
};

TEST_F(stage6_walker, init_refuses_short_routes_and_cursor_walkers_without_path_mode_1) {
  EXPECT_EQ(walker(0, 0, 1)->state, st_delete);
  EXPECT_EQ(walker(0, 0, 0)->state, st_delete);
  // Three points are enough here, so the refusal comes from path mode 0 together with the nonzero
  // variant.
  EXPECT_EQ(walker(1, 0, 3, 0)->state, st_delete);
  actor *a = walker(0, 0, 3);
  EXPECT_EQ(a->state, st_wait);
  EXPECT_EQ(a->hit_points, 10);
  const walker6_work *w = actor_work<walker6_work>(a);
  EXPECT_GE(w->cooldown, 60);
  EXPECT_LT(w->cooldown, 150);
  // The set number sits in bits 1 to 6 of the word, hence the shift by 1 and the mask of 63.
  EXPECT_EQ((w->head.walker.set_word >> 1) & 63u, 15u);
  robot_delete(a);
  EXPECT_EQ(w->head.walker.gauge, nullptr);
}

TEST_F(stage6_walker, point_walking_stops_at_the_goal_without_wrapping) {
  actor *a = walker(0, 2, 4);
  a->path_index = 3;
  walker6_point_start(a, 1, 3, 1.0f);
  EXPECT_EQ(walker6_point_step(a), 1);  // already there: nothing past the last point
  // From point 1 with goal 3 the target is 2: walking aims at the next point, not straight at the
  // goal.
  a->path_index = 1;
  walker6_point_start(a, 1, 3, 1.0f);
  EXPECT_EQ(actor_work<walker6_work>(a)->walk_target, 2);
  a->path_index = 0;
  walker6_point_start(a, 2, 3, 1.0f);
  EXPECT_EQ(actor_work<walker6_work>(a)->walk_target, 3);  // backward from 0 wraps to the last
}

TEST_F(stage6_walker, the_first_attack_waits_its_cooldown_and_needs_the_camera_within_30) {
  struct attack_case {
    // The route's points lie at z 0, 4 and 8. A camera at 20 is within 30 of all of them, and one
    // at 40 is at least 32 away even from the nearest.
    float camera_z;
    bool attacks;
  } cases[] = {{20.0f, true}, {40.0f, false}};
  for (const attack_case &c : cases) {
    SCOPED_TRACE(c.camera_z);
    const pose cam{{0, 0, c.camera_z}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    actor *a = walker(0, 9, 3);  // MOVE 9 runs as MOVE 0
    a->state = st_main;
    const walker6_work *w = actor_work<walker6_work>(a);
    // Copied before the loop, because the start is compared with the cooldown the init drew. A
    // cooldown of 60 must start the attack in the call with f = 60.
    const int cooldown = w->cooldown;
    int started = -1;
    // 200 frames outlast the longest cooldown of 149, so a walker that has not attacked by then
    // was held back by the distance.
    for (int f = 0; f < 200 && started < 0; ++f) {
      stage6_walker_main(a);
      if (w->phase != 0) started = f;
    }
    if (c.attacks) {
      EXPECT_GE(started, 60);
      EXPECT_EQ(started, cooldown);
    } else {
      EXPECT_EQ(started, -1);
    }
    // Clears out this case's walker before the next pass refills pts_, which its route points
    // into.
    actor_reset_all();
  }
}

TEST_F(stage6_walker, a_program_that_ends_in_dead_plays_the_death_and_leaves_off_screen) {
  gfx_init_cameras();
  actor *a = walker(1, 2, 3);  // cursor walking, once, then DEAD
  a->state = st_main;
  // The frame limit keeps a program that does not reach its end from hanging the test; the
  // assertion after the loop then reports it.
  for (int f = 0; f < 20 && a->state == st_main; ++f) stage6_walker_main(a);
  ASSERT_EQ(a->state, st_dead);
  for (int f = 0; f < 5 && a->step < 2; ++f) stage6_walker_dead(a);
  ASSERT_EQ(a->step, 2);  // no crash motion without a model
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  // Puts the body exactly at the camera's eye, which counts as off screen, so the next call may
  // delete it.
  a->world_pos = cam.pos;  // at the eye: not on screen
  stage6_walker_dead(a);
  EXPECT_EQ(a->state, st_delete);
}

}  // namespace

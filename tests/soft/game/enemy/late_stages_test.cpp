// Stages 9, 12, 13 and 14 on the real actor pass: the scripts' flags, timelines and end phases,
// the escorted tanks, the helicopter's events and guns, the target's hit counting and the shakes.
#include "../stage/actor_fixture.h"

#include "enemy/stage12.h"
#include "enemy/stage13.h"
#include "enemy/stage14.h"
#include "enemy/stage9.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "gfx/camera.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Drives the stage scripts one frame at a time without the game flow. A case runs the stage's
// init, writes the camera's area, frame, path and marker distance into the shared area state with
// at(), then calls the stage's frame function and the actors' handlers by hand and reads the
// results from the stage state and the run state. The order of these calls matters, because some
// flags last for a single frame. Run state and flow are shared between tests, so SetUp clears the
// end flags and TearDown puts the area and stage number back.
class late_stages : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    const pose cam{{0, 0, 0}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    run_state *r = game_get_run_state();
    r->stage_end = r->stage_cleared = r->bonus_kill = 0;
    actor_set_boss_phase(0);
    area_progress_reset();
    at(0, 0);
  }
  void TearDown() override {
    at(0, 0);
    game_get_flow()->stage_id = 0;
    actor_test::TearDown();
  }
  // The camera's position along the stage: area, frames in it, path and distance to its marker.
  static void at(int area, int frame, int path = 0, float distance = 10.0f) {
    // The area is narrowed to a byte, so cases must keep it within 0 to 255. The default distance
    // of 10 leaves the camera on its way: stage 9, for one, takes it as arrived within 2.
    actor_area()->area_marker = static_cast<uint8_t>(area);
    actor_area()->path_id = static_cast<int16_t>(path);
    campath_set_area_frames(frame);
    campath_script_state()->distance = distance;
  }
  static bool ended() { return game_get_run_state()->stage_end != 0; }
  // A negative type matches the effect whatever its type is. Otherwise the fourth argument must be
  // exactly equal, which works for the small whole numbers used here.
  static int count_fx(const char *name, float type = -1) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      if (std::strcmp(fx_call_at(i)->name, name) == 0 && (type < 0 || fx_call_at(i)->a[3] == type)) ++n;
    return n;
  }
  // An actor of a kind row on a straight route of n points (one point per frame apart).
  actor *placed(int category, int row, int id, int n = 1, int move = 0) {
    // The actor keeps a raw pointer into this newest route. When routes_ grows, the inner vectors
    // move but their point buffers do not, so earlier actors' pointers stay valid. The inner
    // vector must be full before data() is taken.
    routes_.emplace_back();
    for (int i = 0; i < n; ++i) {
      path_point p{};
      p.z = -5.0f - static_cast<float>(i);
      routes_.back().push_back(p);
    }
    actor *a = spawn(category, row);
    a->placement.id = static_cast<uint8_t>(id);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.path_mode = 1;
    a->placement.path_count = static_cast<uint16_t>(n);
    a->path_points = routes_.back().data();
    // The init handler runs last, so that it finds the id, MOVE and route filled in.
    a->on_init(a);
    return a;
  }
  std::vector<std::vector<path_point>> routes_;
};

// ---- stage 9 ----------------------------------------------------------------------------------

TEST_F(late_stages, tank_flags_last_one_frame_and_the_mission_targets_request_arrives_a_frame_later) {
  stage9_init();
  const stage9_state *s = stage9_state_get();
  at(21, 1);
  stage9_frame();
  EXPECT_EQ(s->tank_results_now, 1);
  at(21, 2);
  stage9_frame();
  EXPECT_EQ(s->tank_results_now, 0);
  // The camera stays at frame 2, so the flag below can come only from this request. It reads 0
  // right after the request, 1 after the next stage frame and 0 after the one following.
  stage9_set_tank_results_next();
  EXPECT_EQ(s->tank_results_now, 0);
  stage9_frame();
  EXPECT_EQ(s->tank_results_now, 1);
  stage9_frame();
  EXPECT_EQ(s->tank_results_now, 0);
  at(21, 30);
  stage9_frame();
  EXPECT_EQ(s->tanks_leave, 1);
  at(21, 31);
  stage9_frame();
  EXPECT_EQ(s->tanks_leave, 0);
}

TEST_F(late_stages, a_tank_reports_in_the_frame_of_the_flag_and_then_takes_no_hits) {
  stage9_init();
  actor *t = placed(cat_eo, 17, 103);
  t->state = st_main;
  at(21, 1);
  // This raises tank_results_now, and tank9_main has to run before another stage frame lowers it.
  // From then on the hit handler returns 0 and the 4 hit points stay.
  stage9_frame();
  tank9_main(t);
  shoot(t, 0, 1);
  EXPECT_EQ(t->hit_handler(t), 0);
  EXPECT_EQ(t->hit_points, 4);
}

TEST_F(late_stages, only_tanks_101_to_107_take_hits_and_a_destroyed_one_counts_once) {
  struct tank_case {
    int id;
    bool hittable;
  } cases[] = {{101, true}, {107, true}, {108, false}, {109, false}, {50, false}};
  for (const tank_case &c : cases) {
    SCOPED_TRACE(c.id);
    stage9_init();
    actor *t = placed(cat_eo, 17, c.id);
    t->state = st_main;
    int kills = 0;
    // Four shots meet 4 hit points. For tanks 101 and 107 the returns add up to 1, so a single
    // shot reports the kill; for the other ids the sum is 0.
    for (int i = 0; i < 4; ++i) {
      shoot(t, 1, 1);
      kills += t->hit_handler(t);
    }
    EXPECT_EQ(kills, c.hittable ? 1 : 0);
    EXPECT_EQ(t->hit_points, c.hittable ? 0 : 4);
    if (c.hittable) {
      actor_set_state(t, st_dead);
      // Forty frames in the dead state must still add just one to the destroyed count.
      for (int f = 0; f < 40; ++f) tank9_dead(t);
      EXPECT_EQ(stage9_tanks_destroyed(), 1);
      EXPECT_GT(count_fx("puff", 12), 0);  // the wreck smokes
    }
    actor_reset_all();
  }
}

TEST_F(late_stages, the_wreck_leaves_with_the_tanks_only_outside_its_spawn_area) {
  stage9_init();
  actor *t = placed(cat_eo, 17, 101);
  t->spawn_area = 21;
  actor_set_state(t, st_dead);
  tank9_dead(t);
  // Set by hand, and it stays up because no stage9_frame runs here to lower it. The same flag
  // leaves the wreck alone in area 21 and deletes it in area 22.
  stage9_state_get()->tanks_leave = 1;
  at(21, 40);
  tank9_dead(t);
  EXPECT_EQ(t->state, st_dead);
  at(22, 1);
  tank9_dead(t);
  EXPECT_EQ(t->state, st_delete);
}

TEST_F(late_stages, stage_9_ends_on_either_ending_path_when_the_camera_arrives) {
  for (int area : {40, 41}) {
    SCOPED_TRACE(area);
    stage9_init();
    // The pass for area 40 leaves the stage ended, so without this the pass for area 41 would
    // start with ended() already true.
    game_get_run_state()->stage_end = 0;
    for (int f = 0; f < 5; ++f) {
      at(area, f, 0, 12.0f);
      stage9_frame();
    }
    EXPECT_FALSE(ended());
    at(area, 5, 0, 1.0f);  // within 2 keys: arrived
    stage9_frame();
    EXPECT_TRUE(ended());
  }
}

// ---- stage 12 ---------------------------------------------------------------------------------

TEST_F(late_stages, the_stage_12_shake_falls_off_with_the_cameras_distance) {
  // The cases fit a straight line from full strength at distance 1 to nothing at 10. At 5.5 the
  // factor is (10 - 5.5) / 9 = 0.5, which makes 12 into 6 and 8 into 4.
  struct shake_case {
    float c, a, b, decay;
  } cases[] = {{0.5f, 12, 8, 0.96f}, {5.5f, 6, 4, 0.9086f}, {10.0f, 0, 0, 0}};
  for (const shake_case &c : cases) {
    SCOPED_TRACE(c.c);
    stage12_init();
    const vec3 p{c.c, 0, 0};
    stage12_shake(&p);
    const oscillator &o = stage12_state_get()->osc;
    EXPECT_NEAR(o.amp_a, c.a, 1e-4f);
    EXPECT_NEAR(o.amp_b, c.b, 1e-4f);
    if (c.a > 0) {
      EXPECT_NEAR(o.decay_a, c.decay, 1e-4f);
      EXPECT_NEAR(o.decay_b, c.decay, 1e-4f);
      EXPECT_EQ(o.phase_a, 90.0f);
      EXPECT_EQ(o.rate_a, 50.0f);
      EXPECT_EQ(o.rate_b, 90.0f);
    }
  }
}

// Here run() plays the boss's main handler alone, without the stage's frame function, so the area
// and frame it sets decide which event comes. The stage number set in SetUp is put back to 0 by
// the base TearDown.
class helicopter : public late_stages {
protected:
  void SetUp() override {
    late_stages::SetUp();
    game_get_flow()->stage_id = 12;
    player_set_count_playing(4);
    stage12_init();
  }
  actor *boss(int area = 18) {
    at(area, 0, 0, 50.0f);
    // The 400 route points outlast the longest use of one boss through run(), which is 35 + 30 +
    // 40 = 105 frames.
    actor *a = placed(cat_eo, 22, 1, 400);
    a->state = st_main;
    return a;
  }
  // Runs the helicopter from (area, from) for n frames; muzzle flashes of a kind seen.
  static int run(actor *a, int area, int from, int n, int flash_kind) {
    // Clearing here limits the count to these n frames, so several runs of one boss can be checked
    // separately.
    fx_calls_clear();
    for (int f = from; f < from + n && a->state == st_main; ++f) {
      at(area, f, 0, 50.0f);
      a->on_main(a);
    }
    return count_fx("muzzle_flash", static_cast<float>(flash_kind));
  }
};

TEST_F(helicopter, events_fire_only_in_their_own_area_and_frame) {
  actor *a = boss();
  const stage12_state *s = stage12_state_get();
  run(a, 17, 99, 3, 0);  // area 17 frame 100 holds no code 4
  EXPECT_EQ(s->blend_target, 1.0f);
  run(a, 18, 99, 3, 0);  // code 4 at (18, 100): seen from the next frame on
  EXPECT_EQ(s->blend_target, 0.3f);
  // Frames 398 to 401 are played, one past the event at 400, because a change made in the event's
  // frame is seen from the next one.
  run(a, 18, 398, 4, 0);  // code 5 at (18, 400)
  EXPECT_EQ(s->blend_target, 1.0f);
}

TEST_F(helicopter, the_guns_follow_the_turret_gun_and_the_turret_fires_by_the_level) {
  const int level = diff_boss_level_index();
  constexpr int kShots[8] = {3, 4, 6, 8, 10, 12, 14, 16};
  // The second pass marks the breakable parts of group 0 as destroyed. The turret gun and the
  // rockets then stay silent and the side guns fire instead, 26 flashes over 13 frames. With the
  // parts whole it is the other way round, and the turret gives one flash more than its table
  // entry: level 2 gives 6 + 1 = 7.
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost);
    stage12_init();
    actor *a = boss();
    if (lost)
      for (int i = 0; i < stage12_state_get()->boss_parts->count; ++i)
        if (stage12_state_get()->boss_parts->state[i].group == 0 &&
            stage12_state_get()->boss_parts->state[i].kind == part_breakable)
          stage12_state_get()->boss_parts->state[i].destroyed = 1;
    EXPECT_EQ(run(a, 18, 170, 35, 2), lost ? 0 : kShots[level & 7] + 1);  // code 1: the turret gun
    EXPECT_EQ(run(a, 23, 10, 30, 4), lost ? 26 : 0);                      // code 2: side guns, 13 frames
    // Code 3: two rockets, each with the socket's flash and its shot row's launch flash.
    EXPECT_EQ(run(a, 21, 100, 40, 3), lost ? 0 : 4);
    actor_reset_all();
  }
}

TEST_F(helicopter, no_hit_counts_while_the_camera_is_near_its_marker) {
  actor *a = boss();
  const int hp = a->hit_points;
  EXPECT_EQ(hp, 20);
  // The same shot is thrown away at distance 1.5 and takes one hit point, 20 to 19, at distance 5.
  // The handler returns 0 both times because the boss is not killed, so the hit points tell the
  // two apart.
  at(18, 10, 0, 1.5f);
  shoot(a, 2, 9);  // a blast reaches the body
  EXPECT_EQ(a->hit_handler(a), 0);
  EXPECT_EQ(a->hit_points, hp);
  at(18, 11, 0, 5.0f);
  shoot(a, 2, 9);
  EXPECT_EQ(a->hit_handler(a), 0);
  EXPECT_EQ(a->hit_points, hp - 1);
  EXPECT_EQ(stage12_state_get()->last_hitter, 2);
}

TEST_F(helicopter, the_boss_placed_on_the_fall_path_falls_and_ends_the_stage) {
  part_table *t = stage12_state_get()->boss_parts;
  t->core_destroyed = 1;  // a rotor was shot
  parts_zero_body_hp(t);
  at(31, 5, 0);
  stage12_frame();
  EXPECT_EQ(stage12_state_get()->end_phase, 1);
  // The path has to be set before placed(), which calls the init handler: the bonus flag is
  // checked right after it, before on_main has run.
  at(0, 0, 13, 50.0f);
  actor *a = placed(cat_eo, 22, 1, 300);
  EXPECT_EQ(game_get_run_state()->bonus_kill, 1);  // comment variant 1
  a->state = st_main;
  int f = 0;
  // The bound of 200 stops the loop if the fall does not finish, and the frame count then fails
  // the check below.
  while (!stage12_boss_done() && f < 200) {
    a->on_main(a);
    ++f;
  }
  EXPECT_EQ(f, 111);
  EXPECT_EQ(count_fx("shake"), 3);
  at(0, 1, 13);
  // The fall only marks the boss as done. This frame call moves end_phase to 2 and the run's end
  // flag is up after the same call, whereas stage 14 needs one call more.
  stage12_frame();
  EXPECT_EQ(stage12_state_get()->end_phase, 2);
  EXPECT_TRUE(ended());
}

// ---- stage 13 ---------------------------------------------------------------------------------

TEST_F(late_stages, the_targets_hits_count_once_per_31_frames_and_it_flees_after_each_flight) {
  stage13_init();
  stage13_state *s = stage13_state_get();
  actor *t = spawn(cat_er, 0);
  struct hit_case {
    int frames;
    bool hit_now;
    int result, per_flight, left;
  } cases[] = {
      {10, false, 0, 3, 12},  // too soon: not counted
      {31, false, 0, 2, 11}, {40, false, 0, 1, 10},
      {31, false, 1, 3, 9},   // the third counted hit: it flees
      {5, true, 1, 3, 8},     // the target's code made it count at once
  };
  for (const hit_case &c : cases) {
    // The rows share one state, so their order counts: hits_left goes 12, 11, 10, 9, 8. The third
    // counted hit returns 1 and refills the flight's hits to 3. The last row counts at frame 5
    // because of the request, and returns 1 although it is the first hit of its flight.
    s->frames = static_cast<int16_t>(c.frames);
    if (c.hit_now) stage13_set_hit_now();
    shoot(t, 1, 1);
    EXPECT_EQ(stage13_target_hit(t), c.result);
    EXPECT_EQ(s->hits_per_flight, c.per_flight);
    EXPECT_EQ(s->hits_left, c.left);
  }
  player_set_count_playing(2);
  stage13_reset_hits_per_flight();
  EXPECT_EQ(s->hits_per_flight, 2);
  player_set_count_playing(3);
  stage13_reset_hits_per_flight();
  EXPECT_EQ(s->hits_per_flight, 3);
}

TEST_F(late_stages, the_last_hit_or_the_fifth_head_shot_ends_the_chase) {
  stage13_init();
  stage13_state *s = stage13_state_get();
  actor *t = spawn(cat_er, 0);
  s->hits_left = 1;
  s->frames = 31;
  shoot(t, 0, 1);
  EXPECT_EQ(stage13_target_hit(t), 1);
  EXPECT_TRUE(stage13_target_beaten());
  EXPECT_EQ(game_get_run_state()->bonus_kill, 0);

  stage13_init();
  player_set_count_playing(4);
  stats_clear_all();
  // With five head hits recorded, the next shot ends the chase at once, although the stage has
  // just been set up anew. Unlike the last ordinary hit above, it raises the bonus flag, and it
  // gives 8000 points to the shooter, player 3.
  s->head_hits = 5;
  shoot(t, 3, 1);
  EXPECT_EQ(stage13_target_hit(t), 1);
  EXPECT_EQ(s->hits_left, 0);
  EXPECT_EQ(t->hit_points, 0);
  EXPECT_EQ(game_get_run_state()->bonus_kill, 1);
  EXPECT_EQ(stats_get_record(3)->bank[kBankStage][kStatScore], 8000u);
}

TEST_F(late_stages, stage_13_goes_black_on_path_18_within_10_of_its_marker) {
  stage13_init();
  player_set_count_playing(2);
  stage13_state_get()->hits_left = 0;
  spawn(cat_er, 0);
  // With no hits left, the first frame on path 17 turns end_phase to 1. It holds for 30 more calls
  // and becomes 2 on the 31st.
  at(0, 5, 17);
  stage13_frame();
  EXPECT_EQ(stage13_state_get()->end_phase, 1);
  for (int f = 0; f < 30; ++f) stage13_frame();
  EXPECT_EQ(stage13_state_get()->end_phase, 1);
  stage13_frame();
  EXPECT_EQ(stage13_state_get()->end_phase, 2);
  at(0, 3, 18, 10.0f);
  stage13_frame();
  EXPECT_FALSE(ended());
  at(0, 4, 18, 0.05f);
  stage13_frame();
  EXPECT_TRUE(ended());
  EXPECT_EQ(actor_used_count(), 0);
  for (int i = 0; i < 2; ++i) {
    const display_object *h = player_get_slot(i)->hit_object;
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->header, nullptr);  // taken again from the new lists
  }
}

TEST_F(late_stages, a_train_car_rides_its_path_to_the_end_and_stops) {
  actor *c = placed(cat_eo, 6, 1, 5, 7);  // MOVE above 2 picks the first car
  EXPECT_EQ(c->state, st_wait);
  EXPECT_EQ(c->model, nullptr);
  c->state = st_main;
  // The fifth point lies at z = -5 - 4 = -9. Twenty frames go well past it, so the check shows the
  // car resting on its last point.
  for (int i = 0; i < 20; ++i) c->on_main(c);
  EXPECT_EQ(c->step, 1);
  EXPECT_NEAR(c->base.pos.z, -9.0f, 1e-4f);
}

// ---- stage 14 ---------------------------------------------------------------------------------

TEST_F(late_stages, stage_14_ends_the_frame_after_the_boss_is_done) {
  stage14_init();
  at(20, 10);
  stage14_frame();
  EXPECT_EQ(stage14_state_get()->end_phase, 0);
  // Each stage here takes its own frame: end_phase 1 first, the block flag a frame later, then
  // end_phase 2 once the boss is done, and the end of the run a frame after that.
  parts_zero_body_hp(stage14_state_get()->boss_parts);
  stage14_frame();
  EXPECT_EQ(stage14_state_get()->end_phase, 1);
  EXPECT_EQ(area_progress()->block, 0);  // nothing more in that frame
  stage14_frame();
  EXPECT_EQ(area_progress()->block, 1);
  stage14_set_boss_done();
  stage14_frame();
  EXPECT_EQ(stage14_state_get()->end_phase, 2);
  EXPECT_FALSE(ended());
  stage14_frame();
  EXPECT_TRUE(ended());
}

TEST_F(late_stages, areas_28_and_29_leave_for_path_2_once_after_61_clear_frames) {
  stage14_init();
  const stage14_state *s = stage14_state_get();
  actor *guard = nullptr;
  int f = 0;
  // The loop counts clear frames, not all frames. The area changes every 50 frames and a guard
  // appears on every third, so the stage's count has to survive both without starting again. At 60
  // clear frames left is still 0, and the 61st sets it.
  for (int clear = 0; clear < 61; ++f) {
    at(28 + (f / 50) % 2, f);
    const bool busy = f % 3 == 0;  // an enemy shows up now and then
    if (busy && !guard) {
      guard = spawn(cat_er, 0);
      guard->state = st_main;
    } else if (!busy && guard) {
      actor_delete(guard);
      guard = nullptr;
    }
    stage14_frame();
    if (actor_area_clear()) ++clear;
    EXPECT_EQ(s->left, clear > 60 ? 1 : 0) << f;
  }
  EXPECT_GT(f, 61);
  for (int g = 0; g < 20; ++g) stage14_frame();
  EXPECT_EQ(s->left, 1);
}

TEST_F(late_stages, the_stage_14_shake_falls_off_from_2_to_15) {
  // Strength is full up to distance 2 and gone at 15. At 8.5 the factor is (15 - 8.5) / 13 = 0.5,
  // which makes 10 into 5 and 16 into 8.
  struct shake_case {
    float c, a, b;
  } cases[] = {{1.0f, 10, 16}, {8.5f, 5, 8}, {15.0f, 0, 0}};
  for (const shake_case &c : cases) {
    SCOPED_TRACE(c.c);
    stage14_init();
    const vec3 p{0, 0, c.c};
    stage14_shake_at(&p);
    EXPECT_NEAR(stage14_state_get()->osc.amp_a, c.a, 1e-4f);
    EXPECT_NEAR(stage14_state_get()->osc.amp_b, c.b, 1e-4f);
    if (c.a > 0) {
      EXPECT_EQ(stage14_state_get()->osc.rate_b, 60.0f);
    }
  }
}

}  // namespace

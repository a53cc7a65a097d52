// Motion programs, path movement, deaths, run-off and ropes on the scripted motion player.
#include "soldier_rig.h"

#include "effect/fx.h"

#include <cmath>

namespace {

// Straight-line distance, used to measure how far one move took the soldier.
float dist(const vec3 &a, const vec3 &b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The speed is passed in duration, and 0 means the mode's own step. In modes 1 and 7 the results
// fit a factor of speed / 6: 60 turns 0.2 into 2.0, and 30 turns 0.28 into 1.4. A special soldier
// goes 1.4 times as far: 0.2 becomes 0.28 and 0.28 becomes 0.392.
TEST_F(soldier_test, StepLengthByModeSpeedAndSpecialSoldier) {
  struct tc {
    int mode, speed, special;
    float step;
  } cases[] = {{1, 0, 0, 0.2f},  {1, 60, 0, 2.0f},  {4, 0, 0, 0.2f},  {2, 90, 0, 0.04f},
               {3, 0, 0, 0.055f}, {5, 0, 0, 0.08f}, {6, 0, 0, 0.16f}, {7, 0, 0, 0.28f},
               {7, 30, 0, 1.4f},  {1, 0, 1, 0.28f}, {7, 0, 1, 0.392f}};
  for (const tc &c : cases) {
    actor *a = spawn(0, 12);
    a->placement.duration = static_cast<uint16_t>(c.speed);
    ASSERT_TRUE(to_main(a));
    a->placement.byte23 = static_cast<uint8_t>(c.special);
    const vec3 before = a->base.pos;
    int left = -1;
    EXPECT_EQ(soldier_move_to_point(a, &left, c.mode), 0);
    EXPECT_NEAR(dist(before, a->base.pos), c.step, 1e-4f) << c.mode << " " << c.speed;
    // Whole steps for a distance of 10, rounded down: 50 at a step of 0.2, 181 at 0.055.
    EXPECT_EQ(left, static_cast<int>(10.0f / c.step)) << c.mode;
    actor_delete(a);
  }
}

TEST_F(soldier_test, ArrivalSnapsToThePointAndMarksThePathEnd) {
  // The points are 0.1 apart, less than the 0.2 of one step in mode 1, so the first move must stop
  // on the point and not overshoot it. It is also the last point, hence path_end.
  set_path({{0, 0, 20}, {0, 0, 19.9f}});
  actor *a = spawn(0, 12);
  ASSERT_TRUE(to_main(a));
  int left = -1;
  EXPECT_EQ(soldier_move_to_point(a, &left, 1), 1);
  EXPECT_EQ(left, 0);
  EXPECT_NEAR(a->base.pos.z, 19.9f, 1e-5f);
  EXPECT_EQ(a->path_end, 1);
}

TEST_F(soldier_test, RootMotionArrivesOnlyAfterPassingThePoint) {
  set_path({{0, 0, 0}, {0, 0, 1}});
  actor *a = spawn(0, 12);
  ASSERT_TRUE(to_main(a));
  soldier_start_prog(a, prog_run(0), nullptr);
  // Mode 0 takes its movement from the motion player and not from a fixed step length. The
  // distances to the point run 0.7, 0.4, 0.1, 0.2: only the growth in the fourth call shows that
  // it was passed, and f counts from 0, so the fifth call is 4.
  player().root_step = vec3{0, 0, 0.3f};
  int left = 0, arrived_at = -1;
  for (int f = 0; f < 10 && arrived_at < 0; ++f)
    if (soldier_move_to_point(a, &left, 0)) arrived_at = f;
  // Positions 0.3, 0.6, 0.9, 1.2: the 1.2 step moved away from the point, the next one arrives.
  EXPECT_EQ(arrived_at, 4);
  EXPECT_EQ(left, 0);
}

TEST_F(soldier_test, JumpPointsReachesTheEndInHalfTheSegments) {
  for (int n = 2; n <= 7; ++n) {
    std::vector<vec3> v;
    // The rig's path is written directly here, n points one unit apart, and n_points must be set
    // before the spawn.
    points[0] = path_point{};
    for (int i = 0; i < n; ++i) {
      points[i] = path_point{};
      points[i].z = static_cast<float>(i);
    }
    n_points = n;
    actor *a = spawn(0, 12);
    ASSERT_TRUE(to_main(a));
    // Counts only the calls that return 0; the call that reports the end is not included.
    int calls = 0;
    while (!soldier_jump_points(a) && calls < 20) ++calls;
    // Each call covers up to two segments. Seven points have six segments and need 3 calls; six
    // points have five and also need 3, the last covering a single one.
    EXPECT_EQ(calls, n / 2) << n;  // ceil((n - 1) / 2)
    EXPECT_EQ(a->cursor2, n - 1);
    EXPECT_EQ(a->path_end, 1);
    actor_delete(a);
  }
}

TEST_F(soldier_test, AFiveFrameTurnRunsFromTheOldYawToTheNew) {
  actor *a = spawn(0, 12);
  ASSERT_TRUE(to_main(a));
  ai_slot *s = slot(a);
  s->turning = 1;
  s->turn_from = 10;
  s->turn_to = 90;
  // The 80 degrees are spread evenly over five frames, 16 each: 10 + 16 * 3 = 58 at frame 3.
  const float expect[6] = {10, 26, 42, 58, 74, 90};
  for (int f = 0; f <= 5; ++f) {
    // The frame counter is set by hand, so each yaw is checked on its own; the turning flag must
    // hold through frame 4 and drop at 5.
    s->move_frames = static_cast<int16_t>(f);
    int left = 0;
    soldier_move_to_point(a, &left, 1);
    EXPECT_NEAR(a->base.rot.y, expect[f], 1e-3f) << f;
    EXPECT_EQ(s->turning, f > 4 ? 0 : 1);
  }
}

TEST_F(soldier_test, ProgIndexMovesOnCodedStepsAndWraps) {
  actor *a = spawn(0, 12);
  ASSERT_TRUE(to_main(a));
  // Motion lengths chosen for the loop below: one hold of 4 frames and two fire steps of 12 make
  // 28, so 30 frames hold exactly two full fire cycles.
  player().frames["hold_m_f_O"] = 4;
  player().frames["shoot_m_f_O"] = 12;
  soldier_start_prog(a, prog_run(0), nullptr);
  EXPECT_EQ(player().starts.back().blend, 0);  // the first program cuts in
  soldier_start_prog(a, prog_table_o(2), nullptr);
  EXPECT_EQ(player().starts.back().blend, 1);  // not the soldier's first program
  std::vector<int> codes;
  std::vector<int> index;
  for (int f = 0; f < 30; ++f) {
    const int c = soldier_step_motion_prog(a);
    // Only frames with a code are kept, each with the index as it stands after that step.
    if (c) {
      codes.push_back(c);
      index.push_back(slot(a)->prog_index);
    }
  }
  // The hold step ends with code 0 (no move); then fire (1) and the cycle end (5) loop from the
  // fire step while the index runs on through the three postures and wraps.
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes, (std::vector<int>{1, 5, 1, 5}));
  EXPECT_EQ(index, (std::vector<int>{1, 2, 0, 1}));

  soldier_start_prog(a, prog_death("hit_body_c"), nullptr);
  int r = 0;
  // Runs well past the end of the motion and keeps only the last result, so the program must go on
  // reporting -1.
  for (int f = 0; f < 40; ++f) r = soldier_step_motion_prog(a);
  EXPECT_EQ(r, -1);  // a non-looping program has ended
  EXPECT_EQ(slot(a)->prog_index, 0);  // a one-entry list cycles back to 0 on every -1
}

TEST_F(soldier_test, MirroredStartsMarkEveryCopiedStepAndDoNotRetarget) {
  actor *a = spawn(0, 12);
  ASSERT_TRUE(to_main(a));
  soldier_start_prog_mirrored(a, prog_hold(2), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(slot(a)->steps[i].mirror_mode, 1) << i;
  // The mirrored program is a copy in the slot with four steps; the null motion after them closes
  // it.
  EXPECT_EQ(slot(a)->steps[4].motion, nullptr);
}

TEST_F(soldier_test, WaitProgramsByBukaAndForTheSteppingOutRows) {
  // On row 0 buka picks the waiting motion: 7, 8 and 9 have their own, and 10 falls back to the
  // same one as 0. Rows 70 and 71 show different motions although both have buka 3.
  struct tc {
    int row, buka;
    const char *motion;
  } cases[] = {{0, 0, "seach_enemy_a"}, {0, 7, "Demo_pose_l"}, {0, 8, "hold_shoot_m_f"},
               {0, 9, "hold_shoot_m_f_s"}, {0, 10, "seach_enemy_a"}, {70, 3, "hold_shoot_m_f"},
               {71, 3, "hold_shoot_m_f_s"}};
  for (const tc &c : cases) {
    actor *a = spawn(c.row, 12);
    a->placement.buka = static_cast<uint8_t>(c.buka);
    a->placement.wait_type = 12;
    // Long enough that the soldier is still waiting after the two steps: the first leads into the
    // wait, the second runs in it.
    a->placement.wait_value = 200;
    actor_step(a);
    actor_step(a);
    EXPECT_EQ(a->state, st_wait);
    EXPECT_EQ(player().last_start(a), c.motion) << c.row << " " << c.buka;
    actor_delete(a);
  }
}

// Deaths ------------------------------------------------------------------------------------------

TEST_F(soldier_test, DeathProgramByPostureAndAllowedDirection) {
  // A null prog leaves the soldier in whatever its own main started; otherwise that program is
  // running when the kill comes. The same flag then gives different falls: 2 is hit_body_c out of
  // a run but hit_down out of a hold.
  struct tc {
    const soldier_prog *prog;
    int flags;
    const char *motion;
  } cases[] = {
      {nullptr, 0x20, "hit_fall_s"}, {nullptr, 0x40, "hit_body_a"}, {nullptr, 0x80, "hit_down_r"},
      {nullptr, 0x10, "hit_body_a"}, {prog_run(0), 2, "hit_body_c"}, {prog_run(0), 4, "hit_body_a"},
      {prog_run(0), 8, "hit_down_r"}, {prog_run(0), 1, "hit_body_b"}, {prog_run(0), 0, "hit_body_b"},
      {prog_hold(2), 2, "hit_down"}, {prog_hold(2), 8, "hit_down_r"}, {prog_hold(2), 0, "hit_body_a"},
      {prog_hold_low(2), 0, "hit_sit"}, {prog_named("run_dive"), 4, "hit_drop"},
      {prog_death("hit_fall_e"), 0, "trans"},
  };
  for (const tc &c : cases) {
    actor *a = spawn(0, 12);
    ASSERT_TRUE(to_main(a));
    a->placement.dir_flags = static_cast<uint8_t>(c.flags);
    if (c.prog) soldier_start_prog(a, c.prog, nullptr);
    actor_set_state(a, st_dead);
    // Set before the next step, because that step picks the death motion and moves on to step 1.
    a->kill_record = kill_shot;
    actor_step(a);
    EXPECT_EQ(player().last_start(a), c.motion) << c.flags;
    EXPECT_EQ(a->step, 1);
    actor_delete(a);
  }
}

TEST_F(soldier_test, AFallDropsToTheFloorAndEndsSixteenFramesLater) {
  for (int stage : {1, 14}) {
    game_get_flow()->stage_id = static_cast<int8_t>(stage);
    actor *a = spawn(0, 12);
    // Flag 0x20 selects the long fall, which starts with hit_fall_s and ends with hit_fall_e.
    a->placement.dir_flags = 0x20;
    ASSERT_TRUE(to_main(a));
    actor_set_state(a, st_dead);
    a->kill_record = kill_shot;
    int fell_e = -1, deleted = -1;
    for (int f = 0; f < 400 && deleted < 0; ++f) {
      actor_step(a);
      if (fell_e < 0 && player().last_start(a) == "hit_fall_e") {
        fell_e = f;
        // The body must already be on the floor in the frame the landing motion starts: at height
        // 0 in stage 14, at -10 in stage 1.
        EXPECT_NEAR(a->base.pos.y, stage == 14 ? 0.0f : -10.0f, 1e-5f);
      }
      if (a->state == st_delete) deleted = f;
    }
    ASSERT_GE(fell_e, 0) << stage;
    EXPECT_EQ(deleted - fell_e, 16) << stage;
    actor_delete(a);
  }
}

TEST_F(soldier_test, AKillInTheWaitFallsAndEnds) {
  actor *a = spawn(0, 12);
  // Keeps the soldier in the wait, where no posture list is set yet. The death code has to cope
  // with the null list and still start one fall, exactly once in 100 frames.
  a->placement.wait_value = 400;
  actor_step(a);
  ASSERT_EQ(a->state, st_wait);
  ASSERT_EQ(slot(a)->postures, nullptr);
  actor_set_state(a, st_dead);
  a->kill_record = kill_shot;
  frames(a, 100);
  EXPECT_EQ(player().starts_of(a, "hit_body_a"), 1);
  EXPECT_EQ(a->state, st_delete);
}

TEST_F(soldier_test, BlownAwayByTheOctantAgainstTheYaw) {
  struct tc {
    int octant;
    const char *motion;
    // The expected mirror flag; -1 marks the forward cases, where the plain or the rolling motion
    // may come and the flag is not checked. Octants 2 and 6 share one sideways motion, told apart
    // by the mirror.
    int mirror;
  } cases[] = {{4, "blown_away_b", 0}, {3, "blown_away_s", 0}, {2, "blown_away_s", 0},
               {6, "blown_away_s", 1}, {7, "blown_away_f", -1}, {0, "blown_away_f", -1}};
  for (const tc &c : cases) {
    actor *a = spawn(0, 12);
    ASSERT_TRUE(to_main(a));
    // With a yaw of 0 the octant in the record is also the octant relative to the soldier.
    a->base.rot.y = 0;
    actor_set_state(a, st_dead);
    // The octant sits above the cause and player bits, from bit 5 up: octant 3 adds 0x60 to the
    // record.
    a->kill_record = kill_blast | (static_cast<uint32_t>(c.octant) << 5);
    actor_step(a);
    const std::string m = player().last_start(a);
    if (c.mirror < 0) EXPECT_TRUE(m == "blown_away_f" || m == "blown_away_f_roll") << m;
    else {
      EXPECT_EQ(m, c.motion) << c.octant;
      EXPECT_EQ(player().starts.back().mirror, c.mirror) << c.octant;
    }
    EXPECT_LE(std::fabs(a->base.rot.y), 5.0f);
    frames(a, 200);
    EXPECT_EQ(a->state, st_delete) << c.octant;
    actor_delete(a);
  }
}

TEST_F(soldier_test, KillingTheDriverCreditsTheLeaderAndRestartsIt) {
  actor *v = spawn(0, 12);
  v->placement.id = 9;
  ASSERT_TRUE(to_main(v));
  // Any step but 0 would do; it lets the 0 below show that the leader was restarted.
  v->step = 3;
  actor *d = spawn(13, 0);
  d->placement.buka = 9;
  ASSERT_TRUE(to_main(d));
  actor_set_state(d, st_dead);
  // The player index starts at bit 2, so player 2 adds 8 to the cause. The leader must receive
  // both parts, and the dead driver lets go of its leader.
  d->kill_record = kill_shot | (2u << 2);
  actor_step(d);
  EXPECT_EQ(v->step, 0);
  EXPECT_EQ(kill_cause(v->kill_record), kill_shot);
  EXPECT_EQ(kill_player(v->kill_record), 2);
  EXPECT_EQ(d->leader, nullptr);
}

TEST_F(soldier_test, KillByIdBlowsAwayOnlyASoldierInMain) {
  actor *a = spawn(0, 12);
  a->placement.id = 33;
  // The soldier has the right id but is not in main yet, so the call returns 0 and it can still
  // start normally below.
  EXPECT_EQ(soldier_kill_by_id(33), 0);
  ASSERT_TRUE(to_main(a));
  soldier_kill_by_id(33);
  EXPECT_EQ(a->state, st_dead);
  EXPECT_EQ(kill_cause(a->kill_record), kill_blast);
}

TEST_F(soldier_test, CountTwoWithSixPointsRunsOffToPointFive) {
  // Only the last point is off the line, at x 3. A count of 2 holds it back, leaving path_count at
  // 5, so ending at x 3 proves that the run-off went there after the two actions.
  set_path({{0, 0, 20}, {0, 0, 19}, {0, 0, 18}, {0, 0, 17}, {0, 0, 16}, {3, 0, 15}});
  actor *a = spawn(0, 2);
  a->placement.byte22 = 2;
  ASSERT_TRUE(to_main(a));
  EXPECT_EQ(a->placement.path_count, 5);
  for (int f = 0; f < 1500 && a->state == st_main; ++f) actor_step(a);
  EXPECT_EQ(a->state, st_delete);
  EXPECT_EQ(slot(a)->actions, 2);
  EXPECT_NEAR(a->base.pos.x, 3.0f, 1e-4f);
  EXPECT_NEAR(a->base.pos.z, 15.0f, 1e-4f);
}

// Ropes ---------------------------------------------------------------------------------------------

TEST_F(soldier_test, RopesHangFromTheAnchorAndEndAFrameAfterTheFigure) {
  // Taken before the spawn, so that the figure's own display object is part of the difference.
  const int free_before = dlist_free_object_count();
  actor *f = spawn(20, 3);
  ASSERT_TRUE(to_main(f));
  actor_step(f);
  EXPECT_EQ(player().last_start(f), "descent_wall");
  EXPECT_EQ(dlist_free_object_count(), free_before - 3);  // the figure's own and two ropes
  // The descent comes from the motion player: 0.1 down per frame, about one unit over the ten
  // frames.
  player().root_step = vec3{0, -0.1f, 0};
  frames(f, 10);
  actor_pose_update(f);
  dlist_update();
  // The upper rope: from point 0 raised by 4 down to the hand (the actor without a model).
  bool upper = false;
  std::vector<display_object *> objs;
  for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
    for (display_object *d = h->first; d; d = d->next) objs.push_back(d);
  for (display_object *d : objs) {
    // The ropes are told from the other objects by their bias, and from each other by height: the
    // one at 4 is the upper.
    if (d->bias != 1000.0f) continue;
    if (std::fabs(d->position.y - 4.0f) < 1e-4f) {
      upper = true;
      // The length is stored in scale.z and grows as the figure sinks: at height -1 the upper rope
      // is 5 long. The lower one keeps its 10.
      EXPECT_NEAR(d->scale.z, 4.0f - f->world_pos.y, 1e-3f);
    } else {
      EXPECT_NEAR(d->scale.z, 10.0f, 1e-4f);
    }
  }
  EXPECT_TRUE(upper);
  actor_delete(f);
  // The list update after the deletion is what gives the objects back; only then must the count be
  // where it started.
  dlist_update();
  EXPECT_EQ(dlist_free_object_count(), free_before);
}

}  // namespace

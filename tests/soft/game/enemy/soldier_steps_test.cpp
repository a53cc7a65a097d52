// Foot soldier steps and the other families' steps on the scripted motion player.
#include "soldier_rig.h"

namespace {

// Steps an actor until its step reaches `step` or `limit` frames pass; the frames taken or -1.
int until_step(actor *a, int step, int limit = 600) {
  // The step is tested before the actor moves, so a soldier already there returns 0 and is not
  // stepped. To wait for a second visit, a test must first wait for a different step.
  for (int f = 0; f < limit; ++f) {
    if (a->step == step && a->state == st_main) return f;
    actor_step(a);
  }
  return a->step == step ? limit : -1;
}

// Calls the attack start directly for each kind row and checks the program, its mirror and the
// step it returns. An empty motion name marks the row that starts no program and returns -1.
TEST_F(soldier_test, FootVariantsStartTheirAttackPrograms) {
  struct tc {
    int row, variant;
    const char *motion;
    int mirror, next;
  } cases[] = {
      {0, 0, "hold_shoot_m_f", 0, 3},        {1, 1, "hold_shoot_m_f_c", 0, 3},
      {2, 2, "hold_shoot_m_f_s", 0, 3},      {4, 4, "", 0, -1},
      {7, 5, "run_dive", 0, 2},              {15, 9, "hold_shoot_m_f", 0, 3},
      {16, 10, "Demo_howto_guard", 0, 3},    {18, 11, "hold_r_f", 0, 3},
      {25, 12, "attack_grenade", 0, 3},      {26, 13, "seach_enemy_a", 0, 3},
      {30, 17, "Demo_kick", 0, 3},           {31, 18, "hide_shoot", 0, 2},
      {32, 19, "out_side_l", 0, 2},          {36, 23, "out_side_gun", 1, 2},
      {37, 24, "out_side_gun", 0, 2},        {38, 25, "hold_m_f_O", 0, 3},
      {39, 26, "hold_m_c_f_O", 0, 3},        {40, 27, "hold_m_f_W", 0, 3},
      {41, 28, "hold_shoot_m_f_H", 0, 3},    {42, 29, "hold_shoot_m_f_s_H", 0, 3},
      {44, 30, "attack_grenade", 0, 2},      {53, 31, "Demo_pose_c", 0, 3},
      {56, 34, "Demo_pose_f", 0, 3},
  };
  for (const tc &c : cases) {
    SCOPED_TRACE(c.row);
    actor *a = spawn(c.row, 12);
    ASSERT_TRUE(to_main(a));
    ASSERT_EQ(soldier_variant(a), c.variant);
    // Drops the programs started on the way to MAIN, so the last record can only come from the
    // call under test.
    player().starts.clear();
    // An eager soldier could take the look instead of the hold, which would change the expected
    // motion.
    slot(a)->eager = 0;
    EXPECT_EQ(foot_attack_start(a), c.next);
    if (*c.motion) {
      ASSERT_FALSE(player().starts.empty());
      EXPECT_EQ(player().starts.back().motion, c.motion);
      EXPECT_EQ(player().starts.back().mirror, c.mirror);
    } else {
      EXPECT_TRUE(player().starts.empty());
    }
    actor_delete(a);
  }
}

// Drives the choice by setting eager and look_count by hand. A look raises the count from 0 to 1,
// and the flag passed in selects the "_s" hold when no look is taken.
TEST_F(soldier_test, LookOrHoldTakesTheLookOnlyForAnEagerSoldierWithinTheRate) {
  actor *a = spawn(0, 12);
  ASSERT_TRUE(to_main(a));
  slot(a)->eager = 1;
  slot(a)->look_count = 0;
  soldier_hold_or_look(a, false);
  EXPECT_EQ(player().starts.back().motion, "shoot_m_look");
  EXPECT_EQ(slot(a)->look_count, 1);
  slot(a)->look_count = 19;  // 19 mod 20 is past any rate below 2.0
  soldier_hold_or_look(a, false);
  EXPECT_EQ(player().starts.back().motion, "hold_shoot_m_f");
  slot(a)->eager = 0;
  slot(a)->look_count = 0;
  soldier_hold_or_look(a, true);
  EXPECT_EQ(player().starts.back().motion, "hold_shoot_m_f_s");
}

TEST_F(soldier_test, SideWalkersStrafeWithoutAttackingAndOnlyMoveFiveFires) {
  for (int move : {3, 4, 5}) {
    SCOPED_TRACE(move);
    actor *a = spawn(0, move);
    ASSERT_TRUE(to_main(a));
    int max_step = 0;
    for (int f = 0; f < 400; ++f) {
      actor_step(a);
      // The highest step is kept because the final step alone would miss a short visit to an
      // attack step.
      max_step = a->step > max_step ? a->step : max_step;
    }
    EXPECT_EQ(max_step, 1);
    EXPECT_EQ(a->state, st_main);
    EXPECT_EQ(slot(a)->fired, move == 5 ? 1 : 0);
    EXPECT_GE(a->path_index, 1);  // it moved along the points
    actor_delete(a);
  }
}

TEST_F(soldier_test, AReaimSoldierWithCountTwoRunsOffAfterItsSecondCycle) {
  actor *a = spawn(0, 12);
  // Set before the actor's INIT has run, as with the other placement bytes that the tests change
  // after spawn.
  a->placement.byte22 = 2;
  ASSERT_TRUE(to_main(a));
  ASSERT_GE(until_step(a, 3), 0);
  ASSERT_GE(until_step(a, 4), 0);
  // The second cycle is already counted when step 4 begins; one more frame then leads to step 5,
  // the run to the last point.
  EXPECT_EQ(slot(a)->actions, 2);
  actor_step(a);
  EXPECT_EQ(a->step, 5);
  for (int f = 0; f < 400 && a->state == st_main; ++f) actor_step(a);
  EXPECT_EQ(a->state, st_delete);
  EXPECT_NEAR(a->base.pos.z, points[2].z, 1e-3f);  // vanished at the last point
}

// Staying at step 3 or below shows that the soldier never entered steps 4 and 5, with which the
// counted soldier above leaves.
TEST_F(soldier_test, CountZeroAttacksForEver) {
  actor *a = spawn(0, 12);
  ASSERT_TRUE(to_main(a));
  frames(a, 500);
  EXPECT_EQ(a->state, st_main);
  EXPECT_GE(slot(a)->actions, 5);
  EXPECT_LE(a->step, 3);
}

TEST_F(soldier_test, EarlyAttackStartsOnTheRunAndGoesStraightToTheCycles) {
  set_path({{0, 0, 20}, {0, 0, 12}});
  // Gives the run motion 60 frames instead of 30, so trigger frame 13 falls well inside one pass
  // of it.
  player().frames["dush_m"] = 60;
  actor *a = spawn(0, 0);  // trigger frame 13
  ASSERT_TRUE(to_main(a));
  int attack_at = -1, arrive_step = -1;
  for (int f = 0; f < 200 && arrive_step < 0; ++f) {
    // Read before the actor moves, so the frame that leaves step 1 is caught along with the step
    // it goes to. The expected 3 means step 2 was skipped.
    const int before = a->step;
    actor_step(a);
    const std::string m = player().last_start(a);
    // Either the hold or the look counts as the attack, since which one starts depends on the
    // soldier's eagerness and the rate.
    if (attack_at < 0 && a->step == 1 && (m == "hold_shoot_m_f" || m == "shoot_m_look")) attack_at = f;
    if (before == 1 && a->step != 1) arrive_step = a->step;
  }
  EXPECT_GE(attack_at, 0);
  EXPECT_EQ(arrive_step, 3);
  EXPECT_EQ(slot(a)->attack_ready, 0);
}

TEST_F(soldier_test, WalkOnTurnsBackAtTheEndOfThePath) {
  actor *a = spawn(9, 0);  // variant 6: attacks at every point
  ASSERT_TRUE(to_main(a));
  ASSERT_GE(until_step(a, 3), 0);
  EXPECT_EQ(a->path_index, 1);
  EXPECT_EQ(slot(a)->target_point, 2);
  // Waiting for step 0 in between is needed, because the next wait for step 3 would otherwise
  // succeed at once on the cycle just seen.
  ASSERT_GE(until_step(a, 0), 0);  // walks on after the cycle
  ASSERT_GE(until_step(a, 3), 0);
  EXPECT_EQ(a->path_index, 2);
  EXPECT_EQ(slot(a)->target_point, 1);  // advance at the path's end turns back
}

TEST_F(soldier_test, TheLessonMarksmanFiresAtItsPlayerAndHidesTheSecondUntilTheShotIsNear) {
  actor *hidden = spawn(16, 12);
  ASSERT_TRUE(to_main(hidden));
  frames(hidden, 5);
  EXPECT_EQ(hidden->step, 0);
  EXPECT_FALSE(hidden->display->flags & dobj_active);

  // One player is set as playing in the set-up, so the soldier with id 102 is deleted on its very
  // first step.
  actor *gone = spawn(15, 12);
  gone->placement.id = 102;  // player 1 does not play
  actor_step(gone);
  EXPECT_EQ(gone->state, st_delete);

  actor *m = spawn(15, 12);
  m->placement.id = 101;
  ASSERT_TRUE(to_main(m));
  frames(m, 3);
  EXPECT_EQ(m->marked_shot, 1);
  EXPECT_EQ(player().last_start(m), "hold_shoot_m_f");
  EXPECT_EQ(slot(m)->phase, 0);
  // More than the 30 frames of a default motion, so the first form has time to end.
  frames(m, 40);  // the marking form's cycle ends: the firing form takes over
  EXPECT_EQ(slot(m)->phase, 1);
}

TEST_F(soldier_test, MountedVariantThreeWaits334FramesBeforeItsAttack) {
  actor *leader = spawn(0, 12);
  leader->placement.id = 3;
  ASSERT_TRUE(to_main(leader));
  actor *a = spawn(22, 0);  // mounted variant 3
  // Names the leader by its placement id, here 3, and must be set before the entry runs. The
  // leader is spawned and in MAIN first, so it exists when the rider looks for it.
  a->placement.buka = 3;
  ASSERT_TRUE(to_main(a));  // the first MAIN frame ran the entry
  EXPECT_EQ(a->step, 1);
  EXPECT_EQ(player().last_start(a), "Demo_man_24");
  EXPECT_EQ(slot(a)->main_frames, 1);
  until_step(a, 2, 400);
  // The frame that reads 334 ends the wait and still counts itself, which leaves 335.
  EXPECT_EQ(slot(a)->main_frames, 335);  // the wait ended in the frame that read 334
  frames(a, 100);
  EXPECT_EQ(a->step, 3);  // attacks until it or its leader dies
}

TEST_F(soldier_test, MountedRapidFireFiresOnOddFrames) {
  actor *leader = spawn(0, 12);
  leader->placement.id = 4;
  ASSERT_TRUE(to_main(leader));
  actor *a = spawn(14, 0);  // variant 1: the heavy gun
  a->placement.buka = 4;
  ASSERT_TRUE(to_main(a));
  ASSERT_GE(until_step(a, 3), 0);
  EXPECT_EQ(player().starts_of(a, "attack_m"), 1);
  const int before = slot(a)->fire_frames;
  frames(a, 10);
  // The counter rises by one on each frame of the attack, ten for ten frames, while the attack
  // program itself has been started just once.
  EXPECT_EQ(slot(a)->fire_frames, before + 10);
  EXPECT_EQ(slot(a)->fired, 1);
}

// Each figure's entry picks its program from the kind row, MOVE and BUKA, so BUKA is written
// before the soldier is stepped to MAIN.
TEST_F(soldier_test, FigurePrograms) {
  struct tc {
    int row, move, buka;
    const char *motion;
    int next, frame;
  } cases[] = {
      {17, 7, 3, "Demo_shock_a", 3, 30}, {17, 0, 0, "Demo_tired_c", 3, 0},
      {20, 6, 0, "Demo_walk_salute", 3, 170}, {20, 3, 0, "descent_wall", 1, 0},
      {21, 17, 0, "Demo_man_05", 3, 0},  {24, 2, 0, "Demo_bigman_12", 3, 0},
      {57, 0, 0, "Demo_walk", 1, 0},     {65, 10, 0, "Demo_grad_grad04", 3, 0},
      {72, 4, 0, "Demo_pose_m", 1, 0},
  };
  for (const tc &c : cases) {
    SCOPED_TRACE(c.motion);
    actor *a = spawn(c.row, c.move);
    a->placement.buka = static_cast<uint8_t>(c.buka);
    ASSERT_TRUE(to_main(a));  // its first MAIN frame ran the entry
    EXPECT_EQ(player().last_start(a), c.motion);
    EXPECT_EQ(a->step, c.next);
    if (c.frame) {
      // The null model is fine because the scripted player answers for the script it handled last,
      // which is this actor's. The tolerance of 1 allows for a frame played after the entry set
      // the position.
      EXPECT_NEAR(scripted_player::cur_frame(nullptr), c.frame, 1);
    }
    actor_delete(a);
  }
}

TEST_F(soldier_test, MeleeKnifeLeavesAfterOneStrikeAndTheGrenadierThrowsAgain) {
  actor *k = spawn(5, 0);
  ASSERT_TRUE(to_main(k));
  frames(k, 60);
  EXPECT_EQ(k->state, st_delete);
  EXPECT_EQ(player().starts_of(k, "attack_knife"), 1);

  actor *g = spawn(5, 4);
  ASSERT_TRUE(to_main(g));
  // Long enough for three motions of the default 30 frames, so a second throw fits.
  frames(g, 100);
  EXPECT_EQ(g->state, st_main);
  EXPECT_GE(player().starts_of(g, "attack_grenade"), 2);
}

TEST_F(soldier_test, CoverSoldiers) {
  // MOVE 7 throws at once, then ducks.
  actor *g = spawn(6, 7);
  ASSERT_TRUE(to_main(g));  // the entry: no coming out
  EXPECT_EQ(g->step, 2);
  actor_step(g);
  EXPECT_EQ(player().last_start(g), "attack_grenade");
  // Stops on the very frame the duck begins, before a later program can replace it as the last
  // start.
  for (int f = 0; f < 60 && player().last_start(g) != "shoot_hide"; ++f) actor_step(g);
  EXPECT_EQ(player().last_start(g), "shoot_hide");
  // MOVE 3 and 4 keep firing from the side.
  for (int move : {3, 4}) {
    actor *a = spawn(6, move);
    slot(a);
    ASSERT_TRUE(to_main(a));
    ASSERT_GE(until_step(a, 3), 0);
    slot(a)->eager = 1;
    frames(a, 200);
    EXPECT_EQ(a->step, 3) << move;
    EXPECT_EQ(slot(a)->fired, 1) << move;
    // No cycle is ever counted although the soldier fires, so a limit on cycles would have nothing
    // to count here.
    EXPECT_EQ(slot(a)->actions, 0) << move;
  }
}

TEST_F(soldier_test, PatrolVariantOneStopsAtEveryPoint) {
  // Five points, so the stop at point 1 lies well before the end of the path.
  set_path({{0, 0, 20}, {0, 0, 18}, {0, 0, 16}, {0, 0, 14}, {0, 0, 12}});
  actor *a = spawn(12, 1);
  ASSERT_TRUE(to_main(a));
  ASSERT_GE(until_step(a, 3), 0);
  EXPECT_EQ(a->path_index, 1);
  EXPECT_EQ(player().last_start(a), "hold_shoot_m_f");
}

TEST_F(soldier_test, OutOfRangePlacementBytesStayBounded) {
  // Rows of every family with MOVE and BUKA out of their tables: nothing reads past a table.
  for (int row : {0, 13, 17, 8, 5, 6, 70, 71}) {
    for (int move : {16, 17, 200, 255}) {
      actor *a = spawn(row, move);
      a->placement.buka = 200;
      frames(a, 60);
      actor_delete(a);
    }
  }
  // The lookups fall back in three ways: an idle variant out of range takes entry 0, a cover
  // variant out of range gets the empty program, and an unmatched figure gets null.
  EXPECT_EQ(prog_idle(12), prog_idle(0));
  EXPECT_EQ(prog_cover(9, col_shoot), &prog_none);
  EXPECT_EQ(prog_figure(0, 30, nullptr), nullptr);
}

}  // namespace

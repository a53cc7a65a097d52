// The stage result in the game flow on the rig: a failed stage costs every playing player a life
// (into the continue countdown, result 2); a continue; a cleared stage pays the time bonus and the
// leader's life; then the game result.
#include <gtest/gtest.h>

#include "core/coin.h"
#include "core/region.h"
#include "core/settings.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "tests/soft/game/game/flow_rig.h"

namespace {

void start_game(flow_rig &rig, std::initializer_list<int> players) {
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
  rig.at_frame(rig.frame, "coin " + std::to_string(2 * players.size()));
  int f = rig.frame + 2 * static_cast<int>(players.size()) + 2;
  for (int p : players) {
    rig.at_frame(f, "press start" + std::to_string(p));
    rig.at_frame(f + 3, "release start" + std::to_string(p));
    f += 6;
  }
  rig.run(f - rig.frame + 2);
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayStage; }, 3000));
}

bool in_result() { return game_get_flow()->sub_state == kPlayStageResult; }

TEST(ResultFlow, AFailedStageCostsEveryPlayerALifeIntoTheCountdownThenAContinue) {
  machine_region_reset_for_tests();
  machine_set_region(2);
  flow_rig rig;
  rig.render = false;
  start_game(rig, {0, 1});
  player_slot *a = player_get_slot(0), *b = player_get_slot(1);
  a->lives = 1;
  b->lives = 3;
  rig.run(5);
  game_set_stage_end();  // not cleared
  ASSERT_TRUE(rig.run_until(in_result, 5));
  ASSERT_TRUE(rig.run_until([&] { return b->lives == 2; }, 400));
  EXPECT_EQ(a->lives, 0);
  ASSERT_TRUE(rig.run_until([&] { return a->state == kSlotContinue; }, 5));
  EXPECT_TRUE(in_result()) << "the result waits while a player counts down";
  // A coin and START continue him; the result goes on to the next stage.
  rig.at_frame(rig.frame + 1, "coin 1");
  rig.at_frame(rig.frame + 4, "press start0");
  rig.at_frame(rig.frame + 7, "release start0");
  ASSERT_TRUE(rig.run_until([&] { return a->state == kSlotPlaying; }, 20));
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayIntro; }, 3000));
  EXPECT_EQ(b->lives, 2);
}

TEST(ResultFlow, AClearedStagePaysTheTimeBonusAndTheLeadersLife) {
  machine_region_reset_for_tests();
  machine_set_region(2);
  flow_rig rig;
  rig.render = false;
  start_game(rig, {0, 1});
  player_slot *a = player_get_slot(0), *b = player_get_slot(1);
  stats_add_score(1, 1000);  // player 1 leads
  player_set_leader(1);
  rig.run(5);
  game_get_run_state()->time_left = 900;  // 30 s left: 300 points
  game_set_stage_cleared();
  game_set_stage_end();
  const uint32_t before = stats_get_score(0);
  ASSERT_TRUE(rig.run_until(in_result, 5));
  EXPECT_EQ(stats_get_score(0) - before, 300u);
  ASSERT_TRUE(rig.run_until([&] { return b->lives == 4; }, 600)) << "the leader's treatment";
  EXPECT_EQ(a->lives, 3);
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayIntro; }, 3000));
}

TEST(ResultFlow, ASinglePlayerGetsNoLeadersLife) {
  machine_region_reset_for_tests();
  machine_set_region(2);
  flow_rig rig;
  rig.render = false;
  start_game(rig, {0});
  rig.run(5);
  game_set_stage_cleared();
  game_set_stage_end();
  ASSERT_TRUE(rig.run_until(in_result, 5));
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayIntro; }, 3000));
  EXPECT_EQ(player_get_slot(0)->lives, 3);
}

}  // namespace

// The game main sequence on the rig: coins and START through a whole game and back to the attract,
// the route through the stage order, the event mode, the abort, TEST.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>

#include "core/bookkeep.h"
#include "core/coin.h"
#include "core/main_loop.h"
#include "core/region.h"
#include "core/settings.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/screens.h"
#include "gfx/object.h"
#include "io/card_units.h"
#include "tests/soft/game/game/flow_rig.h"

namespace {

uint32_t booked(int field) { return cfg_get_u32(cfg_get_block(), kCfgBookkeeping + field); }

// The stage ids in the order their play began.
std::vector<int> stages_played(const flow_rig &rig) {
  std::vector<int> out;
  int sub = -1;
  for (const std::string &l : rig.trace) {
    const int s = flow_field(l, "sub");
    if (flow_field(l, "top") == 4 && s == 4 && sub != 4) out.push_back(flow_field(l, "stage"));
    sub = flow_field(l, "top") == 4 ? s : -1;
  }
  return out;
}

// Coins and START presses of the listed players once the attract runs.
void join_in_attract(flow_rig &rig, int coins, std::initializer_list<int> players) {
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
  rig.at_frame(rig.frame, "coin " + std::to_string(coins));
  int f = rig.frame + coins + 2;
  for (int p : players) {
    rig.at_frame(f, "press start" + std::to_string(p));
    rig.at_frame(f + 3, "release start" + std::to_string(p));
    f += 6;
  }
  rig.run(f - rig.frame + 2);
}

void set_region(int index) {
  machine_region_reset_for_tests();
  machine_set_region(index);
}

TEST(GameFlow, ReachesTheAttractThroughTheWarningPage) {
  set_region(2);
  flow_rig rig;
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
  const std::vector<int> tops = rig.field_path("top");
  EXPECT_EQ(tops.front(), 0);
  EXPECT_EQ(tops.back(), 3);
  EXPECT_EQ(tops[tops.size() - 2], 2);
  EXPECT_FALSE(rig.draw_log(0).empty());  // the frames went to the recording devices
}

// The gun read fills every slot from top state 2 on: the sight over both screens, the off-screen
// flag with its -100 sight and half alpha.
TEST(GameFlow, GunReadFillsTheSlots) {
  flow_rig rig;
  rig.at_frame(0, "gunpos 1 128 128");
  rig.at_frame(0, "gun_offscreen 2 1");
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
  rig.run(10);
  const player_slot *on = player_get_slot(1), *off = player_get_slot(2);
  EXPECT_EQ(on->gun_offscreen, 0);
  EXPECT_EQ(on->sight_alpha, 255);
  EXPECT_GT(on->sight_x, 0);
  EXPECT_LT(on->sight_x, 1280);
  EXPECT_GT(on->sight_y, 0);
  EXPECT_LT(on->sight_y, 480);
  EXPECT_EQ(on->raw_x, on->sight_x);
  EXPECT_EQ(off->gun_offscreen, 1);
  EXPECT_EQ(off->sight_alpha, 255);  // a slot without shield keeps a full sight
  player_get_slot(2)->shield = 50;
  rig.step();
  EXPECT_EQ(off->sight_alpha, 128);
  EXPECT_EQ(off->sight_x, -100);
  EXPECT_EQ(off->raw_y, -100);
}

// Two coins and START; a continue; lives and countdown out; the game ends in the game-over screen.
TEST(GameFlow, JoinContinueAndGameOver) {
  set_region(2);
  flow_rig rig;
  rig.render = false;
  const player_slot *s = player_get_slot(0);
  const uint32_t starts = booked(kBkGameStarts), continues = booked(kBkContinues);
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
  rig.at_frame(rig.frame, "coin 2");
  ASSERT_TRUE(rig.run_until([] { return coin_get_credits(0) == 2; }, 10));
  rig.at_frame(rig.frame, "press start0");
  rig.at_frame(rig.frame + 3, "release start0");
  ASSERT_TRUE(rig.run_until([&] { return s->state == kSlotPlaying; }, 10));
  EXPECT_EQ(coin_get_credits(0), 0);
  EXPECT_EQ(s->lives, 3);
  EXPECT_EQ(s->shield, 50);

  // Lives out in play: the countdown; a coin and START continue at the continue price.
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayStage; }, 1600));
  player_lose_lives(0, 3);
  ASSERT_TRUE(rig.run_until([&] { return s->state == kSlotContinue; }, 2));
  rig.run(40);
  rig.at_frame(rig.frame, "coin 1");
  rig.at_frame(rig.frame + 3, "press start0");
  rig.at_frame(rig.frame + 6, "release start0");
  ASSERT_TRUE(rig.run_until([&] { return s->state == kSlotPlaying; }, 10));
  EXPECT_EQ(coin_get_credits(0), 0);
  EXPECT_EQ(s->lives, 3);
  EXPECT_GE(s->invuln_frames, 148);
  EXPECT_LE(s->invuln_frames, 150);

  // Lives out again: exactly CONTINUE PERIOD x 30 frames of countdown, then idle and ended.
  ASSERT_NE(obj_alloc(), nullptr);  // a model object of the stage's, as an actor's
  player_lose_lives(0, 3);
  rig.step();
  ASSERT_EQ(s->state, kSlotContinue);
  int frames = 0;
  while (s->state == kSlotContinue && frames < 2000) {
    ++frames;
    rig.step();
  }
  EXPECT_EQ(frames, cfg_get_game_options()[3] * 30);
  EXPECT_EQ(s->state, kSlotIdle);
  EXPECT_EQ(s->ended, 1);
  EXPECT_EQ(s->continue_frames, 0);

  // Nobody left: game result, the game-over screen once, the end of the game, top state 0.
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->top_state == kTopInit || game_in_attract(); }, 2000));
  std::vector<int> subs;
  for (const std::string &l : rig.trace)
    if (flow_field(l, "top") == 4 && (subs.empty() || subs.back() != flow_field(l, "sub"))) subs.push_back(flow_field(l, "sub"));
  ASSERT_GE(subs.size(), 3u);
  EXPECT_EQ((std::vector<int>(subs.end() - 2, subs.end())), (std::vector<int>{6, 7}));
  EXPECT_EQ(std::count(subs.begin(), subs.end(), 7), 1);
  EXPECT_EQ(rig.field_path("top").back() == 0 || rig.field_path("top").back() == 3, true);
  EXPECT_EQ(booked(kBkGameStarts), starts + 1);
  EXPECT_EQ(booked(kBkContinues), continues + 1);
  EXPECT_EQ(obj_free_count(), obj_pool_size);  // the stage's models went with it, as after a stage result
}

struct route_case {
  const char *name;
  int region;  // 0 J, 2 U
  std::vector<int> players;
  bool ranks_and_medal;
  bool fail_first;
  std::vector<int> stages;
  int regular, emergency;
  const char *route_start = "0";  // HB_ROUTE_START
};

class GameRoute : public ::testing::TestWithParam<route_case> {};

TEST_P(GameRoute, PlaysTheStagesTheRulesAllow) {
  const route_case &c = GetParam();
  set_region(c.region);
  setenv("HB_ROUTE_START", c.route_start, 1);
  flow_rig rig;
  rig.render = false;
  join_in_attract(rig, 2 * static_cast<int>(c.players.size()), {});
  for (int p : c.players) {
    rig.at_frame(rig.frame, "press start" + std::to_string(p));
    rig.at_frame(rig.frame + 3, "release start" + std::to_string(p));
    rig.run(6);
  }
  ASSERT_EQ(player_count_playing(), static_cast<int>(c.players.size()));
  if (c.ranks_and_medal)
    for (int p : c.players) {
      player_get_slot(p)->rank = 8;
      player_get_slot(p)->card_present = 1;
      player_get_slot(p)->medals[28] = 1;
      for (int m = 8; m < 27; ++m) player_get_slot(p)->medals[m] = 1;  // enough medals to keep rank 8 at the results
    }
  if (c.fail_first) {
    ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayStage; }, 1600));
    game_set_stage_end();  // ends uncleared
  }
  int regular = -1, emergency = -1;
  ASSERT_TRUE(rig.run_until(
      [&] {
        if (game_in_game_result()) {
          regular = game_get_regular_cleared();
          emergency = game_get_emergency_played();
        }
        // The players take their cards out at the game end.
        if (game_end_get_state() == 3)
          for (int p = 0; p < kPlayers; ++p) player_get_slot(p)->card_present = 0;
        return game_get_flow()->top_state != kTopGame && regular >= 0;
      },
      40000));
  unsetenv("HB_ROUTE_START");
  EXPECT_EQ(stages_played(rig), c.stages);
  EXPECT_EQ(regular, c.regular);
  EXPECT_EQ(emergency, c.emergency);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, GameRoute,
    ::testing::Values(
        route_case{"OnePlayerElsewhere", 2, {0}, false, false, {2, 1, 13, 12, 3, 9, 14, 4, 7}, 7, 4},
        route_case{"TwoPlayersElsewhere", 2, {0, 1}, false, false, {2, 1, 8, 13, 12, 3, 9, 6, 14, 5, 4, 7}, 7, 4},
        route_case{"CardRegionRanksAndMedal", 0, {0, 1}, true, false, {2, 1, 8, 13, 12, 3, 9, 6, 14, 5, 4, 7}, 7, 4},
        route_case{"CardRegionWithout", 0, {0, 1}, false, false, {2, 1, 8, 13, 12, 3, 9, 14, 4, 7}, 7, 4},
        route_case{"AFailedStageSkipsStage3", 2, {0, 1}, false, true, {2, 1, 8, 13, 12, 9, 14, 5, 4, 7}, 7, 4},
        // Started at the last stage, or past it: straight from the entry to the game result.
        route_case{"StartedAtTheLastStage", 2, {0}, false, false, {7}, 0, 0, "11"},
        route_case{"StartedPastTheLastStage", 2, {0}, false, false, {}, 0, 0, "12"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GameFlow, EventModePlaysOneStageWithoutBookkeeping) {
  set_region(2);
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 10; });
  rig.render = false;
  const uint32_t starts = booked(kBkGameStarts);
  join_in_attract(rig, 2, {0});
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->top_state != kTopGame && game_get_flow()->frames > 100; }, 3000));
  EXPECT_EQ(stages_played(rig), (std::vector<int>{6}));
  std::vector<int> subs;
  for (const std::string &l : rig.trace)
    if (flow_field(l, "top") == 4 && (subs.empty() || subs.back() != flow_field(l, "sub"))) subs.push_back(flow_field(l, "sub"));
  EXPECT_EQ(subs, (std::vector<int>{0, 1, 3, 4, 5, 7}));
  EXPECT_EQ(booked(kBkGameStarts), starts);
}

TEST(GameFlow, EventModeAbortRestartsAtTopStateZero) {
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 1; });
  rig.render = false;
  join_in_attract(rig, 4, {0, 1});
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayStage; }, 1600));
  // Player 1 holds START while player 2 presses START five times.
  const int f = rig.frame;
  rig.at_frame(f, "press start0");
  for (int k = 0; k < 5; ++k) {
    rig.at_frame(f + 2 + 6 * k, "press start1");
    rig.at_frame(f + 5 + 6 * k, "release start1");
  }
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->top_state != kTopGame; }, 60));
  EXPECT_EQ(rig.field_path("top").back(), 0);
  EXPECT_EQ(player_count_active(), 0);
  EXPECT_LT(rig.frame - f, 40);  // long before the stand-in stage would end
}

// TEST in each top state 0..4 leaves for the test mode at the next call, and the test mode's
// return starts the flow again at top state 0.
TEST(GameFlow, TestSwitchLeavesForTheTestMode) {
  for (int top = 0; top <= 4; ++top) {
    set_region(2);
    SCOPED_TRACE(top);
    flow_rig rig;
    if (top == 4) {
      join_in_attract(rig, 2, {0});
    } else if (top == 3) {
      ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
    } else if (top == 2) {
      ASSERT_TRUE(rig.run_until([] { return game_get_flow()->top_state == 2; }, 200));
    } else {
      rig.step();
    }
    rig.at_frame(rig.frame, "press test");
    bool left = false;
    for (int k = 0; k < 10 && !left; ++k) {
      // States 0 and 1 pass within one call: each frame starts in the state under test.
      if (top <= 1) rig.at_frame(rig.frame, [top] {
        if (game_get_flow()->top_state != kTopTest) game_set_top_state(top);
      });
      else ASSERT_TRUE(game_get_flow()->top_state == top || game_get_flow()->top_state == kTopTest);
      rig.step();
      left = rig.last == -1;
    }
    ASSERT_TRUE(left);
    EXPECT_EQ(sys_get_mode(), 0);
    bool se47 = false, se283 = false, bgm_off = false;
    for (const sound_call &c : rig.sounds) {
      se47 |= c.op == "PlayAudioSub" && c.a == 47;
      se283 |= c.op == "PlayAudioSub" && c.a == 283;
      bgm_off |= c.op == "PlayBgm" && c.a == 0;
    }
    EXPECT_TRUE(se47 && se283);
    EXPECT_TRUE(bgm_off);
    EXPECT_EQ(player_count_active(), 0);
    sys_toggle_mode();  // the test mode hands back
    rig.at_frame(rig.frame, "release test");
    rig.step();
    EXPECT_EQ(game_get_flow()->top_state, kTopInit);
    rig.step();
    EXPECT_GE(game_get_flow()->top_state, kTopDemoPack);
  }
}

}  // namespace

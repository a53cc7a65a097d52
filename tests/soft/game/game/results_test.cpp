// The results' rules as functions of their inputs: time rating, skill value, rank, leader, best
// player, medals, the six grades; the card progress records.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "game/soldier.h"

#include <climits>

namespace {

class Results : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_fill_defaults(cfg_get_block());
    stats_clear_all();
    for (int i = 0; i < kPlayers; ++i) *player_get_slot(i) = player_slot{};
    *game_get_run_state() = run_state{};
    cardprog_reset_all();
  }
  static player_slot &slot(int i) { return *player_get_slot(i); }
  static void add(int p, int counter, int n) {
    for (int k = 0; k < n; ++k) stats_count(p, counter);
  }
  static int medals(int p) {
    int n = 0;
    for (uint8_t m : slot(p).medals) n += m;
    return n;
  }
};

TEST(ResultRules, TimeRating) {
  struct row {
    int cleared, t, par, limit, want;
  } rows[] = {
      {1, 100, 200, 1000, 1000},  // faster than par
      {1, 200, 200, 1000, 1000},  // at par
      {1, 600, 200, 1000, 500},   // half way
      {1, 1000, 200, 1000, 0},    // at the limit
      {1, 1500, 200, 1000, 0},    // past the limit: not below 0
      {1, 100, 500, 500, 1000},   // limit not above par: 1000 before par
      {1, 600, 500, 400, 0},      // ... else 0, no division by 0
      {0, 10, 200, 1000, 0},      // not cleared
  };
  for (const row &r : rows)
    EXPECT_EQ(result_time_rating_of(r.cleared, r.t, r.par, r.limit), r.want) << r.t << " " << r.par << " " << r.limit;
}

TEST(ResultRules, SkillValue) {
  // A = 40: trunc(0.375 * 40 - 75) = -60; C = 50: trunc(100 * 0.33333334) = 33; 500 - 60 + 33.
  const skill_totals a{40, 100, 50, 100};
  EXPECT_EQ(result_skill_value_of(&a, 1, 7), 473);
  // A = 10: -300 + 150; C = 20: -200 + 100; 500 - 150 - 100.
  const skill_totals b{10, 100, 20, 100};
  EXPECT_EQ(result_skill_value_of(&b, 1, 7), 250);
  // The literal drop at A = 21: from 0 at 20 to trunc(0.375 * 21 - 75) = -67.
  const skill_totals at20{20, 100, 0, 0}, at21{21, 100, 0, 0};
  EXPECT_EQ(result_skill_value_of(&at20, 1, 0) - result_skill_value_of(&at21, 1, 0), 67);
  // Zero shots and zero kills give 0 terms; no players gives 100 + random.
  const skill_totals none{5, 0, 5, 0};
  EXPECT_EQ(result_skill_value_of(&none, 1, 7), 107);  // -300 - 200 + 500 = 0 -> 100 + random
  EXPECT_EQ(result_skill_value_of(nullptr, 0, 42), 142);
  // The average over two players: A = (100 + 0) / 2 = 50, C = 0.
  const skill_totals two[2] = {{100, 100, 0, 0}, {0, 100, 0, 0}};
  EXPECT_EQ(result_skill_value_of(two, 2, 0), static_cast<int>(0.375 * 50 - 75) - 200 + 500);
  // Totals near the 32-bit limit do not overflow.
  const skill_totals big{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  EXPECT_EQ(result_skill_value_of(&big, 1, 0), static_cast<int>(0.375 * 100 - 75) + static_cast<int>((1000 - 400) * 0.33333334f) + 500);
}

TEST(ResultRules, RankForMedals) {
  struct row {
    int medals, cards, card_rank, want;
  } rows[] = {
      {32, 1, 17, 17}, {31, 1, 17, 17}, {31, 1, 16, 16}, {31, 1, 18, 18}, {31, 1, 19, 15}, {31, 1, 3, 15},
      {30, 1, 17, 14}, {29, 1, 0, 13},  {26, 1, 0, 10},  {25, 1, 0, 10},  {22, 1, 0, 9},   {19, 1, 0, 8},
      {16, 1, 0, 7},   {13, 1, 0, 6},   {10, 1, 0, 5},   {7, 1, 0, 4},    {4, 1, 0, 3},    {3, 1, 0, 2},
      {2, 1, 0, 2},    {1, 1, 0, 1},    {0, 1, 0, 0},    {20, 0, 0, 18},  {12, 0, 0, 12},  {32, 0, 17, 18},
  };
  for (const row &r : rows) EXPECT_EQ(result_rank_for_medals(r.medals, r.cards, r.card_rank), r.want) << r.medals << " " << r.cards;
}

TEST_F(Results, LeaderByInsigniaScoreBossesThenIndex) {
  EXPECT_EQ(result_choose_leader(), 0);  // nobody plays
  for (int i : {1, 2, 3}) slot(i).state = kSlotPlaying;
  slot(1).insignia = slot(2).insignia = slot(3).insignia = 2;
  add(1, kStatBoss, 1);
  stats_add_score(1, 500);
  stats_add_score(2, 500);
  stats_add_score(3, 500);
  add(3, kStatBoss, 2);
  EXPECT_EQ(result_choose_leader(), 3);  // equal insignia and score: the boss count
  stats_add_score(2, 1);
  EXPECT_EQ(result_choose_leader(), 2);  // a higher score
  slot(1).insignia = 3;
  EXPECT_EQ(result_choose_leader(), 1);  // a higher insignia
  slot(1).insignia = 2;
  stats_add_score(3, 1);
  add(2, kStatBoss, 2);
  EXPECT_EQ(result_choose_leader(), 2);  // full tie between 2 and 3: the earlier
}

TEST_F(Results, BestPlayerBeforeAndAfterTheRun) {
  game_get_run_state()->last_player = 3;
  EXPECT_EQ(result_best_player(), 3);
  game_finish_run();
  EXPECT_EQ(result_best_player(), 0);
  slot(1).state = slot(2).state = kSlotPlaying;
  stats_add_score(1, 10);
  stats_add_score(2, 20);
  EXPECT_EQ(result_best_player(), 2);
  stats_add_score(1, 10);
  EXPECT_EQ(result_best_player(), 1);  // a tie: the earlier
}

TEST_F(Results, StageAndBossMedalsMarkTheCardProgress) {
  slot(0).state = kSlotPlaying;
  game_get_run_state()->stage_cleared = 1;
  add(0, kStatBoss, 1);
  result_award_medals(0);
  EXPECT_EQ(slot(0).medals[0], 1);  // first regular stage
  EXPECT_EQ(slot(0).medals[8], 1);  // its boss
  EXPECT_EQ(slot(0).medals[16], 0);
  EXPECT_EQ(cardprog_get(0)->new_medals[8], 1);
  cardprog_save(0);
  cardprog_clear_new(0);
  EXPECT_EQ(cardprog_get(0)->medals[8], 1);
  EXPECT_EQ(cardprog_get(0)->new_medals[8], 0);
  game_get_run_state()->bonus_kill = 1;
  result_award_medals(0);
  EXPECT_EQ(slot(0).medals[16], 1);  // a bonus kill adds the bonus-boss medal
}

TEST_F(Results, RankFollowsTheMedalsWithAndWithoutCards) {
  slot(0).state = kSlotPlaying;
  for (int m = 0; m < 20; ++m) slot(0).medals[m] = 1;
  player_update_rank(0);
  if (cardsess_region_has_cards()) {
    EXPECT_EQ(slot(0).rank, 8);
    EXPECT_EQ(soldier_get(0)->rank, 8);
  } else {
    EXPECT_EQ(slot(0).rank, 18);
  }
}

TEST_F(Results, GradesOnChosenStatistics) {
  int g[kGrades];
  slot(0).state = kSlotPlaying;
  // Nothing played: grade 1 = 1 player x 3 + 1; grade 3: x = 0.1, trunc(0.9 / 0.11) = 8 -> 5, + 2;
  // grade 5: 0 + 0 + 1 (fewer than 5 targets) + 3; grade 6: 2.
  result_compute_grades(g, 0);
  EXPECT_EQ(g[0], 4);
  EXPECT_EQ(g[2], 7);
  EXPECT_EQ(g[4], 4);
  EXPECT_EQ(g[5], 2);
  // Grade 2 moves by one with the random unit.
  int odd[kGrades];
  result_compute_grades(odd, 1);
  EXPECT_EQ(odd[1], g[1] + 1);
  // Cover frames close to the play frames: x >= 0.9 takes grade 3's term to 0 (a float division).
  add(0, kStatPlayFrames, 100);
  add(0, kStatCoverFrames, 90);
  result_compute_grades(g, 0);
  EXPECT_EQ(g[2], 2);
  // Grade 6: tank kills (counter 8) and helicopter kills (counter 9).
  add(0, kStatKillTank, 10);
  add(0, kStatKillVehicle, 15);
  result_compute_grades(g, 0);
  EXPECT_EQ(g[5], 4);
  // Grade 4 stays within 0..10 when the damage term outweighs the rest.
  add(0, kStatDamage, 60);
  result_compute_grades(g, 0);
  EXPECT_EQ(g[3], 5 - 3);
  for (int v : g) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 10);
  }
}

}  // namespace

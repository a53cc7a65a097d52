// The player slots' entry (joins, continues, the countdown, prices), their per-game and per-stage
// set-up, the statistics banks, and the one-screen cabinet on the rig.
#include <gtest/gtest.h>

#include "core/bookkeep.h"
#include "core/coin.h"
#include "core/settings.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "stage/stage_table.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "gfx/dlist.h"
#include "tests/soft/game/game/flow_rig.h"

namespace {

// EventModeWritesNoBookkeeping takes this stamp before and after an action. A changed value is its
// evidence that the bookkeeping was saved.
uint32_t save_stamp() { return cfg_get_u32(cfg_get_block(), kCfgBookkeeping + kBkSaveTime); }

// The slots, credits, options and statistics are program-wide, not members of the fixture, so
// SetUp has to bring them back to a known start before each test.
class Slots : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_fill_defaults(cfg_get_block());
    coin_init();
    stats_clear_all();
    for (int i = 0; i < kPlayers; ++i) *player_get_slot(i) = player_slot{};
    *game_get_run_state() = run_state{};
    // Whether a slot may join depends on the play sub state, so the tests start in the stage
    // itself and change it where they need another screen.
    game_set_top_state(kTopGame);
    game_set_sub_state(kPlayStage);
  }
  void TearDown() override { game_set_top_state(kTopInit); }
  static player_slot &slot(int i) { return *player_get_slot(i); }
  // This and coins() return references into the live option blocks, so a test changes a setting by
  // assigning to it. The defaults must be filled in before such an assignment, as filling them
  // later would overwrite it.
  static uint8_t &option(int k) { return cfg_get_game_options()[k]; }
  static uint8_t &coins(int k) { return coin_get_options()[k]; }
  // One entry poll with these presses.
  static void poll(int i = -1, bool start = true, bool opt = false) {
    // With i at -1 nobody presses anything and the call just lets one frame pass, which is how the
    // countdown tests advance time.
    if (i >= 0) {
      slot(i).start_pressed = start;
      slot(i).option_pressed = opt;
    }
    // The presses are cleared for all slots after the pass, so each press is seen by one poll and
    // cannot pay for a second entry in the next.
    player_poll_entry();
    for (int k = 0; k < kPlayers; ++k) slot(k).start_pressed = slot(k).option_pressed = 0;
  }
  // Losing the lives does not itself change what the tests look at; the poll that follows moves
  // the slot on, to the countdown or straight to idle when continuation is off.
  static void lives_out(int i) {
    player_lose_lives(i, slot(i).lives);
    poll();
  }
};

TEST_F(Slots, JoinTakesTheStartPriceAndOnlyWithStart) {
  coin_add_credits(0, 3);
  poll(0, false, true);  // option alone does not join
  EXPECT_EQ(slot(0).state, kSlotIdle);
  poll(0);
  EXPECT_EQ(slot(0).state, kSlotPlaying);
  // 3 credits less the start price of 2 leave 1. The other slots draw on this same count, which is
  // why player 2 is refused below.
  EXPECT_EQ(coin_get_credits(0), 1);
  EXPECT_EQ(slot(0).lives, 3);
  EXPECT_EQ(slot(0).shield, 50);
  EXPECT_EQ(slot(0).title, 30);
  EXPECT_EQ(slot(0).weapons[0].owned, 1);
  EXPECT_EQ(slot(0).weapons[0].rounds, 24);
  poll(1);  // one credit at a price of 2
  EXPECT_EQ(slot(1).state, kSlotIdle);
  EXPECT_EQ(slot(1).may_join, 0);
  EXPECT_EQ(coin_get_credits(0), 1);
}

TEST_F(Slots, FreePlayTakesNothing) {
  // No credit is ever added in this test, so both the join and the later continue have to succeed
  // with the count at 0.
  coins(kCoinFreePlay) = 1;
  poll(2);
  EXPECT_EQ(slot(2).state, kSlotPlaying);
  lives_out(2);
  ASSERT_EQ(slot(2).state, kSlotContinue);
  poll(2);
  EXPECT_EQ(slot(2).state, kSlotPlaying);
  EXPECT_EQ(coin_get_credits(0), 0);
}

TEST_F(Slots, ACardHolderDoesNotJoinHere) {
  coin_add_credits(0, 2);
  slot(0).card_present = 1;
  poll(0);
  EXPECT_EQ(slot(0).state, kSlotIdle);
  EXPECT_EQ(coin_get_credits(0), 2);
}

TEST_F(Slots, NoJoinInTheGameResultOrGameOverScreens) {
  // Four credits would pay for two joins, so a refusal in the loop comes from the sub state and
  // not from an empty count.
  coin_add_credits(0, 4);
  for (int sub : {kPlayGameResult, kPlayGameOver}) {
    game_set_sub_state(sub);
    poll(0);
    EXPECT_EQ(slot(0).state, kSlotIdle) << sub;
  }
  game_set_sub_state(kPlayStageResult);  // the stage result offers re-entry
  poll(0);
  EXPECT_EQ(slot(0).state, kSlotPlaying);
}

TEST_F(Slots, ContinueCountdownRunsItsPeriodAndEndsIdle) {
  coin_add_credits(0, 2);
  poll(0);
  lives_out(0);
  ASSERT_EQ(slot(0).state, kSlotContinue);
  // The period option is counted in units of 30 passes: a setting of 10 would give 300.
  EXPECT_EQ(slot(0).continue_frames, option(3) * 30);
  int frames = 1;  // the pass that entered the countdown
  // The count starts at 1 and grows after each poll that leaves the slot in the countdown; the
  // poll that ends it is not counted. From N frames, N - 1 polls still find the countdown and the
  // Nth makes the slot idle, so the total is N. The 5000 limit keeps a countdown that never ends
  // from hanging the test.
  for (poll(); slot(0).state == kSlotContinue && frames < 5000; poll()) ++frames;
  EXPECT_EQ(frames, option(3) * 30);
  EXPECT_EQ(slot(0).state, kSlotIdle);
  EXPECT_EQ(slot(0).ended, 1);
  // A rejoin after the ended countdown, and lives out again: a fresh countdown, never a wrap.
  coin_add_credits(0, 2);
  poll(0);
  ASSERT_EQ(slot(0).state, kSlotPlaying);
  lives_out(0);
  EXPECT_EQ(slot(0).continue_frames, option(3) * 30);
}

TEST_F(Slots, AContinueInTheCountdownsLastFrameAndByOption) {
  coin_add_credits(0, 4);
  poll(0);
  lives_out(0);
  while (slot(0).continue_frames > 1) poll();
  poll(0);  // the countdown ends and START is seen in the same pass
  EXPECT_EQ(slot(0).state, kSlotPlaying);
  // A paid continue wins over the countdown running out in the same pass, so the slot is not
  // marked as ended.
  EXPECT_EQ(slot(0).ended, 0);
  EXPECT_EQ(slot(0).invuln_frames, 150);
  EXPECT_EQ(coin_get_credits(0), 1);  // the continue price is 1
  EXPECT_EQ(stats_bank_get(0, kBankGame, kStatContinues), 1u);
  // The 150 protected frames do not matter here, because player_lose_lives takes the lives
  // directly.
  lives_out(0);
  poll(0, false, true);  // option pays a continue too
  EXPECT_EQ(slot(0).state, kSlotPlaying);
  // The four credits are spent as 2 for the join, 1 for the START continue and 1 for this one.
  // Reaching 0 also shows that the slot really was in the countdown.
  EXPECT_EQ(coin_get_credits(0), 0);
}

TEST_F(Slots, ContinuationOffOrPeriodZero) {
  coin_add_credits(0, 4);
  poll(0);
  poll(1);
  option(1) = 0;  // CONTINUATION off: lives out ends the play
  lives_out(0);
  EXPECT_EQ(slot(0).state, kSlotIdle);
  EXPECT_EQ(slot(0).ended, 1);
  option(1) = 1;
  option(3) = 0;  // CONTINUE PERIOD 0: the next pass ends the countdown
  lives_out(1);
  // Even a zero period passes through the countdown state for one frame. The next poll must end it
  // without taking the counter below 0.
  ASSERT_EQ(slot(1).state, kSlotContinue);
  EXPECT_EQ(slot(1).continue_frames, 0);
  poll();
  EXPECT_EQ(slot(1).state, kSlotIdle);
  EXPECT_EQ(slot(1).continue_frames, 0);
}

TEST_F(Slots, TheFinishedRunSendsSlotsLeaving) {
  coin_add_credits(0, 2);
  poll(0);
  lives_out(0);
  game_finish_run();
  poll();
  EXPECT_EQ(slot(0).state, kSlotLeaving);
  // Player 2 never joined, yet the finished run moves that slot to leaving as well.
  EXPECT_EQ(slot(1).state, kSlotLeaving);
  EXPECT_EQ(slot(0).may_join, 0);
}

TEST_F(Slots, EventModeWritesNoBookkeeping) {
  for (int event : {0, 3}) {
    SCOPED_TRACE(event);
    // Each round starts with fresh slots and default options, so the event option has to be set
    // after this call or the defaults would replace it.
    SetUp();
    option(5) = static_cast<uint8_t>(event);
    coin_add_credits(0, 4);
    game_set_sub_state(kPlayStage);
    uint32_t before = save_stamp();
    poll(0);  // a join past the entry screen
    EXPECT_EQ(save_stamp() != before, event == 0);
    before = save_stamp();
    lives_out(0);  // a leave
    EXPECT_EQ(save_stamp() != before, event == 0);
    before = save_stamp();
    poll(0);  // a continue
    EXPECT_EQ(save_stamp() != before, event == 0);
  }
}

TEST_F(Slots, GameStartKeepsPaidJoinersAndSetsTheLanes) {
  coin_add_credits(0, 2);
  poll(1);
  // The state is set by hand, without a payment. A slot left in the countdown is dropped at game
  // start, while player 2, who paid and is playing, keeps the place.
  slot(2).state = kSlotContinue;
  player_start_game();
  EXPECT_EQ(slot(1).state, kSlotPlaying);
  EXPECT_EQ(slot(2).state, kSlotIdle);
  // Two screens of 640 pixels side by side give 1280, or 320 for each of the four slots. The last
  // slot therefore runs from 3 * 320 = 960 to 1280.
  EXPECT_EQ(slot(3).lane[0], 960);
  EXPECT_EQ(slot(3).lane[2], 1280);
  EXPECT_EQ(slot(2).colour, 0xff589230u);
  EXPECT_EQ(game_get_start_flag(), 1);
  // Slot 1 is the only one playing, so it leads although slot 0 comes before it.
  EXPECT_EQ(player_get_leader(), 1);
}

TEST_F(Slots, StageStartSetsEverySlotUp) {
  // The stage start gives the slot a hit object, so the display list is set up before it and again
  // at the end of the test.
  dlist_init();
  coin_add_credits(0, 2);
  poll(0);
  // Shield and insignia get values that differ from the expected ones, so the checks below can
  // tell a reset from a field left alone.
  slot(0).shield = 12;
  slot(0).insignia = 4;
  stats_count_shot(0);
  player_begin_stage();
  EXPECT_EQ(slot(0).shield, 50);
  EXPECT_EQ(slot(0).insignia, 0);
  EXPECT_NE(slot(0).hit_object, nullptr);
  EXPECT_EQ(slot(0).hit_object->flags & dobj_frustum_test, 0u);
  EXPECT_EQ(stats_bank_get(0, kBankStage, kStatShots), 0u);
  // The shot counted before the stage start is gone from the stage bank but stays in the game
  // bank, which spans stages.
  EXPECT_EQ(stats_bank_get(0, kBankGame, kStatShots), 1u);
  // The stage start is counted for every slot, including the three that never joined.
  for (int i = 0; i < kPlayers; ++i) EXPECT_EQ(stats_bank_get(i, kBankGame, kStatStageStarts), 1u) << i;
  EXPECT_EQ(game_get_run_state()->final_countdown, 3600);
  EXPECT_EQ(game_get_run_state()->hud_hidden, 1);
  EXPECT_EQ(game_stage_running(), 1);
  const vec3 p{1, 2, 3};
  player_set_position(0, &p);
  vec3 out{9, 9, 9};
  player_get_position(0, &out);
  EXPECT_FLOAT_EQ(out.y, 2);
  dlist_init();
}

TEST_F(Slots, ShieldWearAndAimHelp) {
  coin_add_credits(0, 2);
  poll(0);
  // Wear stops at 10: 14 - 5 would be 9 and 50 - 60 would be negative, and both end at 10. With
  // option 8 at 0 the shield does not wear at all.
  struct {
    int k8, shield, wear, expect;
  } wear[] = {{1, 50, 5, 45}, {1, 14, 5, 10}, {1, 50, 60, 10}, {0, 50, 5, 50}};
  for (const auto &c : wear) {
    option(8) = static_cast<uint8_t>(c.k8);
    slot(0).shield = static_cast<int8_t>(c.shield);
    player_wear_shield(0, c.wear);
    EXPECT_EQ(slot(0).shield, c.expect) << c.k8 << " " << c.shield << " " << c.wear;
  }
  // The last case leaves the shield at 50, so adding 99 must be capped at 50 and not stored as
  // 149.
  player_add_shield(0, 99);
  EXPECT_EQ(slot(0).shield, 50);

  EXPECT_EQ(player_get_aim_help_level(0), 1);  // no shots yet
  for (int k = 0; k < 20; ++k) stats_count_shot(0);
  stats_count_hit(0);
  // One hit in 20 shots is 5 percent, below the tenth that raises the help level to 2. With no
  // shots at all the level is 1.
  EXPECT_EQ(player_get_aim_help_level(0), 2);  // 1 hit in 20 shots
  stats_count_hit(0);
  EXPECT_EQ(player_get_aim_help_level(0), 1);  // 2 in 20 is not below a tenth
  slot(0).card_present = 1;
  soldier_get(0)->card_limit = 11;
  EXPECT_EQ(player_get_aim_help_level(0), 0);
}

TEST_F(Slots, AbortCombinationNeedsStartHeldAndFivePresses) {
  // One frame of the combination: player 1 holds START while player 2 presses it. The flags are
  // written directly, without the entry poll, so no credits or joins are involved.
  auto frame = [](bool p1_held, bool p2_pressed) {
    slot(0).start_held = p1_held;
    slot(1).start_pressed = p2_pressed;
    return game_check_abort_combo();
  };
  game_reset_abort_combo();
  EXPECT_EQ(frame(true, false), 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(frame(true, true), 0);
  EXPECT_EQ(frame(false, false), 0);  // a release starts over
  EXPECT_EQ(frame(true, false), 0);
  // Had the four presses before the release still counted, the first of these would be the fifth
  // and return 1.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(frame(true, true), 0);
  EXPECT_EQ(frame(true, true), 1);
  EXPECT_EQ(frame(false, false), 1);  // held until reset
  game_reset_abort_combo();
  EXPECT_EQ(frame(true, false), 0);
  // The 150 frames of holding use up the time allowed, so even five presses after them do not
  // complete the combination.
  for (int k = 0; k < 150; ++k) frame(true, false);  // too slow: the window passes
  for (int k = 0; k < 5; ++k) EXPECT_EQ(frame(true, true), 0);
}

TEST(Stats, BanksCombosClearsAndSums) {
  stats_clear_all();
  stats_add_score(1, 500);
  stats_count_kill_tank(1);
  stats_count_special_kill(1);
  stats_count_special_kill(2);
  // One call to a counting function reaches the stage, game and total banks alike; they differ
  // only in when they are cleared.
  for (int b = 0; b < kStatBanks; ++b) {
    EXPECT_EQ(stats_bank_get(1, b, kStatScore), 500u);
    EXPECT_EQ(stats_bank_get(1, b, kStatKillTank), 1u);
  }
  // A first hit is no combo; the best combo follows each bank's own combo.
  stats_count_combo(1);
  EXPECT_EQ(stats_bank_get(1, kBankGame, kStatBestCombo), 0u);
  stats_count_combo(1);
  stats_count_combo(1);
  // The second and third hits extend the run, and the first is included once it has become a
  // combo, so the best is 3.
  EXPECT_EQ(stats_bank_get(1, kBankStage, kStatBestCombo), 3u);
  stats_reset_combo(1);
  stats_clear_stage(1);
  stats_count_combo(1);
  stats_count_combo(1);
  EXPECT_EQ(stats_bank_get(1, kBankStage, kStatBestCombo), 2u);
  // After the stage bank is cleared, a run of two is its new best, while the game bank keeps the
  // longer run of 3.
  EXPECT_EQ(stats_bank_get(1, kBankGame, kStatBestCombo), 3u);
  // A join clears the stage and game banks; the total bank keeps the slot's earlier play.
  cfg_fill_defaults(cfg_get_block());
  // Joining directly skips the entry poll, so no credits are needed.
  player_join(1);
  EXPECT_EQ(stats_bank_get(1, kBankGame, kStatScore), 0u);
  EXPECT_EQ(stats_bank_get(1, kBankStage, kStatScore), 0u);
  EXPECT_EQ(stats_bank_get(1, kBankTotal, kStatScore), 500u);
  stats_add_score(0, 250);
  // The sum is taken from the total banks: 500 kept by slot 1 across its join, plus 250 for slot
  // 0. The game banks would give only 250.
  EXPECT_EQ(stats_sum_total_score(), 750u);
  EXPECT_EQ(stats_sum_special_kills(), 2u);
  player_lose_lives(3, 2);  // one damage count per loss
  EXPECT_EQ(stats_bank_get(3, kBankTotal, kStatDamage), 1u);
  stats_count(4, 0);  // out of range: ignored
  stats_count(0, kStatCounters);
  stats_clear_all();
  EXPECT_EQ(stats_sum_total_score(), 0u);
}

// With one screen only players 1 and 2 join, and the sight spans 640 pixels.
TEST(OneScreen, OnlyTwoSlotsJoin) {
  flow_rig rig("NR_SCREEN 1\n");
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 200));
  rig.at_frame(rig.frame, "coin 8");
  rig.at_frame(rig.frame, "gunpos 0 255 128");
  // The presses come 12 frames after the coins and last 3 frames, so the 20 frames run below cover
  // both the press and the release.
  const int f = rig.frame + 12;
  for (int p = 0; p < 4; ++p) {
    rig.at_frame(f, "press start" + std::to_string(p));
    rig.at_frame(f + 3, "release start" + std::to_string(p));
  }
  rig.run(20);
  EXPECT_EQ(player_get_slot(0)->state, kSlotPlaying);
  EXPECT_EQ(player_get_slot(1)->state, kSlotPlaying);
  EXPECT_EQ(player_get_slot(2)->state, kSlotIdle);
  EXPECT_EQ(player_get_slot(3)->state, kSlotIdle);
  // Two joins at a price of 2 take 4 of the 8 credits; the refused players 3 and 4 cost nothing.
  EXPECT_EQ(coin_get_credits(0), 4);
  // The gun points at the far end of its range, x = 255, so the sight is tested at its largest
  // value.
  EXPECT_LE(player_get_slot(0)->sight_x, 640);
  // The attract's joiners play the first stage of the order.
  ASSERT_TRUE(rig.run_until([] { return game_get_flow()->sub_state == kPlayStage; }, 1600));
  EXPECT_EQ(game_get_route_pos(), 0);
  EXPECT_EQ(game_get_stage_id(), 2);
  EXPECT_EQ(player_count_playing(), 2);
}

}  // namespace

namespace {
// The area status of a stage that ended: cleared, cleared with its special condition, failed,
// failed in a special emergency stage.
TEST(AreaStatus, RecordsHowEachStageEndedAndAnswersTheRules) {
  cfg_fill_defaults(cfg_get_block());
  stage_order_select();
  area_status_reset();
  // The special condition differs by stage: stage 3 needs its target flag and stage 7 its timeout
  // end, so a target flag on stage 7 still gives a plain 1. A failure gives 2, or 4 in stages 5
  // and 8. Stage 3 appears three times and must show the latest result each time.
  struct {
    int stage;
    bool cleared, target, timeout;
    int status;
  } cases[] = {{2, true, false, false, 1},  {3, true, true, false, 3},  {3, true, false, false, 1},
               {7, true, false, true, 3},   {7, true, true, false, 1},  {3, false, false, false, 2},
               {5, false, false, false, 4}, {8, false, false, false, 4}, {6, false, false, false, 2}};
  for (const auto &c : cases) {
    game_get_flow()->stage_id = static_cast<int8_t>(c.stage);
    run_state *r = game_get_run_state();
    r->stage_cleared = c.cleared;
    r->target_flag = c.target;
    r->timeout_end = c.timeout;
    area_status_record();
    EXPECT_EQ(area_status_get(c.stage), c.status) << c.stage;
  }
  area_status_reset();
  game_get_flow()->stage_id = 1;  // route position 1 of the order
  game_get_run_state()->stage_cleared = 0;
  area_status_record();
  // The argument is how many route positions to look at, from 0. One covers only position 0, and
  // the failed stage is at position 1, so it takes 2 to find it.
  EXPECT_EQ(game_any_stage_failed(1), 0);
  EXPECT_EQ(game_any_stage_failed(2), 1);
  EXPECT_EQ(game_any_stage_failed(1000), 1);  // the walk ends with the order
  area_status_reset();
  EXPECT_EQ(game_any_stage_failed(1000), 0);

  // These are the twelve stages that must have a plain clear, status 1, before area_all_cleared
  // answers 1.
  for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}) {
    game_get_flow()->stage_id = static_cast<int8_t>(s);
    game_get_run_state()->stage_cleared = 1;
    game_get_run_state()->target_flag = 0;
    game_get_run_state()->timeout_end = 0;
    area_status_record();
  }
  EXPECT_EQ(area_all_cleared(), 1);
  // With twelve stages the positions run from 0 to 11, so this is the last one of the order.
  game_get_flow()->route_pos = 11;
  game_get_flow()->stage_id = 7;
  game_get_run_state()->run_finished = 1;
  EXPECT_EQ(area_run_clean(), 1);
  game_get_flow()->stage_id = 3;
  // stage_cleared is still 1 from the loop above, so the flag turns the record for stage 3 from 1
  // into 3.
  game_get_run_state()->target_flag = 1;
  area_status_record();  // 3: cleared with its target, not a plain clear
  EXPECT_EQ(area_all_cleared(), 0);
  game_get_flow()->stage_id = 7;
  game_get_run_state()->run_finished = 0;
  EXPECT_EQ(area_run_clean(), 0);
  *game_get_run_state() = run_state{};
  // The flow and run state outlive the test, so they are put back to zero for whatever runs next.
  game_get_flow()->route_pos = 0;
  game_get_flow()->stage_id = 0;
}
}  // namespace

// The HUD's panels and event panels driven frame by frame on the player slots: bonuses, insignia
// thresholds, the injury lock, items, the continue countdown, visibility, boss and warning panels.
#include <gtest/gtest.h>

#include "core/coin.h"
#include "core/settings.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/soldier.h"
#include "game/campath.h"
#include "gfx/dlist.h"
#include "gfx/prim2d.h"
#include "stage/actor.h"

namespace {

// The panels keep their state in globals, so each test starts from a full reset, and tests that
// loop over cases call SetUp again by hand. The stage id in the game flow is not part of that
// reset: a test that sets it puts 0 back at its end.
class Hud : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_fill_defaults(cfg_get_block());
    coin_init();
    stats_clear_all();
    for (int i = 0; i < kPlayers; ++i) {
      *player_get_slot(i) = player_slot{};
      // Lanes are 320 pixels apart across two 640-pixel screens: players 0 and 1 fall on the
      // first, 2 and 3 on the second.
      player_get_slot(i)->lane[0] = 320 * i;
    }
    *game_get_run_state() = run_state{};
    // The HUD is initialised after the slots and the run state have been cleared, the game part
    // before the stage part. A test that changes the stage id later must run the stage part again.
    hud_game_init();
    hud_stage_init();
    // The freezes live outside the slots and the run state, so one left by an earlier test has to
    // be released here.
    actor_unfreeze();
    campath_unfreeze();
  }
  static player_slot &slot(int i) { return *player_get_slot(i); }
  // Returns a reference, so a test can write the option in place.
  static uint8_t &option(int k) { return cfg_get_game_options()[k]; }
  static void play(int i, int lives = 3) {
    // Both states are set alike, so the slot reads as a player already in play and not as one who
    // has just joined.
    slot(i).state = slot(i).prev_state = kSlotPlaying;
    slot(i).lives = static_cast<int8_t>(lives);
    slot(i).weapons[0].rounds = 24;
  }
  // HUD frames with the HUD shown (the first frames after a stage start keep it hidden).
  static void frames(int n) {
    for (int k = 0; k < n; ++k) hud_frame();
  }
  // Reads the game bank, which a bonus must reach; the insignia test reads the stage bank instead.
  static uint32_t score(int p) { return stats_bank_get(p, kBankGame, kStatScore); }
};

TEST_F(Hud, ComboAndCriticalBonusesArePaidWithTheScoreDisplayOff) {
  for (int show : {1, 0}) {
    SetUp();
    option(4) = static_cast<uint8_t>(show);
    play(0);
    frames(2);
    const uint32_t before = score(0);
    struct step {
      int combo_to;
      uint32_t paid;
    } steps[] = {{1, 0}, {2, 50}, {5, 200}};
    // The combos up to each target are counted before a single HUD frame, so that frame has to pay
    // for all of them: going from 2 to 5 counts three combos and pays 200 at once.
    for (const step &s : steps) {
      while (stats_bank_get(0, kBankStage, kStatCombo) < static_cast<uint32_t>(s.combo_to)) stats_count_combo(0);
      const uint32_t at = score(0);
      hud_frame();
      EXPECT_EQ(score(0) - at, s.paid) << "combo " << s.combo_to << " show " << show;
    }
    const uint32_t at = score(0);
    stats_count_critical(0);
    hud_frame();
    EXPECT_EQ(score(0) - at, 100u);
    hud_frame();
    EXPECT_EQ(score(0) - at, 100u);  // paid once
    // The whole run adds up to 0 + 50 + 200 + 100 = 350, the same with the score display on or
    // off.
    EXPECT_EQ(score(0) - before, 350u);
  }
}

TEST_F(Hud, InsigniaRisesAtEachThreshold) {
  struct row {
    int stage;
    std::vector<int> thresholds;
  } rows[] = {{2, {5000, 11000, 18000, 26000}}, {4, {3000, 7000, 12000}}};
  for (const row &r : rows) {
    SetUp();
    game_get_flow()->stage_id = static_cast<int8_t>(r.stage);
    // SetUp ran the stage part of the HUD before this stage id was set, so it runs again to take
    // up the stage's own thresholds.
    hud_stage_init();
    play(0);
    frames(2);
    int level = 0;
    for (int t : r.thresholds) {
      // Tops the stage score up to exactly the threshold. After 5000 and the extra point the score
      // is 5001, so the next step adds 5999 to reach 11000. Standing on a threshold gives nothing;
      // one point more raises the level.
      stats_add_score(0, t - static_cast<int>(stats_bank_get(0, kBankStage, kStatScore)));
      hud_frame();
      EXPECT_EQ(slot(0).insignia, level) << "at " << t << " in stage " << r.stage;
      stats_add_score(0, 1);
      hud_frame();
      EXPECT_EQ(slot(0).insignia, ++level) << "past " << t << " in stage " << r.stage;
    }
  }
  game_get_flow()->stage_id = 0;
}

TEST_F(Hud, InjuryLocksSixtyFramesThenInvulnerableAndAnInsigniaDown) {
  play(0, 2);
  slot(0).insignia = 3;
  slot(0).shield = 20;
  frames(2);
  slot(0).damaged = 1;
  slot(0).last_hit_kind = 1;
  hud_frame();
  // The hit flag is up for one frame only, so the frames that follow run down a single injury and
  // do not start another.
  slot(0).damaged = 0;
  EXPECT_EQ(slot(0).control_lock, 60);
  EXPECT_EQ(slot(0).shield, 50);
  EXPECT_EQ(hud_injury_active(0), 1);
  frames(60);  // drawn from the frame after the hit, frames 0..59
  EXPECT_EQ(hud_injury_active(0), 1);
  EXPECT_EQ(slot(0).invulnerable, 0);
  // The 61st frame after the hit is the one that ends the injury: it clears the lock, starts 60
  // frames of invulnerability and takes the insignia from 3 to 2.
  frames(1);
  EXPECT_EQ(hud_injury_active(0), 0);
  EXPECT_EQ(slot(0).control_lock, 0);
  EXPECT_EQ(slot(0).invulnerable, 1);
  EXPECT_EQ(slot(0).invuln_frames, 60);
  EXPECT_EQ(slot(0).insignia, 2);
}

TEST_F(Hud, LastLifeLostStartsNoInjury) {
  // With no lives left, the same hit flag must start neither the injury panel nor the control
  // lock.
  play(0, 0);
  frames(2);
  slot(0).damaged = 1;
  hud_frame();
  EXPECT_EQ(hud_injury_active(0), 0);
  EXPECT_EQ(slot(0).control_lock, 0);
}

TEST_F(Hud, ItemPickups) {
  play(0);
  slot(0).shield = 10;
  hud_item_pickup(0, 20);
  EXPECT_EQ(slot(0).lives, 4);
  hud_item_pickup(0, 21);
  EXPECT_EQ(slot(0).shield, 50);
  hud_item_pickup(0, 22);
  EXPECT_EQ(slot(0).weapons[22].collected, 1);
  hud_item_pickup(0, 24);  // not an item: ignored
  // A weapon is owned and loaded at the pickup itself, but weapon 0 stays in hand until the panel
  // has run out.
  hud_item_pickup(0, 7);
  EXPECT_EQ(slot(0).weapons[7].owned, 1);
  EXPECT_EQ(slot(0).weapons[7].rounds, 7);
  EXPECT_EQ(slot(0).weapon, 0);
  frames(60);  // the panel ends: the weapon in hand
  EXPECT_EQ(slot(0).weapon, 7);
  EXPECT_EQ(slot(0).special_on, 1);
  EXPECT_EQ(slot(0).find_index, 1);
}

TEST_F(Hud, ContinueCountdownPressesAndCoins) {
  // The option counts seconds at 30 frames each, so 10 gives the 300 frames checked below.
  option(3) = 10;
  slot(0).state = slot(0).prev_state = kSlotContinue;
  hud_continue_init(0);
  EXPECT_EQ(slot(0).continue_frames, 300);
  // Three presses change nothing; from the fourth each takes the countdown to the middle of its second.
  for (int k = 0; k < 4; ++k) {
    slot(0).trigger_pressed = 1;
    hud_continue_draw(0);
    slot(0).trigger_pressed = 0;
    if (k < 3) {
      EXPECT_EQ(slot(0).continue_frames, 300);
    }
  }
  EXPECT_EQ(slot(0).continue_frames, 10 * 30 - 15);
  // Seconds are rounded up: 100 / 30 gives second 4, whose middle is 4 * 30 - 15 = 105. A press in
  // the later half of a second therefore moves the countdown up a little, here from 100 to 105.
  slot(0).continue_frames = 100;  // second 4
  slot(0).trigger_pressed = 1;
  hud_continue_draw(0);
  EXPECT_EQ(slot(0).continue_frames, 4 * 30 - 15);
  slot(0).trigger_pressed = 0;
  coin_add_coins(0, 1);  // a coin restarts it
  hud_continue_draw(0);
  EXPECT_EQ(slot(0).continue_frames, 300);
}

TEST_F(Hud, HiddenFromTheRunFlagAndForTwoFramesAfterACeaseFire) {
  EXPECT_EQ(hud_is_hidden(), 1);  // both cease-fire states are set at the stage start
  frames(2);
  EXPECT_EQ(hud_is_hidden(), 0);
  hud_hide();
  EXPECT_EQ(hud_is_hidden(), 1);
  hud_show();
  EXPECT_EQ(hud_is_hidden(), 0);
}

TEST_F(Hud, WhileHiddenOnlyTheLivesPanelRunsInAControlLock) {
  play(0, 2);
  frames(2);
  slot(0).damaged = 1;
  hud_frame();
  slot(0).damaged = 0;
  hud_hide();
  // The injury goes on (its lock ends it) while the HUD is hidden; no play frames are counted.
  const uint32_t played = stats_bank_get(0, kBankGame, kStatPlayFrames);
  // 70 frames outlast the 61 that an injury needs from the hit to its end.
  frames(70);
  EXPECT_EQ(stats_bank_get(0, kBankGame, kStatPlayFrames), played);
  EXPECT_EQ(hud_injury_active(0), 0);
  EXPECT_EQ(slot(0).invulnerable, 1);
}

TEST_F(Hud, StateChangesStartTheGameOverAndTakeInsigniaOnAContinue) {
  play(0);
  slot(0).insignia = 5;
  frames(2);
  slot(0).state = kSlotContinue;
  hud_frame();
  // Coming back from the continue state costs two insignia, 5 to 3; entering it is only the first
  // half of the change, so a HUD frame runs in each state.
  slot(0).state = kSlotPlaying;
  hud_frame();
  EXPECT_EQ(slot(0).insignia, 3);
  slot(0).state = kSlotIdle;
  slot(0).ended = 1;
  // The HUD clears the ended flag when the game-over panel is done; the limit of 400 keeps the
  // loop finite if it never does.
  int n = 0;
  while (slot(0).ended == 1 && n < 400) hud_frame(), ++n;
  EXPECT_EQ(slot(0).ended, 0);
  EXPECT_GT(n, 90);  // typed, shown 90 frames, then split and faded
}

TEST_F(Hud, PlayerAddInsigniaClamps) {
  player_add_insignia(0, 9);
  EXPECT_EQ(slot(0).insignia, 6);
  // The range is 0 to 6 at both ends: 0 + 9 stops at 6, and 6 - 20 stops at 0.
  player_add_insignia(0, -20);
  EXPECT_EQ(slot(0).insignia, 0);
  player_add_insignia(7, 1);  // no such player
}

// ---- event panels ---------------------------------------------------------------------------

TEST_F(Hud, TwoBossKillsInOneFrameGiveTwoPanels) {
  play(0);
  play(1);
  frames(2);
  hud_announce_boss_kill(0);
  hud_announce_boss_kill(1);
  hud_announce_boss_kill(9);  // no such player
  // The kills are counted by the announcement itself, with no HUD frame in between, and each goes
  // to its own player.
  EXPECT_EQ(stats_bank_get(0, kBankStage, kStatBoss), 1u);
  EXPECT_EQ(stats_bank_get(1, kBankStage, kStatBoss), 1u);
  EXPECT_EQ(game_get_run_state()->bonus_kill, 0);  // outside stage 7's timed phase
}

TEST_F(Hud, WarningPanelFreezesAtLeastThirtyFramesThenReleases) {
  game_get_flow()->stage_id = 5;
  play(0);
  frames(2);
  hud_warn6_start();
  // -1 means not seen yet. The freeze flag is also clear before the panel freezes anything, so a
  // release is looked for only after a freeze has been recorded.
  int frozen_at = -1, released_at = -1;
  for (int f = 0; f < 200; ++f) {
    slot(0).start_pressed = 1;  // pressed all along: counts only after 30 frames of step 1
    hud_frame();
    if (frozen_at < 0 && actor_freeze_flag()) frozen_at = f;
    if (frozen_at >= 0 && released_at < 0 && !actor_freeze_flag()) released_at = f;
  }
  slot(0).start_pressed = 0;
  // Frames count from 0 here, so the freeze comes in the eleventh HUD frame after the start.
  EXPECT_EQ(frozen_at, 10);
  ASSERT_GT(released_at, 0);
  EXPECT_GE(released_at - frozen_at, 30);
  EXPECT_EQ(game_get_run_state()->hud_hidden, 0);
  EXPECT_EQ(campath_is_frozen(), 0);
  game_get_flow()->stage_id = 0;
}

TEST_F(Hud, LessonsSkippedOnlyForExperiencedCardHolders) {
  EXPECT_EQ(hud_lessons_skipped(), 0);  // nobody plays
  play(0);
  play(1);
  // Two plays are enough and one is not. Each player in the game must qualify, with a card
  // present, so one failing slot is enough to bring the lessons back.
  for (int i : {0, 1}) {
    slot(i).card_present = 1;
    soldier_get(i)->play_count = 2;
  }
  EXPECT_EQ(hud_lessons_skipped(), 1);
  soldier_get(1)->play_count = 1;
  EXPECT_EQ(hud_lessons_skipped(), 0);
  soldier_get(1)->play_count = 2;
  slot(1).card_present = 0;
  EXPECT_EQ(hud_lessons_skipped(), 0);
  // An experienced pair ends the cover lesson at once, as done.
  slot(1).card_present = 1;
  game_get_flow()->stage_id = 2;
  hud_cover_lesson_start();
  // The lesson still counts as up right after its start; the skip takes effect in the next HUD
  // frame.
  EXPECT_EQ(hud_cover_lesson_up(), 1);
  hud_frame();
  EXPECT_EQ(hud_cover_lesson_up(), 0);
  EXPECT_EQ(hud_cover_lesson_done(), 1);
  game_get_flow()->stage_id = 0;
}

TEST_F(Hud, TankResultPanelsOutsideTheSevenAreIgnored) {
  // SetUp does not touch the display list, so it is initialised here before the free objects are
  // counted.
  dlist_init();
  const int free_before = dlist_free_object_count();
  hud_show_tank_result(-1, 0);
  hud_show_tank_result(7, 1);
  EXPECT_EQ(dlist_free_object_count(), free_before);
  // 6 is the last valid index. An accepted panel takes exactly one display object from the pool,
  // which is how the test tells it from an ignored one.
  hud_show_tank_result(6, 1);
  EXPECT_EQ(dlist_free_object_count(), free_before - 1);
  for (int f = 0; f < 100; ++f) dlist_update();
  EXPECT_EQ(dlist_free_object_count(), free_before);  // freed itself after fading out
}

}  // namespace

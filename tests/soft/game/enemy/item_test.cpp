// Items on the real actor pool: the choice of what a placement becomes, the time-out, the spin,
// riding on a leader and the one dropped item.
#include "../stage/actor_fixture.h"

#include "core/region.h"
#include "enemy/item_local.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "stage/enemy_set.h"

#include <vector>

namespace {

// Checks items at two levels. The choice tests write a kind into the item's record and call
// item_choose() directly, with the random draw fixed by seed_for(); the spin, time-out and shot
// tests start from item_init() and run whole actor frames. SetUp frees the drop lock and clears
// the counters, because a lock still held would make item_drop() add nothing and old counts would
// shift the choice.
class items : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    item_drop_reset();
    stats_clear_all();
    game_get_flow()->stage_id = 3;
  }
  // Only 'J' selects region 0; every other letter gives 2. The old region is reset before the new
  // one is set.
  static void region(char letter) {
    machine_region_reset_for_tests();
    machine_set_region(letter == 'J' ? 0 : 2);
  }
  // The move is written before item_init() runs, so the init already sees it.
  static actor *item(int kind, int move = 0) {
    actor *a = spawn(cat_i, kind);
    a->placement.move = static_cast<uint8_t>(move);
    item_init(a);
    return a;
  }
  static void stat(int p, int counter, int n) {
    for (int i = 0; i < n; ++i) stats_count(p, counter);
  }
  // The first value of rnd_below(1000) after seeding, and seeds that give a wanted range.
  static uint32_t seed_for(int lo, int hi) {
    for (uint32_t s = 1; s < 200000; ++s) {
      rnd_seed(s);
      const int r = rnd_below(1000);
      if (r >= lo && r <= hi) {
        // The trial draw moved the generator on, so it is seeded again for the code under test to
        // get the same value.
        rnd_seed(s);
        return s;
      }
    }
    // Seeds start at 1, which leaves 0 free to mean that none was found.
    return 0;
  }
  // Reads the record, not the placement: the choice changes the kind there while act_no keeps its
  // value.
  static int kind_of(actor *a) { return actor_work<item_record>(a)->kind; }
};

TEST_F(items, the_choice_by_stage_region_players_counters_and_draw) {
  // special and soldiers are kill counts given to player 0. r_lo to r_hi is the range for the
  // draw, and each row gets a single draw from it, so only rows such as 24 to 24 test an exact
  // edge; 0 to 999 takes the first seed tried.
  struct row {
    const char *what;
    char region;
    int stage, kind, players, special, soldiers, r_lo, r_hi;
    int shown, becomes;  // -1: 2 or 10
    int card = 0;        // player 0 holds an active card
  } rows[] = {
      {"life up with cards: half", 'J', 3, 0, 1, 0, 0, 0, 499, 1, 0},
      {"life up with cards, unlucky", 'J', 3, 0, 1, 0, 0, 500, 999, 0, 0},
      {"life up without cards: always", 'U', 3, 0, 1, 0, 0, 500, 999, 1, 0},
      {"no cards: the rarest draw", 'U', 3, 2, 1, 0, 0, 0, 0, 1, 20},
      {"no cards: an assault rifle", 'U', 3, 2, 1, 0, 0, 1, 9, 1, 12},
      {"no cards, one player: nothing up to 199", 'U', 3, 2, 1, 0, 0, 10, 199, 0, 0},
      {"no cards, four players: nothing up to 239", 'U', 3, 2, 4, 0, 0, 200, 239, 0, 0},
      {"no cards, four players: beyond", 'U', 3, 2, 4, 0, 0, 240, 999, 1, -1},
      {"stage 12 3BURST, 25 kills, a card", 'J', 12, 4, 1, 1, 25, 0, 999, 1, 6, 1},
      {"stage 12 3BURST, 25 kills, no card", 'J', 12, 4, 1, 1, 25, 0, 999, 1, 4},
      {"stage 12 3BURST, 20 kills", 'J', 12, 4, 1, 1, 20, 0, 999, 1, 4},
      {"stage 12 3BURST, 19 kills", 'J', 12, 4, 1, 1, 19, 0, 999, 0, 0},
      {"stage 12 3BURST, no special kill", 'J', 12, 4, 1, 0, 30, 0, 999, 0, 0},
      {"stage 9 shotgun, few kills", 'U', 9, 5, 1, 0, 3, 0, 999, 1, 2},
      {"shotgun elsewhere", 'J', 3, 5, 1, 0, 30, 0, 999, 0, 0},
      {"stage 9 auto shotgun", 'J', 9, 5, 1, 0, 25, 0, 999, 1, 11, 1},
      {"stun grenade on stage 3", 'U', 3, 16, 2, 0, 0, 0, 999, 1, 16},
      {"RPG2 chance B + 20 with two players", 'U', 3, 8, 2, 0, 0, 24, 24, 1, 8},
      {"RPG2 chance missed", 'U', 3, 8, 2, 0, 0, 25, 999, 0, 0},
      {"RPG2 with cards but none active", 'J', 3, 8, 2, 0, 0, 0, 0, 0, 0},
      {"kinds above the table", 'U', 3, 24, 1, 0, 0, 0, 999, 0, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    region(r.region);
    game_get_flow()->stage_id = static_cast<int8_t>(r.stage);
    player_set_count_playing(r.players);
    stats_clear_all();
    stat(0, kStatSpecialKill, r.special);
    stat(0, kStatKillHuman, r.soldiers);
    // Written for every row, so a card from one row does not carry over into the next.
    player_get_slot(0)->card_present = static_cast<uint8_t>(r.card);
    actor *a = spawn(cat_i, 0);
    actor_work<item_record>(a)->kind = static_cast<int16_t>(r.kind);
    // Seeded last, directly before the choice, so that nothing else uses up the draw.
    ASSERT_NE(seed_for(r.r_lo, r.r_hi), 0u);
    EXPECT_EQ(item_choose(a), r.shown);
    // For a hidden item the becomes column is only filler and is not compared.
    if (r.shown && r.becomes >= 0) {
      EXPECT_EQ(kind_of(a), r.becomes);
    } else if (r.shown) {
      EXPECT_TRUE(kind_of(a) == 2 || kind_of(a) == 10);
    }
    actor_delete(a);
  }
}

TEST_F(items, a_scope_shows_only_for_one_young_player_without_scopes) {
  region('U');
  game_get_flow()->stage_id = 2;
  for (int players : {1, 2}) {
    player_set_count_playing(players);
    actor *a = spawn(cat_i, 9);
    actor_work<item_record>(a)->kind = 9;
    EXPECT_EQ(item_choose(a), players == 1 ? 1 : 0) << players;
    if (players == 1) {
      EXPECT_EQ(kind_of(a), 1);
      EXPECT_EQ(a->placement.act_no, 9);  // the placement keeps its row
    }
    actor_delete(a);
  }
  player_set_count_playing(1);
  // SetUp cleared the counters, so the player stands at exactly 1800 frames, which must already be
  // too many for a scope.
  stat(0, kStatPlayFrames, 1800);  // nobody young any more
  actor *a = spawn(cat_i, 9);
  actor_work<item_record>(a)->kind = 9;
  EXPECT_EQ(item_choose(a), 0);
}

TEST_F(items, a_shown_item_spins_becomes_shootable_from_its_third_frame_and_times_out) {
  region('U');
  actor *a = item(0);
  actor_frame();  // INIT to WAIT, WAIT to MAIN and the first MAIN frame
  ASSERT_EQ(a->state, st_main);
  EXPECT_EQ(a->display->draw, item_draw);
  EXPECT_FALSE(a->flags & af_shootable);
  actor_frame();
  EXPECT_FALSE(a->flags & af_shootable);
  actor_frame();
  EXPECT_TRUE(a->flags & af_shootable);
  EXPECT_FLOAT_EQ(actor_work<item_record>(a)->angle, 24.0f);
  // Three frames have run, so this loop brings the total to 300 with the item still in MAIN; the
  // next frame, number 301, must end it.
  for (int i = 3; i < 300; ++i) actor_frame();
  EXPECT_EQ(a->state, st_main);
  actor_frame();
  // Either the slot is already free or the item still waits in the delete state; both count as
  // timed out.
  EXPECT_TRUE(!a->used || a->state == st_delete);
}

TEST_F(items, a_shot_item_goes_to_its_player_and_spins_out_in_20_frames) {
  region('U');
  actor *a = item(7);
  // An item can be shot only from its third frame, so the shot comes after four.
  for (int i = 0; i < 4; ++i) actor_frame();
  shoot(a, 2, 0);
  actor_frame();
  ASSERT_EQ(a->state, st_dead);
  EXPECT_EQ(a->last_hitter, 2);
  int frames = 0;
  while (a->used && a->state == st_dead && frames < 40) {
    actor_frame();
    ++frames;
  }
  // The frame that leaves the dead state is counted as well: 20 frames of spinning and one to go.
  EXPECT_EQ(frames, 21);
}

TEST_F(items, riding_items_need_a_free_living_leader) {
  region('U');
  actor *leader = spawn(cat_er, 0);
  leader->placement.id = 5;
  leader->state = st_main;
  leader->world_pos = {3, 1, 4};
  actor *rider = item(0, 1);
  rider->placement.wait_value = 5;
  actor *second = item(0, 1);
  second->placement.wait_value = 5;
  // This one has move 0; its wait type 4 alone makes it need a leader.
  actor *orphan = item(0);
  orphan->placement.wait_type = 4;
  orphan->placement.wait_value = 9;  // nobody has this id
  // The order matters: rider comes first and claims the leader, so second finds it taken. The
  // state is set by hand and item_wait() is called directly, which skips the wait itself.
  for (actor *a : {rider, second, orphan}) {
    a->state = st_main;  // the wait is over
    item_wait(a);
  }
  EXPECT_EQ(rider->state, st_main);
  // The leader stands at y 1, so the item rides 1.2 above it.
  EXPECT_FLOAT_EQ(rider->base.pos.y, 2.2f);
  EXPECT_EQ(actor_work<item_record>(rider)->leader, leader);
  EXPECT_EQ(second->state, st_delete);  // the leader carries one already
  EXPECT_EQ(orphan->state, st_delete);
}

TEST_F(items, one_dropped_item_at_a_time_and_only_its_missed_chance_frees_the_lock) {
  region('U');
  actor *soldier = spawn(cat_er, 0);
  soldier->world_pos = {1, 0, 2};
  const int before = actor_used_count();
  item_drop(soldier, 19);
  item_drop(soldier, 19);
  // Two drops were asked for, but the lock taken by the first lets only one actor appear.
  EXPECT_EQ(actor_used_count(), before + 1);
  EXPECT_EQ(item_drop_locked(), 1);

  actor *placed = spawn(cat_i, 19);
  actor_work<item_record>(placed)->kind = 19;
  seed_for(999, 999);
  EXPECT_EQ(item_choose(placed), 0);  // a placed item's miss keeps the lock
  EXPECT_EQ(item_drop_locked(), 1);

  actor *dropped = nullptr;
  // Move 2 marks the dropped item and tells it from the placed one of the same kind.
  for (int i = 0; i < actor_count; ++i)
    if (actor_get(i)->used && actor_get(i)->placement.move == 2) dropped = actor_get(i);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->spawn_path_id, actor_area()->path_id);
  // Seeded anew, since the choice for the placed item came after the first seeding and the drop
  // needs a draw of 999 of its own.
  seed_for(999, 999);
  actor_frame();  // kind 19 leaves WAIT at once: the chance misses, the drop is removed
  EXPECT_EQ(item_drop_locked(), 0);
}

}  // namespace

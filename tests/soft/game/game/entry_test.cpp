// The entry and select screen without the service: the tag layouts, the dog-tag choice by sight
// and trigger (hit box, one tag per player), the timer restarting on a join, the event notice
// lines and the distance instruction by cabinet variant.
#include <gtest/gtest.h>

#include <cstring>

#include "core/machine.h"
#include "core/region.h"
#include "game/entry.h"
#include "tests/soft/game/game/player_rig.h"

namespace {
struct Entry : player_rig {
  void SetUp() override {
    player_rig::SetUp();
    machine_region_reset_for_tests();
    machine_set_region(2);  // no cards: no invitation
    entry_screen_init();
  }
  void TearDown() override { machine_region_reset_for_tests(); }
  // Frames until the title selection (step 5).
  void to_selection() {
    for (int f = 0; f < 600 && entry_get_view().step != 5; ++f) entry_screen_step();
    ASSERT_EQ(entry_get_view().step, 5);
    for (int f = 0; f < 8; ++f) entry_screen_step();  // the tags shrink to their size
  }
  static void aim(int p, int x, int y, bool trigger) {
    player_slot *s = player_get_slot(p);
    s->sight_x = int16_t(x), s->sight_y = int16_t(y);
    s->trigger_pressed = trigger ? 1 : 0;
  }
};
}  // namespace

TEST(EntryTags, BothLayouts) {
  EXPECT_EQ(entry_tag_position(0, false).x, 106);
  EXPECT_EQ(entry_tag_position(29, false).x, 533);
  EXPECT_EQ(entry_tag_position(29, false).y, 355);
  EXPECT_EQ(entry_tag_position(14, true).x, 565);
  EXPECT_EQ(entry_tag_position(14, true).y, 315);
  EXPECT_EQ(entry_tag_position(15, true).x, 714);
  EXPECT_EQ(entry_tag_position(15, true).y, 165);
  EXPECT_EQ(entry_tag_position(30, true).x, 0);
}

TEST(EntryNotice, LinesOnlyForEventsOneToEight) {
  EXPECT_NE(entry_event_lines(3).japanese, nullptr);
  EXPECT_NE(std::strstr(entry_event_lines(3).english, "boss"), nullptr);
  EXPECT_EQ(entry_event_lines(0).english, nullptr);
  EXPECT_EQ(entry_event_lines(9).english, nullptr);
}

TEST_F(Entry, ATagIsTakenWithinItsHitBoxAndByOnePlayerOnly) {
  player_get_slot(1)->state = kSlotPlaying;
  player_get_slot(1)->title = 31;
  to_selection();
  const bool two = hud_two_screens() != 0;
  const entry_tag_pos t = entry_tag_position(7, two);
  // Just outside the box, then inside, for player 0; player 1 aims at the same tag.
  aim(0, t.x + 49, t.y, true);
  aim(1, t.x, t.y + 25, false);
  entry_screen_step();
  EXPECT_EQ(entry_get_view().chosen[0], 0);
  aim(0, t.x + 48, t.y - 24, true);
  entry_screen_step();
  EXPECT_EQ(entry_get_view().chosen[0], 1);
  EXPECT_EQ(entry_get_view().taken_by[7], 0);
  EXPECT_EQ(player_get_slot(0)->title, 7);
  aim(0, 0, 0, false);
  aim(1, t.x, t.y, true);
  entry_screen_step();
  EXPECT_EQ(entry_get_view().chosen[1], 0);  // taken: skipped
  EXPECT_EQ(player_get_slot(1)->title, 31);
  // Both chose: the selection ends before the timer.
  const entry_tag_pos u = entry_tag_position(8, two);
  aim(1, u.x, u.y, true);
  entry_screen_step();
  EXPECT_EQ(entry_get_view().taken_by[8], 1);
  EXPECT_EQ(entry_get_view().step, 6);
  EXPECT_EQ(player_get_slot(0)->card_online, 2);
}

TEST_F(Entry, AJoinRestartsTheTimer) {
  to_selection();
  for (int f = 0; f < 100; ++f) entry_screen_step();
  EXPECT_LT(entry_get_view().timer, 400);
  player_get_slot(2)->state = kSlotPlaying;
  entry_screen_step();
  EXPECT_GE(entry_get_view().timer, 479);
}

TEST_F(Entry, TheDistanceInstructionOnlyOnVariantOne) {
  entry_notice_init();
  const int variant = machine_get_cabinet_variant();
  EXPECT_EQ(entry_get_view().notice_step, variant == 1 ? 10 : 99);
  EXPECT_EQ(entry_get_view().event, 0);
}

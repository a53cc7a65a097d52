// The stage table and orders, the emergency rules, the picker, the timeline and area progress.
#include "actor_fixture.h"
#include "core/region.h"
#include "core/settings.h"
#include "game/caption.h"
#include "game/player.h"
#include "game/screens.h"
#include "game/stage_links.h"
#include "tests/soft/game/game/flow_setters.h"
#include "gfx/text.h"
#include "io/input.h"
#include "stage/prop.h"
#include "stage/stage_table.h"
#include "stage/stage_timeline.h"

#include <cstring>
#include <initializer_list>

namespace {
// Checks the stage rules by setting process-wide state, calling one rule function and comparing
// its answer. The event mode option, the stage order, the flow's stage, the area marker and the
// area progress all outlive a test, so the fixture puts defaults in place first. An event mode
// takes part once stage_order_select has run after the option is written. Timeline tests hand a
// local event table and a done mask to stage_timeline_run, while area tests spawn actors and step
// whole frames or call the routines directly.
void set_event_mode(int v) { cfg_get_game_options()[5] = static_cast<uint8_t>(v); }

class stage_rules : public actor_test {
protected:
  // The base fixture comes up first, and the order is rebuilt before the flow is put at its first
  // position, so no test starts on a leftover event order.
  void SetUp() override {
    actor_test::SetUp();
    set_event_mode(0);
    stage_order_select();
    flow_set_stage(0, 0);
    area_progress_reset();
  }
  // The option is cleared before the order is selected again; the other way round, the event order
  // would stay in force for whatever runs next.
  void TearDown() override {
    flow_set_stage(0, 0);
    set_event_mode(0);
    stage_order_select();
    actor_test::TearDown();
  }
};
}  // namespace

TEST_F(stage_rules, table_rows_and_order_bounds) {
  // An id outside 0 to 19 gives record 0 instead of null, so callers may dereference the result.
  EXPECT_STREQ(stage_get_record(-1)->id_text, "STAGE01");
  EXPECT_STREQ(stage_get_record(20)->id_text, "STAGE01");
  const stage_def *s = stage_get_record(19);
  EXPECT_STREQ(s->title, "SAMPLE");
  EXPECT_STREQ(s->demo_enemy_set, "D03O_enemy.enm");
  EXPECT_STREQ(s->path_file, "S99_path.pat");
  EXPECT_STREQ(stage_get_record(4)->demo_path, "D05B_path.pat");
  EXPECT_EQ(stage_get_record(4)->promotion_step, 3000);
  EXPECT_EQ(stage_get_record(15)->hud_delay, 0);
  // Shared prop tables: 16 with 7, 17 with 2, 18 with 3; an empty one is a single zero entry.
  EXPECT_EQ(stage_get_record(16)->prop_table, stage_get_record(7)->prop_table);
  EXPECT_EQ(stage_get_record(17)->prop_table, stage_get_record(2)->prop_table);
  // A prop table is a list of cell pointers, and the shared empty cell with a null name marks its
  // end. Stage 0 has that cell as its first entry, so it has no props.
  EXPECT_EQ(*stage_get_record(0)->prop_table, prop_cell_empty);
  EXPECT_EQ(prop_cell_empty->name, nullptr);
  int n = 0;
  EXPECT_EQ(stage_get_count(&n), 20);
  EXPECT_EQ(n, 20);

  EXPECT_EQ(stage_order_count(), 12);
  EXPECT_EQ(stage_order_stage(0), 2);
  EXPECT_EQ(stage_order_stage(11), 7);
  // Positions run from 0 to 11. Outside them the stage lookup answers -1, but the music lookup
  // answers 0, so only the stage lookup can tell a caller that the order has ended.
  EXPECT_EQ(stage_order_stage(12), -1);
  EXPECT_EQ(stage_order_stage(-1), -1);
  EXPECT_EQ(stage_order_bgm(-1), 0);
  EXPECT_EQ(stage_order_bgm(2), 18);
  EXPECT_EQ(stage_order_light_mode(3), 1);
  EXPECT_EQ(stage_order_emergency(5), 1);
}

TEST_F(stage_rules, event_modes_pick_one_entry_and_a_value_past_the_lists_is_off) {
  // An event mode replaces the twelve-entry order with a single entry, so position 1 is already
  // past its end.
  set_event_mode(10);
  stage_order_select();
  EXPECT_EQ(stage_event_mode_on(), 1);
  EXPECT_EQ(stage_order_count(), 1);
  EXPECT_EQ(stage_order_stage(0), 6);
  EXPECT_EQ(stage_order_emergency(0), 1);
  EXPECT_EQ(stage_order_bgm(0), 11);
  EXPECT_EQ(stage_order_stage(1), -1);
  set_event_mode(13);
  stage_order_select();
  EXPECT_EQ(stage_event_mode_on(), 0);
  EXPECT_EQ(stage_order_count(), 12);
  // Names are indexed by the mode number, with 12 the last. Modes 0 and 13 give an empty string,
  // not null.
  EXPECT_STREQ(stage_event_name(12), "BRIDGE (EMERGENCY)");
  EXPECT_STREQ(stage_event_name(0), "");
  EXPECT_STREQ(stage_event_name(13), "");
}

TEST_F(stage_rules, emergency_rules) {
  struct rule_case {
    int stage, players, region, failed, medal, rank;
    int allowed;
  };
  // Neighbouring rows differ in few inputs to isolate a rule. Stage 5 in a card region needs both
  // a second player and the medal: two players with it pass, two without it or one with it do not.
  // For a lone player on stage 6, rank 8 passes and rank 7 fails. An earlier failure bars stage 3
  // but not stage 9.
  const rule_case cases[] = {
      {8, 1, 0, 0, 0, 0, 0}, {8, 2, 0, 0, 0, 0, 1}, {5, 1, 0, 0, 0, 0, 0}, {5, 2, 0, 0, 0, 0, 1},
      {5, 2, 1, 0, 0, 0, 0}, {5, 2, 1, 0, 1, 0, 1}, {5, 1, 1, 0, 1, 0, 0}, {6, 1, 0, 0, 0, 0, 0},
      {6, 2, 0, 1, 0, 0, 0}, {6, 2, 0, 0, 0, 0, 1}, {6, 1, 1, 0, 0, 8, 1}, {6, 1, 1, 0, 0, 7, 0},
      {3, 1, 0, 0, 0, 0, 1}, {3, 1, 0, 1, 0, 0, 0}, {9, 1, 0, 1, 0, 0, 1},
  };
  for (const rule_case &c : cases) {
    player_set_count_playing(c.players);
    machine_region_reset_for_tests();
    machine_set_region(c.region ? 0 : 2);  // J has cards, U none
    // A failed first stage of the order (route position 3 looks at positions 0-2).
    area_status_reset();
    // The failure is recorded with the flow at position 0, so this has to come before the flow
    // moves to the stage under test.
    if (c.failed) {
      flow_set_stage(stage_order_stage(0), 0);
      *game_get_run_state() = run_state{};
      area_status_record();
    }
    // The card and the medal belong to slot 0 alone, while the rank is given to both slots.
    player_get_slot(0)->card_present = 1;
    player_get_slot(0)->medals[28] = static_cast<uint8_t>(c.medal);
    player_get_slot(0)->rank = player_get_slot(1)->rank = static_cast<uint8_t>(c.rank);
    // The rules read the current stage id of the flow.
    flow_set_stage(c.stage, 3);
    EXPECT_EQ(stage_emergency_allowed(), c.allowed) << "stage " << c.stage << " players " << c.players;
  }
  // The last case was allowed, yet the flag still reads 0: permission and the flag are separate
  // values.
  EXPECT_EQ(stage_emergency_flag(), 0);
  machine_region_reset_for_tests();
  area_status_reset();
}

namespace {
// One frame of the picker with the given logical switches down (all others up).
int pick(std::initializer_list<int> down) {
  // Feeding all switches as up before the second poke makes each listed switch newly pressed, even
  // if the previous call had it down too.
  uint8_t din[18] = {};
  input_raw_poke(9, din, 18);
  input_logical_update();
  for (int i : down) din[i] = 1;
  input_raw_poke(9, din, 18);
  input_logical_update();
  return stage_debug_select();
}
}  // namespace

TEST_F(stage_rules, picker_wraps_and_opposite_switches_cancel) {
  input_logical_reset();
  text_clear();
  // The picker keeps its choice between calls, so the starting value is noted here and stepped
  // back to at the end.
  const int start = pick({});
  while (pick({}) != 0) pick({3});
  EXPECT_EQ(pick({1}), 19);
  EXPECT_EQ(pick({0, 1}), 19);
  EXPECT_EQ(pick({0}), 0);
  // Switches 0 and 3 both step forward and add up: from 0 the pair lands on 2.
  EXPECT_EQ(pick({3, 0}), 2);
  while (pick({}) != start) pick({3});
}

// ---- timeline ---------------------------------------------------------------------------------
namespace {
int g_callbacks;
// Changes the area from inside a running table, which shows whether later rows are judged by the
// new marker or by the one at the start of the pass.
void move_area() {
  ++g_callbacks;
  actor_area()->area_marker = 5;
}
void count_call() { ++g_callbacks; }
}  // namespace

TEST_F(stage_rules, timeline_windows_fire_once) {
  // The first four values are the start area and frame and the end area and frame, with -1 for an
  // open side. The first row can fire only in area 2 at frame 30; the second is open from the
  // start up to area 3. The row without a done bit ends the table.
  const stage_event table[] = {
      {2, 30, 2, 30, 1u << 0, 0, 0, 0, -1, 0, count_call},
      {-1, 0, 3, 0, 1u << 1, 0, 0, 0, 7, 40, nullptr},
      {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
  };
  uint32_t done = 0;
  g_callbacks = 0;
  actor_area()->area_marker = 2;
  campath_set_area_frames(29);
  stage_timeline_run(table, &done);
  EXPECT_EQ(g_callbacks, 0);
  EXPECT_EQ(done, 2u);  // the open window fired at once
  int row = -1;
  EXPECT_TRUE(caption_current(&row, nullptr));
  EXPECT_EQ(row, 7);
  // A hold keeps F at 29: nothing fires, however often the table runs.
  stage_timeline_run(table, &done);
  EXPECT_EQ(g_callbacks, 0);
  // The table runs twice on the same frame, so only the done bit keeps the count at 1.
  campath_set_area_frames(30);
  stage_timeline_run(table, &done);
  stage_timeline_run(table, &done);
  EXPECT_EQ(g_callbacks, 1);
  campath_set_area_frames(31);
  // Clearing the mask re-arms both rows, so it is the window alone that now holds back the
  // callback.
  done = 0;
  stage_timeline_run(table, &done);
  EXPECT_EQ(g_callbacks, 1);  // past the window
  actor_area()->area_marker = 4;
  done = 0;
  stage_timeline_run(table, &done);
  EXPECT_EQ(done, 0u);  // beyond area 3
}

TEST_F(stage_rules, timeline_done_bits_clear_masks_and_area_changes) {
  const stage_event table[] = {
      {0, 0, -1, 0, 1u << 2, 0, 0, 0, -1, 0, count_call},        // re-armed below
      {0, 0, -1, 0, 1u << 3, 0, 0, 0, -1, 0, count_call},        // shares the bit below
      {0, 0, -1, 0, 1u << 3, 0, 0, 0, -1, 0, count_call},
      {0, 0, 1, 0, 1u << 4, 1u << 2, 0, 0, -1, 0, move_area},  // re-arms entry 0, changes area
      {0, 0, 1, 0, 1u << 5, 0, 0, 0, -1, 0, count_call},        // sees area 5: not fired
      {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
  };
  uint32_t done = 0;
  g_callbacks = 0;
  actor_area()->area_marker = 0;
  campath_set_area_frames(0);
  stage_timeline_run(table, &done);
  // Entry 2 is skipped because entry 1 has just set bit 3. Entry 3 sets bit 4 and clears bit 2,
  // which leaves 8 + 16 = 24 in the mask.
  EXPECT_EQ(g_callbacks, 3);  // entries 0, 1 and 3
  EXPECT_EQ(done, (1u << 3) | (1u << 4));
  stage_timeline_run(table, &done);
  // Entry 0 has no end area, so it still fires in area 5 once its bit is clear.
  EXPECT_EQ(g_callbacks, 4);  // entry 0 again
}

// ---- area progress ----------------------------------------------------------------------------
TEST_F(stage_rules, area_progress_rows) {
  // A second "ap" deletes itself in its INIT.
  actor *a = spawn(cat_ap, 0, false);
  a->placement.move = 6;
  actor *b = spawn(cat_ap, 1, false);
  actor_frame();
  EXPECT_EQ(a->state, st_main);
  EXPECT_EQ(a->placement.delete_cond, 2);
  EXPECT_EQ(actor_area_may_advance(), 0);  // the frame routine runs from the next frame
  actor_frame();
  EXPECT_TRUE(b->deleted || b->state == st_delete || !b->used);
  EXPECT_EQ(area_progress()->mode, 1);
  EXPECT_EQ(actor_area_may_advance(), 1);
  actor_area_block();
  actor_area_force_next();
  EXPECT_EQ(actor_area_may_advance(), 1);  // force clears the block for one pass
  actor_area_block();
  // Writing the field directly skips the clearing that actor_area_force_next does, so block and
  // force are both set here.
  area_progress()->force = 1;
  EXPECT_EQ(actor_area_may_advance(), 0);  // block beats force
}

TEST_F(stage_rules, gate_count_and_hold_timing) {
  actor *g = spawn(cat_ap, 0, false);
  g->placement.move = 4;
  g->placement.buka = 3;
  int first = 0;
  for (int f = 1; f <= 6 && !first; ++f) {
    actor_frame();
    if (actor_area_may_advance()) first = f;
  }
  // INIT runs in the first frame, then MAIN; the fourth run of the frame routine passes.
  EXPECT_EQ(first, 5);
  // The count must exceed buka: 3 does not pass, 4 does. One INIT frame and four counted frames
  // make frame 5.
  EXPECT_EQ(area_progress()->count, 4);

  // The gate and its progress are dropped first, so the hold below cannot be affected by them.
  actor_reset_all();
  area_progress_reset();
  actor *h = spawn(cat_ap, 3, false);
  h->placement.duration = 40;
  ap_setup_hold(h);
  EXPECT_EQ(actor_get_ceasefire(), 1);
  int started = 0;
  for (int f = 1; f <= 30 && !started; ++f) {
    ap_frame_hold(h);
    if (actor_hold_active()) started = f;
  }
  // With a duration of 40, the first twenty calls leave the hold inactive and the 21st starts it.
  EXPECT_EQ(started, 21);
}

TEST_F(stage_rules, clear_modes_and_the_old_area_rule) {
  actor *e = spawn(cat_eo, 0, false);
  e->state = st_main;
  // The actor belongs to area 1 while the marker stands at 2, which makes it a leftover from an
  // earlier area.
  e->spawn_area = 1;
  actor_area()->area_marker = 2;
  flow_set_stage(12, 0);
  EXPECT_EQ(actor_area_clear_mode(0), 1);  // an old-area "eo" does not hold stage 12
  EXPECT_EQ(actor_area_clear_mode(1), 1);
  flow_set_stage(2, 0);
  EXPECT_EQ(actor_area_clear_mode(0), 0);
  EXPECT_EQ(actor_area_clear_mode(2), 1);
  // Mode 3 looks for the target id, so the actor holds the area once its own id matches.
  e->placement.id = 9;
  area_progress()->target_id = 9;
  EXPECT_EQ(actor_area_clear_mode(3), 0);
  // An actor marked as not counted no longer holds the area, even on stage 2 where it did before.
  e->not_counted = 1;
  EXPECT_EQ(actor_area_clear_mode(0), 1);
}

// Kind tables, default waits and the framework's own kinds.
#include "actor_fixture.h"
#include "enemy/stage6_local.h"

#include <cstring>

using actor_kinds = actor_test;

namespace {
// Runs frames until the actor leaves WAIT; the number of frames, or -1 after `limit`.
int frames_to_main(actor *a, int limit = 1000) {
  for (int i = 1; i <= limit; ++i) {
    actor_frame();
    // Counting starts at 1, so an actor that leaves WAIT in the very first frame gives 1, not 0.
    // Every call of actor_frame also moves the other actors on. The test is >=, so an actor that
    // has already gone past MAIN ends the loop too.
    if (a->state >= st_main) return i;
  }
  return -1;
}
}  // namespace

TEST_F(actor_kinds, rows_past_each_table_give_the_deleting_fallback) {
  struct fb_case {
    int category, row;
  };
  // Rows count from 0, so each row here is the first one past its table's end, equal to the row
  // count checked in the next test. The last case adds a category beyond cat_count, which must not
  // index outside the tables either.
  const fb_case cases[] = {{cat_er, 74}, {cat_eo, 29}, {cat_off, 1}, {cat_i, 24}, {cat_ef, 7},
                           {cat_ap, 4},  {cat_on, 1},  {cat_count + 3, 74}};
  for (const fb_case &c : cases) {
    SCOPED_TRACE(c.category);
    actor *a = spawn(c.category, c.row);
    EXPECT_EQ(a->on_init, actor_init_delete);
    EXPECT_EQ(a->kind, nullptr);
    // The fallback's only handler of interest is on_init, so the actor is put in INIT to make the
    // next frame run it.
    actor_set_state(a, st_init);
    actor_frame();
    EXPECT_EQ(a->state, st_delete);
    actor_reset_all();
  }
}

TEST_F(actor_kinds, tables_have_their_rows_and_kinds) {
  // In the order of the kt_ constants; a table added or moved there shifts these counts.
  const int expect[kt_count] = {74, 29, 24, 7, 4, 1, 1};
  for (int t = 0; t < kt_count; ++t) {
    int rows = 0;
    const kind_row *r = kind_table(t, &rows);
    EXPECT_EQ(rows, expect[t]);
    ASSERT_NE(r, nullptr);
  }
  int rows;
  const kind_row *def = kind_table(kt_default, &rows);
  EXPECT_EQ(def[70].word.kind->setup, foot_setup);
  EXPECT_EQ(def[70].word.kind->variant, 0);
  EXPECT_EQ(def[66].word.kind->setup, mounted_setup);
  EXPECT_EQ(def[66].word.kind->variant, 15);
  EXPECT_EQ(def[72].word.kind->setup, figure_setup);
  EXPECT_EQ(def[72].word.kind->variant, 10);
  EXPECT_EQ(def[68].wait, actor_wait_default);  // riders wait by the placement
  // Item and object rows carry a number in word where the default rows carry a kind pointer, so
  // the table decides which member may be read. The number need not be the row: object row 16
  // holds 2.
  const kind_row *items = kind_table(kt_items, &rows);
  EXPECT_EQ(items[23].word.number, 23);
  const kind_row *obj = kind_table(kt_objects, &rows);
  EXPECT_EQ(obj[16].word.number, 2);
}

TEST_F(actor_kinds, switches_start_in_wait) {
  actor *off = spawn(cat_off, 0);
  actor *on = spawn(cat_on, 0);
  // No frame has run yet: installing the kind is enough to put both switches in WAIT.
  EXPECT_EQ(off->state, st_wait);
  EXPECT_EQ(on->state, st_wait);
}

TEST_F(actor_kinds, timer_waits) {
  struct timer_case {
    uint16_t value;
    int frames;
  };
  // 200 lasts 300 frames, yet 19 ends as soon as 0 does instead of after some 28 frames, so small
  // values round away to nothing. One frame is the least, as the wait is only tested when a frame
  // runs.
  for (const timer_case &c : {timer_case{200, 300}, timer_case{19, 1}, timer_case{0, 1}}) {
    actor_reset_all();
    actor *a = spawn(cat_er, 0);
    a->placement.wait_type = 0;
    a->placement.wait_value = c.value;
    EXPECT_EQ(frames_to_main(a), c.frames) << c.value;
  }
}

TEST_F(actor_kinds, unknown_wait_types_count_frames) {
  actor *a = spawn(cat_er, 0);
  a->placement.wait_type = 200;
  a->placement.wait_value = 20;
  // Two units of the value go by per frame: 20 lasts 10 frames.
  EXPECT_EQ(frames_to_main(a), 10);
}

TEST_F(actor_kinds, flag_waits_with_an_unknown_id) {
  // No actor here is given id 99. Type 5 is met when nobody with the id stands against it, so it
  // passes at once; type 4 needs at least one match and stays in WAIT.
  actor *all = spawn(cat_er, 0);
  all->placement.wait_type = 5;
  all->placement.wait_value = 99;
  actor *any = spawn(cat_er, 0);
  any->placement.wait_type = 4;
  any->placement.wait_value = 99;
  actor_frame();
  EXPECT_EQ(all->state, st_main);
  EXPECT_EQ(frames_to_main(any, 50), -1);
}

TEST_F(actor_kinds, flag_and_died_waits_follow_the_enemies) {
  actor *target = spawn(cat_er, 0);
  target->placement.id = 7;
  actor *flag = spawn(cat_er, 0);
  // Met only by the killing of target, the one actor given id 7; that target is alive in MAIN for
  // some frames does not count.
  flag->placement.wait_type = 4;
  flag->placement.wait_value = 7;
  actor *died = spawn(cat_er, 0);
  died->placement.wait_type = 3;
  died->placement.wait_value = 0;  // no other enemy left in MAIN
  for (int i = 0; i < 5; ++i) actor_frame();
  EXPECT_EQ(target->state, st_main);
  EXPECT_EQ(flag->state, st_wait);
  EXPECT_EQ(died->state, st_wait);
  actor_set_shot_kill(target, 0);
  actor_frame();
  EXPECT_EQ(flag->state, st_main);
  actor_frame();
  EXPECT_EQ(died->state, st_wait);  // the flag waiter itself is now in MAIN
  flag->placement.id = 8;
  actor_set_shot_kill(flag, 0);
  actor_frame();
  actor_frame();
  EXPECT_EQ(died->state, st_main);
}

TEST_F(actor_kinds, w_types_wait_for_the_arrival_first) {
  actor *a = spawn(cat_er, 0);
  a->placement.wait_type = 6;  // WTIMER
  a->placement.wait_value = 4;
  // Twenty frames are far more than the value 4 needs, so nothing is counted before the arrival.
  EXPECT_EQ(frames_to_main(a, 20), -1);
  campath_script_state()->arrived = 1;
  actor_frame();  // phase 1, counter 1
  // The arrival is remembered: with arrived back at 0 the wait still goes on. Value 4 makes two
  // frames, and the one that saw the arrival was the first.
  campath_script_state()->arrived = 0;
  EXPECT_EQ(a->state, st_wait);
  actor_frame();
  EXPECT_EQ(a->state, st_main);
}

TEST_F(actor_kinds, type_11_waits_for_an_id_in_main) {
  actor *a = spawn(cat_er, 0);
  a->placement.wait_type = 11;
  a->placement.wait_value = 5;
  actor *b = spawn(cat_er, 0);
  b->placement.id = 5;
  b->placement.wait_type = 1;
  b->placement.wait_value = 6;  // three frames
  EXPECT_EQ(frames_to_main(b), 3);
  // One more frame lets a look again once b is in MAIN, so the result does not hang on which of
  // the two is stepped first.
  actor_frame();
  EXPECT_EQ(a->state, st_main);
}

TEST_F(actor_kinds, hidden_soldiers_with_one_id_spring_up_together) {
  actor *a = spawn(cat_er, 0);
  actor *b = spawn(cat_er, 0);
  for (actor *x : {a, b}) {
    x->placement.id = 3;
    x->placement.wait_type = 12;
    // Far beyond the four frames run here, so the value cannot be what ends the wait.
    x->placement.wait_value = 2000;
  }
  for (int i = 0; i < 3; ++i) actor_frame();
  EXPECT_EQ(a->state, st_wait);
  EXPECT_TRUE(a->flags & af_shootable);
  a->display->hit.alert = 1;  // a shot met a's alert volume
  // Only a's display object was alerted; b has to follow through the shared id 3.
  actor_frame();
  EXPECT_EQ(a->state, st_main);
  EXPECT_EQ(b->state, st_main);
  EXPECT_TRUE(actor_surprise_shown());
  // Counted once for the pair, while extra[0] is filled on each of them. The alert is no hit, so a
  // is not killed by it.
  EXPECT_EQ(stats_get(0, 19), 1);
  EXPECT_NE(a->extra[0], nullptr);
  EXPECT_NE(b->extra[0], nullptr);
  EXPECT_FALSE(actor_is_killed(a));
}

TEST_F(actor_kinds, a_surprise_row_outside_er_waits_forever) {
  actor *a = spawn(cat_pr, 0);
  a->placement.wait_type = 12;
  // At two units per frame this would be over after one frame if it were counted.
  a->placement.wait_value = 2;
  EXPECT_EQ(frames_to_main(a, 30), -1);
}

TEST_F(actor_kinds, m_switch_acts_every_frame) {
  actor *off = spawn(cat_off, 0);
  off->placement.id = 'M';
  for (int i = 0; i < 3; ++i) {
    // Set again before each frame, so finding it cleared three times shows that the switch acts
    // anew each time and stays in MAIN.
    game_set_m_flag();
    actor_frame();
    EXPECT_FALSE(game_m_flag());
    EXPECT_EQ(off->state, st_main);
  }
  actor *on = spawn(cat_on, 0);
  on->placement.id = 'M';
  // off is still in the pool and clears the flag in this frame too; the flag ends up set because
  // on, spawned later, acts after it.
  actor_frame();
  EXPECT_TRUE(game_m_flag());
}

TEST_F(actor_kinds, group_switches_delete_and_bad_groups_only_delete) {
  for (int id : {4, 40}) {
    actor *off = spawn(cat_off, 0);
    off->placement.id = static_cast<uint8_t>(id);
    // Unlike the 'M' switch, one with a group number is finished after a single frame, and a
    // number outside the groups must not leave it behind in the pool.
    actor_frame();
    EXPECT_EQ(off->state, st_delete);
    actor_reset_all();
  }
}

namespace {
path_point point_at(float x, float y, float z) {
  path_point p{};
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}
// Counts over the whole call log since the last fx_calls_clear, so a test with several cases must
// clear it between them.
int count_calls(const char *name) {
  int n = 0;
  for (int i = 0; i < fx_call_count(); ++i) n += std::strcmp(fx_call_at(i)->name, name) == 0;
  return n;
}
}  // namespace

TEST_F(actor_kinds, emitters_by_variant) {
  // The actor keeps a pointer to the points, not a copy; static lets them outlive the test body
  // until the pool is reset.
  static const path_point pts[1] = {point_at(1, 2, 3)};
  struct emit_case {
    int row, move;
    const char *call;
    int after3;
  };
  // after3 is the number of calls after three frames: 3 is one per frame, 1 is a single burst. In
  // row 3 MOVE picks the effect, 1 an explosion and 5 debris.
  const emit_case cases[] = {
      {0, 1, "emitter_spray", 3}, {2, 9, "impact", 1},   {3, 1, "explosion", 1},
      {3, 5, "debris", 1},        {6, 4, "dust_puff", 4},
  };
  for (const emit_case &c : cases) {
    SCOPED_TRACE(c.call);
    actor_reset_all();
    fx_calls_clear();
    actor *a = spawn(cat_ef, c.row);
    a->path_points = pts;
    a->placement.path_count = 1;
    a->placement.move = static_cast<uint8_t>(c.move);
    for (int i = 0; i < 3; ++i) actor_frame();
    EXPECT_EQ(a->state, st_main);
    EXPECT_EQ(count_calls(c.call), c.after3);
    EXPECT_EQ(effect_slot_get(a->category_slot)->frame, 3);
  }
}

TEST_F(actor_kinds, the_65th_emitter_is_idle) {
  static const path_point pts[1] = {point_at(0, 0, 0)};
  actor *last = nullptr;
  for (int i = 0; i < 65; ++i) {
    last = spawn(cat_ef, 6, false);
    last->path_points = pts;
    last->placement.path_count = 1;
  }
  actor_frame();
  EXPECT_EQ(last->category_slot, -1);
  // Two puffs from each of the 64 emitters that got an effect slot, 128 in all; a working 65th
  // would make it 130.
  EXPECT_EQ(count_calls("dust_puff"), 2 * 64);
  // Deleting the first emitter must give its effect slot back, so the next allocation gets 0
  // again.
  actor_delete(actor_get(0));
  EXPECT_EQ(effect_slot_alloc(), 0);
}

TEST_F(actor_kinds, an_emitter_without_points_reads_none) {
  actor *a = spawn(cat_ef, 0);
  // The same row and MOVE that spray once per frame in the case table, but with no path points
  // set.
  a->placement.move = 1;
  actor_frame();
  EXPECT_EQ(fx_call_count(), 0);
}

TEST_F(actor_kinds, strikes_hit_each_point_then_delete) {
  static const path_point pts[3] = {point_at(1, 0, 0), point_at(2, 0, 0), point_at(3, 0, 0)};
  actor *a = spawn(cat_ef, 4);
  a->path_points = pts;
  a->placement.path_count = 3;
  a->placement.buka = 2;  // interval
  int frames = 0;
  // The bound of 20 makes a strike that never deletes itself fail the test instead of hanging it.
  while (a->state != st_delete && frames < 20) {
    actor_frame();
    ++frames;
  }
  EXPECT_EQ(a->state, st_delete);
  ASSERT_EQ(count_calls("surface_hit"), 3);
  EXPECT_EQ(fx_call_at(2)->a[0], 3.0f);
  EXPECT_EQ(fx_call_at(0)->a[3], static_cast<float>(0x20000));
  EXPECT_EQ(frames, 5);  // points at frames 1, 3, 5
  EXPECT_FALSE(visible(a));
}

TEST_F(actor_kinds, the_marker_object_hands_the_path_mode_to_the_walker) {
  actor *a = spawn(cat_eo, 26);
  a->spawn_path_id = 4;
  a->placement.move = 3;
  // Must come before the frame, because the marker writes into the stage 6 state that this resets.
  stage6_init();
  actor_frame();
  EXPECT_EQ(stage6_get()->mode_path, 4);
  EXPECT_EQ(stage6_get()->path_mode, 3);
  EXPECT_EQ(a->state, st_delete);
  actor *b = spawn(cat_eo, 26);
  b->spawn_path_id = 5;
  b->placement.move = 5;
  actor_frame();
  EXPECT_EQ(stage6_get()->mode_path, 4);  // MOVE above 4 hands nothing over
}

TEST_F(actor_kinds, names_are_bounded) {
  // The padding blanks belong to the names and are compared too. Numbers off either end of a table
  // give "?" instead of reading outside it.
  EXPECT_STREQ(actor_category_name(9), "i ");
  EXPECT_STREQ(actor_category_name(15), "?");
  EXPECT_STREQ(actor_state_name(4), "DELETE");
  EXPECT_STREQ(actor_state_name(-1), "?");
  EXPECT_STREQ(actor_wait_type_name(0), "TIMER   ");
  EXPECT_STREQ(actor_wait_type_name(11), "");
  EXPECT_STREQ(actor_wait_type_name(13), "?");
  EXPECT_STREQ(actor_delete_cond_name(5), "MOVE_LAST");
}


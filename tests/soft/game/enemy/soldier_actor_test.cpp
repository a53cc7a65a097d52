// The soldier actor: kind rows, trigger frames, slots, the mounted soldier's wait, held-back
// points, dead characters, weapons, aim and sounds.
#include "soldier_rig.h"

namespace {

// Expected kind for one row number. setup and frame share one type, so the compiler does not
// notice if the two are swapped in a case.
struct row_case {
  int row;
  actor_fn setup, frame;
  int variant;
};

TEST_F(soldier_test, KindRowsGiveFamilyAndVariant) {
  const row_case cases[] = {
      {0, foot_setup, foot_frame, 0},      {70, foot_setup, foot_frame, 0},
      {71, foot_setup, foot_frame, 2},     {7, foot_setup, foot_frame, 5},
      {25, foot_setup, foot_frame, 12},    {42, foot_setup, foot_frame, 29},
      {44, foot_setup, foot_frame, 30},    {53, foot_setup, foot_frame, 31},
      {56, foot_setup, foot_frame, 34},    {13, mounted_setup, mounted_frame, 0},
      {43, mounted_setup, mounted_frame, 4}, {45, mounted_setup, mounted_frame, 5},
      {50, mounted_setup, mounted_frame, 10}, {66, mounted_setup, mounted_frame, 15},
      {17, figure_setup, figure_frame, 0}, {72, figure_setup, figure_frame, 10},
      {8, patrol_setup, patrol_frame, 0},  {12, patrol_setup, patrol_frame, 1},
      {5, melee_setup, melee_frame, 0},    {6, cover_setup, cover_frame, 0},
  };
  int rows = 0;
  const kind_row *t = kind_table(kt_default, &rows);
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.row);
    // The length is asserted before the row is used as an index, and the kind before it is
    // dereferenced, so a short or empty table ends the test instead of reading outside it.
    ASSERT_LT(c.row, rows);
    ASSERT_NE(t[c.row].word.kind, nullptr);
    EXPECT_EQ(t[c.row].word.kind->setup, c.setup);
    EXPECT_EQ(t[c.row].word.kind->frame, c.frame);
    EXPECT_EQ(t[c.row].word.kind->variant, c.variant);
    // main and dead are the same two handlers for every sampled row; the families differ only in
    // setup, frame and variant.
    EXPECT_EQ(t[c.row].main, soldier_main);
    EXPECT_EQ(t[c.row].dead, soldier_dead);
  }
}

// A result of -1 stands for no trigger frame, while 0 is a real value: move 14 gives 0 on rows 3
// and 66 but -1 on row 67. Out-of-range input such as row -1 must also end in -1.
TEST_F(soldier_test, TriggerFramesByRowAndMoveAreBounded) {
  struct tc {
    int row, move, frame;
  } cases[] = {{0, 0, 13},  {9, 1, 16}, {10, 2, 11}, {11, 0, 13}, {15, 2, 11}, {1, 0, -1},
               {0, 3, -1},  {3, 14, 0}, {66, 14, 0}, {67, 14, -1}, {72, 0, -1}, {0, 15, -1},
               {0, 17, -1}, {-1, 0, -1}};
  for (const tc &c : cases) EXPECT_EQ(prog_trigger_frame(c.row, c.move), c.frame) << c.row << "," << c.move;
  // The same lookup seen through an actor: row 9 with move 1 is 16 in the table above, and the
  // slot must hold that number once the soldier is in main.
  actor *a = spawn(9, 1);
  ASSERT_TRUE(to_main(a));
  EXPECT_EQ(slot(a)->trigger_frame, 16);
  EXPECT_EQ(slot(a)->target_point, 1);
}

TEST_F(soldier_test, ACharacterBeyondTheSlotsIsDeletedAndTheCountsStay) {
  // Each soldier has to get as far as main here, which shows that it owns a slot; together they
  // use up the whole pool.
  for (int i = 0; i < ai_slot_count; ++i) ASSERT_TRUE(to_main(spawn(0))) << i;
  actor *extra = spawn(0);
  actor_step(extra);
  EXPECT_EQ(extra->state, st_delete);
  int used = 0;
  // Adds up the flags, so the total equals the number of slots only while in_use is 1 for each of
  // them.
  for (int i = 0; i < ai_slot_count; ++i) used += ai_slot_get(i)->in_use;
  EXPECT_EQ(used, ai_slot_count);
  EXPECT_EQ(ai_slot_alloc(), -1);
  frames(extra, 3);  // no slot: never runs a step
  EXPECT_EQ(player().starts_of(extra, "dush_m"), 0);
}

TEST_F(soldier_test, MountedSoldierWaitsInInitUntilItsLeaderIsInMain) {
  actor *rider = spawn(13);
  // A rider finds its leader by number: its buka has to match the placement id of another actor.
  // Nobody has id 7 yet, so it stays in init at step -1 and takes no slot.
  rider->placement.buka = 7;
  frames(rider, 3);
  EXPECT_EQ(rider->state, st_init);
  EXPECT_EQ(rider->step, -1);
  EXPECT_EQ(soldier_slot(rider), nullptr);
  actor *leader = spawn(0);
  leader->placement.id = 7;
  ASSERT_TRUE(to_main(leader));
  // One step is enough once the leader is in main: the link and the slot are both made in it.
  actor_step(rider);
  EXPECT_EQ(rider->leader, leader);
  EXPECT_NE(soldier_slot(rider), nullptr);
  EXPECT_TRUE(to_main(rider));
}

TEST_F(soldier_test, ACountKeepsTheLastPointForTheRunOff) {
  set_path({{0, 0, 20}, {0, 0, 18}, {0, 0, 16}, {0, 0, 14}, {0, 0, 12}});
  actor *a = spawn(0, 2);
  // With five points and a count of 3, main starts with path_count 4, so index 4 is held back. The
  // run-off then gives 5 and restores the count, with the held-back point as the target.
  a->placement.byte22 = 3;
  ASSERT_TRUE(to_main(a));
  EXPECT_EQ(a->placement.path_count, 4);
  // The bound of 400 turns a soldier that never reaches step 3 into a failed check below instead
  // of an endless loop.
  for (int i = 0; i < 400 && a->step < 3; ++i) actor_step(a);
  EXPECT_EQ(a->path_index, 3);  // walked points 0 to 3 only
  EXPECT_EQ(soldier_runoff_start(a), 5);
  EXPECT_EQ(a->placement.path_count, 5);
  EXPECT_EQ(slot(a)->target_point, 4);
}

TEST_F(soldier_test, KilledPassiveCharactersStayDead) {
  for (int category : {cat_pr, cat_nr}) {
    actor *a = spawn(0, 0, category);
    ASSERT_TRUE(to_main(a));
    EXPECT_EQ(a->draw_mode, 1);
    actor_set_state(a, st_dead);
    frames(a, 20);
    EXPECT_EQ(a->state, st_dead);
  }
}

TEST_F(soldier_test, StageTwelvePathTwoDeletesASeenSoldierAfterSixteenFramesOffScreen) {
  actor *a = spawn(0, 0);
  ASSERT_TRUE(to_main(a));
  a->offscreen = 1;  // seen once
  // Stage and path are switched only after the soldier is in main, so its start runs under the
  // rig's own values.
  game_get_flow()->stage_id = 12;
  campath_script_state()->path_id = 2;
  pose away{};
  away.rot.y = 3.1415927f;  // the camera looks away from the soldier
  gfx_set_camera_pose(&away, camera_id{0});
  int deleted_at = -1;
  // f starts at 1 so that deleted_at is a number of frames. The loop runs on to 20, so a late
  // deletion shows up as a wrong number and not just as -1.
  for (int f = 1; f <= 20 && deleted_at < 0; ++f) {
    actor_step(a);
    if (a->state == st_delete) deleted_at = f;
  }
  EXPECT_EQ(deleted_at, 15);  // counter 2..16: above 15 in the 15th frame
}

TEST_F(soldier_test, LoadoutsByFamilyAndVariant) {
  // Weapon, shot row and drop depend on the move as well as the row: row 5 has 10 in the right
  // hand for move 0, but 8 with shot row 4 and drop 19 for move 4. Row 6 uses weapon 4 in the left
  // hand for move 6 and in the right for move 5.
  struct tc {
    int row, move, left, right, shot, drop;
  } cases[] = {
      {18, 0, -1, 2, 2, 8}, {25, 0, -1, 8, 4, 19}, {44, 0, -1, 8, 4, 19}, {37, 0, 0, -1, 0, 0},
      {40, 0, 0, 0, 0, 0},  {0, 0, -1, 0, 0, 0},   {5, 0, -1, 10, 3, 0},  {5, 1, -1, 1, 3, 0},
      {5, 4, -1, 8, 4, 19}, {5, 2, -1, 0, 3, 0},   {6, 6, 4, -1, 6, 0},   {6, 5, -1, 4, 6, 0},
      {6, 0, -1, 0, 0, 0},  {8, 0, -1, 0, 0, 0},   {20, 1, -1, 15, -1, 0}, {20, 4, -1, 0, -1, 0},
      {20, 2, -1, -1, -1, 0}, {60, 0, -1, 0, -1, 0}, {17, 0, -1, -1, -1, 0},
  };
  for (const tc &c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " move " << c.move);
    actor *a = spawn(c.row, c.move);
    // The loadout is already complete after the first step, before the soldier reaches main.
    actor_step(a);
    ai_slot *s = slot(a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->left_weapon, c.left);
    EXPECT_EQ(s->right_weapon, c.right);
    EXPECT_EQ(s->shot_row, c.shot);
    EXPECT_EQ(s->drop_item, c.drop);
  }
}

TEST_F(soldier_test, AimClassFollowsThePitchAndLatchesFrom24Degrees) {
  actor *a = spawn(0);
  ASSERT_TRUE(to_main(a));
  struct tc {
    float pitch;
    // The limits belong to the flatter class on the low side and to the steeper one on the high
    // side: 40 is already class 0, while -40 is still 3 and only -41 gives 4.
    int cls;
  } cases[] = {{45, 0}, {40, 0}, {30, 1}, {24, 1}, {-24, 3}, {-40, 3}, {-41, 4}};
  for (const tc &c : cases) {
    slot(a)->aim_pitch = c.pitch;
    EXPECT_EQ(soldier_aim_class(a), c.cls) << c.pitch;
    EXPECT_EQ(slot(a)->aim_pitch, c.pitch);  // kept
  }
  // Below 24 it is computed again: a camera level with the muzzle gives class 2.
  a->world_pos = vec3{0, 0, 20};
  // 10 is under the limit, so the stored pitch is thrown away and worked out from the marker.
  slot(a)->aim_pitch = 10;
  campath_script_state()->next_marker = pose{{0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(soldier_aim_class(a), 2);
  EXPECT_NEAR(slot(a)->aim_pitch, 0.0f, 0.5f);
  // Well above: high.
  campath_script_state()->next_marker.pos = vec3{0, 30, 0};
  EXPECT_EQ(soldier_aim_class(a), 0);
  // The call before stored a steep pitch, about 56 degrees for 30 up over 20 across. That is past
  // 24, so moving the marker below the soldier no longer changes the class.
  campath_script_state()->next_marker.pos = vec3{0, -30, 0};
  EXPECT_EQ(soldier_aim_class(a), 0);  // latched
}

TEST_F(soldier_test, PanSpansTheTwoScreens) {
  struct tc {
    // Positions off either side are clamped, on the left to 1 and not 0, on the right to 127; 640
    // is the middle and gives 64.
    int x, pan;
  } cases[] = {{-5, 1}, {0, 1}, {640, 64}, {1279, 127}, {1280, 127}, {5000, 127}};
  for (const tc &c : cases) EXPECT_EQ(soldier_pan(c.x), c.pan) << c.x;
}

TEST_F(soldier_test, PlayingPlayersEndWithMinusOne) {
  // The list is closed by -1, so the array needs one entry more than the number of players.
  int out[5];
  player_set_count_playing(0);
  EXPECT_EQ(playing_players(out), 0);
  EXPECT_EQ(out[0], -1);
  player_set_count_playing(3);
  EXPECT_EQ(playing_players(out), 3);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[3], -1);
}

TEST_F(soldier_test, MeleeHitsTheNearestPlayerBelowFiftyTiesToTheLowerIndex) {
  player_set_count_playing(2);
  display_object *obj[2] = {dlist_create_object(nullptr, nullptr, nullptr),
                            dlist_create_object(nullptr, nullptr, nullptr)};
  for (int i = 0; i < 2; ++i) player_get_slot(i)->hit_object = obj[i];
  struct tc {
    float d0, d1;
    // Expected shot type per player, 0 for no hit. The limit is strict: 49 is hit, 50 is not. At
    // 30 and 30 player 0 takes it; at 40 and 20 player 1 does.
    int move, hit0, hit1;
  } cases[] = {{49, 60, 0, 3, 0}, {50, 50, 0, 0, 0}, {30, 30, 1, 4, 0}, {40, 20, 2, 0, 4}};
  for (const tc &c : cases) {
    actor *a = spawn(5, c.move);
    ASSERT_TRUE(to_main(a));
    a->world_pos = vec3{0, 0, 0};
    // The players stand on different axes, so each distance from the origin is set by one number.
    obj[0]->position = vec3{c.d0, 0, 0};
    obj[1]->position = vec3{0, 0, c.d1};
    // The two objects serve all cases, so a hit left from the case before would count as a new
    // one.
    for (display_object *o : obj) o->hit = hit_data{};
    soldier_melee_hit(a);
    EXPECT_EQ(obj[0]->hit.hit_now ? obj[0]->hit.record.shot_type : 0, c.hit0) << c.d0;
    EXPECT_EQ(obj[1]->hit.hit_now ? obj[1]->hit.record.shot_type : 0, c.hit1) << c.d1;
    actor_delete(a);
  }
  // The player slots are not part of this test's own data, so they must not keep pointing at its
  // objects.
  for (int i = 0; i < 2; ++i) player_get_slot(i)->hit_object = nullptr;
}

TEST_F(soldier_test, RetargetWithNobodyToAimAtStopsRealFire) {
  player_set_count_playing(0);
  actor *a = spawn(0);
  ASSERT_TRUE(to_main(a));
  // Set by hand first, so the 0 below can only come from the retarget.
  slot(a)->eager = 1;
  soldier_retarget(a);
  EXPECT_EQ(slot(a)->eager, 0);
}

}  // namespace

// The small kinds beside the walking robot on the real actor pass: the standing figure (row 12),
// the path prop (row 13) and the demo soldier (default row 73).
#include "../stage/actor_fixture.h"

#include "game/game_flow.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"

#include <cstring>

namespace {

// The tests call an actor's on_init, on_main and on_dead handlers directly and set its state by
// hand where needed, so a state change they check was made by the handler itself.
class robot_kinds : public actor_test {
protected:
  // The stage id, area marker and area frame are shared state outside the fixture, so they go back
  // to 0 before the base teardown.
  void TearDown() override {
    game_get_flow()->stage_id = 0;
    at(0, 0);
    actor_test::TearDown();
  }
  static void at(int area, int frame) {
    actor_area()->area_marker = static_cast<uint8_t>(area);
    campath_set_area_frames(frame);
  }
  // Counts logged "impact" calls whose fourth float equals the kind; each match adds 1 to the sum.
  static int impacts(int kind) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      n += std::strcmp(fx_call_at(i)->name, "impact") == 0 && fx_call_at(i)->a[3] == static_cast<float>(kind);
    return n;
  }
  // Actors hold a raw pointer to this array, so it lives in the fixture; zero-initialised, both
  // points start at the origin.
  path_point route_[2]{};
};

TEST_F(robot_kinds, the_standing_figure_waits_shows_and_marks_itself_on_stage_8) {
  for (int stage : {2, 8}) {
    SCOPED_TRACE(stage);
    game_get_flow()->stage_id = static_cast<int8_t>(stage);
    actor *a = spawn(cat_eo, 12);
    a->placement.move = 2;
    a->on_init(a);
    EXPECT_EQ(a->state, st_wait);
    EXPECT_EQ(a->flag_byte, stage == 8 ? 1 : 0);
    a->on_main(a);
    EXPECT_TRUE(visible(a));
    a->state = st_dead;
    a->on_dead(a);
    EXPECT_EQ(a->state, st_dead);  // nothing happens
    actor_reset_all();
  }
}

TEST_F(robot_kinds, the_path_prop_shows_follows_its_path_and_leaves_an_impact) {
  // With only z set, the path runs from (0, 0, 0) to (0, 0, -4).
  route_[1].z = -4;
  struct prop_case {
    int move;
    bool shootable;
  } cases[] = {{0, true}, {1, false}};
  for (const prop_case &c : cases) {
    SCOPED_TRACE(c.move);
    actor *a = spawn(cat_eo, 13);
    a->placement.move = static_cast<uint8_t>(c.move);
    a->placement.path_mode = 1;
    a->placement.path_count = 2;
    a->path_points = route_;
    // Set before on_init so the later check can tell the moves apart: move 0 keeps the flag, move
    // 1 loses it.
    a->flags |= af_shootable;
    a->on_init(a);
    EXPECT_FALSE(visible(a));
    EXPECT_EQ(a->state, st_wait);
    int frames = 0;
    // The cap of 100 turns a prop that never arrives into a failed step check instead of an
    // endless loop.
    while (a->step == 0 && frames < 100) {
      a->on_main(a);
      ++frames;
    }
    EXPECT_TRUE(visible(a));
    EXPECT_EQ((a->flags & af_shootable) != 0, c.shootable);
    EXPECT_EQ(a->step, 1);  // the cursor reached the path's end
    EXPECT_NEAR(a->base.pos.z, -4.0f, 0.6f);
    // Emptied here so that the count below covers on_dead alone.
    fx_calls_clear();
    a->state = st_dead;
    a->on_dead(a);
    EXPECT_EQ(impacts(14), 1);
    EXPECT_EQ(a->state, st_delete);
    actor_reset_all();
  }
}

TEST_F(robot_kinds, the_demo_soldier_stays_for_areas_32_and_33_only) {
  actor *a = spawn(cat_er, 73);
  // Starts at a different value so the check proves that on_init overwrites it.
  a->placement.delete_cond = del_next;
  a->on_init(a);
  EXPECT_EQ(a->placement.delete_cond, del_notdel);
  EXPECT_EQ(a->state, st_wait);
  a->state = st_main;
  at(32, 0);
  a->on_main(a);
  EXPECT_EQ(a->step, 0);
  at(33, 5);
  a->on_main(a);
  EXPECT_EQ(a->step, 0);  // only the area's first frame starts the motion
  at(33, 0);
  a->on_main(a);
  EXPECT_EQ(a->step, 1);
  EXPECT_EQ(a->state, st_main);
  at(34, 0);
  a->on_main(a);
  EXPECT_EQ(a->state, st_delete);
  EXPECT_FALSE(visible(a));
}

}  // namespace

// The stage-13 target figure's route rules: tables by camera path, legs and the next stop.
#include "enemy/ally_local.h"
#include "gfx/math.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ally_route, tables_follow_the_camera_path_and_read_0_past_their_end) {
  ally_route_reset();
  EXPECT_EQ(ally_route_code(0), 0);  // no table yet
  ally_route_choose(9);
  EXPECT_EQ(ally_route_code(0), 2);
  EXPECT_EQ(ally_route_code(7), 3);
  EXPECT_EQ(ally_route_code(18), 0);  // past the 18 codes of path 9
  ally_route_choose(20);              // another path keeps the table
  EXPECT_EQ(ally_route_code(0), 2);
  ally_route_choose(12);
  EXPECT_EQ(ally_route_code(25), 0);
  EXPECT_EQ(ally_route_code(21), 3);
  EXPECT_EQ(ally_route_code(-1), 0);
}

TEST(ally_route, a_placement_needs_four_points_for_a_route) {
  EXPECT_EQ(ally_route_points(3), -1);
  EXPECT_EQ(ally_route_points(0), -1);
  EXPECT_EQ(ally_route_points(4), 1);
  EXPECT_EQ(ally_route_points(21), 18);
}

TEST(ally_route, the_first_leg_is_a_third_either_way_and_later_ones_one_to_three) {
  rnd_seed(7);
  std::set<int> first, later;
  for (int i = 0; i < 200; ++i) {
    first.insert(ally_pick_leg(1, 17));
    later.insert(ally_pick_leg(0, 17));
  }
  EXPECT_EQ(first, (std::set<int>{-5, 5}));
  EXPECT_EQ(later, (std::set<int>{-3, -2, -1, 1, 2, 3}));
}

TEST(ally_route, the_next_stop_is_searched_in_the_direction_of_travel) {
  ally_route_choose(9);  // 2 1 0 0 1 0 1 3 0 1 0 2 1 0 3 1 0 0
  struct row {
    int index, leg, n, stop;
  } rows[] = {
      {0, 2, 18, 4},    // forward from 2: 2 and 3 run past, 4 stops
      {0, -2, 18, 15},  // back from 16: 16 runs past, 15 stops
      {16, 2, 18, 0},   // forward from 18: round to 0
      {1, 1, 3, 0},     // a route of 3 points: from 2 (runs past) on to 0
      {2, -3, 18, 15},  // from -1: 17 and 16 run past, 15 stops
  };
  for (const row &r : rows) EXPECT_EQ(ally_next_stop(r.index, r.leg, r.n), r.stop) << r.index << " " << r.leg;
  ally_route_reset();
  EXPECT_EQ(ally_next_stop(5, 2, 18), 5);  // nothing stops: the index stays
  EXPECT_EQ(ally_neighbour(17, 0, 18), 0);
  EXPECT_EQ(ally_neighbour(0, 1, 18), 17);
  EXPECT_EQ(ally_neighbour(4, 1, 18), 3);
}

}  // namespace

// Walker legs: the hit handler's rules and the ground fit from probed heights.
#include "actor_fixture.h"
#include "stage/actor_legs.h"

using actor_legs = actor_test;

TEST_F(actor_legs, the_hit_handler_spares_other_categories_and_kills_without_a_gauge) {
  actor *soldier = spawn(cat_er, 0);
  soldier->hit_points = 5;
  EXPECT_EQ(walker_hit_handler(soldier), 0);
  EXPECT_EQ(soldier->hit_points, 5);
  actor *walker = spawn(cat_eo, 8);
  actor_work<walker_work>(walker)->gauge = nullptr;
  EXPECT_EQ(walker_hit_handler(walker), 1);
  actor_work<walker_work>(walker)->gauge = walker->display;  // no part of the set was hit
  walker->hit_points = 5;
  EXPECT_EQ(walker_hit_handler(walker), 0);
  EXPECT_EQ(walker->hit_points, 5);
}

TEST_F(actor_legs, foot_heights_within_the_tolerance_count) {
  struct fit_case {
    float feet_y[4];
    float pitch, roll, height;
  };
  const int found[4] = {1, 1, 1, 1};
  const fit_case cases[] = {
      {{1, 1, 1, 1}, 0, 0, 1},          // flat: the feet's height
      {{2, 0, 0, 0}, 0, 0, 0},          // 2 above the centre: taken as the centre
      {{1.7f, 0, 0, 0}, 15.82f, -15.82f, 0.425f},  // 1.7 above: its own
  };
  for (const fit_case &c : cases) {
    vec3 feet[4] = {{-1.5f, c.feet_y[0], -1.5f}, {1.5f, c.feet_y[1], -1.5f},
                    {-1.5f, c.feet_y[2], 1.5f}, {1.5f, c.feet_y[3], 1.5f}};
    float p, r, h;
    EXPECT_EQ(walker_fit_heights(c.feet_y[0] == 1 ? 1.0f : 0.0f, feet, found, &p, &r, &h), 4);
    EXPECT_NEAR(p, c.pitch, 0.1);
    EXPECT_NEAR(r, c.roll, 0.1);
    EXPECT_NEAR(h, c.height, 1e-4);
  }
  const int none[4] = {0, 0, 0, 0};
  vec3 feet[4] = {};
  float p = 9, r = 9, h = 9;
  EXPECT_EQ(walker_fit_heights(3, feet, none, &p, &r, &h), 0);
  EXPECT_EQ(p + r + h, 0);
}

TEST_F(actor_legs, yaw_to_a_point_from_the_base_pose) {
  actor *a = spawn(cat_eo, 8, false);
  a->base.rot.y = 350;
  const vec3 east{1, 0, 0};
  EXPECT_NEAR(actor_yaw_delta_to_pos(&east, a), 100, 1e-3);
}

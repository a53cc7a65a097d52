// Walker legs: the hit handler's rules and the ground fit from probed heights.
#include "actor_fixture.h"
#include "stage/actor_legs.h"
#include "stage/step_motion.h"

using actor_legs = actor_test;

TEST_F(actor_legs, the_hit_handler_spares_other_categories_and_kills_without_a_gauge) {
  actor *soldier = spawn(cat_er, 0);
  soldier->hit_points = 5;
  EXPECT_EQ(walker_hit_handler(soldier), 0);
  EXPECT_EQ(soldier->hit_points, 5);
  actor *walker = spawn(cat_eo, 8);
  // No shot was marked on the walker, so the 1 comes from the missing gauge alone.
  actor_work<walker_work>(walker)->gauge = nullptr;
  EXPECT_EQ(walker_hit_handler(walker), 1);
  // Any display object serves as the gauge here; what counts is that it is not null and carries no
  // hit, so the handler returns 0 and takes no points.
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
  // With 1.7 the mean height is 1.7 / 4 = 0.425. Each pair sharing that foot averages 0.85 against
  // 0 across 3 units, and atan(0.85 / 3) is 15.82 degrees, as pitch and with the opposite sign as
  // roll. A foot taken as the centre still counts, so the result stays 4.
  const fit_case cases[] = {
      {{1, 1, 1, 1}, 0, 0, 1},          // flat: the feet's height
      {{2, 0, 0, 0}, 0, 0, 0},          // 2 above the centre: taken as the centre
      {{1.7f, 0, 0, 0}, 15.82f, -15.82f, 0.425f},  // 1.7 above: its own
  };
  for (const fit_case &c : cases) {
    vec3 feet[4] = {{-1.5f, c.feet_y[0], -1.5f}, {1.5f, c.feet_y[1], -1.5f},
                    {-1.5f, c.feet_y[2], 1.5f}, {1.5f, c.feet_y[3], 1.5f}};
    float p, r, h;
    // The centre height is 1 for the flat case and 0 for the other two.
    EXPECT_EQ(walker_fit_heights(c.feet_y[0] == 1 ? 1.0f : 0.0f, feet, found, &p, &r, &h), 4);
    EXPECT_NEAR(p, c.pitch, 0.1);
    EXPECT_NEAR(r, c.roll, 0.1);
    EXPECT_NEAR(h, c.height, 1e-4);
  }
  const int none[4] = {0, 0, 0, 0};
  vec3 feet[4] = {};
  // Filled with 9 so that the zeros below prove the outputs are written even when no foot found
  // ground.
  float p = 9, r = 9, h = 9;
  EXPECT_EQ(walker_fit_heights(3, feet, none, &p, &r, &h), 0);
  EXPECT_EQ(p + r + h, 0);
}

TEST_F(actor_legs, yaw_to_a_point_from_the_base_pose) {
  actor *a = spawn(cat_eo, 8, false);
  a->base.rot.y = 350;
  const vec3 east{1, 0, 0};
  // East is yaw 90, and 90 - 350 = -260 is wrapped to the short way round, 100.
  EXPECT_NEAR(actor_yaw_delta_to_pos(&east, a), 100, 1e-3);
}

TEST_F(actor_legs, angle_table_rows_by_angle) {
  // The null name ends the table, not the angle, which is 0 in the "ahead" row as well.
  static const angle_row table[] = {
      {-45, {"turn_l", 0, 0, 0, 0, 0, nullptr}},
      {0, {"ahead", 0, 0, 0, 0, 0, nullptr}},
      {45, {"turn_r", 0, 0, 0, 0, 0, nullptr}},
      {0, {nullptr, 0, 0, 0, 0, 0, nullptr}},
  };
  struct pick_case {
    float angle;
    int lower, upper;
    float used;
  };
  // Angles beyond the outer keys are held at them, with upper -1 for no second row. An angle
  // exactly on an inner key belongs to the span below it, so 0 gives rows 0 and 1.
  const pick_case cases[] = {{-90, 0, -1, -45}, {-45, 0, -1, -45}, {0, 0, 1, 0},
                             {20, 1, 2, 20},    {90, 2, -1, 45}};
  for (const pick_case &c : cases) {
    int lo, hi;
    float w;
    EXPECT_FLOAT_EQ(step_angle_table_pick(table, c.angle, &lo, &hi, &w), c.used) << c.angle;
    EXPECT_EQ(lo, c.lower) << c.angle;
    EXPECT_EQ(hi, c.upper) << c.angle;
    if (c.angle == 0) {
      EXPECT_NEAR(w, 0, 1e-5);  // the inner key: all of the upper row
    }
  }
  // The weight is the lower row's share: 1 at the lower key, 0 at the upper one.
  EXPECT_NEAR(step_angle_weight(-45, -45, 0), 1, 1e-5);
  const float mid = step_angle_weight(-22.5f, -45, 0);
  EXPECT_GT(mid, 0.4f);
  EXPECT_LT(mid, 0.6f);
}

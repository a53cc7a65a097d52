// The stage-14 walker and the walking robots on the real actor pass: gesture programs, the
// choreographies by area, the missile rhythm and volley, a lost arm's bursts; the robots' route
// rules, levels, attacks and fall sides.
#include "../stage/actor_fixture.h"

#include "enemy/boss14.h"
#include "enemy/missile.h"
#include "enemy/robot.h"
#include "enemy/stage14.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks the stage-14 walker and the walking robots by setting up actors and calling their
// functions directly. The fixture's at() sets the area and frame that the choreography reads, and
// placed() builds a route and runs the actor's own init; tests then force the state or step they
// need, call boss14_main or robot_main frame by frame or a single rule alone, and read the work
// records. Area, stage and missile state are global, so the area must be set before an actor whose
// init depends on it, and teardown puts them back.
class walkers : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    const pose cam{{0, 2, 20}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    missile_stage_reset();
    area_progress_reset();
    at(20, 0);
  }
  void TearDown() override {
    at(0, 0);
    game_get_flow()->stage_id = 0;
    missile_stage_reset();
    actor_test::TearDown();
  }
  static void at(int area, int frame) {
    actor_area()->area_marker = static_cast<uint8_t>(area);
    campath_set_area_frames(frame);
    // The path distance is fixed at 10 with each call, so changing area or frame leaves it the
    // same.
    campath_script_state()->distance = 10.0f;
  }
  static int count_fx(const char *name, float type = -1) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      if (std::strcmp(fx_call_at(i)->name, name) == 0 && (type < 0 || fx_call_at(i)->a[3] == type)) ++n;
    return n;
  }
  // An actor on a route of points given as (x, z).
  actor *placed(int category, int row, const std::vector<std::pair<float, float>> &route, int move = 0) {
    routes_.emplace_back();
    for (auto [x, z] : route) {
      path_point p{};
      p.x = x, p.z = z;
      routes_.back().push_back(p);
    }
    actor *a = spawn(category, row);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.path_mode = 1;
    a->placement.path_count = static_cast<uint16_t>(route.size());
    // Taken only after the last push_back, which may move the points. Later routes leave this
    // buffer in place, because growing routes_ moves the inner vectors without copying their
    // points.
    a->path_points = routes_.back().data();
    if (!route.empty()) a->base.pos = vec3{route[0].first, 0, route[0].second};
    // The state stays as init left it, which the tests of removed bosses rely on; tests that run
    // MAIN set st_main themselves.
    a->on_init(a);
    return a;
  }
  std::vector<std::vector<path_point>> routes_;
};

// ---- the stage-14 walker ----------------------------------------------------------------------

TEST_F(walkers, gesture_programs_give_their_angles_and_end_on_time) {
  // A y of -1 means that only the end flag is checked. Program 0 mirrors its second and third
  // angles between the arms, 25 against -25, and is still running at 119 but done at 120.
  struct arm_case {
    int program, arm, t;
    float y, p, f;
    int done;
  } cases[] = {
      {0, 0, 60, 22.5f, 25, 25, 0},  {0, 1, 60, 22.5f, -25, -25, 0}, {0, 0, 119, -1, -1, -1, 0},
      {0, 0, 120, -1, -1, -1, 1},    {6, 0, 60, 0, 0, 0, 0},         {6, 1, 15, 22.5f, 0, 0, 0},
      {6, 0, 100, -30, 0, 0, 0},     {3, 0, 90, -1, -1, -1, 1},      {5, 1, 60, -1, -1, -1, 1},
      {1, 0, 0, 0, 0, 0, 0},
  };
  for (const arm_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.program << " arm " << c.arm << " t " << c.t);
    float out[3];
    EXPECT_EQ(boss14_arm_angles(c.program, c.arm, c.t, out), c.done);
    if (c.y == -1) {
      continue;
    }
    EXPECT_NEAR(out[0], c.y, 1e-3f);
    EXPECT_NEAR(out[1], c.p, 1e-3f);
    EXPECT_NEAR(out[2], c.f, 1e-3f);
  }
  float out[3];
  EXPECT_EQ(boss14_arm_angles(100, 0, 1000, out), 0);  // the aim hold ends with the aim mode only
}

TEST_F(walkers, each_area_has_its_choreography_and_26_and_unlisted_areas_remove_the_boss) {
  int found = 0;
  for (int area : {17, 18, 19, 20, 21, 22, 23, 24, 25, 27}) {
    EXPECT_NE(boss14_choreography(area, &found), nullptr) << area;
    EXPECT_EQ(found, 1);
  }
  // Area 26 is listed with no choreography, so found is 1 with a null result, while area 16 is not
  // listed and found is 0. Init removes the boss in either case.
  EXPECT_EQ(boss14_choreography(26, &found), nullptr);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(boss14_choreography(16, &found), nullptr);
  EXPECT_EQ(found, 0);
  struct init_case {
    int area, state, delete_cond;
  } cases[] = {{20, st_wait, del_next}, {25, st_wait, del_notdel}, {26, st_delete, del_next}, {30, st_delete, del_next}};
  for (const init_case &c : cases) {
    SCOPED_TRACE(c.area);
    stage14_init();
    // Must come before placed(), since init chooses between waiting and deletion by the current
    // area.
    at(c.area, 0);
    actor *b = placed(cat_eo, 19, {{0, 0}, {0, -5}});
    EXPECT_EQ(b->state, c.state);
    EXPECT_EQ(b->placement.delete_cond, c.delete_cond);
    EXPECT_EQ(b->score, 12000);
    EXPECT_EQ(b->hit_points, 20);
    actor_reset_all();
  }
}

TEST_F(walkers, the_missile_rhythm_fires_eight_times_in_256_frames_and_never_below_zero) {
  int fired = 0;
  // Covers the full range of the signed byte. The loop variable is an int because an int8_t could
  // never reach 128 and the loop would not end.
  for (int c = -128; c < 128; ++c) {
    const int s = boss14_rhythm_socket(static_cast<int8_t>(c));
    if (s >= 0) ++fired;
    if (c < 0) {
      EXPECT_EQ(s, -1);
    }
  }
  EXPECT_EQ(fired, 8);
  EXPECT_EQ(boss14_rhythm_socket(90), 0);
  EXPECT_EQ(boss14_rhythm_socket(120), 3);
}

TEST_F(walkers, a_volley_fires_one_missile_at_each_playing_player) {
  stage14_init();
  player_set_count_playing(3);
  actor *b = placed(cat_eo, 19, {{0, 0}, {0, -5}});
  b->state = st_main;
  actor_set_step(b, 3);  // standing
  boss14_work *w = boss14_work_of(b);
  // Arms the volley by hand; boss14_main clears it when the volley is over, which ends the loop
  // before its limit of 40 frames.
  w->volley = 1;
  w->rhythm = 0;
  for (int f = 0; f < 40 && w->volley; ++f) {
    at(20, f);
    boss14_main(b);
  }
  EXPECT_EQ(w->missiles, 3);
  EXPECT_EQ(missile_count(), 3);
  EXPECT_EQ(w->control & b14_volley_track, 0);
}

TEST_F(walkers, a_lost_arm_fires_8_gesture_frames_on_and_8_off_at_half_speed) {
  stage14_init();
  actor *b = placed(cat_eo, 19, {{0, 0}, {0, -5}});
  b->state = st_main;
  actor_set_step(b, 3);
  boss14_work *w = boss14_work_of(b);
  w->volley = 0;
  // A negative rhythm count gives no socket, as the rhythm test shows, so missiles do not mix with
  // the arm bursts.
  w->rhythm = -100;  // no missile in this test
  w->arm[0] = {0, 0, 16};  // left arm lost, in program 0 past its blend
  w->arm[1] = {0, 0, 16};
  w->control |= b14_left_lost;
  std::vector<int> left, right;
  for (int f = 0; f < 64; ++f) {
    at(20, f);
    boss14_main(b);
    // A shot sets recoil to 3 and the same pass counts it down once, so 2 after boss14_main means
    // that the arm fired in this frame.
    left.push_back(w->arm[0].recoil == 2);  // set to 3 by a shot, counted down once
    right.push_back(w->arm[1].recoil == 2);
  }
  // In 64 passes the lost arm's gesture advances 32 frames and the sound arm's 64, both from 16.
  EXPECT_EQ(w->arm[0].frame, 16 + 32);
  EXPECT_EQ(w->arm[1].frame, 16 + 64);
  int runs = 0;
  for (size_t i = 1; i < left.size(); ++i) runs += left[i] != left[i - 1];
  // Eight gesture frames at half speed last 16 passes, so 64 passes hold four stretches with three
  // changes between them, or four changes if the first stretch starts partway through.
  EXPECT_GE(runs, 3);
  EXPECT_LE(runs, 4);  // runs of 16 frames
  int right_shots = 0;
  for (int r : right) right_shots += r;
  EXPECT_EQ(right_shots, 48);  // three frames in four
}

// ---- the walking robots -----------------------------------------------------------------------

TEST_F(walkers, the_speed_byte_picks_the_walk_speed) {
  // Byte 0 means normal speed, 1.0, rather than standing still, and bytes above 7 stay at 3.0.
  const float want[9] = {1.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f};
  for (int b = 0; b < 9; ++b) EXPECT_EQ(robot_speed_of_byte(b), want[b]) << b;
}

TEST_F(walkers, robots_stop_for_turns_of_22_5_degrees_and_quads_always_stop) {
  // Points at 20 and 30 degrees to the side of a robot facing +z.
  const float r20 = 20 * 3.14159265f / 180, r30 = 30 * 3.14159265f / 180;
  actor *toe = placed(cat_eo, 14, {{0, 0}, {10 * std::sin(r20), 10 * std::cos(r20)}, {10 * std::sin(r30), 10 * std::cos(r30)}});
  toe->base.rot.y = 0;
  robot_route *r = &robot_work_of(toe)->route;
  EXPECT_EQ(robot_needs_stop(r, 1), 0);
  EXPECT_EQ(robot_needs_stop(r, 2), 1);
  EXPECT_EQ(robot_needs_stop(r, 3), 1);  // past the last point
  // no_stop overrides the angle rule: the 30 degree point that needed a stop just above no longer
  // does.
  r->no_stop = 1;
  EXPECT_EQ(robot_needs_stop(r, 2), 0);
  actor *quad = placed(cat_eo, 16, {{0, 0}, {0, 10}});
  quad->base.rot.y = 0;
  // The point lies straight ahead with no turn at all, so the stop comes from the robot being a
  // quad.
  EXPECT_EQ(robot_needs_stop(&robot_work_of(quad)->route, 1), 1);
  // The leg's start: below 22.5 degrees the robot walks and smooths over 10 frames, else it turns.
  toe->base.rot.y = 0;
  toe->path_index = 0;
  r->no_stop = 0;
  EXPECT_EQ(robot_leg_walk(r, 1, 0), 0);
  EXPECT_EQ(toe->sub_step, 1);
  EXPECT_EQ(r->smoothing, 10);
  // The first call moved the sub-step on to walking, so it is set back to let the second leg be
  // decided from its start.
  actor_set_substep(toe, 0);
  EXPECT_EQ(robot_leg_walk(r, 2, 0), 0);
  EXPECT_EQ(toe->sub_step, 3);
}

TEST_F(walkers, the_quad_picks_its_step_by_the_quadrant_of_the_point) {
  actor *q = placed(cat_eo, 16, {{0, 0}, {0, 10}, {0, -10}, {10, 0.5f}, {-10, 0.5f}});
  q->base.rot.y = 0;
  // Starts at 1 so that the 0 expected for a point ahead shows that the function wrote it.
  float offset = 1;
  EXPECT_EQ(robot_point_quadrant(1, &offset, q), 0);
  EXPECT_EQ(offset, 0.0f);
  EXPECT_EQ(robot_point_quadrant(2, &offset, q), 1);
  EXPECT_EQ(offset, -180.0f);
  const int a = robot_point_quadrant(3, &offset, q);
  const float offset_a = offset;
  const int b = robot_point_quadrant(4, &offset, q);
  // Only the sum is checked, which leaves open which side gets which number. The points bear about
  // 87 degrees, yet the offset is exactly 90, so it belongs to the quadrant and not to the point.
  EXPECT_EQ(a + b, 5);  // left and right
  EXPECT_EQ(offset_a, -offset);
  EXPECT_EQ(std::fabs(offset), 90.0f);
}

TEST_F(walkers, a_one_point_route_ends_its_leg_at_once) {
  struct program_case {
    // MOVE 3 and 5 end in death when the leg ends, while 0 and 1 go on to another program step.
    // The step in the dead rows is not checked.
    int move, state, step;
  } cases[] = {{3, st_dead, 0}, {5, st_dead, 0}, {0, st_main, 1}, {1, st_main, 2}};
  for (const program_case &c : cases) {
    SCOPED_TRACE(c.move);
    actor *a = placed(cat_eo, 14, {{0, 0}}, c.move);
    a->state = st_main;
    robot_main(a);
    EXPECT_EQ(a->state, c.state);
    if (c.state == st_main) {
      EXPECT_EQ(robot_work_of(a)->program_step, c.step);
    }
    actor_reset_all();
  }
}

TEST_F(walkers, the_level_table_sets_the_bursts) {
  const int want[8][3] = {{2, 3, 150}, {3, 3, 150}, {4, 3, 150}, {5, 3, 120},
                          {6, 3, 120}, {8, 3, 120}, {9, 3, 90},  {10, 3, 90}};
  for (int l = -1; l < 9; ++l) {
    int s = 0, i = 0, p = 0;
    robot_level(l, &s, &i, &p);
    // Levels outside 0 to 7 use the nearest row, so -1 gives the bursts of level 0 and 8 those of
    // level 7.
    const int k = l < 0 ? 0 : (l > 7 ? 7 : l);
    EXPECT_EQ(s, want[k][0]);
    EXPECT_EQ(i, want[k][1]);
    EXPECT_EQ(p, want[k][2]);
  }
}

TEST_F(walkers, the_attack_bursts_the_left_gun_and_fires_the_heavy_shot_except_on_stage_1) {
  struct attack_case {
    int stage, area, category;
    bool heavy;
  } cases[] = {{2, 20, cat_eo, true}, {1, 20, cat_eo, false}, {9, 26, cat_eo, true}, {2, 20, cat_po, true}};
  for (const attack_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " category " << c.category);
    game_get_flow()->stage_id = static_cast<int8_t>(c.stage);
    at(c.area, 0);
    actor *a = placed(c.category, 14, {{0, 0}, {0, 5}});
    a->state = st_main;
    int shots = 0, interval = 0, pause = 0;
    // The expected burst length is read from the level in force rather than written as a number,
    // so the flash count below holds at any difficulty.
    robot_level(diff_boss_level_index(), &shots, &interval, &pause);
    fx_calls_clear();
    const int free_before = dlist_free_object_count();
    int frames = 0;
    while (!robot_attack(a) && frames < 500) {
      robot_aim_joints(a);  // as the robot's MAIN does
      ++frames;
    }
    EXPECT_LT(frames, 500);
    // The heavy rocket adds its shot row's launch flash to the socket's; a tracer does not.
    EXPECT_EQ(count_fx("muzzle_flash", 3), shots + (c.heavy ? (c.category == cat_eo ? 2 : 1) : 0));
    // An ally fires tracers at a fighter of its area; an enemy object shots at the players.
    EXPECT_EQ((robot_work_of(a)->head.walker.set_word & rc_target_mode) != 0, c.category != cat_eo);
    // Shots take display objects from the pool, so fewer free ones afterwards shows that something
    // was really launched.
    EXPECT_LT(dlist_free_object_count(), free_before);
    actor_reset_all();
    // Clears the shots still in flight, which actor_reset_all leaves to the display lists, so the
    // next case starts from an empty list.
    dlist_init();
  }
}

TEST_F(walkers, a_robot_falls_to_a_free_side_by_the_ground_slope) {
  actor *a = placed(cat_eo, 14, {{0, 0}, {0, 5}});
  // The larger of the two slopes decides, and its sign picks the side: pitch gives 0 or 2, roll
  // gives 3 or 1. The table is in degrees and the actor's slope in radians.
  struct slope_case {
    float pitch, roll;
    int side;
  } cases[] = {{-10, 2, 0}, {10, 2, 2}, {2, -10, 3}, {2, 10, 1}};
  for (const slope_case &c : cases) {
    a->slope[0] = c.pitch * 0.017453292f;
    a->slope[1] = c.roll * 0.017453292f;
    EXPECT_EQ(robot_fall_side(a), c.side) << c.pitch << " " << c.roll;  // nothing in the way here
  }
  a->slope[0] = a->slope[1] = 0;
  // Repeated because the choice on flat ground may differ from call to call; any of the three
  // sides is accepted.
  for (int i = 0; i < 20; ++i) {
    const int s = robot_fall_side(a);
    EXPECT_TRUE(s == 0 || s == 1 || s == 3) << s;  // flat ground never picks side 2 first
  }
}

}  // namespace

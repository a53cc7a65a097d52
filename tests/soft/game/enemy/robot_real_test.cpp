// The walking robots on the real model objects and motion system with the kit's robot models and
// motions: legs that stop and turn at a route point, the quad's steps by quadrant, the walk speed;
// the control word, the aim joints, the burst cycle, the target pick and the fall.
#include "../stage/actor_fixture.h"
#include "../stage/kit_types.h"

#include "core/fatal.h"
#include "enemy/robot.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/load.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/hit.h"
#include "stage/difficulty.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

class robot_walk : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    const pose cam{{0, 2, 40}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    game_get_flow()->stage_id = 2;
    fatal_reset_for_tests();
    hit_event_pool_reset();
    ASSERT_TRUE(kit_types::load({"robo1", "robo2"}));
  }
  void TearDown() override {
    actor_reset_all();
    dlist_init();
    load_reset_objects();
    game_get_flow()->stage_id = 0;
    fatal_reset_for_tests();
    actor_test::TearDown();
  }

  // A robot of kind row `row` on a route of (x, z) points, made as the group spawn makes it.
  actor *robot(int row, int move, const std::vector<std::pair<float, float>> &route, int speed = 0,
               int category = cat_po) {
    points_.emplace_back();
    for (auto [x, z] : route) {
      path_point p{};
      p.x = x, p.z = z;
      points_.back().push_back(p);
    }
    actor *a = actor_alloc();
    a->used = 1;
    a->category = a->placement.category = static_cast<uint8_t>(category);
    a->placement.act_no = static_cast<uint8_t>(row);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.delete_cond = del_notdel;
    a->placement.path_mode = 1;
    a->placement.duration = static_cast<uint16_t>(speed);
    a->placement.path_count = static_cast<uint16_t>(route.size());
    a->path_points = points_.back().data();
    a->hit_points = 1;
    a->base.pos = vec3{route[0].first, 0, route[0].second};
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->model = obj_create_by_type(row >= 15 ? "robo2" : "robo1");
    actor_kind_install(a, row);
    return a;
  }

  struct walk_log {
    int frames = -1;                // frames until the program reached the step (-1: never)
    std::set<int> sub_steps;        // the leg's sub-steps seen
    std::set<std::string> motions;  // every motion the channel played
  };
  // Runs the robot's frames as the game does (actor pass, then the model update) from MAIN on
  // until its movement program reaches step `until` or the robot leaves MAIN.
  static walk_log walk(actor *a, int until, int limit) {
    walk_log log;
    if (a->state == st_init) actor_step(a);
    if (a->state == st_wait) actor_set_state(a, st_main);
    for (int f = 0; f < limit; ++f) {
      actor_step(a);
      obj_update_tree(a->model);
      if (a->state != st_main || robot_work_of(a)->program_step >= until) {
        log.frames = f;
        return log;
      }
      log.sub_steps.insert(a->sub_step);
      if (const motion_process *p = robot_work_of(a)->route.channel)
        for (const motion_task *t = p->current; t; t = t->next)
          if (t->motion && t->motion->name) log.motions.insert(t->motion->name);
    }
    return log;
  }
  static float yaw_error(const actor *a, float want) {
    float d = std::fmod(a->base.rot.y - want + 540.0f, 360.0f) - 180.0f;
    return std::fabs(d);
  }

  std::vector<std::vector<path_point>> points_;
};

// A route that runs 12 along +z, then turns by `turn` degrees (positive to +x) for 12 more.
std::vector<std::pair<float, float>> bent_route(float turn) {
  return {{0, 0}, {0, 12}, {12 * std::sin(turn * kDeg), 12 + 12 * std::cos(turn * kDeg)}};
}

TEST_F(robot_walk, robots_stop_turn_and_finish_the_leg_at_a_bend) {
  struct bend_case {
    int row;
    float turn;
    const char *turn_motion;  // the turn table's motion played at the bend
  } cases[] = {
      {14, 45, "toe_trn45"},  {14, -45, "toe_trn45"}, {14, 90, "toe_trn90"}, {14, -90, "toe_trn90"},
      {11, 90, "toe_trn90"},  {11, -45, "toe_trn45"}, {16, 40, "turn45_2"},  {16, -40, "turn45_2"},
      {16, 60, "turn45_2"},   {15, -60, "turn45_2"},
  };
  for (const bend_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " turn " << c.turn);
    const auto route = bent_route(c.turn);
    actor *a = robot(c.row, 0, route);  // MOVE 0: walk to the last point, then attack
    ASSERT_NE(a->model, nullptr);
    const walk_log log = walk(a, 1, 2000);
    ASSERT_GE(log.frames, 0) << "the leg never ended";
    EXPECT_EQ(a->path_index, 2);
    const float dx = a->base.pos.x - route[2].first, dz = a->base.pos.z - route[2].second;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 2.0f);
    EXPECT_TRUE(log.sub_steps.count(4)) << "no turn played";
    EXPECT_TRUE(log.motions.count(c.turn_motion));
    if (c.row <= 14) {
      // The toe robot turned its body onto the last leg's heading.
      EXPECT_LT(yaw_error(a, c.turn), 15.0f);
    }
    actor_reset_all();
  }
}

TEST_F(robot_walk, a_small_bend_is_walked_through_without_stopping) {
  const auto route = bent_route(15);
  actor *a = robot(14, 0, route);
  const walk_log log = walk(a, 1, 2000);
  ASSERT_GE(log.frames, 0);
  EXPECT_EQ(a->path_index, 2);
  EXPECT_FALSE(log.sub_steps.count(4));
  EXPECT_FALSE(log.motions.count("toe_trn00") || log.motions.count("toe_trn45"));
  EXPECT_LT(yaw_error(a, 15), 5.0f);
}

TEST_F(robot_walk, the_quad_steps_sideways_and_back_by_the_quadrant_without_turning) {
  struct quad_case {
    float x, z;
    const char *loop;
  } cases[] = {{-10, 0, "quad_sstpl"}, {10, 0, "quad_sstpl"}, {0, -10, "wlko3_loop"}};
  for (const quad_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.z);
    // The first two points set the facing (+z); the leg from the second goes sideways or back.
    actor *a = robot(16, 1, {{0, 0}, {0, 0.5f}, {c.x, 0.5f + c.z}});
    a->base.pos = vec3{0, 0, 0.5f};
    a->path_index = 1;
    const walk_log leg = walk(a, 2, 2000);  // MOVE 1: the leg to the next point, then attack
    ASSERT_GE(leg.frames, 0);
    EXPECT_EQ(a->path_index, 2);
    EXPECT_TRUE(leg.motions.count(c.loop));
    EXPECT_FALSE(leg.sub_steps.count(4));
    EXPECT_LT(yaw_error(a, 0), 1.0f);  // still facing +z
    actor_reset_all();
  }
}

TEST_F(robot_walk, speed_byte_1_walks_at_a_quarter_of_the_speed) {
  int frames[2] = {};
  for (int i = 0; i < 2; ++i) {
    actor *a = robot(14, 0, {{0, 0}, {0, 12}}, i == 0 ? 0 : 1);
    const walk_log log = walk(a, 1, 4000);
    ASSERT_GE(log.frames, 0);
    frames[i] = log.frames;
    actor_reset_all();
  }
  // The start and stop motions are slowed as well, so the whole leg takes about four times as long.
  EXPECT_GT(frames[1], 3 * frames[0]);
  EXPECT_LT(frames[1], 5 * frames[0]);
}

TEST_F(robot_walk, the_run_plays_the_run_cycle_and_walks_on_through_bends_without_stopping) {
  // MOVE 4 runs with the no-stop flag: the 45-degree bend is run through, turning over 15 frames.
  const auto route = bent_route(45);
  actor *a = robot(14, 4, route);
  const walk_log log = walk(a, 1, 2000);
  ASSERT_GE(log.frames, 0);
  EXPECT_EQ(a->path_index, 2);
  EXPECT_TRUE(log.motions.count("toe_runl"));
  EXPECT_FALSE(log.sub_steps.count(4));
  EXPECT_LT(yaw_error(a, 45), 10.0f);
}

// ---- the control word and the programs by MOVE ------------------------------------------------

TEST_F(robot_walk, init_sets_gait_part_set_and_route_flags_by_row_and_move) {
  struct init_case {
    int row, move;
    int gait, root_mode, set, loop, no_stop, delete_at_end;
  } cases[] = {
      {14, 0, gait_toe, 0, 7, 0, 0, 0},  {11, 4, gait_toe, 1, 7, 0, 1, 0},  {14, 9, gait_toe, 0, 7, 0, 1, 0},
      {16, 5, gait_quad, 0, 8, 0, 0, 0}, {15, 10, gait_quad, 1, 8, 1, 0, 0}, {14, 11, gait_toe, 0, 7, 1, 0, 0},
      {14, 12, gait_toe, 0, 7, 0, 0, 1}, {14, 13, gait_toe, 0, 7, 0, 0, 0},  {14, 99, gait_toe, 0, 7, 0, 0, 0},
  };
  for (const init_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " move " << c.move);
    actor *a = robot(c.row, c.move, {{0, 0}, {0, 6}});
    actor_step(a);
    const robot_work *w = robot_work_of(a);
    const uint32_t word = w->head.walker.set_word;
    EXPECT_EQ(w->route.gait, c.gait);
    EXPECT_EQ(w->route.root_mode, c.root_mode);
    EXPECT_EQ((word >> rc_set_shift) & 63u, static_cast<uint32_t>(c.set));
    EXPECT_EQ(word & rc_loop, static_cast<uint32_t>(c.loop));
    EXPECT_EQ((word >> rc_target_shift) & 0xFFu, 0xFFu);  // no target
    EXPECT_EQ((word >> rc_aim_shift) & 3u, 0u);
    EXPECT_EQ(w->route.no_stop, c.no_stop);
    EXPECT_EQ(w->delete_at_end, c.delete_at_end);
    actor_reset_all();
  }
}

TEST_F(robot_walk, each_move_runs_its_program_to_its_end) {
  // MOVE above 12 runs MOVE 0's program.
  struct program_case {
    int move;
    int until;  // the program step reached after the walk (-1: the robot leaves MAIN)
    int state;
  } cases[] = {{0, 1, st_main}, {13, 1, st_main}, {1, 2, st_main}, {2, 2, st_main}, {3, -1, st_dead},
               {5, -1, st_dead}, {12, -1, st_delete}};
  for (const program_case &c : cases) {
    SCOPED_TRACE(c.move);
    actor *a = robot(14, c.move, {{0, 0}, {0, 6}}, 0, cat_eo);
    const walk_log log = walk(a, c.until < 0 ? 99 : c.until, 2000);
    ASSERT_GE(log.frames, 0);
    EXPECT_EQ(a->state, c.state);
    EXPECT_EQ(a->path_index, 1);
    actor_reset_all();
  }
}

TEST_F(robot_walk, a_leg_whose_target_is_past_the_route_ends_at_once) {
  actor *a = robot(14, 0, {{0, 0}, {0, 6}});
  actor_step(a);
  robot_route *r = &robot_work_of(a)->route;
  a->path_index = 1;
  actor_set_substep(a, 0);
  EXPECT_EQ(robot_leg_walk(r, 1, 1), 1);  // continuing from the last point: target 2 of 2
  EXPECT_EQ(robot_leg_walk(r, 5, 0), 1);  // a point argument past the count
  r->target = 7;                           // a previous target past the count
  EXPECT_EQ(robot_leg_walk(r, 0, 0), 1);
  EXPECT_EQ(a->sub_step, 0);
}

// ---- aim, bursts, targets ---------------------------------------------------------------------

TEST_F(robot_walk, aim_joints_follow_one_degree_a_frame_within_their_clamps_and_locks_hold_them) {
  actor *a = robot(14, 0, {{0, 0}, {0, 6}}, 0, cat_eo);
  actor_step(a);
  robot_work *w = robot_work_of(a);
  uint32_t &word = w->head.walker.set_word;
  // The camera far to the robot's side and above: the body turns to its 80-degree clamp.
  const pose cam{{-200, 150, 5}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
  word = (word & ~(3u << rc_aim_shift)) | (1u << rc_aim_shift);
  obj_update_tree(a->model);
  robot_aim_joints(a);
  EXPECT_FLOAT_EQ(std::fabs(w->body_yaw), 1.0f);  // one degree a frame
  for (int f = 0; f < 150; ++f) {
    obj_update_tree(a->model);
    robot_aim_joints(a);
  }
  EXPECT_FLOAT_EQ(std::fabs(w->body_yaw), 80.0f);
  EXPECT_EQ((word >> rc_on_target_shift) & 1u, 0u);  // the body cannot reach it
  const float lo[9] = {-20, -40, -20, -40, -30, -15, -1000, -30, -90};
  const float hi[9] = {20, 40, 20, 40, 30, 90, 1000, 30, 15};
  for (int i = 0; i < 9; ++i) {
    EXPECT_GE(w->arm[i], lo[i]) << i;
    EXPECT_LE(w->arm[i], hi[i]) << i;
  }
  // Locks: the body and the left forearm ease back to 0 and stay there.
  word |= (1u << rc_lock_shift) | (1u << (rc_lock_shift + 3));
  for (int f = 0; f < 100; ++f) {
    obj_update_tree(a->model);
    robot_aim_joints(a);
  }
  EXPECT_EQ(w->body_yaw, 0.0f);
  EXPECT_EQ(w->arm[4], 0.0f);
  EXPECT_EQ(w->arm[5], 0.0f);
  // The camera straight ahead and level: with the locks gone every joint comes on target.
  const pose ahead{{0, 2.5f, 60}, {0, 0, 0}};
  gfx_set_camera_pose(&ahead, camera_id{0});
  word &= ~(0x1Fu << rc_lock_shift);
  for (int f = 0; f < 150; ++f) {
    obj_update_tree(a->model);
    robot_aim_joints(a);
  }
  EXPECT_EQ((word >> rc_on_target_shift) & 0x1Fu, 0x1Fu);
  // Aim mode 0: every joint eases to 0 and no flag stays set.
  word &= ~(3u << rc_aim_shift);
  for (int f = 0; f < 150; ++f) robot_aim_joints(a);
  EXPECT_EQ((word >> rc_on_target_shift) & 0x1Fu, 0u);
  for (float v : w->arm) EXPECT_EQ(v, 0.0f);
}

TEST_F(robot_walk, the_burst_cycle_aims_fires_its_shots_and_pauses_by_the_level) {
  // An enemy object aims at the camera and shoots at the players; an ally aims at a fighter of
  // its area (none here: 50 ahead of the camera) and fires tracers, from the reset on.
  for (int category : {static_cast<int>(cat_eo), static_cast<int>(cat_po)}) {
    SCOPED_TRACE(category);
    actor *a = robot(14, 2, {{0, 0}, {0, 6}}, 0, category);
    actor_step(a);
    actor_set_state(a, st_main);
    int shots = 0, interval = 0, pause = 0;
    robot_level(diff_boss_level_index(), &shots, &interval, &pause);
    robot_attack_burst_reset(a);
    const uint32_t &word = robot_work_of(a)->head.walker.set_word;
    EXPECT_EQ((word & rc_target_mode) != 0, category != cat_eo);
    std::vector<int> frames_in(4, 0);
    fx_calls_clear();
    const int free_before = dlist_free_object_count();
    int ended = 0, f = 0, aim = -1;
    for (; f < 1000 && !ended; ++f) {
      const int state = static_cast<int>((word >> rc_burst_shift) & 15u);
      ++frames_in[static_cast<size_t>(state)];
      ended = robot_attack_burst(a);
      if (aim < 0 && state == 0) aim = static_cast<int>((word >> rc_aim_shift) & 3u);
      obj_update_tree(a->model);
      robot_aim_joints(a);
    }
    ASSERT_EQ(ended, 1);
    EXPECT_EQ(frames_in[0], 1);
    EXPECT_GE(frames_in[1], 1);
    EXPECT_LE(frames_in[1], 91);
    EXPECT_EQ(frames_in[2], shots * interval);
    EXPECT_EQ(frames_in[3], pause);
    EXPECT_EQ((word >> rc_burst_shift) & 15u, 0u);
    EXPECT_EQ(aim, category == cat_eo ? 1 : 2);
    int flashes = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      flashes += std::string(fx_call_at(i)->name) == "muzzle_flash" && fx_call_at(i)->a[3] == 3.0f;  // the gun's
    EXPECT_EQ(flashes, shots);
    if (category != cat_eo) {
      EXPECT_LE(dlist_free_object_count(), free_before - shots);  // a tracer object per shot
    }
    actor_reset_all();
    dlist_init();
  }
}

TEST_F(robot_walk, the_attack_turns_on_the_spot_toward_a_camera_behind_before_it_fires) {
  struct turn_case {
    int row;
    float cam_x, cam_z;
  } cases[] = {{14, 0, -40}, {14, 40, 0}, {16, -40, 0}, {14, 10, 40}};
  for (const turn_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " camera " << c.cam_x << " " << c.cam_z);
    const pose cam{{c.cam_x, 2, c.cam_z}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    actor *a = robot(c.row, 0, {{0, 0}, {0, 6}}, 0, cat_eo);
    actor_step(a);
    actor_set_state(a, st_main);
    const float want = std::atan2(c.cam_x, c.cam_z) / kDeg;
    const bool behind = yaw_error(a, want) > 45.0f;
    bool turned = false, fired_facing = false;
    fx_calls_clear();
    int f = 0;
    for (; f < 2000 && !robot_attack(a); ++f) {
      turned = turned || a->sub_step == 2;
      if (a->sub_step == 5 && !fired_facing) fired_facing = yaw_error(a, want) <= 45.0f;
      obj_update_tree(a->model);
      robot_aim_joints(a);
    }
    EXPECT_LT(f, 2000);
    EXPECT_EQ(turned, behind);
    EXPECT_TRUE(fired_facing);  // the burst starts with the camera within 45 degrees
    actor_reset_all();
  }
}

TEST_F(robot_walk, an_ally_picks_a_fighter_of_its_own_area_in_main_with_a_model) {
  actor *ally = robot(14, 0, {{0, 0}, {0, 6}});
  ally->spawn_area = 3;
  EXPECT_EQ(robot_pick_target_actor(ally), -1);
  struct other_case {
    int category, state, area;
    bool model, eligible;
  } cases[] = {{cat_er, st_main, 3, true, true},   {cat_eo, st_main, 3, true, true},  {cat_po, st_main, 3, true, false},
               {cat_er, st_wait, 3, true, false},  {cat_er, st_main, 4, true, false}, {cat_er, st_main, 3, false, false}};
  std::set<int> eligible;
  for (const other_case &c : cases) {
    actor *o = robot(14, 0, {{2, 0}, {2, 6}}, 0, c.category);
    o->state = static_cast<uint8_t>(c.state);
    o->spawn_area = static_cast<uint8_t>(c.area);
    if (!c.model) o->model = nullptr;  // the kind's INIT has not run: nothing holds the model
    if (c.eligible) eligible.insert(o->slot);
  }
  std::set<int> picked;
  for (int i = 0; i < 40; ++i) picked.insert(robot_pick_target_actor(ally));
  EXPECT_EQ(picked, eligible);
}

// ---- the fall ---------------------------------------------------------------------------------

TEST_F(robot_walk, the_fall_side_is_the_slopes_first_free_side_and_any_side_when_none_is_free) {
  actor *a = robot(14, 0, {{0, 0}, {0, 6}}, 0, cat_eo);
  actor_step(a);
  actor_set_state(a, st_main);
  actor_step(a);  // a MAIN frame: the robot's own hit spheres are out
  obj_update_tree(a->model);
  // Walls: a hit sphere 3 from the robot (within 5) on a side blocks it; one 8 away does not.
  auto wall = [](vec3 at) {
    display_object *d = dlist_create_object(nullptr, nullptr, nullptr);
    d->position = at;
    d->hit.hittable = 1;
    d->hit.bounding_radius = 2;
    const vec3 zero{0, 0, 0};
    hit_event_add(d, &at, &zero, 1, 3, 0, 1, 1, &zero, 1.0f);
    return d;
  };
  const vec3 base = a->base.pos;
  const vec3 side_at[4] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}};  // the robot faces +z
  struct fall_case {
    float pitch, roll;
    std::vector<int> blocked;
    float far;  // the walls' distance
    int side;   // -1: any
  } cases[] = {
      {-10, -2, {}, 3, 0},     {-10, -2, {0}, 3, 3}, {-10, 2, {0}, 3, 1}, {10, -2, {2}, 8, 2},
      {-2, 10, {1}, 3, 0},     {-2, -10, {3, 0}, 3, -1},
  };
  for (const fall_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << " " << c.roll << " walls " << c.blocked.size());
    std::vector<display_object *> walls;
    for (int s : c.blocked)
      walls.push_back(wall({base.x + side_at[s].x * c.far, base.y + 2.5f, base.z + side_at[s].z * c.far}));
    a->slope[0] = c.pitch * kDeg;
    a->slope[1] = c.roll * kDeg;
    std::set<int> sides;
    for (int i = 0; i < 40; ++i) sides.insert(robot_fall_side(a));
    if (c.side >= 0) {
      EXPECT_EQ(sides, std::set<int>{c.side});
    } else {
      EXPECT_GT(sides.size(), 1u);  // a random side
    }
    for (display_object *d : walls) {
      hit_event_list_free(d);
      dlist_free_object(d);
    }
  }
}

TEST_F(robot_walk, a_destroyed_robot_falls_blows_up_and_is_deleted_when_its_fall_ends) {
  struct dead_case {
    int stage;
    bool falls;
  } cases[] = {{2, true}, {5, false}};
  for (const dead_case &c : cases) {
    SCOPED_TRACE(c.stage);
    game_get_flow()->stage_id = static_cast<int8_t>(c.stage);
    actor *a = robot(14, 0, {{0, 0}, {0, 6}}, 0, cat_eo);
    actor_step(a);
    actor_set_state(a, st_main);
    actor_step(a);
    obj_update_tree(a->model);
    fx_calls_clear();
    actor_set_state(a, st_dead);
    int frames = 0;
    std::set<std::string> played;
    while (a->state == st_dead && frames < 400) {
      actor_step(a);
      obj_update_tree(a->model);
      if (const motion_process *p = robot_work_of(a)->route.channel)
        if (p->current && p->current->motion) played.insert(p->current->motion->name);
      ++frames;
    }
    EXPECT_EQ(a->state, st_delete);
    int impacts = 0;
    for (int i = 0; i < fx_call_count(); ++i) impacts += std::string(fx_call_at(i)->name) == "impact";
    if (c.falls) {
      EXPECT_GE(frames, 100);  // the 100-frame fall plays out first
      EXPECT_TRUE(played.count("toe_fllbc") || played.count("toe_fllsd"));
      EXPECT_EQ(impacts, 5);  // two at the blast, three at the end
    } else {
      EXPECT_EQ(frames, 1);
      EXPECT_EQ(impacts, 2);
    }
    actor_reset_all();
  }
}

}  // namespace

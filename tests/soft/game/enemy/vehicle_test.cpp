// Vehicles on the real actor pass: slots, the wreck, hits and sounds (recorded sound library),
// routes and sway, and the kinds' schedules, targets and goals.
#include "../stage/actor_fixture.h"

#include "enemy/stage12.h"
#include "enemy/vehicle.h"
#include "enemy/vehicle_kinds.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "core/sound.h"
#include "gfx/camera.h"
#include "platform/sound/sound_record.h"
#include "stage/enemy_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks vehicle behaviour frame by frame, calling the vehicle functions directly instead of
// running the program. The fixture puts an actor on a route, runs vehicle_init and sets its state
// to MAIN; a test then steps it with vehicle_main or vehicle_dead, or calls a single routine, and
// reads back the actor, its vehicle slot, and the recorded sounds and effects. Stage id, area
// marker, camera pose and the number of playing players are global, so a test sets them before the
// calls that depend on them.
path_point point(float x, float y, float z, float yaw_deg = 0) {
  path_point p{};
  p.x = x, p.y = y, p.z = z;
  // Route angles are stored as whole steps with 4095 to the full turn, so 45 degrees becomes 512
  // and reads back as about 45.01. Angle checks on routes need a tolerance for this.
  p.ay = static_cast<uint16_t>(std::lround(yaw_deg / (360.0f / 4095.0f)));
  return p;
}

class vehicles : public actor_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    game_get_flow()->stage_id = 2;
    snd_set_attract_cycle(-1);
    sound_record_reset();
    // At 100 units from the origin the camera counts as far from a vehicle there, so tests about
    // nearness or aim must move it themselves.
    const pose cam{{0, 0, 100}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
  }
  void TearDown() override {
    game_get_flow()->stage_id = 0;
    actor_area()->area_marker = 0;
    actor_test::TearDown();
  }
  // A vehicle placement of a row on a route, through INIT into MAIN.
  actor *vehicle(int row, const std::vector<path_point> &route, int move = 0, int path_mode = 1,
                 int category = cat_eo, int speed = 0, bool point_angles = false) {
    // The actor keeps a bare pointer into this copy, so the copy must live as long as the fixture.
    // Growing points_ moves the inner vectors but leaves their point buffers in place, so earlier
    // actors' routes stay valid.
    points_.push_back(route);
    actor *a = spawn(category, row);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.path_mode = static_cast<uint8_t>(path_mode);
    a->placement.duration = static_cast<uint16_t>(speed);
    a->placement.keep_angles = point_angles;
    a->placement.path_count = static_cast<uint16_t>(route.size());
    a->path_points = route.empty() ? nullptr : points_.back().data();
    if (!route.empty()) a->base.pos = vec3{route[0].x, route[0].y, route[0].z};
    vehicle_init(a);
    a->state = st_main;
    return a;
  }
  // Stops as soon as the actor leaves MAIN, so n is an upper limit and the state that ended the
  // run is still there to check.
  static void frames(actor *a, int n) {
    for (int i = 0; i < n && a->state == st_main; ++i) vehicle_main(a);
  }
  // Sounds started, without those of the effects' own graded sounds (ids below 67).
  static std::vector<long> played() {
    std::vector<long> ids;
    // Ids 10 to 66 are dropped. Ids below 10 are kept because the nearness test passes 1, 2 and 3
    // as its own sound ids.
    for (const sound_call &c : sound_record_calls())
      if (c.op == "PlayAudioSub" && (c.a >= 67 || c.a < 10)) ids.push_back(c.a);
    return ids;
  }
  // A negative type counts the effect whatever its type; otherwise the fourth recorded argument
  // must equal it exactly.
  static int count_fx(const char *name, float type = -1) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      if (std::strcmp(fx_call_at(i)->name, name) == 0 && (type < 0 || fx_call_at(i)->a[3] == type)) ++n;
    return n;
  }
  // A player without a slot, a hit object or a linked hit counts as not hit, so the shot type is
  // read only when a hit is present.
  static bool hit_of_kind(int p, int kind) {
    const player_slot *s = player_get_slot(p);
    return s && s->hit_object && s->hit_object->hit.hit_prev && s->hit_object->hit.record.shot_type == kind;
  }
  std::vector<std::vector<path_point>> points_;
};

const std::vector<path_point> kLine = {point(0, 0, 0), point(0, 0, 1), point(0, 0, 2),
                                       point(0, 0, 3), point(0, 0, 4), point(0, 0, 5)};

TEST_F(vehicles, thirty_two_slots_then_none_and_a_vehicle_without_one_stays_idle) {
  // Taking the slots directly empties the pool, so the vehicle created below has to cope with
  // finding none.
  for (int i = 0; i < vehicle_slot_count; ++i) EXPECT_EQ(vehicle_slot_alloc(), i);
  EXPECT_EQ(vehicle_slot_alloc(), -1);
  actor *a = vehicle(0, kLine);
  EXPECT_EQ(a->category_slot, -1);
  frames(a, 5);
  EXPECT_EQ(a->base.pos.z, 0);
  EXPECT_EQ(a->state, st_main);
}

TEST_F(vehicles, the_wreck_bounces_only_for_act_no_0_and_ship_objects_end_at_once) {
  // fall_frames counts the calls after the explosion call up to the one that sets DELETE. For a
  // nonzero entry, bounces is a minimum; zero means that no bounce may occur.
  struct wreck_case {
    int row, fall_frames, bounces;
  } cases[] = {{0, 241, 2}, {3, 241, 0}, {20, 1, 0}};
  for (const wreck_case &c : cases) {
    SCOPED_TRACE(c.row);
    actor *a = vehicle(c.row, kLine);
    actor_set_state(a, st_dead);
    int n = 0, landings_up = 0;
    float prev_y = 0;
    bool rising = false;
    vehicle_dead(a);  // the explosion
    while (a->state == st_dead && n < 400) {
      vehicle_dead(a);
      ++n;
      const float y = a->base.pos.y;
      EXPECT_GE(y, 0.0f);
      // A bounce is a rise that starts from exactly y 0. The first counted call is left out
      // because the wreck also starts at 0, and its first throw upward would look like a bounce.
      if (y > prev_y && !rising && prev_y == 0 && n > 1) ++landings_up;
      rising = y > prev_y;
      prev_y = y;
    }
    EXPECT_EQ(n, c.fall_frames);
    EXPECT_EQ(a->state, st_delete);
    if (c.bounces) {
      EXPECT_GE(landings_up, c.bounces);
    } else {
      EXPECT_EQ(landings_up, 0);
    }
    if (c.row != 20) {
      EXPECT_NEAR(a->base.pos.y, 0.0f, 1e-4f);  // at rest on the ground
    }
    actor_reset_all();
  }
}

TEST_F(vehicles, wreck_sounds_follow_move_route_end_and_sound_order) {
  struct sound_case {
    int row, move;
    bool finished;
    int order;
    std::vector<long> want;
  } cases[] = {
      {0, 0, false, 0, {68}},       {20, 1, false, 1, {161, 68}}, {20, 2, true, 1, {217, 68}},
      {20, 2, false, 1, {219, 68}}, {20, 5, true, 0, {213, 68}},  {20, 6, false, 0, {215, 68}},
  };
  for (const sound_case &c : cases) {
    SCOPED_TRACE(c.move);
    actor *a = vehicle(c.row, kLine, c.move);
    vehicle_slot *v = vehicle_slot_of(a);
    v->route_done = c.finished;
    v->sound_order = static_cast<int16_t>(c.order);
    // Cleared after the vehicle is set up, so that only what wreck_explode itself starts is
    // compared.
    sound_record_clear();
    fx_calls_clear();
    wreck_explode(a);
    EXPECT_EQ(played(), c.want);
    // One impact of type 13 is due only for row 20 with an unfinished route and a MOVE other than
    // 1: here the unfinished MOVE 2 case and MOVE 6.
    EXPECT_EQ(count_fx("impact", 13), c.row == 20 && c.move != 1 && !c.finished ? 1 : 0);
    actor_reset_all();
  }
}

TEST_F(vehicles, vehicle_sounds_by_nearness_and_pan_by_screen_x) {
  EXPECT_EQ(vehicle_sound_pan(-5), 1);
  EXPECT_EQ(vehicle_sound_pan(640), 64);
  EXPECT_EQ(vehicle_sound_pan(1300), 127);
  actor *a = vehicle(0, kLine);
  // The far vehicle plays the third id, the middle one the second, and the nearest plays the first
  // and third together.
  const std::vector<long> want[3] = {{3}, {2}, {1, 3}};
  for (int near = 0; near < 3; ++near) {
    vehicle_slot_of(a)->near = static_cast<int16_t>(near);
    sound_record_clear();
    vehicle_sound(a, 1, 2, 3);
    EXPECT_EQ(played(), want[near]) << near;
  }
  // The camera's distance picks nearness each frame: far, within 15, within 3, far again.
  const float at[4] = {40, 10, 2, 40};
  const int expect[4] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    const pose cam{{0, 0, at[i]}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    // Nearness is measured from the world position, which is copied by hand here because
    // vehicle_main is called outside the actor pass.
    a->world_pos = a->base.pos;
    vehicle_main(a);
    EXPECT_EQ(vehicle_slot_of(a)->near, expect[i]) << at[i];
  }
}

TEST_F(vehicles, a_hit_without_a_gauge_kills_and_only_eo_vehicles_take_hits) {
  actor *car = vehicle(0, kLine);
  ASSERT_NE(vehicle_slot_of(car), nullptr);
  dlist_free_object(vehicle_slot_of(car)->gauge);
  // The slot must drop its pointer once the gauge is freed, or vehicle_hit would work on a
  // returned object instead of taking the path without a gauge.
  vehicle_slot_of(car)->gauge = nullptr;
  EXPECT_EQ(vehicle_hit(car), 1);
  actor *po = vehicle(0, kLine, 0, 1, cat_po);
  EXPECT_EQ(vehicle_hit(po), 0);
}

TEST_F(vehicles, hop_routes_step_two_points_and_loops_restart_at_point_2) {
  actor *a = vehicle(4, kLine, 0, 1);  // helicopter, MOVE 0: no loop
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    seen.push_back(route_hop(a));
    seen.push_back(a->path_index);
  }
  // Pairs of result and point index. The third hop would go from 4 to 6 but is held at 5, the last
  // point, and still returns 0; only the next call reports the end.
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 0, 4, 0, 5, 1, 5, 1, 5}));
  EXPECT_TRUE(vehicle_slot_of(a)->route_done);
  actor *l = vehicle(4, kLine, 1, 1);
  frames(l, 1);  // start: MOVE 1 loops
  for (int i = 0; i < 4; ++i) EXPECT_EQ(route_hop_loop(l), 0);
  EXPECT_EQ(l->path_index, 2);
  EXPECT_EQ(l->base.pos.z, 2.0f);
  actor *none = vehicle(4, {}, 0, 1);
  // With no points both ways of moving report the end at once, and route_drive overwrites the -1
  // with 0 frames left.
  EXPECT_EQ(route_hop(none), 1);
  float left = -1;
  EXPECT_EQ(route_drive(none, &left), 1);
  EXPECT_EQ(left, 0);
}

TEST_F(vehicles, drive_speed_heading_and_point_angles) {
  const std::vector<path_point> route = {point(0, 0, 0, 45), point(30, 0, 0, 45), point(30, 0, 30, 45)};
  // Speed 90 moves 3 units a frame and speed 0 falls back to 0.2, so the 30-unit first segment has
  // 10 or 150 frames left. The yaw is the direction of travel, 90, unless the points' own 45 is
  // kept.
  struct drive_case {
    int speed;
    bool point_angles;
    float step, yaw;
  } cases[] = {{0, false, 0.2f, 90}, {90, false, 3.0f, 90}, {90, true, 3.0f, 45}};
  for (const drive_case &c : cases) {
    actor *a = vehicle(4, route, 0, 0, cat_eo, c.speed, c.point_angles);
    float left = 0;
    EXPECT_EQ(route_drive(a, &left), 0);
    EXPECT_NEAR(a->base.pos.x, c.step, 1e-5f);
    EXPECT_NEAR(left, 30.0f / c.step, 1e-3f);
    EXPECT_NEAR(a->base.rot.y, c.yaw, 0.05f);
  }
  // Driving to the end: the last segment finishes the route.
  actor *a = vehicle(4, route, 0, 0, cat_eo, 900);
  int steps = 0;
  while (a->state == st_main && a->step != 2 && steps < 20) {
    frames(a, 1);
    ++steps;
  }
  EXPECT_EQ(a->step, 2);
  // Three points make two segments, and the counter must have passed both when step 2 is reached.
  EXPECT_EQ(a->point_counter, 2);
  EXPECT_TRUE(vehicle_slot_of(a)->route_done);
}

TEST_F(vehicles, the_spring_takes_the_short_way_round) {
  actor *a = vehicle(3, kLine);
  vehicle_slot *v = vehicle_slot_of(a);
  a->base.rot = vec3{359, 10, 1};
  a->base.pos.y = 1;
  // Three target angles, a target height, then a share of the gap to close for each. From 359 to 1
  // the gap is +2, so 0.3 of it gives 359.6; from 1 to 359 it is -2, giving 0.4. The zero share
  // leaves yaw at 10, and height goes from 1 to 0.8.
  const float spring[8] = {1, 200, 359, 0, 0.3f, 0, 0.3f, 0.2f};
  std::memcpy(v->spring, spring, sizeof spring);
  vehicle_spring_apply(a);
  EXPECT_NEAR(a->base.rot.x, 359.6f, 1e-3f);
  EXPECT_NEAR(a->base.rot.y, 10.0f, 1e-3f);
  EXPECT_NEAR(a->base.rot.z, 0.4f, 1e-3f);
  EXPECT_NEAR(a->base.pos.y, 0.8f, 1e-5f);
}

TEST_F(vehicles, a_straight_car_never_kicks_its_body_and_a_sliding_one_does) {
  actor *straight = vehicle(0, kLine, 0, 1);
  // The points keep a yaw of 90 while the route runs along +z, so this car moves at right angles
  // to where it faces.
  actor *sliding = vehicle(0, {point(0, 0, 0, 90), point(0, 0, 1, 90), point(0, 0, 2, 90), point(0, 0, 3, 90),
                               point(0, 0, 4, 90), point(0, 0, 5, 90)},
                           0, 1, cat_eo, 0, true);
  frames(straight, 3);
  frames(sliding, 3);
  EXPECT_EQ(vehicle_slot_of(straight)->body_osc.amp_a, 0.0f);
  EXPECT_EQ(vehicle_slot_of(straight)->sideways, 0.0f);
  EXPECT_NE(vehicle_slot_of(sliding)->body_osc.amp_a, 0.0f);
  // Only the size is checked, since the sign depends on the side it slides to.
  EXPECT_NEAR(std::fabs(vehicle_slot_of(sliding)->sideways), 0.08f, 1e-6f);
}

TEST_F(vehicles, a_move_2_car_crashes_at_its_route_end_and_shakes_stage_12_only_in_area_31) {
  struct crash_case {
    int stage, area, shakes;
  } cases[] = {{12, 31, 1}, {12, 30, 0}, {2, 31, 0}};
  for (const crash_case &c : cases) {
    game_get_flow()->stage_id = static_cast<int8_t>(c.stage);
    actor_area()->area_marker = static_cast<uint8_t>(c.area);
    // Run for each case so that the shake counted in the first one does not carry over into the
    // next.
    stage12_init();
    actor *a = vehicle(0, kLine, 2, 1);
    frames(a, 10);
    EXPECT_EQ(a->state, st_dead);
    EXPECT_EQ(stage12_state_get()->shakes, c.shakes);
    actor_reset_all();
  }
}

TEST_F(vehicles, the_turret_turns_90_degrees_in_36_frames) {
  actor *a = vehicle(3, {point(0, 0, 0)}, 0, 2);
  const pose cam{{10, 0, 0}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
  a->world_pos = a->base.pos;
  int n = 0;
  while (vehicle_slot_of(a)->turret_yaw < 90.0f && n < 100) {
    armcar_turret(a);
    ++n;
  }
  // The camera lies on +x, a yaw of 90 from the vehicle, so 36 frames means 2.5 degrees a frame.
  // The limit of 100 keeps a stuck turret from hanging the test.
  EXPECT_EQ(n, 36);
  EXPECT_FLOAT_EQ(vehicle_slot_of(a)->turret_yaw, 90.0f);
}

TEST_F(vehicles, armoured_car_fire_schedule_and_recoil) {
  struct schedule_case {
    int stage;
    float level;
    int shots;
  } cases[] = {{2, 1, 5}, {2, 2, 10}, {3, 1, 20}, {3, 2, 40}};
  for (const schedule_case &c : cases) {
    int n = 0;
    for (int s = 0; s < 240; ++s) n += armcar_fire_due(s, c.level, c.stage);
    // The 240 counts hold twice the table's figure: 10 shots on stage 2 at level 1. Doubling the
    // level doubles that, and stage 3 has four times stage 2's.
    EXPECT_EQ(n, 2 * c.shots) << c.stage << " " << c.level;
  }
  struct recoil_case {
    float yaw, pitch, roll;
  } recoil[] = {{0, 6, 0}, {-44, 6, 0}, {60, 3, 6}, {-80, 0, -6}, {110, -3, 6}, {-135, -6, 0}, {180, -6, 0}};
  for (const recoil_case &r : recoil) {
    float p = 0, ro = 0;
    armcar_recoil(r.yaw, &p, &ro);
    EXPECT_EQ(p, r.pitch) << r.yaw;
    EXPECT_EQ(ro, r.roll) << r.yaw;
  }
}

TEST_F(vehicles, gunship_guns_run_on_odd_counts_strictly_inside_their_window) {
  EXPECT_FALSE(gunship_window_open(0, 82));
  EXPECT_TRUE(gunship_window_open(0, 83));
  EXPECT_FALSE(gunship_window_open(0, 240));
  EXPECT_FALSE(gunship_window_open(7, 100));
  EXPECT_FALSE(gunship_window_open(-1, 100));
  std::vector<path_point> route;
  // Long enough that 300 frames of hopping two points at a time use about half of it, so the route
  // cannot end inside the gun window.
  for (int i = 0; i < 1200; ++i) route.push_back(point(0, 0, static_cast<float>(i)));
  actor *a = vehicle(18, route, 0, 1);
  player_set_count_playing(1);
  frames(a, 300);
  EXPECT_EQ(vehicle_slot_of(a)->gun_count, 79);  // odd counts 83..239
  EXPECT_EQ(a->step, 1);
  EXPECT_EQ(a->flags & af_shootable, 0u);
}

TEST_F(vehicles, gunship_targets_the_player_within_2_degrees_or_the_nearest) {
  actor *a = vehicle(18, kLine);
  a->base.rot.y = 0;
  player_set_count_playing(3);
  const vec3 muzzle{0, 0, 0};
  // In the first case the bearings are 45, about 1.1 and 0 degrees: player 1 wins over the better
  // aligned player 2 by coming earlier in the order. In the second they are 45, -26.6 and 16.7, so
  // player 2 is nearest. hits is 1 or 2 according to which rule chose.
  struct target_case {
    vec3 p0, p1, p2;
    int target, hits;
  } cases[] = {
      {{10, 0, 10}, {0.2f, 0, 10}, {0, 0, 10}, 1, 1},  // player 1 within 2 degrees comes first
      {{10, 0, 10}, {-5, 0, 10}, {3, 0, 10}, 2, 2},    // none: the nearest in angle
  };
  for (const target_case &c : cases) {
    player_set_position(0, &c.p0);
    player_set_position(1, &c.p1);
    player_set_position(2, &c.p2);
    int target = -2, hits = 0;
    gunship_pick_target(a, &muzzle, &target, &hits);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(hits, c.hits);
  }
  player_set_count_playing(0);
  int target = -2, hits = 0;
  gunship_pick_target(a, &muzzle, &target, &hits);
  EXPECT_EQ(target, -1);
}

TEST_F(vehicles, ship_goals_hit_the_players_by_move_and_buka) {
  EXPECT_EQ(ship_gravity_hp(1), 15);
  EXPECT_EQ(ship_gravity_hp(2), 20);
  EXPECT_EQ(ship_gravity_hp(3), 25);
  EXPECT_EQ(ship_gravity_hp(4), 30);
  struct goal_case {
    int move, buka, playing;
    std::vector<int> hit;  // players hit
    int kind;
  } cases[] = {
      {1, 0, 2, {0, 1}, 4}, {4, 0, 3, {0, 1, 2}, 2}, {5, 0, 4, {}, 2}, {5, 1, 4, {0}, 2},
      {5, 4, 4, {3}, 2},    {5, 4, 2, {}, 2},        {5, 5, 4, {}, 2}, {6, 1, 4, {}, 2},
  };
  for (const goal_case &c : cases) {
    SCOPED_TRACE(c.move * 10 + c.buka);
    player_set_count_playing(c.playing);
    fx_calls_clear();
    actor *a = vehicle(20, {point(0, 0, 0), point(0, 0, 1)}, c.move, 1);
    a->placement.buka = static_cast<uint8_t>(c.buka);
    frames(a, 5);
    EXPECT_EQ(a->state, st_dead);
    for (int p = 0; p < 4; ++p) {
      const bool want = std::find(c.hit.begin(), c.hit.end(), p) != c.hit.end();
      EXPECT_EQ(hit_of_kind(p, c.kind), want) << p;
    }
    if (c.move == 1) {
      EXPECT_EQ(count_fx("impact", 20), 4);
    }
    if (c.move == 4) {
      // Three are playing in this case, so the object carries 25 points, 10 plus 5 for each
      // player.
      EXPECT_EQ(a->hit_points, ship_gravity_hp(c.playing));
    }
    actor_reset_all();
  }
}

TEST_F(vehicles, the_first_approach_sound_is_212_and_every_later_one_216) {
  ship_approach_count_set(0);
  EXPECT_EQ(ship_approach_sound(), 212);
  EXPECT_EQ(ship_approach_sound(), 216);
  EXPECT_EQ(ship_approach_sound(), 216);
  EXPECT_EQ(ship_approach_count(), 3u);
  // The tank body's own approach sound never plays once the count has moved.
  std::vector<path_point> route;
  for (int i = 0; i < 40; ++i) route.push_back(point(0, 0, static_cast<float>(i)));
  actor *t = vehicle(5, route, 0, 1);
  sound_record_clear();
  frames(t, 30);
  for (long id : played()) EXPECT_NE(id, 212);
  // The count outlives the actors, so it is put back to 0 for tests that follow.
  ship_approach_count_set(0);
}

TEST_F(vehicles, the_tank_follower_goes_when_its_record_is_reused) {
  actor *t = vehicle(5, kLine, 0, 1);
  frames(t, 2);  // spawn, then drive
  display_object *follower = nullptr;
  // The tank gives no handle to its follower, so it is found in the display lists by its update
  // function.
  for (dlist_header *h = dlist_get_first_list(); h && !follower; h = h->next)
    for (display_object *d = h->first; d; d = d->next)
      if (d->update == tankbody_follow) follower = d;
  ASSERT_NE(follower, nullptr);
  t->world_pos = t->base.pos;
  EXPECT_EQ(tankbody_follow(follower), 0);
  EXPECT_EQ(follower->position.z, t->base.pos.z);
  // The record is freed and taken by another placement.
  const uint32_t first = t->placement.first_point;
  actor_zero_fill(t);
  t->used = 1;
  // The record is marked used again and differs in its first point, so the follower must compare
  // that value; the used flag alone would keep it attached to a stranger.
  t->placement.first_point = first + 7;
  EXPECT_EQ(tankbody_follow(follower), 1);
}

}  // namespace

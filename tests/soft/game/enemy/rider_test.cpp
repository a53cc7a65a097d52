// Riders on the kit's vehicle "car1" (sockets "S_HUMAN" and "S_FRIEND") with human figures whose
// motions come from the kit's own files.
#include "../stage/actor_fixture.h"

#include "core/fatal.h"
#include "enemy/rider_local.h"
#include "gfx/camera.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/object.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "tests/soft/game/stage/kit_types.h"

#include <string>

namespace {

class riders : public actor_test {
protected:
  actor *car = nullptr;
  void SetUp() override {
    actor_test::SetUp();
    fatal_reset_for_tests();
    gfx_init_cameras();
    ASSERT_TRUE(kit_types::load({"ENEMY00", "car1", "man1"}));
    const pose cam{{0, 3, -20}, {0, 0, 0}};  // a little above the riders: the forward aim
    gfx_set_camera_pose(&cam, camera_id{0});
    car = spawn(cat_eo, 7);
    car->placement.id = 40;
    car->state = st_main;
    car->model = obj_create_by_type("car1");
    ASSERT_NE(car->model, nullptr);
    obj_update_tree(car->model);
  }
  void TearDown() override {
    actor_test::TearDown();
    load_reset_objects();
    fatal_reset_for_tests();
  }
  actor *rider(int move, int leader_id = 40, const char *type = "ENEMY00") {
    actor *a = spawn(cat_er, 68);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.buka = static_cast<uint8_t>(leader_id);
    a->model = obj_create_by_type(type);
    rider_init(a);
    return a;
  }
};

TEST_F(riders, the_attack_script_is_picked_by_pitch) {
  const rider_aim *rifle = rider_attack_table(1);
  const rider_aim *rpg = rider_attack_table(2);
  struct row {
    const rider_aim *table;
    float pitch;
    int index;
  } rows[] = {{rifle, -80, 0}, {rifle, -45, 1}, {rifle, -10, 2}, {rifle, 10, 3},
              {rifle, 59, 4},  {rifle, 90, 4},  {rpg, -50, 0},   {rpg, 44, 2}, {rpg, 80, 2}};
  for (const row &r : rows) EXPECT_EQ(rider_pick_script(r.table, r.pitch), r.table[r.index].script) << r.pitch;
  EXPECT_EQ(rider_pick_script(nullptr, 0), nullptr);
  EXPECT_EQ(rider_attack_table(0), nullptr);
}

TEST_F(riders, a_rider_without_its_leader_or_socket_or_form_is_deleted_at_once) {
  EXPECT_EQ(rider(1, 41)->state, st_delete);  // no actor has id 41
  actor *bare = spawn(cat_eo, 7);  // a leader whose model lacks the socket
  bare->placement.id = 42;
  bare->state = st_main;
  bare->model = obj_create_by_type("man1");
  EXPECT_EQ(rider(1, 42)->state, st_delete);
  EXPECT_EQ(rider(4)->state, st_delete);
  actor *ok = rider(1);
  EXPECT_EQ(ok->state, st_wait);
  EXPECT_EQ(ok->leader, car);
  EXPECT_EQ(ok->placement.delete_cond, del_next);
}

TEST_F(riders, riflemen_fire_passes_of_three_and_rpg_gunners_one_rocket_then_pause) {
  for (int move : {1, 2}) {
    SCOPED_TRACE(move);
    actor *a = rider(move);
    a->state = st_main;
    rider_record *r = actor_work<rider_record>(a);
    int shots = 0, frames = 0;
    while (a->step != 2 && frames < 600) {
      const int before = dlist_free_object_count();
      rider_main(a);
      obj_update_tree(car->model);
      if (dlist_free_object_count() < before) ++shots;  // a shot (and its flash) left the pool
      ++frames;
    }
    ASSERT_EQ(a->step, 2);
    if (move == 2) {
      EXPECT_EQ(shots, 1);
      EXPECT_GE(r->pause, 60);
      EXPECT_LE(r->pause, 149);
    } else {
      EXPECT_TRUE(shots == 9 || shots == 12) << shots;
      EXPECT_GE(r->pause, 30);
      EXPECT_LE(r->pause, 89);
    }
    actor_delete(a);
  }
}

TEST_F(riders, a_passengers_kill_is_its_leaders_and_the_dead_rider_lands_and_leaves_the_screen) {
  actor *a = rider(0);
  ASSERT_EQ(a->state, st_wait);
  a->state = st_main;
  actor_set_shot_kill(a, 2);
  actor_set_state(a, st_dead);
  rider_dead(a);
  EXPECT_EQ(kill_player(car->kill_record), 2);
  EXPECT_EQ(a->leader, nullptr);
  EXPECT_EQ(a->step, 1);
  for (int i = 0; i < 200 && a->step == 1; ++i) rider_dead(a);
  EXPECT_EQ(a->step, 2);  // on the ground (or no ground under it)
  rider_dead(a);          // the kit's camera sees nothing here: off screen
  EXPECT_EQ(a->state, st_delete);
}

// A passenger's markers leave the live part table alone: it may ride a boss whose parts are in play.
TEST_F(riders, a_passenger_keeps_the_bosss_live_part_table) {
  part_table *t = parts_table_build(13);
  t->state[3].hit_points = 7;
  t->total_hp = 7;
  actor *a = rider(0);
  ASSERT_EQ(a->state, st_wait);
  EXPECT_EQ(parts_table()->set, 13);
  EXPECT_EQ(parts_table()->state[3].hit_points, 7);
  EXPECT_EQ(parts_body_hp(parts_table()), 7);
}

TEST_F(riders, a_crash_throws_riders_and_plain_figures_beside_it_and_they_stay) {
  actor *r = rider(1);
  actor *near = spawn(cat_pr, 0);  // a plain figure: its record opens with the thrown state too
  near->state = st_main;
  near->model = obj_create_by_type("man1");
  obj_update_tree(near->model);
  actor *far = spawn(cat_pr, 0);
  far->state = st_main;
  far->model = obj_create_by_type("man1");
  obj_set_pos_rot(far->model, 10, 0, 0, 0, 0, 0);
  obj_update_tree(far->model);
  rider_throw_off(car);
  EXPECT_EQ(r->state, st_dead);
  EXPECT_EQ(r->on_dead, rider_thrown);
  EXPECT_EQ(near->state, st_dead);
  EXPECT_EQ(near->on_dead, rider_thrown);
  EXPECT_EQ(far->state, st_main);
  for (int i = 0; i < 300; ++i) rider_thrown(near);
  EXPECT_EQ(near->step, 2);
  EXPECT_EQ(near->state, st_dead);  // a thrown figure stays on the ground
}

}  // namespace

// Soldiers on the real model objects and motion system with the kit's soldier model and motions.
#include "enemy/enemy.h"
#include "enemy/soldier_local.h"

#include "core/fatal.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/matrix_stack.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "tests/soft/game/stage/kit_types.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture that clears any motion links another fixture installed, so the soldiers are not driven
// by a scripted player here. The path points belong to the fixture and actors keep a pointer to
// them, which is why the tear-down resets the actors before the fixture goes.
class soldier_real : public ::testing::Test {
protected:
  path_point points[3]{};

  void SetUp() override {
    mtx_init_dispatch();
    mtx_stack_reset();
    // A fixed seed makes the random draws the same on every run, so the frame limits below stay
    // meaningful.
    rnd_seed(99);
    dlist_init();
    actor_reset_all();
    player_set_count_playing(1);
    game_get_flow()->stage_id = 1;
    soldier_set_motion_links(nullptr);
    *campath_script_state() = campath_state{0, 0, 0.0f, 0, {}, nullptr, 0, 0};
    pose cam{};
    gfx_set_camera_pose(&cam, camera_id{0});
    fatal_reset_for_tests();
    // A fatal failure in the set-up keeps the test body from running, so no soldier is spawned
    // without its model type loaded.
    ASSERT_TRUE(kit_types::load({"ENEMY00"}, true));
    const float z[3] = {20, 12, 8};
    for (int i = 0; i < 3; ++i) points[i].z = z[i];
  }
  void TearDown() override {
    actor_reset_all();
    dlist_init();
    load_reset_objects();
    fatal_reset_for_tests();
  }

  actor *spawn(int row, int move) {
    actor *a = actor_alloc();
    a->used = 1;
    a->category = a->placement.category = cat_er;
    a->placement.act_no = static_cast<uint8_t>(row);
    a->placement.move = static_cast<uint8_t>(move);
    a->placement.delete_cond = del_notdel;
    // Must match the length of points, since the actor sees a bare pointer.
    a->placement.path_count = 3;
    a->path_points = points;
    a->hit_points = 1;
    a->base.pos = vec3{0, 0, 20};
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->model = obj_create_by_type("ENEMY00");
    actor_kind_install(a, row);
    return a;
  }
  // Returns how many frames ran before the one that reached the step, so 0 is a success and -1
  // means the limit passed. The state is checked too, because the step number alone could match
  // before MAIN. Each actor step is followed by the model update, one pair per frame.
  static int run_to_step(actor *a, int step, int limit) {
    for (int f = 0; f < limit; ++f) {
      actor_step(a);
      obj_update_tree(a->model);
      if (a->step == step && a->state == st_main) return f;
    }
    return -1;
  }
};

TEST_F(soldier_real, FootAndCoverSoldiersReachTheirAttackCycles) {
  actor *foot = spawn(0, 0);
  ASSERT_NE(foot->model, nullptr);
  EXPECT_GE(run_to_step(foot, 3, 400), 0);
  EXPECT_NEAR(foot->base.pos.z, 8.0f, 1e-3f);  // at its last point

  actor *cover = spawn(6, 1);
  ASSERT_NE(cover->model, nullptr);
  EXPECT_GE(run_to_step(cover, 3, 400), 0);
}

TEST_F(soldier_real, ASideStepMovesTheSoldierByItsRootTrack) {
  actor *a = spawn(6, 1);  // cover: "out_side_l" carries it sideways
  ASSERT_NE(a->model, nullptr);
  actor_step(a);  // INIT
  actor_step(a);  // WAIT, then the first MAIN frame: the peek or the side step starts
  // Taken after the first MAIN frame, so only travel from the following ten frames counts.
  const float x0 = a->base.pos.x;
  for (int f = 0; f < 10; ++f) {
    actor_step(a);
    obj_update_tree(a->model);
  }
  EXPECT_GT(std::fabs(a->base.pos.x - x0), 0.05f);
}

}  // namespace

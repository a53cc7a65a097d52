// Stage 8: the exits by missiles stopped or not, the incoming missile's shape, marker and arrival,
// and the salvo's launch frames and carrier test.
#include "stage_script_fixture.h"

#include "enemy/stage8_local.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/object.h"
#include "platform/sound/sound_record.h"
#include "stage/enemy_set.h"

#include <vector>

namespace {

class stage8 : public stage_script_test {
protected:
  void SetUp() override {
    actor_test::SetUp();
    begin(8);
    gfx_init_cameras();
    stage8_init();
    at(0, 0, 1, 50);
  }
  // The route begins at z -10 and runs 0.1 further down per point, to -29.9 with 200 points.
  // spawn_path is set before the init and decides later whether the missile counts as one that got
  // through.
  actor *missile(int spawn_path, int move, int points = 200) {
    actor *a = spawn(cat_eo, 27);
    pts_.emplace_back(points, path_point{});
    for (int i = 0; i < points; ++i) pts_.back()[i].z = -10.0f - i * 0.1f;
    a->path_points = pts_.back().data();
    a->placement.path_count = static_cast<uint16_t>(points);
    a->placement.path_mode = 1;
    a->placement.move = static_cast<uint8_t>(move);
    a->spawn_path_id = static_cast<int16_t>(spawn_path);
    incoming_missile_init(a);
    a->state = st_main;
    return a;
  }
  // One inner vector per missile: when the outer one grows, the inner ones are moved and keep
  // their buffers, so the path pointers of earlier missiles stay valid.
  std::vector<std::vector<path_point>> pts_;
};

TEST_F(stage8, exit_2_when_the_objects_are_down_and_3_when_a_missile_got_through) {
  struct exit_case {
    bool through;
    int exit;
    int cleared;
  } cases[] = {{false, 2, 1}, {true, 3, 0}};
  for (const exit_case &c : cases) {
    SCOPED_TRACE(c.exit);
    begin(8);
    stage8_init();
    // On path 0 with no missile yet, the stage must not take the empty field for a win, so phase
    // stays 0.
    at(0, 0, 5, 50);
    stage8_frame();
    EXPECT_EQ(stage8_get()->phase, 0);
    actor *m = missile(1, 1);
    at(1, 1, 5, 50);
    // The two ways a missile can finish: it gets through, or it is removed as if shot down. The
    // first leads to exit 3 and an uncleared stage, the second to exit 2.
    if (c.through) stage8_missile_through(m);
    else actor_delete(m);
    stage8_frame();
    EXPECT_EQ(stage8_get()->phase, 2);
    EXPECT_EQ(stage8_get()->exit_path, c.exit);
    // The marker of the chosen exit path gives phase 3, and the stage ends one frame later in both
    // cases.
    at(c.exit, 2, 5, 0);
    stage8_frame();
    EXPECT_EQ(stage8_get()->phase, 3);
    stage8_frame();
    EXPECT_EQ(game_get_stage_cleared(), c.cleared);
    EXPECT_EQ(game_get_stage_end(), 1);
    actor_reset_all();
  }
}

TEST_F(stage8, only_missiles_of_path_1_get_through) {
  actor *a = missile(2, 1);
  stage8_missile_through(a);
  EXPECT_EQ(stage8_get()->got_through, 0);
  // With another stage id even a path 1 missile is ignored; the same missile counts once the id is
  // 8 again.
  game_get_flow()->stage_id = 9;
  actor *b = missile(1, 1);
  stage8_missile_through(b);
  EXPECT_EQ(stage8_get()->got_through, 0);
  game_get_flow()->stage_id = 8;
  stage8_missile_through(b);
  EXPECT_EQ(stage8_get()->got_through, 1);
}

TEST_F(stage8, the_hit_shape_grows_as_the_missile_nears) {
  EXPECT_FLOAT_EQ(incoming_missile_scale(60), 1.0f);
  EXPECT_FLOAT_EQ(incoming_missile_scale(50), 1.0f);
  // The values fit 0.5 plus a hundredth of the argument, held at 1.0 from 50 on: 30 gives 0.5 +
  // 0.3 = 0.8.
  EXPECT_FLOAT_EQ(incoming_missile_scale(30), 0.8f);
  EXPECT_FLOAT_EQ(incoming_missile_scale(0), 0.5f);
}

TEST_F(stage8, the_marker_shows_after_10_frames_within_40_and_leaving_the_screen_is_through) {
  at(1, 1, 5, 50);
  actor *a = missile(1, 1);
  const pose near_cam{{0, 0, 20}, {0, 0, 0}};  // 30 units from the missile
  gfx_set_camera_pose(&near_cam, camera_id{0});
  int first = -1;
  for (int f = 0; f < 20 && a->state == st_main; ++f) {
    incoming_missile_main(a);
    if (first < 0 && (a->flags & af_weak_marker)) first = f;
  }
  EXPECT_EQ(first, 10);  // the 11th counted frame
  // The camera turned away: the missile is behind it and gets through.
  const pose past{{0, 0, -40}, {0, 0, 0}};
  // From z -40, looking the same way as before, the whole route lies behind the camera.
  gfx_set_camera_pose(&past, camera_id{0});
  for (int f = 0; f < 5 && a->state == st_main; ++f) incoming_missile_main(a);
  EXPECT_EQ(a->state, st_delete);
  EXPECT_EQ(stage8_get()->got_through, 1);
}

TEST_F(stage8, salvo_missiles_launch_after_their_frames_and_die_with_their_carrier) {
  const salvo_row *rows = salvo_table();
  int n = 0, up = 0;
  // The table ends at a row without a pod, so n counts the rows before it.
  for (; rows[n].pod; ++n) up += rows[n].up;
  EXPECT_EQ(n, 20);
  EXPECT_EQ(up, 8);
  struct carrier_case {
    const char *what;
    int path;
    bool reused;
    // frame is the camera's frame for the single update; alive and flying are the counts expected
    // after it. A missile leaves only once its row's frame has passed: none at 185, one at 186.
    int frame, alive, flying;
  } cases[] = {
      {"waiting on the pods", 0, false, 185, 20, 0},
      {"the first row leaves after frame 185", 0, false, 186, 20, 1},
      {"rows up to frame 201 are away", 0, false, 202, 20, 12},
      {"the camera left path 0", 1, false, 186, 0, 0},
      {"the carrier's record was reused", 0, true, 186, 0, 0},
  };
  for (const carrier_case &c : cases) {
    SCOPED_TRACE(c.what);
    dlist_init();
    actor_reset_all();
    actor *carrier = spawn(cat_eo, 25);
    carrier->model = obj_alloc();  // no type: no pods, the missiles keep their places
    carrier->placement.identity = 7;
    at(0, 0, 1, 50);
    salvo_create(carrier);
    EXPECT_EQ(salvo_count(), 20);
    // Changed after the salvo was created with identity 7, so the missiles find the same record
    // holding a different actor and must go, just as they do when the camera leaves path 0.
    if (c.reused) carrier->placement.identity = 8;
    at(c.path, 0, c.frame, 50);
    dlist_update();
    EXPECT_EQ(salvo_count(), c.alive);
    EXPECT_EQ(salvo_flying(), c.flying);
    // The test allocated the model, so it frees it and clears the pointer before the next pass
    // resets the actors.
    obj_delete(carrier->model);
    carrier->model = nullptr;
  }
}

}  // namespace

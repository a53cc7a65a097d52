// The stage-12 helicopter and the robots on the real actor pass: the helicopter marks its child
// actor every frame, and where the helicopter's and the robots' tracers strike, by the area
// frame's low bits, the height of the point and its distance from the camera.
#include "../stage/actor_fixture.h"

#include "enemy/robot.h"
#include "enemy/stage12.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"

#include <cstring>
#include <vector>

namespace {

class last_bosses : public actor_test {
 protected:
  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    const pose cam{{0, 0, 0}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    area_progress_reset();
    game_get_flow()->stage_id = 12;
    player_set_count_playing(4);
    stage12_init();
    at(18, 0);
  }
  void TearDown() override {
    at(0, 0);
    game_get_flow()->stage_id = 0;
    actor_test::TearDown();
  }
  static void at(int area, int frame) {
    actor_area()->area_marker = static_cast<uint8_t>(area);
    campath_set_area_frames(frame);
    campath_script_state()->distance = 50.0f;
  }
  static int count_fx(const char *name, float type = -1) {
    int n = 0;
    for (int i = 0; i < fx_call_count(); ++i)
      if (std::strcmp(fx_call_at(i)->name, name) == 0 && (type < 0 || fx_call_at(i)->a[3] == type)) ++n;
    return n;
  }
  std::vector<path_point> route_ = std::vector<path_point>(100);
};

TEST_F(last_bosses, the_helicopter_marks_its_child_actor_every_frame) {
  actor *heli = spawn(cat_eo, 22);
  heli->placement.path_mode = 1;
  heli->placement.path_count = static_cast<uint16_t>(route_.size());
  heli->path_points = route_.data();
  heli->on_init(heli);
  heli->state = st_main;
  heli->on_main(heli);  // no child: nothing to mark
  actor *gunner = spawn(cat_nr, 68);
  actor_attach(gunner, heli);
  for (int f = 1; f <= 3; ++f) {
    gunner->flag_byte = 0;
    at(18, f);
    heli->on_main(heli);
    EXPECT_EQ(gunner->flag_byte, 1) << "frame " << f;
  }
}

TEST_F(last_bosses, the_helicopters_tracers_strike_by_the_area_frame_height_and_distance) {
  struct row {
    int frame;
    float height, distance;
    int shakes, impacts17, impacts22, sounds, lens_dust, cloud;
  };
  // Bit 3 clear shakes; bit 1 set: on the ground impacts 17 and 22 (and a second shake within
  // 5), in the air impact 22 (lens dust within 1 on odd frames); bit 1 clear: a cloud within 1
  // on odd frames.
  const row rows[] = {
      {2, 0.5f, 3.0f, 2, 1, 1, 1, 0, 0}, {2, 0.5f, 6.0f, 1, 1, 1, 1, 0, 0}, {10, 0.5f, 3.0f, 1, 1, 1, 1, 0, 0},
      {3, 2.0f, 0.5f, 1, 0, 1, 1, 1, 0}, {2, 2.0f, 0.5f, 1, 0, 1, 1, 0, 0}, {1, 2.0f, 0.5f, 1, 0, 0, 0, 0, 1},
      {9, 0.5f, 0.5f, 0, 0, 0, 0, 0, 1}, {1, 0.5f, 3.0f, 1, 0, 0, 0, 0, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "frame " << r.frame << " height " << r.height << " distance " << r.distance);
    at(18, r.frame);
    fx_calls_clear();
    const int before = stage12_state_get()->shakes;
    heli12_tracer_strike(vec3{r.distance, r.height, 0}, r.distance);
    EXPECT_EQ(stage12_state_get()->shakes - before, r.shakes);
    EXPECT_EQ(count_fx("impact", 17), r.impacts17);
    EXPECT_EQ(count_fx("impact", 22), r.impacts22);
    EXPECT_EQ(count_fx("lens_dust"), r.lens_dust);
    EXPECT_EQ(count_fx("cloud_puff"), r.cloud);
  }
}

TEST_F(last_bosses, the_robots_tracers_strike_on_frames_with_bit_1_only) {
  const struct {
    int frame;
    float distance;
    int impacts11, lens_dust;
  } rows[] = {{2, 5.0f, 1, 0}, {3, 0.5f, 0, 1}, {1, 5.0f, 0, 0}, {4, 0.5f, 0, 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message() << "frame " << r.frame << " distance " << r.distance);
    at(26, r.frame);
    fx_calls_clear();
    robot_tracer_strike(vec3{r.distance, 0, 0}, r.distance);
    EXPECT_EQ(count_fx("impact", 11), r.impacts11);
    EXPECT_EQ(count_fx("lens_dust"), r.lens_dust);
    EXPECT_EQ(fx_call_count(), r.impacts11 + r.lens_dust);
  }
}

}  // namespace

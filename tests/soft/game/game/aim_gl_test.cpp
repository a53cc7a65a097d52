// The aim across both screens: the ray against the projection, and on GL (Mesa, headless) boxes
// placed on the aim rays of sights on screen 0, on screen 1 and at the seam are drawn under those
// sights, with the screen gap off and on, and a shot along the ray strikes each box's hit sphere;
// the other way round, a shot through the screen point of each of a boss's part spheres strikes
// that part. PNGs of both screens are kept.
#include "gallery_fixture.h"

#include "game/player_control.h"
#include "gfx/display.h"
#include "gfx/model_files.h"
#include "stage/hit.h"

namespace {

// The camera update's two-screen lenses (shifts -1 and +1) and the screen gap.
void two_screen_lenses(int gap) {
  gfx_set_screen_x_offset(0, 0);
  gfx_set_screen_x_offset(1, 0);
  gfx_set_camera_lens(40.0f, -1.0f, camera_id{0});
  gfx_set_camera_lens(40.0f, 1.0f, camera_id{8});
  gfx_set_screen_x_offset(0, gap);
  gfx_set_screen_x_offset(1, -gap);
}

// Without the gap a point on the ray of a sight position projects to where that sight is drawn,
// on screen 0, on screen 1 and at the seam (with the gap the projection's place differs from
// where GL draws: the GL case below).
TEST(Aim, ThePointOnTheRayProjectsUnderTheSight) {
  mtx_init_dispatch();
  gfx_init_cameras();
  two_screen_lenses(0);
  const pose poses[] = {{{0, 1.6f, 0}, {0, 0, 0}}, {{2, 1, -3}, {0.1f, 0.7f, 0}}};
  for (const pose &cam : poses) {
    gfx_set_camera_pose(&cam, camera_id{0});
    for (int x : {5, 320, 639, 640, 641, 960, 1275})
      for (int y : {10, 240, 470}) {
        vec3 d{};
        player_aim_ray(&cam, static_cast<float>(x), static_cast<float>(y), &d);
        const vec3 p{cam.pos.x + 40 * d.x, cam.pos.y + 40 * d.y, cam.pos.z + 40 * d.z};
        int px = 0, py = 0;
        gfx_world_to_screen(0, &p, &px, &py);
        EXPECT_NEAR(px, x, 1.5) << x << "," << y;
        EXPECT_NEAR(py, y, 1.5) << x << "," << y;
      }
  }
}

class aim_gl : public effect_gl {
 protected:
  // One pose on both screens.
  void two_screens(const pose &p, int gap) {
    two_screen_lenses(gap);
    eye_[0] = eye_[1] = p;
    place_cameras();
  }
};

TEST_F(aim_gl, BoxesOnTheRaysAreDrawnUnderTheSightsAndStruck) {
  const pose cam{{0, 1.6f, 0}, {0, 0, 0}};
  const int sights[][2] = {{120, 200}, {600, 300}, {640, 240}, {700, 120}, {1180, 400}};
  for (int gap : {0, -8}) {
    two_screens(cam, gap);
    render(1, &empty_);
    std::vector<display_object *> boxes;
    for (const auto &s : sights) {
      vec3 d{};
      player_aim_ray(&cam, static_cast<float>(s[0]), static_cast<float>(s[1]), &d);
      display_object *o = dlist_create_object(nullptr, nullptr, fx_draw_model_object);
      ASSERT_NE(o, nullptr);
      dlist_set_list(o, 0x28100000);
      o->flags &= ~dobj_frustum_test;
      o->model = mdl_find_model("GUNS", "GUN_BOX");
      o->position = {cam.pos.x + 12 * d.x, cam.pos.y + 12 * d.y, cam.pos.z + 12 * d.z};
      o->scale = {0.25f, 0.25f, 0.25f};
      o->hit.hittable = 1;
      o->hit.bounding_radius = 0.3f;
      const vec3 rot{}, size{0.25f, 0.25f, 0.25f};
      hit_event_add(o, &o->position, &rot, 1, 3, 2, 1, 0, &size, 0.3f);
      boxes.push_back(o);
    }
    std::vector<std::vector<uint8_t>> shot;
    render(1, &shot, gap ? "aim_gap_on" : "aim_gap_off");
    for (size_t k = 0; k < boxes.size(); ++k) {
      const int x = player_sight_screen_x(sights[k][0]), y = sights[k][1];
      const int screen = x < 640 ? 0 : 1, sx = x < 640 ? x : x - 640;
      // A third of the pixels within 3 of the sight on its screen show the box (its checker has
      // dark cells).
      int drawn = 0, seen = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
          if (sx + dx >= 0 && sx + dx < 640 && ++seen)
            drawn += !near_rgb(rgb_at(shot[static_cast<size_t>(screen)], sx + dx, y + dy),
                             rgb_at(empty_[static_cast<size_t>(screen)], sx + dx, y + dy), 20);
      EXPECT_GT(3 * drawn, seen) << "gap " << gap << ": no box under the sight at " << sights[k][0] << "," << y;
      // A shot along the ray strikes the box.
      vec3 d{};
      player_aim_ray(&cam, static_cast<float>(sights[k][0]), static_cast<float>(y), &d);
      const vec3 step{d.x * 20, d.y * 20, d.z * 20};
      vec3 at{};
      EXPECT_EQ(hit_sweep_test(nullptr, nullptr, &cam.pos, &step, 0, 1, 0, &at, nullptr, nullptr, nullptr), 1);
      EXPECT_LT(std::fabs(at.x - boxes[k]->position.x) + std::fabs(at.z - boxes[k]->position.z), 0.5f) << k;
    }
    for (display_object *o : boxes) dlist_free_object(o);
  }
}

// As the rig aims at a boss: each part sphere's centre projected to the sight position, then a
// player's shot along that sight's ray strikes that part (its joint recorded), on screen 0, on
// screen 1 and at the seam, from a level and a turned camera (the gap off: with it the projection's
// place is not the sight's, see above).
TEST_F(aim_gl, AShotThroughAPartsScreenPointStrikesThatPart) {
  const pose poses[] = {{{0, 1.6f, 0}, {0, 0, 0}}, {{2, 1, -3}, {0.1f, 0.7f, 0}}};
  for (const pose &cam : poses) {
    two_screens(cam, 0);
    display_object *boss = dlist_create_object(nullptr, nullptr, nullptr);
    ASSERT_NE(boss, nullptr);
    dlist_set_list(boss, 0x28100000);
    boss->position = {cam.pos.x, cam.pos.y, cam.pos.z};
    boss->hit.hittable = 1;
    boss->hit.bounding_radius = 40;
    // Parts 0..6 across both screens' views, 10 to 14 units out.
    std::vector<vec3> parts;
    for (int k = 0; k < 7; ++k) {
      vec3 d{};
      player_aim_ray(&cam, 40.0f + 200.0f * static_cast<float>(k), 60.0f + 60.0f * static_cast<float>(k), &d);
      const float r = 10 + static_cast<float>(k % 3) * 2;
      parts.push_back({cam.pos.x + r * d.x, cam.pos.y + r * d.y, cam.pos.z + r * d.z});
      const vec3 rot{}, size{0.15f, 0.15f, 0.15f};
      hit_event_add(boss, &parts.back(), &rot, 1, 3, 1, 1, k, &size, 0.15f);
    }
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(testing::Message() << "pose " << cam.pos.x << " part " << k);
      int x = 0, y = 0;
      ASSERT_EQ(gfx_world_to_screen(0, &parts[static_cast<size_t>(k)], &x, &y), 1);
      vec3 d{};
      player_aim_ray(&cam, static_cast<float>(x), static_cast<float>(y), &d);
      const vec3 step{d.x * 30, d.y * 30, d.z * 30};
      boss->hit.record.joint = 255;
      EXPECT_EQ(hit_sweep_test(nullptr, nullptr, &cam.pos, &step, 0, shot_type_player, 0, nullptr, nullptr, nullptr,
                               nullptr),
                1)
          << "sight " << x << "," << y;
      EXPECT_EQ(boss->hit.record.joint, k) << "sight " << x << "," << y;
    }
    dlist_free_object(boss);
  }
}

}  // namespace

// Cameras against hand-computed values: frustum, lens shift, field of view, clip distances,
// screen offsets, overrides and the projection to screen pixels.
#include "render_fixture.h"

#include "gfx/camera.h"
#include "gfx/xform.h"

#include <cmath>
#include <type_traits>

namespace {

// Screen and camera indices cannot be swapped with the values beside them, nor with each other.
static_assert(std::is_invocable_v<decltype(gfx_set_screen_fov), float, screen_id>);
static_assert(!std::is_invocable_v<decltype(gfx_set_screen_fov), screen_id, float>);
static_assert(!std::is_invocable_v<decltype(gfx_set_screen_fov), float, int>);
static_assert(!std::is_invocable_v<decltype(gfx_set_camera_lens), float, float, int>);
static_assert(!std::is_invocable_v<decltype(gfx_set_camera_lens), float, float, screen_id>);
static_assert(!std::is_invocable_v<decltype(gfx_get_camera_pose), camera_id, pose *>);
static_assert(!std::is_invocable_v<decltype(gfx_set_screen_camera_pose), screen_id, const pose *>);

// 40 degrees: top = 0.1 * tan(20 deg).
constexpr float k_top = 0.036397023f;
constexpr float k_aspect = 1.3333334f;

class cameras : public renderer_test {
protected:
  void SetUp() override { ASSERT_TRUE(start(true)); }
  camera_frustum frustum(int c) { return *gfx_get_camera_frustum(nullptr, camera_id{c}); }
};

TEST_F(cameras, start_values) {
  camera c;
  gfx_get_camera(&c, camera_id{9});
  EXPECT_FLOAT_EQ(c.fov, 0.69813174f);
  EXPECT_FLOAT_EQ(c.frustum.top, k_top);
  EXPECT_FLOAT_EQ(c.frustum.bottom, -k_top);
  EXPECT_FLOAT_EQ(c.frustum.left, -k_aspect * k_top);
  EXPECT_FLOAT_EQ(c.frustum.right, k_aspect * k_top);
  EXPECT_FLOAT_EQ(c.frustum.depth_span, 999.9f);
  EXPECT_EQ(c.viewport.width, 640u);
  EXPECT_FLOAT_EQ(c.eye.z, 1.0f);
}

TEST_F(cameras, lens_sets_the_field_of_view_and_shifts_the_side_edges) {
  struct row {
    float degrees, shift, top, left, right;
  } rows[] = {
      {0, 0, k_top, -k_aspect * k_top, k_aspect * k_top},                       // 0 keeps 40 degrees
      {0, 0.5f, k_top, -0.5f * k_aspect * k_top, 1.5f * k_aspect * k_top},      // shift only
      {90, 0, 0.1f, -k_aspect * 0.1f, k_aspect * 0.1f},                          // tan 45 = 1
      {60, -0.25f, 0.057735026f, -1.25f * k_aspect * 0.057735026f, 0.75f * k_aspect * 0.057735026f},
  };
  for (const row &r : rows) {
    gfx_init_cameras();
    gfx_set_camera_lens(r.degrees, r.shift, camera_id{3});
    camera_frustum f = frustum(3);
    EXPECT_NEAR(f.top, r.top, 1e-6) << r.degrees;
    EXPECT_NEAR(f.left, r.left, 1e-6) << r.degrees;
    EXPECT_NEAR(f.right, r.right, 1e-6) << r.degrees;
    EXPECT_FLOAT_EQ(f.lens_shift, r.shift);
  }
}

TEST_F(cameras, projection_maps_the_clip_distances_to_zero_and_one) {
  const pose zero{};
  gfx_set_camera_pose(&zero, camera_id{0});  // the start eye is (0, 0, 1)
  gfx_setup_screen_camera(camera_id{0});
  const matrix44 *p = gfx_get_projection();
  EXPECT_NEAR(p->m[0][0], 0.2f / (2 * k_aspect * k_top), 1e-4);
  EXPECT_NEAR(p->m[1][1], 0.2f / (2 * k_top), 1e-4);
  EXPECT_FLOAT_EQ(p->m[2][3], -1.0f);
  // The camera looks down -z from the origin.
  matrix44 vp;
  xf_multiply(&vp, gfx_get_view(), p);
  EXPECT_NEAR(xf_transform_coord(vp, {0, 0, -0.1f}).z, 0.0f, 1e-5);
  EXPECT_NEAR(xf_transform_coord(vp, {0, 0, -1000.0f}).z, 1.0f, 1e-5);
  EXPECT_NEAR(xf_transform_coord(vp, {0, 0, -10.0f}).z, 0.99009901f, 1e-5);  // (10 - 0.1) * 1000 / (10 * 999.9)
  // The right edge of the near plane is x = +1.
  EXPECT_NEAR(xf_transform_coord(vp, {k_aspect * k_top, 0, -0.1f}).x, 1.0f, 1e-5);
  // The device has the same matrices.
  d3d_matrix m;
  device(0)->get_transform(d3d_ts_projection, &m);
  EXPECT_FLOAT_EQ(m.m[3][2], p->m[3][2]);
}

TEST_F(cameras, world_to_screen_table) {
  // Hand values: 0.1 * 1 / 10 / (2 * aspect * top) * 640 = 65.939.
  struct row {
    int mode;
    vec3 p;
    int x, y, result;
  } rows[] = {
      {0, {0, 0, -10}, 320, 240, 1},
      {0, {1, 0, -10}, 385, 240, 1},
      {0, {0, 1, -10}, 320, 174, 1},
      {0, {0, 0, -0.1f}, 0, 0, 0},         // on the near plane
      {0, {0, 0, 10}, 0, 0, 0},            // behind
      {0, {100, 0, -10}, 1920, 240, 2},    // far right: clamped
      {0, {-100, -100, -10}, -640, 960, 2},
      {0, {12, 0, -10}, 1111, 240, 1},     // on screen 1 of two (total width 1280)
  };
  for (const row &r : rows) {
    int x = 7, y = 7;
    EXPECT_EQ(gfx_world_to_screen(r.mode, &r.p, &x, &y), r.result) << r.p.x << " " << r.p.y << " " << r.p.z;
    EXPECT_EQ(x, r.x) << r.p.x;
    EXPECT_EQ(y, r.y) << r.p.y;
  }
}

TEST_F(cameras, world_to_screen_follows_the_pose_and_its_roll) {
  pose p{{5, 0, 0}, {0, 1.5707964f, 0}};  // yaw 90 degrees: looking down -x
  gfx_set_camera_pose(&p, camera_id{0});
  int x, y;
  vec3 ahead{-5, 0, 0};
  EXPECT_EQ(gfx_world_to_screen(0, &ahead, &x, &y), 1);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  // Rolled a quarter turn, a point above the axis moves sideways; the 0x10000 mode ignores it.
  pose rolled{{0, 0, 0}, {0, 0, 1.5707964f}};
  gfx_set_camera_pose(&rolled, camera_id{0});
  vec3 up{0, 1, -10};
  gfx_world_to_screen(0, &up, &x, &y);
  EXPECT_EQ(y, 240);
  EXPECT_EQ(x, 254);  // the view's up is +x, so +y lies left of the centre (drawn so in gl_render)
  gfx_world_to_screen(0x10000, &up, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 174);
  // Mode 2 reads camera 8.
  pose back{{0, 0, 0}, {0, 3.1415927f, 0}};  // looking down +z
  gfx_set_camera_pose(&back, camera_id{8});
  vec3 behind0{0, 0, 10};
  EXPECT_EQ(gfx_world_to_screen(2, &behind0, &x, &y), 1);
  EXPECT_EQ(gfx_world_to_screen(0, &behind0, &x, &y), 0);
}

TEST_F(cameras, screen_offsets_widen_the_inner_edges) {
  gfx_set_screen_x_offset(0, -8);
  gfx_set_screen_x_offset(1, 8);
  gfx_setup_screen_camera(camera_id{0});
  gfx_setup_screen_camera(camera_id{8});
  const float r = k_aspect * k_top, w = 2 * r;
  EXPECT_NEAR(frustum(0).right, r + 8.0f / 640 * w, 1e-7);
  EXPECT_NEAR(frustum(0).left, -r, 1e-7);
  EXPECT_NEAR(frustum(8).left, -r - 8.0f / 640 * w, 1e-7);
  EXPECT_NEAR(frustum(8).right, r, 1e-7);
  // Other cameras are left alone.
  gfx_setup_screen_camera(camera_id{1});
  EXPECT_NEAR(frustum(1).right, r, 1e-7);
}

TEST_F(cameras, overrides_last_one_set_up_of_the_main_camera) {
  gfx_set_screen_fov(1.0f, screen_id{1});
  gfx_setup_screen_camera(camera_id{0});  // screen 0: unaffected
  EXPECT_FLOAT_EQ(gfx_get_camera(nullptr, camera_id{0})->fov, 0.69813174f);
  gfx_setup_screen_camera(camera_id{8});
  EXPECT_FLOAT_EQ(gfx_get_camera(nullptr, camera_id{8})->fov, 1.0f);
  EXPECT_NEAR(frustum(8).top, 0.1f * std::tan(0.5f), 1e-7);
  gfx_set_camera_lens(40, 0, camera_id{8});
  gfx_set_screen_fov(0, screen_id{1});  // zero keeps the field of view
  gfx_setup_screen_camera(camera_id{8});
  EXPECT_FLOAT_EQ(gfx_get_camera(nullptr, camera_id{8})->fov, 0.69813174f);

  pose over{{1, 2, 3}, {0, 0, 0}};
  gfx_set_screen_camera_pose(&over, screen_id{0});
  gfx_setup_screen_camera(camera_id{0});
  const camera *c = gfx_get_camera(nullptr, camera_id{0});
  EXPECT_FLOAT_EQ(c->eye.x, 1);
  EXPECT_FLOAT_EQ(c->target.z, 2);  // forward of a zero pose is -z
  EXPECT_FLOAT_EQ(c->current.pos.x, 0);  // the pose itself is kept
  matrix44 inv;
  gfx_get_inverse_view(&inv);
  EXPECT_NEAR(inv.m[3][0], 1, 1e-5);
  EXPECT_NEAR(inv.m[3][2], 3, 1e-5);
  pose other{{9, 9, 9}, {0, 0, 0}};
  gfx_set_camera_pose(&other, camera_id{0});
  gfx_setup_screen_camera(camera_id{0});
  EXPECT_FLOAT_EQ(gfx_get_camera(nullptr, camera_id{0})->eye.x, 9);
}

TEST_F(cameras, pose_setters_keep_the_previous_pose) {
  pose a{{1, 0, 0}, {0, 0, 0}}, b{{2, 0, 0}, {0.1f, 0.2f, 0.3f}}, got;
  gfx_set_camera_pose(&a, camera_id{4});
  gfx_set_camera_pose(&b, camera_id{4});
  gfx_get_camera_prev_pose(&got, camera_id{4});
  EXPECT_FLOAT_EQ(got.pos.x, 1);
  gfx_get_camera_pose(&got, camera_id{4});
  EXPECT_FLOAT_EQ(got.rot.z, 0.3f);
  const camera *c = gfx_get_camera(nullptr, camera_id{4});
  EXPECT_FLOAT_EQ(c->up.x, std::sin(0.3f));
  gfx_setup_screen_camera(camera_id{4});
  EXPECT_EQ(static_cast<int>(gfx_get_active_camera()), 4);
  // Look point 10 along the pose, light point 10 against light 0's direction (1, -1, -1).
  const vec3 f{-std::cos(0.1f) * std::sin(0.2f), std::sin(0.1f), -std::cos(0.1f) * std::cos(0.2f)};
  EXPECT_NEAR(c->look_point.x, 2 + 10 * f.x, 1e-5);
  EXPECT_NEAR(c->light_point.y, 10 * f.y + 10, 1e-5);
}

TEST_F(cameras, span_and_zoom_cameras) {
  gfx_set_screen_x_offset(0, -8);
  gfx_setup_screen_camera(camera_id{0});
  camera_frustum span;
  gfx_get_span_projection(&span);
  EXPECT_FLOAT_EQ(span.left, frustum(0).left);
  EXPECT_FLOAT_EQ(span.right, frustum(8).right);
  camera src, dst;
  gfx_get_camera(&src, camera_id{0});
  dst = src;
  gfx_make_zoom_camera(&src, &dst, 640, 240, 0, 460.8f, 1.0f);
  EXPECT_NEAR(dst.fov, src.fov, 1e-6);  // 460.8 / (0.96 * 480) = 1
  EXPECT_NEAR(dst.frustum.left + dst.frustum.right, 0, 1e-6);  // centred at the join of two screens
  gfx_make_zoom_camera(&src, &dst, 640, 240, 0, 460.8f, 4.0f);
  EXPECT_NEAR(dst.fov, src.fov / 4, 1e-6);
  EXPECT_FLOAT_EQ(dst.frustum.zoom, 4.0f);
}

TEST_F(cameras, project_to_viewport_uses_the_device_transforms) {
  const pose zero{};
  gfx_set_camera_pose(&zero, camera_id{0});
  gfx_setup_screen_camera(camera_id{0});
  vec3 p{1, 0, -10};
  int x = 0, y = 0;
  EXPECT_EQ(gfx_project_to_viewport(&p, &x, &y), 1);
  EXPECT_EQ(x, 385);
  EXPECT_EQ(y, 240);
  vec3 off{100, 0, -10};
  EXPECT_EQ(gfx_project_to_viewport(&off, &x, &y), 0);
  EXPECT_EQ(x, 0);
  int dx = 1, dy = 1;
  EXPECT_EQ(gfx_poll_debug_pointer(&dx, &dy, 3), 3);
  EXPECT_EQ(dx + dy, 0);
}

}  // namespace

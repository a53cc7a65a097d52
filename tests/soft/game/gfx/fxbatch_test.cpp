// The effect batcher on recording devices: batching rules and limits, cell rectangles, each
// primitive's corners against hand values, and the flush's exact calls.
#include "render_fixture.h"

#include "gfx/camera.h"
#include "gfx/fxbatch.h"
#include "gfx/post.h"

#include <cmath>

namespace {

class fxbatch : public renderer_test {
protected:
  void SetUp() override {
    ASSERT_TRUE(start(true));
    // Camera at the origin looking down -z: right is +x, up +y.
    const pose p{{0, 0, 0}, {0, 0, 0}};
    gfx_set_camera_pose(&p, camera_of_screen(screen_id{0}));
    gfx_setup_screen_camera(camera_of_screen(screen_id{0}));
    fxbatch_reset();
  }
  void TearDown() override {
    fxbatch_reset();
    renderer_test::TearDown();
  }
  static void expect_at(int i, float x, float y, float z, float u, float v) {
    const fx_vertex &p = fxbatch_vertices()[i];
    EXPECT_NEAR(p.x, x, 1e-4) << i;
    EXPECT_NEAR(p.y, y, 1e-4) << i;
    EXPECT_NEAR(p.z, z, 1e-4) << i;
    EXPECT_NEAR(p.u0, u, 1e-6) << i;
    EXPECT_NEAR(p.v0, v, 1e-6) << i;
  }
  static void fill_to(int n) {
    const vec3 p{0, 0, -5};
    fxbatch_begin(2, d3d_pt_pointlist);
    while (fxbatch_vertex_count() < n) fxbatch_vertex(&p, nullptr, 0);
    fxbatch_end();
  }
};

TEST_F(fxbatch, cell_rectangles_and_default_coordinates) {
  float r[4];
  fxbatch_cell_rect(0, r);
  EXPECT_FLOAT_EQ(r[0], 0);
  EXPECT_FLOAT_EQ(r[1], 0);
  EXPECT_FLOAT_EQ(r[2], 1.0f / 16 - 1.0f / 1024);
  EXPECT_FLOAT_EQ(r[3], 1.0f / 16 - 1.0f / 1024);
  fxbatch_cell_rect(0x3C, r);  // row 3, column 12
  EXPECT_FLOAT_EQ(r[0], 0.75f);
  EXPECT_FLOAT_EQ(r[1], 0.1875f);
  // The default coordinates are the centre of that cell.
  EXPECT_FLOAT_EQ((r[0] + r[2] + 1.0f / 1024) / 2, fx_default_u);
  EXPECT_FLOAT_EQ((r[1] + r[3] + 1.0f / 1024) / 2, fx_default_v);
  fxbatch_cell_rect(255, r);
  EXPECT_FLOAT_EQ(r[0], 15.0f / 16);
  EXPECT_FLOAT_EQ(r[3], 1 - 1.0f / 1024);

  const vec3 a{1, 2, 3}, b{4, 5, 6};
  fxbatch_line(&a, &b, 0xFF0000FF, 0xFFFF0000, 2);
  const fx_vertex &v = fxbatch_vertices()[1];
  EXPECT_EQ(v.color, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(v.u0, fx_default_u);
  EXPECT_FLOAT_EQ(v.v1, fx_default_v);
  EXPECT_EQ(fxbatch_get_batch(1)->prims, 1);
}

TEST_F(fxbatch, equal_type_and_blend_share_a_batch_and_a_line_splits_them) {
  const vec3 p{0, 0, -5};
  fxbatch_billboard(&p, 0, 1, 1, 0xFFFFFFFF, 0, 2);
  fxbatch_billboard(&p, 0, 1, 1, 0xFFFFFFFF, 0, 2);
  ASSERT_EQ(fxbatch_batch_count(), 1);
  EXPECT_EQ(fxbatch_get_batch(1)->vertices, 12);
  EXPECT_EQ(fxbatch_get_batch(1)->prims, 4);

  fxbatch_reset();
  fxbatch_billboard(&p, 0, 1, 1, 0xFFFFFFFF, 0, 2);
  fxbatch_line(&p, &p, 0, 0, 2);
  fxbatch_billboard(&p, 0, 1, 1, 0xFFFFFFFF, 0, 2);
  ASSERT_EQ(fxbatch_batch_count(), 3);
  const int want[3][4] = {{4, 2, 6, 0}, {2, 1, 2, 6}, {4, 2, 6, 8}};  // type, prims, vertices, first
  for (int i = 0; i < 3; i++) {
    const fx_batch &b = *fxbatch_get_batch(i + 1);
    EXPECT_EQ(b.type, want[i][0]) << i;
    EXPECT_EQ(b.prims, want[i][1]) << i;
    EXPECT_EQ(b.vertices, want[i][2]) << i;
    EXPECT_EQ(b.first, want[i][3]) << i;
  }
  // A different blend starts a batch too.
  fxbatch_billboard(&p, 0, 1, 1, 0xFFFFFFFF, 0, 6);
  EXPECT_EQ(fxbatch_batch_count(), 4);
}

TEST_F(fxbatch, the_list_refuses_the_24575th_vertex_and_a_cut_quad_draws_nothing) {
  fill_to(24570);
  const vec3 p{0, 0, -5};
  fxbatch_billboard(&p, 0, 1, 1, 0xFFFFFFFF, 0, 6);  // a batch of its own
  EXPECT_EQ(fxbatch_vertex_count(), 24574);
  ASSERT_EQ(fxbatch_batch_count(), 2);
  EXPECT_EQ(fxbatch_get_batch(2)->vertices, 4);
  EXPECT_EQ(fxbatch_get_batch(2)->prims, 0);
  fxbatch_vertex(&p, nullptr, 0);
  EXPECT_EQ(fxbatch_vertex_count(), 24574);
  // A full list starts no batch.
  fxbatch_line(&p, &p, 0, 0, 2);
  EXPECT_EQ(fxbatch_batch_count(), 2);
}

TEST_F(fxbatch, at_most_511_batches) {
  const vec3 p{0, 0, -5};
  // Alternating blends: every line needs a batch of its own until the table is full.
  for (int i = 0; i < 511; i++) fxbatch_line(&p, &p, 0, 0, 2 + (i & 1));
  EXPECT_EQ(fxbatch_batch_count(), 511);
  EXPECT_EQ(fxbatch_vertex_count(), 1022);
  const int32_t last = fxbatch_get_batch(511)->blend;
  fxbatch_line(&p, &p, 0, 0, last == 2 ? 3 : 2);  // needs a new batch: left out
  EXPECT_EQ(fxbatch_batch_count(), 511);
  EXPECT_EQ(fxbatch_vertex_count(), 1022);
  fxbatch_line(&p, &p, 0, 0, last);  // joins the last batch
  EXPECT_EQ(fxbatch_vertex_count(), 1024);
  EXPECT_EQ(fxbatch_get_batch(511)->prims, 2);
}

TEST_F(fxbatch, primitive_corners) {
  float r[4];
  fxbatch_cell_rect(0x12, r);
  const vec3 p{1, 2, -10};
  // Billboard turned a quarter turn: top-left (-w, h) goes to (-h, -w).
  fxbatch_billboard(&p, 3.14159265f / 2, 1, 2, 0xFFFFFFFF, 0x12, 2);
  expect_at(0, 1 - 1, 2 - 2, -10, r[0], r[1]);
  expect_at(1, 1 + 1, 2 - 2, -10, r[0], r[3]);
  expect_at(2, 1 + 1, 2 + 2, -10, r[2], r[3]);
  expect_at(3, 1 + 1, 2 + 2, -10, r[2], r[3]);
  expect_at(4, 1 - 1, 2 + 2, -10, r[2], r[1]);
  expect_at(5, 1 - 1, 2 - 2, -10, r[0], r[1]);

  // Turned about the vertical toward the camera: straight ahead, h = atan2(0, -10) + pi/2, so the
  // quad spans x at constant z.
  fxbatch_reset();
  const vec3 ahead{0, 0, -10};
  fxbatch_billboard_y(&ahead, 99, 1, 2, 0xFFFFFFFF, 0x12, 2);
  expect_at(0, 2, 1, -10, r[0], r[1]);
  expect_at(1, 2, -1, -10, r[0], r[3]);
  expect_at(2, -2, -1, -10, r[2], r[3]);

  // No rotation: the local corners at the position.
  fxbatch_reset();
  fxbatch_quad_rot(&p, nullptr, 1, 2, 0xFFFFFFFF, 0x12, 2);
  expect_at(0, -1, 3, -10, r[0], r[1]);
  expect_at(2, 3, 1, -10, r[2], r[3]);
  expect_at(4, 3, 3, -10, r[2], r[1]);
  // A yaw of a quarter turn takes local +x to -z.
  fxbatch_reset();
  const vec3 yaw{0, 3.14159265f / 2, 0};
  fxbatch_quad_rot(&p, &yaw, 1, 2, 0xFFFFFFFF, 0x12, 2);
  const fx_vertex &tr = fxbatch_vertices()[4];
  EXPECT_NEAR(std::fabs(tr.z - p.z), 2, 1e-4);
  EXPECT_NEAR(tr.x, p.x, 1e-4);

  // Ribbon of five points: two quads (0-1, 2-3), offsets along the camera's up axis.
  fxbatch_reset();
  const vec3 pts[5] = {{0, 0, -5}, {1, 0, -5}, {2, 0, -5}, {3, 0, -5}, {4, 0, -5}};
  const float hw[5] = {0.5f, 9, 0.25f, 9, 9};
  const uint32_t col[5] = {1, 2, 3, 4, 5};
  fxbatch_ribbon(5, pts, hw, col, 0x12, 2);
  ASSERT_EQ(fxbatch_vertex_count(), 12);
  expect_at(0, 0, 0.5f, -5, r[0], r[1]);
  expect_at(1, 0, -0.5f, -5, r[0], r[3]);
  expect_at(2, 1, -0.5f, -5, r[2], r[3]);
  expect_at(4, 1, 0.5f, -5, r[2], r[1]);
  expect_at(8, 3, -0.25f, -5, r[2], r[3]);
  EXPECT_EQ(fxbatch_vertices()[0].color, 1u);
  EXPECT_EQ(fxbatch_vertices()[2].color, 2u);
  EXPECT_EQ(fxbatch_vertices()[6].color, 3u);
  fxbatch_ribbon(1, pts, hw, col, 0x12, 2);
  EXPECT_EQ(fxbatch_vertex_count(), 12);

  // Bent quad without rotation, straight ahead: the frame turns by atan2(0, -10) + pi, a full turn.
  fxbatch_reset();
  fxbatch_bent_quad(&ahead, nullptr, 2, 1, 0xFFFFFFFF, 0x12, 2);
  ASSERT_EQ(fxbatch_vertex_count(), 12);
  expect_at(0, -0.5f, 2, -9.5f, r[0], r[1]);
  expect_at(1, -0.5f, 0.3f, -9.5f, r[0], r[1] + 1.0f / 32 - 1.0f / 1024);
  expect_at(7, -0.5f, 0, -8.3f, r[0], r[3]);
  expect_at(6, -0.5f, 0.3f, -9.5f, r[0], r[1] + 1.0f / 32);

  // Fan triangle: the tip at the position, the base at length along z.
  fxbatch_reset();
  fxbatch_fan_triangle(&p, nullptr, 2, 3, 0xFF00FF00, 0xFF0000FF, 0, 2);
  expect_at(0, 1, 2, -10, fx_default_u, fx_default_v);
  expect_at(1, 0, 2, -7, fx_default_u, fx_default_v);
  expect_at(2, 2, 2, -7, fx_default_u, fx_default_v);
  EXPECT_EQ(fxbatch_vertices()[0].color, 0xFF00FF00u);
  EXPECT_EQ(fxbatch_vertices()[2].color, 0xFF0000FFu);

  // Four corners with offsets; all 0 give the cell's top-left texel corner.
  fxbatch_reset();
  const fx_corner c[4] = {{{0, 1, -5}, 1, 0, 0}, {{0, 0, -5}, 2, 0, 1}, {{1, 0, -5}, 3, 1, 1}, {{1, 1, -5}, 4, 0, 0}};
  fxbatch_quad4(c, 0x12, 2);
  expect_at(1, 0, 0, -5, r[0], r[1] + 1.0f / 16);
  expect_at(2, 1, 0, -5, r[0] + 1.0f / 16, r[1] + 1.0f / 16);
  expect_at(4, 1, 1, -5, r[0], r[1]);
  EXPECT_EQ(fxbatch_vertices()[5].color, 1u);
}

TEST_F(fxbatch, distortion_quad_maps_the_projected_rectangle_with_insets) {
  const vec3 p{0, 0, -10};
  fxbatch_refract_quad(&p, 0, 1, 1, 0x80FFFFFF, 0x12, 1, 2, 3, 4);
  ASSERT_EQ(fxbatch_refract_count(), 6);
  int l, t, r, b;
  const vec3 tl{-1, 1, -10}, br{1, -1, -10};
  // Through the screen's camera as the device holds it.
  ASSERT_NE(gfx_project_to_viewport(&tl, &l, &t), 0);
  ASSERT_NE(gfx_project_to_viewport(&br, &r, &b), 0);
  const fx_vertex *v = fxbatch_refract_vertices();
  EXPECT_FLOAT_EQ(v[0].u1, (l + 1) / 1024.0f);
  EXPECT_FLOAT_EQ(v[0].v1, (t + 1) / 512.0f);
  EXPECT_FLOAT_EQ(v[1].u1, (l + 2) / 1024.0f);
  EXPECT_FLOAT_EQ(v[1].v1, (b - 2) / 512.0f);
  EXPECT_FLOAT_EQ(v[2].u1, (r - 3) / 1024.0f);
  EXPECT_FLOAT_EQ(v[4].u1, (r - 4) / 1024.0f);
  EXPECT_FLOAT_EQ(v[4].v1, (t + 4) / 512.0f);
  EXPECT_EQ(fxbatch_refract_batch()->prims, 2);
  EXPECT_EQ(fxbatch_refract_batch()->type, 4);
  EXPECT_EQ(fxbatch_refract_batch()->blend, 6);
  // Behind the camera: nothing.
  const vec3 behind{0, 0, 10};
  fxbatch_refract_quad(&behind, 0, 1, 1, 0x80FFFFFF, 0x12, 0, 0, 0, 0);
  EXPECT_EQ(fxbatch_refract_count(), 6);
  // The list refuses beyond 4094.
  for (int i = 0; i < 800; i++) fxbatch_refract_quad(&p, 0, 1, 1, 0x80FFFFFF, 0x12, 0, 0, 0, 0);
  EXPECT_EQ(fxbatch_refract_count(), 4094);
}

TEST_F(fxbatch, flush_is_exact) {
  const vec3 p{0, 0, -10};
  fxbatch_refract_quad(&p, 0, 1, 1, 0x80FFFFFF, 0x12, 0, 0, 0, 0);
  fxbatch_billboard(&p, 0, 1, 1, 0xFFFFFFFF, 0, 2);
  fxbatch_line(&p, &p, 0, 0, 6);
  d3d_device *d = device(0);
  d3d_device *cur = nullptr;
  gfx_select_screen(&cur, 0);
  g_gfx_device = cur;
  post_select_scene_target(0);  // the scene goes to target 1 this frame
  d->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
  const size_t from = log(0).size();
  fxbatch_flush();
  const std::vector<std::string> got =
      log_lines(log(0), from,
                {"vb_lock", "set_texture ", "set_render_state 20 ", "set_render_state 28 ", "set_vertex_shader",
                 "set_pixel_shader", "set_stream_source", "draw_primitive", "set_render_state 14 ",
                 "set_render_state 7 ", "set_render_state 22 ", "set_render_state 27 ", "set_render_state 15 ",
                 "set_render_state 19 ", "set_render_state 137 "});
  const std::vector<std::string> want = {
      "set_texture 0 null",  // no atlas without the boot pack
      "set_render_state 137 0", "set_render_state 14 0", "set_render_state 7 1", "set_render_state 22 1",
      "set_render_state 27 1", "set_render_state 15 0", "set_render_state 19 5",
      // The distortion batch first, reading target 1 through "refra".
      "vb_lock 0 192 8192", "set_texture 1 texture", "set_render_state 20 6", "set_vertex_shader 0x242",
      got.size() > 12 ? got[12] : "", "set_stream_source 0 vb 32", "draw_primitive 4 0 2", "set_pixel_shader 0",
      "set_texture 1 null",
      // Then the list, fog off around it, each batch with its blend.
      "vb_lock 0 256 8192", "set_render_state 28 0", "set_vertex_shader 0x242", "set_stream_source 0 vb 32",
      "set_render_state 20 2", "draw_primitive 4 0 2", "set_render_state 20 6", "draw_primitive 2 6 1",
      "set_render_state 28 1"};
  EXPECT_EQ(got, want);
  ASSERT_GT(got.size(), 12u);
  EXPECT_EQ(got[12].rfind("set_pixel_shader ", 0), 0u);
  EXPECT_NE(got[12], "set_pixel_shader 0");  // "refra" was created

  // Into the target the distortion would read, the batch is left out.
  d->set_render_target(gfx_get_target_surface(1), gfx_get_target_depth());
  const size_t from2 = log(0).size();
  fxbatch_flush();
  EXPECT_EQ(log_lines(log(0), from2, {"draw_primitive"}),
            (std::vector<std::string>{"draw_primitive 4 0 2", "draw_primitive 2 6 1"}));
  // Nothing batched: nothing locked or drawn.
  fxbatch_reset();
  const size_t from3 = log(0).size();
  fxbatch_flush();
  EXPECT_TRUE(log_lines(log(0), from3, {"vb_lock", "draw_primitive"}).empty());
}

}  // namespace

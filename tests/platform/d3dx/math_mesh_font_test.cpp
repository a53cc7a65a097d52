// Math helpers against their formulas, the cylinder mesh, Shift-JIS decoding and the font.
#include "platform/d3dx/font.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/mesh.h"

#include "platform/d3d/gl.h"
#include "platform/d3d/recording.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expect_matrix(const d3d_matrix &a, const d3d_matrix &b, float tol = 1e-5f) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
}

TEST(d3dx_math, look_at_and_projections_map_points_where_expected) {
  d3d_vector eye{0, 0, 5}, at{0, 0, 0}, up{0, 1, 0};
  d3d_matrix view, proj;
  d3dx_matrix_look_at_rh(&view, &eye, &at, &up);
  d3d_vector p{1, 2, 0}, r;
  d3dx_vec3_transform_coord(&r, &p, &view);
  EXPECT_NEAR(r.x, 1, 1e-6);
  EXPECT_NEAR(r.y, 2, 1e-6);
  EXPECT_NEAR(r.z, -5, 1e-6);  // right-handed: in front is -z
  d3dx_matrix_perspective_off_center_rh(&proj, -1, 1, -0.75f, 0.75f, 1, 100);
  d3d_vector near_pt{1, 0.75f, -1}, far_pt{0, 0, -100}, c;
  d3dx_vec3_transform_coord(&c, &near_pt, &proj);
  EXPECT_NEAR(c.x, 1, 1e-5);
  EXPECT_NEAR(c.y, 1, 1e-5);
  EXPECT_NEAR(c.z, 0, 1e-5);
  d3dx_vec3_transform_coord(&c, &far_pt, &proj);
  EXPECT_NEAR(c.z, 1, 1e-5);
  d3dx_matrix_ortho_off_center_rh(&proj, 0, 640, 0, 480, 0.1f, 1000);
  d3d_vector q{640, 480, -0.1f};
  d3dx_vec3_transform_coord(&c, &q, &proj);
  EXPECT_NEAR(c.x, 1, 1e-5);
  EXPECT_NEAR(c.y, 1, 1e-5);
  EXPECT_NEAR(c.z, 0, 1e-5);
  // Projection to the viewport.
  d3d_viewport vp{0, 0, 640, 480, 0, 1};
  d3d_matrix ident;
  d3dx_matrix_identity(&ident);
  d3d_vector centre{0, 0, 0}, out;
  d3dx_matrix_perspective_off_center_rh(&proj, -1, 1, -0.75f, 0.75f, 1, 100);
  d3dx_vec3_project(&out, &centre, &vp, &proj, &view, &ident);
  EXPECT_NEAR(out.x, 320, 1e-3);
  EXPECT_NEAR(out.y, 240, 1e-3);
}

TEST(d3dx_math, inverse_rotations_planes_and_reflection) {
  d3d_matrix a, b, t, inv, prod, ident;
  d3dx_matrix_rotation_yaw_pitch_roll(&a, 0.3f, -0.7f, 1.1f);
  d3dx_matrix_translation(&t, 1, 2, 3);
  d3dx_matrix_multiply(&b, &a, &t);
  float det = 0;
  ASSERT_NE(d3dx_matrix_inverse(&inv, &det, &b), nullptr);
  EXPECT_NEAR(det, 1, 1e-5);
  d3dx_matrix_multiply(&prod, &b, &inv);
  expect_matrix(prod, *d3dx_matrix_identity(&ident));
  d3d_matrix zero{};
  EXPECT_EQ(d3dx_matrix_inverse(&inv, &det, &zero), nullptr);
  // Yaw-pitch-roll = roll, then pitch, then yaw.
  d3d_matrix rz, rx, ry, m1, m2;
  d3dx_matrix_rotation_z(&rz, 1.1f);
  d3dx_matrix_rotation_x(&rx, -0.7f);
  d3dx_matrix_rotation_y(&ry, 0.3f);
  d3dx_matrix_multiply(&m1, &rz, &rx);
  d3dx_matrix_multiply(&m2, &m1, &ry);
  expect_matrix(a, m2);
  // Yaw of 90 degrees turns +x into -z.
  d3dx_matrix_rotation_yaw_pitch_roll(&a, 1.5707963f, 0, 0);
  d3d_vector x{1, 0, 0}, r;
  d3dx_vec3_transform_normal(&r, &x, &a);
  EXPECT_NEAR(r.z, -1, 1e-6);
  // Plane y = 2 and the reflection in it.
  d3d_vector pt{5, 2, 7}, n{0, 1, 0};
  d3dx_plane pl;
  d3dx_plane_from_point_normal(&pl, &pt, &n);
  EXPECT_FLOAT_EQ(pl.d, -2);
  d3d_matrix refl;
  d3dx_matrix_reflect(&refl, &pl);
  d3d_vector p{1, 5, 1};
  d3dx_vec3_transform_coord(&r, &p, &refl);
  EXPECT_NEAR(r.y, -1, 1e-5);
  EXPECT_NEAR(r.x, 1, 1e-6);
}

TEST(d3dx_mesh, cylinder_has_caps_and_sides_and_draws_as_one_subset) {
  d3d_device *dev = nullptr;
  d3d_present_params p;
  ASSERT_EQ(d3d_create_recording_device(p, &dev), d3d_ok);
  d3dx_mesh *m = nullptr;
  ASSERT_EQ(d3dx_create_cylinder(dev, 0.6f, 0, 1.6f, 10, 1, &m), d3d_ok);
  EXPECT_EQ(m->vertices, 2u * 11 + 2 * 10);
  EXPECT_EQ(m->faces, 10u + 20 + 10);
  void *data;
  m->vb->lock(0, 0, &data, d3d_lock_readonly);
  const float *v = static_cast<const float *>(data);
  float zmin = 1e9f, zmax = -1e9f, rmax = 0;
  for (uint32_t i = 0; i < m->vertices; i++) {
    zmin = std::fmin(zmin, v[i * 6 + 2]);
    zmax = std::fmax(zmax, v[i * 6 + 2]);
    rmax = std::fmax(rmax, std::hypot(v[i * 6], v[i * 6 + 1]));
  }
  m->vb->unlock();
  EXPECT_FLOAT_EQ(zmin, -0.8f);
  EXPECT_FLOAT_EQ(zmax, 0.8f);
  EXPECT_NEAR(rmax, 0.6f, 1e-6);
  dev->begin_scene();
  d3d_recording_log(dev).clear();
  EXPECT_EQ(d3dx_mesh_draw_subset(m, dev, 0), d3d_ok);
  EXPECT_EQ(d3d_recording_log(dev).back(), "draw_indexed_primitive 4 0 42 0 40");
  dev->end_scene();
  dev->set_stream_source(0, nullptr, 0);
  dev->set_indices(nullptr, 0);
  d3dx_mesh_release(m);
  EXPECT_EQ(d3dx_create_cylinder(dev, 1, 1, 1, 1, 1, &m), d3d_err_invalid_call);
  dev->destroy();
}

TEST(d3dx_font, shift_jis_decodes_to_code_points) {
  uint32_t cp[8];
  int n = 0;
  d3dx_decode_sjis("A\x93\xfa\x96\x7b\xb1", -1, cp, &n, 8);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(cp[0], (uint32_t)'A');
  EXPECT_EQ(cp[1], 0x65E5u);
  EXPECT_EQ(cp[2], 0x672Cu);
  EXPECT_EQ(cp[3], 0xFF71u);
  d3dx_decode_sjis("\x93", -1, cp, &n, 8);  // a lead byte alone
  ASSERT_EQ(n, 1);
  EXPECT_EQ(cp[0], 0xFFFDu);
}

TEST(d3dx_font, draws_japanese_text_into_its_rectangle_on_the_gl_device) {
  d3d_gl_context *ctx = d3d_gl_open_hidden(1);
  ASSERT_NE(ctx, nullptr);
  d3d_device *dev = nullptr;
  d3d_present_params p;
  ASSERT_EQ(d3d_gl_create_device(ctx, 0, p, &dev), d3d_ok);
  d3dx_font *font = nullptr;
  if (d3dx_create_font(dev, 24, 0, "", &font) != d3d_ok) {
    dev->destroy();
    d3d_gl_close(ctx);
    GTEST_SKIP() << "no Japanese font face installed";
  }
  dev->clear(0, nullptr, d3d_clear_target, 0xFF000000, 1, 0);
  dev->begin_scene();
  dev->set_render_state(d3d_rs_cullmode, d3d_cull_cw);
  d3d_rect r{100, 100, 640, 480};
  EXPECT_GT(d3dx_font_draw_text(font, "\x93\xfa\x96\x7b\x8c\xea ABC", -1, &r, 0, 0xFFFFFF00), 0);
  dev->end_scene();
  uint32_t v = 0;
  dev->get_render_state(d3d_rs_cullmode, &v);
  EXPECT_EQ(v, (uint32_t)d3d_cull_cw);  // the device's states are kept
  d3d_surface *back = nullptr;
  dev->get_back_buffer(&back);
  std::vector<uint32_t> px;
  dev->read_surface(back, &px);
  back->release();
  int lit = 0, outside = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      bool on = (px[y * 640 + x] & 0xFFFFFF) != 0;
      if (on && x >= 100 && y >= 100 && y < 140) lit++;
      else if (on) outside++;
    }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(outside, 0);
  d3d_rect m{0, 0, 0, 0};
  d3dx_font_draw_text(font, "ABC\nDEF", -1, &m, d3dx_dt_calcrect, 0);
  EXPECT_GT(m.right, 20);
  EXPECT_GE(m.bottom, 48);
  // Into a bitmap, as the string textures take it.
  std::vector<uint32_t> bmp(64 * 32, 0);
  EXPECT_GT(d3dx_font_render(font, "\x93\xfa", 0, 0, 1, bmp.data(), 64, 32), 20);
  int covered = 0;
  for (auto c : bmp) covered += (c & 255) > 128;
  EXPECT_GT(covered, 30);
  d3dx_font_release(font);
  dev->destroy();
  d3d_gl_close(ctx);
}

}  // namespace

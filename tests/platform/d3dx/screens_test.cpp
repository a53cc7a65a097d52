// Both screens of a small scene drawn, presented and written side by side as "screens.png" in the
// test's build folder for a person to look at.
#include "platform/d3dx/font.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/mesh.h"
#include "platform/d3dx/texture.h"

#include "platform/d3d/gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct tl_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

void draw_screen(d3d_device *dev, int screen, d3dx_mesh *cone, d3d_texture *checker, d3dx_font *font) {
  dev->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, screen ? 0xFF203048 : 0xFF402020, 1, 0);
  dev->begin_scene();
  // A lit, fogged cone.
  d3d_vector eye{0, 1.5f, 4}, at{0, 0, 0}, up{0, 1, 0};
  d3d_matrix view, proj, world, rx, ry;
  d3dx_matrix_look_at_rh(&view, &eye, &at, &up);
  d3dx_matrix_perspective_off_center_rh(&proj, -0.0364f, 0.0364f, -0.0273f, 0.0273f, 0.1f, 1000);
  d3dx_matrix_rotation_x(&rx, -1.2f);
  d3dx_matrix_rotation_y(&ry, screen ? 0.8f : -0.8f);
  d3dx_matrix_multiply(&world, &rx, &ry);
  dev->set_transform(d3d_ts_view, view);
  dev->set_transform(d3d_ts_projection, proj);
  dev->set_transform(d3d_ts_world, world);
  d3d_material m = {{0.9f, 0.6f, 0.2f, 1}, {0.9f, 0.6f, 0.2f, 1}, {1, 1, 1, 1}, {0.05f, 0.05f, 0.05f, 1}, 20};
  dev->set_material(m);
  d3d_light l{};
  l.type = d3d_light_directional;
  l.diffuse = {1, 1, 1, 1};
  l.specular = {0.5f, 0.5f, 0.5f, 1};
  l.direction = {-1, -1, -1};
  dev->set_light(0, l);
  dev->light_enable(0, 1);
  dev->set_render_state(d3d_rs_lighting, 1);
  dev->set_render_state(d3d_rs_specularenable, 1);
  dev->set_render_state(d3d_rs_ambient, 0xFF303030);
  dev->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  dev->set_render_state(d3d_rs_fogenable, 1);
  dev->set_render_state(d3d_rs_fogtablemode, d3d_fog_linear);
  dev->set_render_state(d3d_rs_fogcolor, 0xFF808080);
  dev->set_render_state(d3d_rs_fogstart, d3d_as_bits(3.0f));
  dev->set_render_state(d3d_rs_fogend, d3d_as_bits(8.0f));
  dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg1);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_diffuse);
  d3dx_mesh_draw_subset(cone, dev, 0);
  // A textured sprite in pixels.
  dev->set_render_state(d3d_rs_lighting, 0);
  dev->set_render_state(d3d_rs_zenable, 0);
  dev->set_texture(0, checker);
  dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  tl_vertex q[4] = {{20, 20, 0, 1, 0xFFFFFFFF, 0, 0}, {148, 20, 0, 1, 0xFFFFFFFF, 4, 0},
                    {148, 148, 0, 1, 0xFF8080FF, 4, 4}, {20, 148, 0, 1, 0xFF8080FF, 0, 4}};
  dev->set_vertex_shader(d3d_fvf_xyzrhw | d3d_fvf_diffuse | 0x100);
  dev->draw_primitive_up(d3d_pt_trianglefan, 2, q, sizeof q[0]);
  dev->set_texture(0, nullptr);
  if (font) {
    d3d_rect r{20, 420, 620, 470};
    d3dx_font_draw_text(font, screen ? "\x89\xe6\x96\xca 2  SCREEN 2" : "\x89\xe6\x96\xca 1  SCREEN 1", -1, &r, 0,
                        0xFFFFFFFF);
  }
  dev->end_scene();
}

TEST(d3d_screens, both_screens_are_presented_and_written_as_png) {
  d3d_gl_context *ctx = d3d_gl_open_hidden(2);
  ASSERT_NE(ctx, nullptr);
  d3d_device *dev[2];
  d3d_present_params p;
  ASSERT_EQ(d3d_gl_create_device(ctx, 0, p, &dev[0]), d3d_ok);
  ASSERT_EQ(d3d_gl_create_device(ctx, 1, p, &dev[1]), d3d_ok);
  d3dx_mesh *cone[2];
  d3d_texture *checker[2];
  d3dx_font *font[2] = {nullptr, nullptr};
  for (int s = 0; s < 2; s++) {
    ASSERT_EQ(d3dx_create_cylinder(dev[s], 0.6f, 0, 1.6f, 24, 1, &cone[s]), d3d_ok);
    ASSERT_EQ(dev[s]->create_texture(8, 8, 0, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &checker[s]), d3d_ok);
    d3dx_image img;
    img.width = img.height = 8;
    for (int i = 0; i < 64; i++) img.argb.push_back(((i / 8 + i % 8) & 1) ? 0xFFFFFFFF : 0xFF208020);
    d3dx_fill_texture(checker[s], img, 0);
    d3dx_create_font(dev[s], 28, 0, "", &font[s]);
  }
  for (int s = 0; s < 2; s++) draw_screen(dev[s], s, cone[s], checker[s], font[s]);
  for (int s = 0; s < 2; s++) ASSERT_EQ(dev[s]->present(), d3d_ok);
  std::vector<uint8_t> both(1280 * 480 * 4), one;
  uint32_t w, h;
  for (int s = 0; s < 2; s++) {
    ASSERT_EQ(d3d_gl_read_screen(ctx, s, &one, &w, &h), d3d_ok);
    ASSERT_EQ(w, 640u);
    for (uint32_t y = 0; y < 480; y++) std::memcpy(&both[(y * 1280 + s * 640) * 4], &one[y * 640 * 4], 640 * 4);
  }
  ASSERT_EQ(d3dx_save_png("screens.png", both.data(), 1280, 480), 0);
  // Each screen kept its own clear colour in a corner, and the cone is lit in the middle.
  auto px = [&](int x, int y) { return &both[(y * 1280 + x) * 4]; };
  EXPECT_EQ(px(630, 5)[0], 0x40);
  EXPECT_EQ(px(1270, 5)[2], 0x48);
  EXPECT_GT(px(320, 240)[0], 0x60);
  for (int s = 0; s < 2; s++) {
    d3dx_font_release(font[s]);
    d3dx_mesh_release(cone[s]);
    checker[s]->release();
    dev[s]->destroy();
  }
  d3d_gl_close(ctx);
}

}  // namespace

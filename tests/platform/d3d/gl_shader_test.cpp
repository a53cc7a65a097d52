// Vertex and pixel programs: registers, constants, the bone palette, the 1.x clamp, the loss
// protocol on the GL device, and two screens presented side by side.
#include "gl_fixture.h"

#include <thread>

namespace {

const char *k_post_vs =
    "void vs_main() {\n"
    "  oPos = v0;\n"
    "  oD0 = v5 * c[8].y * 2.0;\n"  // c8 = (0, 0.5, 1, 2): colour passes unchanged
    "  oT0 = vec4(v7.xy + c[14].xy, 0.0, 1.0);\n"
    "}\n";

const char *k_tex_ps =
    "void ps_main() {\n"
    "  r0 = texture(s0, t0.xy) * v0 + c[1];\n"
    "}\n";

struct screen_vertex {
  float x, y, z, w;
  uint32_t c;
  float u, v;
};

const d3d_vertex_decl k_screen_decl = {3, {{0, d3d_decl_float4}, {5, d3d_decl_color}, {7, d3d_decl_float2}}};

TEST_F(gl_test, vertex_and_pixel_programs_read_registers_and_constants) {
  uint32_t vs = 0, ps = 0;
  ASSERT_EQ(dev->create_vertex_shader(k_screen_decl, k_post_vs, &vs, 0), d3d_ok);
  ASSERT_TRUE(d3d_is_shader_handle(vs));
  ASSERT_EQ(dev->create_pixel_shader(k_tex_ps, &ps), d3d_ok);
  EXPECT_NE(dev->create_pixel_shader("void ps_main() { r0 = undefined_thing; }", &ps), d3d_ok);
  EXPECT_NE(dev->create_vertex_shader(k_screen_decl, "void vs_main() { oPos = ; }", &vs, 0), d3d_ok);
  ASSERT_EQ(dev->create_pixel_shader(k_tex_ps, &ps), d3d_ok);
  float c8[4] = {0, 0.5f, 1, 2}, c14[4] = {0.5f, 0, 0, 0}, p1[4] = {0, 0, 0.25f, 0};
  dev->set_vertex_shader_constant(8, c8, 1);
  dev->set_vertex_shader_constant(14, c14, 1);
  dev->set_pixel_shader_constant(1, p1, 1);
  d3d_texture *t = make_texture(2, 1, d3d_fmt_a8r8g8b8, {0xFFFF0000, 0xFF00FF00});
  // A full-screen quad in screen pixels (the declaration's v0 is four floats: pre-transformed);
  // with the +0.5 texel offset the left half samples texel 1.
  screen_vertex q[4] = {{0, 0, 0.5f, 1, 0xFF808080, 0, 0},
                        {640, 0, 0.5f, 1, 0xFF808080, 1, 0},
                        {640, 480, 0.5f, 1, 0xFF808080, 1, 1},
                        {0, 480, 0.5f, 1, 0xFF808080, 0, 1}};
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_texture(0, t);
  dev->set_vertex_shader(vs);
  dev->set_pixel_shader(ps);
  ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, q, sizeof q[0]), d3d_ok);
  dev->end_scene();
  auto px = read();
  EXPECT_TRUE(near_color(at(px, 100, 240), 0xFF008040, 3));
  dev->set_texture(0, nullptr);
  dev->set_pixel_shader(0);
  dev->set_vertex_shader(k_fvf_tl);
  EXPECT_EQ(dev->delete_vertex_shader(vs), d3d_ok);
  EXPECT_EQ(dev->delete_pixel_shader(ps), d3d_ok);
  t->release();
}

TEST_F(gl_test, the_bone_palette_is_read_by_packed_index) {
  // The indexed skin's 60-byte vertex: position, three weights, packed indices, normal, colour, two sets.
  const d3d_vertex_decl decl = {7,
                                {{0, d3d_decl_float3}, {1, d3d_decl_float3}, {2, d3d_decl_color}, {3, d3d_decl_float3},
                                 {5, d3d_decl_color}, {7, d3d_decl_float2}, {8, d3d_decl_float2}}};
  const char *prog =
      "void vs_main() {\n"
      "  int i = int(v2.x * c[18].w);\n"  // red byte (x, as colours arrive) x 765.01 -> bone x 3
      "  vec4 p = vec4(v0.xyz, 1.0);\n"
      "  oPos = vec4(dot(p, c[20 + i]), dot(p, c[21 + i]), dot(p, c[22 + i]), 1.0);\n"
      "  oD0 = v5;\n"
      "}\n";
  uint32_t vs = 0;
  ASSERT_EQ(dev->create_vertex_shader(decl, prog, &vs, 0), d3d_ok);
  float c18[4] = {1, -0.1f, 0.25f, 765.01f};
  dev->set_vertex_shader_constant(18, c18, 1);
  // Bone 2 (registers c26..c28) moves x by +0.5; bone 0 leaves it.
  float bones[9][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                       {0, 0, 1, 0}, {1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0.5f}};
  dev->set_vertex_shader_constant(20, bones, 9);
  struct skin {
    float p[3], w[3];
    uint32_t idx;
    float n[3];
    uint32_t c;
    float t0[2], t1[2];
  };
  static_assert(sizeof(skin) == 60);
  auto corner = [](float x, float y) { return skin{{x, y, 0}, {1, 0, 0}, 0x00020000, {0, 0, -1}, k_white, {0, 0}, {0, 0}}; };
  skin v[4] = {corner(-0.1f, 0.1f), corner(0.1f, 0.1f), corner(0.1f, -0.1f), corner(-0.1f, -0.1f)};
  dev->clear(0, nullptr, d3d_clear_target, 0xFF000000, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_vertex_shader(vs);
  ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 480, 240), k_white);  // x 0.5 -> pixel 480
  EXPECT_EQ(at(px, 320, 240), 0xFF000000u);
  dev->set_vertex_shader(k_fvf_tl);
}

TEST_F(gl_test, pixel_programs_clamp_like_the_one_x_models_where_asked) {
  const char *prog =
      "void ps_main() {\n"
      "  vec4 r1 = sat1(c[0] * 4.0);\n"  // 0.5 * 4 = 2 clamps to 1
      "  r0 = r1 * 0.5 + c[1];\n"       // final colour clamps to 0..1
      "}\n";
  uint32_t ps = 0;
  ASSERT_EQ(dev->create_pixel_shader(prog, &ps), d3d_ok);
  float c[2][4] = {{0.5f, -0.5f, 0.1f, 1}, {0, 0.9f, 0, 0}};
  dev->set_pixel_shader_constant(0, c, 2);
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_pixel_shader(ps);
  quad(0, 0, 4, 4, k_white);
  dev->end_scene();
  dev->set_pixel_shader(0);
  EXPECT_TRUE(near_color(read()[2 * 640 + 2], argb(1, 0.5f, 0.9f - 0.5f, 0.2f), 2));
}

TEST_F(gl_test, the_gl_device_runs_the_loss_protocol_and_draws_after_reset) {
  d3d_texture *rt = nullptr;
  ASSERT_EQ(dev->create_texture(64, 64, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt), d3d_ok);
  dev->force_loss(1);
  EXPECT_EQ(dev->present(), d3d_err_device_lost);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_err_device_lost);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_err_device_not_reset);
  d3d_present_params p;
  EXPECT_EQ(dev->reset(p), d3d_err_invalid_call);
  rt->release();
  ASSERT_EQ(dev->reset(p), d3d_ok);
  dev->clear(0, nullptr, d3d_clear_target, 0xFF123456, 1, 0);
  EXPECT_EQ(dev->present(), d3d_ok);
  std::vector<uint8_t> rgba;
  uint32_t w, h;
  ASSERT_EQ(d3d_gl_read_screen(ctx, 0, &rgba, &w, &h), d3d_ok);
  EXPECT_EQ(rgba[0], 0x12);
  EXPECT_EQ(rgba[1], 0x34);
  EXPECT_EQ(rgba[2], 0x56);
}

}  // namespace

#include "platform/video/window.h"

namespace {

TEST(d3d_game_windows, a_context_over_two_game_windows_presents_each_screen) {
  ASSERT_EQ(vid_init(), 0);
  ASSERT_EQ(vid_window_create(0, "HALBERN", 640, 480, false), 0);
  ASSERT_EQ(vid_window_create(1, "HALBERN2", 640, 480, false), 0);
  d3d_gl_context *ctx = d3d_gl_open_game(2);
  ASSERT_NE(ctx, nullptr);
  d3d_device *dev[2];
  d3d_present_params p;
  for (int s = 0; s < 2; s++) {
    ASSERT_EQ(d3d_gl_create_device(ctx, s, p, &dev[s]), d3d_ok);
    dev[s]->clear(0, nullptr, d3d_clear_target, s ? 0xFF0000FF : 0xFF00FF00, 1, 0);
  }
  for (int s = 0; s < 2; s++) EXPECT_EQ(dev[s]->present(), d3d_ok);
  std::vector<uint8_t> rgba;
  uint32_t w, h;
  ASSERT_EQ(d3d_gl_read_screen(ctx, 1, &rgba, &w, &h), d3d_ok);
  EXPECT_EQ(rgba[2], 0xFF);
  EXPECT_EQ(rgba[1], 0x00);
  for (auto *d : dev) d->destroy();
  d3d_gl_close(ctx);
  vid_window_destroy(1);
  vid_window_destroy(0);
  vid_shutdown();
}

}  // namespace

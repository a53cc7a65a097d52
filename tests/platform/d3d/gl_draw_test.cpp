// Pixels drawn by the GL backend, read back and compared with the fixed-function formulas.
#include "gl_fixture.h"

TEST_F(gl_test, clear_fills_the_back_buffer_and_a_one_pixel_quad_lands_on_its_pixel) {
  ASSERT_EQ(dev->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF102030, 1.0f, 0), d3d_ok);
  ASSERT_EQ(dev->begin_scene(), d3d_ok);
  plain_states();
  quad(100, 50, 101, 51, 0xFFFF0000);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 100, 50), 0xFFFF0000u);
  EXPECT_EQ(at(px, 101, 50), 0xFF102030u);
  EXPECT_EQ(at(px, 99, 50), 0xFF102030u);
  EXPECT_EQ(at(px, 100, 51), 0xFF102030u);
  EXPECT_EQ(at(px, 100, 49), 0xFF102030u);
}

namespace {
const uint32_t k_red = 0xFFFF0000, k_green = 0xFF00FF00, k_blue = 0xFF0000FF;
}  // namespace

TEST_F(gl_test, texture_row_zero_is_the_top_on_screen_and_through_a_render_target) {
  d3d_texture *t = make_texture(2, 2, d3d_fmt_a8r8g8b8, {k_red, k_green, k_blue, k_white});
  d3d_texture *rt = nullptr;
  ASSERT_EQ(dev->create_texture(256, 256, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt), d3d_ok);
  d3d_surface *rts = nullptr, *back = nullptr;
  rt->get_surface_level(0, &rts);
  dev->get_back_buffer(&back);
  dev->begin_scene();
  plain_states();
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture(0, t);
  ASSERT_EQ(dev->set_render_target(rts, nullptr), d3d_ok);
  quad(0, 0, 256, 256, k_white);
  auto px = read(rts);
  EXPECT_EQ(at(px, 10, 10), k_red);
  EXPECT_EQ(at(px, 245, 10), k_green);
  EXPECT_EQ(at(px, 10, 245), k_blue);
  // Sample the target again onto the back buffer.
  dev->set_render_target(back, nullptr);
  dev->set_texture(0, rt);
  quad(0, 0, 640, 480, k_white);
  dev->end_scene();
  px = read(back);
  EXPECT_EQ(at(px, 20, 20), k_red);
  EXPECT_EQ(at(px, 620, 20), k_green);
  EXPECT_EQ(at(px, 20, 460), k_blue);
  EXPECT_EQ(at(px, 620, 460), k_white);
  dev->set_texture(0, nullptr);
  rts->release();
  back->release();
  rt->release();
  t->release();
}

TEST_F(gl_test, ping_pong_between_two_targets_keeps_orientation_and_modulates_each_pass) {
  d3d_texture *t = make_texture(2, 2, d3d_fmt_a8r8g8b8, {k_red, k_green, k_blue, k_white});
  d3d_texture *rt[2];
  d3d_surface *s[2];
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(dev->create_texture(128, 128, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt[i]), d3d_ok);
    rt[i]->get_surface_level(0, &s[i]);
  }
  dev->begin_scene();
  plain_states();
  dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  d3d_texture *src = t;
  for (int pass = 0; pass < 4; pass++) {
    dev->set_render_target(s[pass & 1], nullptr);
    dev->set_texture(0, src);
    quad(0, 0, 128, 128, pass == 0 ? k_white : 0xFF808080);
    src = rt[pass & 1];
  }
  dev->end_scene();
  auto px = read(s[1]);
  uint32_t g = (uint32_t)std::lround(255.0 * std::pow(128.0 / 255.0, 3));
  EXPECT_TRUE(near_color(at(px, 5, 5), 0xFF000000u | g << 16, 4));
  EXPECT_TRUE(near_color(at(px, 120, 5), 0xFF000000u | g << 8, 4));
  EXPECT_TRUE(near_color(at(px, 5, 120), 0xFF000000u | g, 4));
  dev->set_texture(0, nullptr);
  for (int i = 0; i < 2; i++) {
    s[i]->release();
    rt[i]->release();
  }
  t->release();
}

TEST_F(gl_test, clear_is_confined_to_the_viewport_of_a_larger_target_and_setting_a_target_resets_it) {
  d3d_texture *rt = nullptr;
  d3d_surface *s = nullptr, *ds = nullptr;
  ASSERT_EQ(dev->create_texture(1024, 512, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt), d3d_ok);
  ASSERT_EQ(dev->create_depth_stencil_surface(1024, 512, d3d_fmt_d24s8, &ds), d3d_ok);
  rt->get_surface_level(0, &s);
  ASSERT_EQ(dev->set_render_target(s, ds), d3d_ok);
  d3d_viewport vp;
  dev->get_viewport(&vp);
  EXPECT_EQ(vp.width, 1024u);
  EXPECT_EQ(vp.height, 512u);
  dev->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF000000, 1, 0);
  d3d_viewport small{100, 50, 200, 100, 0, 1};
  ASSERT_EQ(dev->set_viewport(small), d3d_ok);
  dev->clear(0, nullptr, d3d_clear_target, k_red, 1, 0);
  auto px = read(s);
  EXPECT_EQ(at(px, 100, 50), k_red);
  EXPECT_EQ(at(px, 299, 149), k_red);
  EXPECT_EQ(at(px, 99, 50), 0xFF000000u);
  EXPECT_EQ(at(px, 300, 149), 0xFF000000u);
  EXPECT_EQ(at(px, 100, 150), 0xFF000000u);
  // A smaller target with the big shared depth surface.
  d3d_texture *rt2 = nullptr;
  d3d_surface *s2 = nullptr;
  ASSERT_EQ(dev->create_texture(256, 128, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt2), d3d_ok);
  rt2->get_surface_level(0, &s2);
  ASSERT_EQ(dev->set_render_target(s2, ds), d3d_ok);
  dev->get_viewport(&vp);
  EXPECT_EQ(vp.width, 256u);
  dev->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, k_green, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_render_state(d3d_rs_zenable, 1);
  dev->set_render_state(d3d_rs_zfunc, d3d_cmp_less);
  quad(0, 0, 128, 128, k_blue, 0, 0, 1, 1, 0.5f);
  quad(64, 0, 256, 128, k_red, 0, 0, 1, 1, 0.7f);  // behind the blue one where they overlap
  dev->end_scene();
  px = read(s2);
  EXPECT_EQ(at(px, 100, 60), k_blue);
  EXPECT_EQ(at(px, 200, 60), k_red);
  d3d_surface *back = nullptr;
  dev->get_back_buffer(&back);
  dev->set_render_target(back, nullptr);
  back->release();
  s->release();
  s2->release();
  ds->release();
  rt->release();
  rt2->release();
}

struct format_case {
  const char *name;
  uint32_t format;
};

class gl_format_test : public gl_test, public ::testing::WithParamInterface<format_case> {};

TEST_P(gl_format_test, round_trips_through_upload_and_sampling) {
  const format_case &c = GetParam();
  const uint32_t n = 8;
  d3d_texture *t = nullptr;
  ASSERT_EQ(dev->create_texture(n, n, 1, 0, c.format, d3d_pool_managed, &t), d3d_ok);
  d3d_locked_rect lr;
  ASSERT_EQ(t->lock_rect(0, &lr, nullptr, 0), d3d_ok);
  std::vector<uint8_t> bytes(d3d_format_level_size(c.format, n, n));
  if (d3d_format_is_dxt(c.format)) {
    uint32_t bs = c.format == d3d_fmt_dxt1 ? 8 : 16;
    for (size_t b = 0; b < bytes.size() / bs; b++) {
      uint8_t *p = &bytes[b * bs];
      if (bs == 16) {
        if (c.format <= d3d_fmt_dxt3) {
          for (int i = 0; i < 8; i++) p[i] = (uint8_t)(0x10 * i + 0x0F - i);
        } else {
          p[0] = 255; p[1] = 0; p[2] = 0x88; p[3] = 0xC6; p[4] = 0xFA; p[5] = 0x05; p[6] = 0x39; p[7] = 0x77;
        }
        p += 8;
      }
      uint16_t c0 = (uint16_t)(0xF800 | (b * 0x21)), c1 = 0x001F;
      p[0] = (uint8_t)c0; p[1] = (uint8_t)(c0 >> 8); p[2] = (uint8_t)c1; p[3] = (uint8_t)(c1 >> 8);
      p[4] = 0xE4; p[5] = 0x1B; p[6] = 0xB1; p[7] = 0x4E;
    }
  } else {
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 37 + 11);
  }
  for (uint32_t y = 0; y < (d3d_format_is_dxt(c.format) ? n / 4 : n); y++)
    std::memcpy((uint8_t *)lr.bits + y * lr.pitch, &bytes[y * d3d_format_pitch(c.format, n)], d3d_format_pitch(c.format, n));
  t->unlock_rect(0);
  std::vector<uint32_t> want(n * n);
  if (d3d_format_is_dxt(c.format)) d3d_decode_dxt(c.format, bytes.data(), n, n, want.data());
  else
    for (uint32_t i = 0; i < n * n; i++) want[i] = d3d_pixel_to_argb(c.format, &bytes[i * d3d_format_bytes(c.format)]);
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_alphaarg1, d3d_ta_texture);
  dev->set_texture(0, t);
  quad(0, 0, n, n, k_white);
  dev->end_scene();
  d3d_texture *rt = nullptr;
  (void)rt;
  auto px = read();
  int tol = c.format == d3d_fmt_a4r4g4b4 || c.format == d3d_fmt_r5g6b5 || c.format == d3d_fmt_a1r5g5b5 ? 9 : 2;
  for (uint32_t y = 0; y < n; y++)
    for (uint32_t x = 0; x < n; x++) {
      uint32_t w = want[y * n + x];
      if (c.format == d3d_fmt_v8u8) {
        // Signed: the negative half reads as 0 once written to an unsigned target.
        int u = (int8_t)bytes[(y * n + x) * 2], v = (int8_t)bytes[(y * n + x) * 2 + 1];
        auto s = [](int b) { return (uint32_t)std::lround(std::fmax(b / 127.0, 0.0) * 255.0); };
        w = 0xFF0000FFu | s(u) << 16 | s(v) << 8;
      }
      // The back buffer keeps no alpha (X8R8G8B8).
      EXPECT_TRUE(near_color(at(px, x, y), w | 0xFF000000u, tol)) << c.name << " at " << x << "," << y;
    }
  dev->set_texture(0, nullptr);
  t->release();
}

INSTANTIATE_TEST_SUITE_P(formats, gl_format_test,
                         ::testing::Values(format_case{"a8r8g8b8", d3d_fmt_a8r8g8b8}, format_case{"x8r8g8b8", d3d_fmt_x8r8g8b8},
                                           format_case{"r5g6b5", d3d_fmt_r5g6b5}, format_case{"a4r4g4b4", d3d_fmt_a4r4g4b4},
                                           format_case{"a1r5g5b5", d3d_fmt_a1r5g5b5}, format_case{"l8", d3d_fmt_l8},
                                           format_case{"a8l8", d3d_fmt_a8l8}, format_case{"v8u8", d3d_fmt_v8u8},
                                           format_case{"dxt1", d3d_fmt_dxt1}, format_case{"dxt2", d3d_fmt_dxt2},
                                           format_case{"dxt3", d3d_fmt_dxt3}, format_case{"dxt4", d3d_fmt_dxt4},
                                           format_case{"dxt5", d3d_fmt_dxt5}),
                         [](const auto &i) { return std::string(i.param.name); });

TEST(d3d_format, dxt_blocks_decode_to_their_palette) {
  // DXT1 block: red / blue endpoints, indices 0,1,2,3 in row 0.
  uint8_t b1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  uint32_t px[16];
  d3d_decode_dxt(d3d_fmt_dxt1, b1, 4, 4, px);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[1], 0xFF0000FFu);
  EXPECT_EQ(px[2], 0xFFAA0055u);
  EXPECT_EQ(px[3], 0xFF5500AAu);
  // Endpoints swapped: three colours and transparent black.
  uint8_t b2[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  d3d_decode_dxt(d3d_fmt_dxt1, b2, 4, 4, px);
  EXPECT_EQ(px[2], 0xFF7F007Fu);
  EXPECT_EQ(px[3], 0x00000000u);
  // DXT5 alpha: 255 and 0 endpoints, indices 0,1,2 -> 255, 0, 218.
  uint8_t b5[16] = {255, 0, 0x88, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
  d3d_decode_dxt(d3d_fmt_dxt5, b5, 4, 4, px);
  EXPECT_EQ(px[0] >> 24, 255u);
  EXPECT_EQ(px[1] >> 24, 0u);
  EXPECT_EQ(px[2] >> 24, 218u);
}

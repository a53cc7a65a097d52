// Test helpers: a hidden GL context with one or two devices, vertex builders and pixel checks.
#pragma once
#include "platform/d3d/d3d.h"
#include "platform/d3d/gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

constexpr uint32_t k_white = 0xFFFFFFFF;

struct tl_vertex {  // pre-transformed, diffuse, one coordinate set (0x144)
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
constexpr uint32_t k_fvf_tl = d3d_fvf_xyzrhw | d3d_fvf_diffuse | 0x100;

struct lit_vertex {  // position, normal, diffuse, one set (0x152)
  float x, y, z, nx, ny, nz;
  uint32_t color;
  float u, v;
};
constexpr uint32_t k_fvf_lit = d3d_fvf_xyz | d3d_fvf_normal | d3d_fvf_diffuse | 0x100;

class gl_test : public ::testing::Test {
protected:
  void SetUp() override { open(1); }
  void TearDown() override { close(); }
  void open(int screens) {
    ctx = d3d_gl_open_hidden(screens);
    ASSERT_NE(ctx, nullptr);
    for (int i = 0; i < screens; i++) {
      d3d_present_params p;
      ASSERT_EQ(d3d_gl_create_device(ctx, i, p, &devs[i]), d3d_ok);
    }
    dev = devs[0];
  }
  void close() {
    for (auto &d : devs)
      if (d) {
        d->destroy();
        d = nullptr;
      }
    d3d_gl_close(ctx);
    ctx = nullptr;
  }
  // Untextured, unlit, no blending: what most cases start from.
  void plain_states() {
    dev->set_render_state(d3d_rs_lighting, 0);
    dev->set_render_state(d3d_rs_cullmode, d3d_cull_none);
    dev->set_render_state(d3d_rs_zenable, 0);
    dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg1);
    dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_diffuse);
    dev->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_selectarg1);
    dev->set_texture_stage_state(0, d3d_tss_alphaarg1, d3d_ta_diffuse);
  }
  // A pre-transformed rectangle with pixel edges on pixel boundaries.
  void quad(float l, float t, float r, float b, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
            float z = 0.5f) {
    tl_vertex v[4] = {{l - 0.5f, t - 0.5f, z, 1, color, u0, v0},
                      {r - 0.5f, t - 0.5f, z, 1, color, u1, v0},
                      {r - 0.5f, b - 0.5f, z, 1, color, u1, v1},
                      {l - 0.5f, b - 0.5f, z, 1, color, u0, v1}};
    dev->set_vertex_shader(k_fvf_tl);
    ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof(tl_vertex)), d3d_ok);
  }
  std::vector<uint32_t> read(d3d_surface *s = nullptr) {
    std::vector<uint32_t> px;
    d3d_surface *rt = s;
    if (!rt) dev->get_render_target(&rt);
    d3d_surface_desc d;
    rt->get_desc(&d);
    width = d.width;
    EXPECT_EQ(dev->read_surface(rt, &px), d3d_ok);
    if (!s) rt->release();
    return px;
  }
  uint32_t at(const std::vector<uint32_t> &px, int x, int y) const { return px[(size_t)y * width + x]; }
  d3d_texture *make_texture(uint32_t w, uint32_t h, uint32_t format, const std::vector<uint32_t> &argb,
                            uint32_t levels = 1) {
    d3d_texture *t = nullptr;
    EXPECT_EQ(dev->create_texture(w, h, levels, 0, format, d3d_pool_managed, &t), d3d_ok);
    d3d_locked_rect lr;
    EXPECT_EQ(t->lock_rect(0, &lr, nullptr, 0), d3d_ok);
    uint32_t bpp = d3d_format_bytes(format);
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < w; x++) d3d_argb_to_pixel(format, argb[y * w + x], (uint8_t *)lr.bits + y * lr.pitch + x * bpp);
    t->unlock_rect(0);
    return t;
  }

  d3d_gl_context *ctx = nullptr;
  d3d_device *devs[2] = {nullptr, nullptr};
  d3d_device *dev = nullptr;
  uint32_t width = 640;
};

// Colour channels within a tolerance.
inline ::testing::AssertionResult near_color(uint32_t got, uint32_t want, int tol = 3) {
  for (int s = 0; s < 32; s += 8) {
    int a = (int)((got >> s) & 255), b = (int)((want >> s) & 255);
    if (std::abs(a - b) > tol)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " want 0x" << want;
  }
  return ::testing::AssertionSuccess();
}

inline uint32_t argb(float a, float r, float g, float b) {
  auto c = [](float v) { return (uint32_t)std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// The post filters on the GL backend (Mesa, headless): each of the 23 types applied to a fixed
// generated image and compared with the image worked out here from the filters' stage, constant
// and offset rules and the pixel programs' formulas; the afterimage pre-pass; the warp grid; recovery from a lost device.
#include "gfx/camera.h"
#include "gfx/post.h"
#include "gfx/shader.h"
#include "platform/crt/rand.h"
#include "ps_reference.h"
#include "shader_fixture.h"
#include "tools/datakit/filter_textures.h"

#include "core/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace psref;

struct image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

vec4f point_clamp(const image &im, float u, float v) {
  const int x = std::clamp(static_cast<int>(std::floor(u * im.w)), 0, im.w - 1);
  const int y = std::clamp(static_cast<int>(std::floor(v * im.h)), 0, im.h - 1);
  return from_argb(im.at(x, y));
}
vec4f linear_wrap(const image &im, float u, float v) {
  const float s = u * im.w - 0.5f, t = v * im.h - 0.5f;
  const int x0 = static_cast<int>(std::floor(s)), y0 = static_cast<int>(std::floor(t));
  const float fx = s - x0, fy = t - y0;
  auto texel = [&](int x, int y) { return from_argb(im.at(((x % im.w) + im.w) % im.w, ((y % im.h) + im.h) % im.h)); };
  const vec4f top = mix4(texel(x0, y0), texel(x0 + 1, y0), all(fx));
  const vec4f bottom = mix4(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), all(fx));
  return mix4(top, bottom, all(fy));
}

// One filter draw worked out on the CPU: stage 0 point-sampled and clamped, stages 1..3 linear
// and wrapped (the device defaults), a missing stage white; `turn` >= 0 gives the turned quad.
struct cpu_pass {
  int ps = 4;
  const image *stage[4] = {};
  vec4f offset[4] = {};  // texels of a 1024 x 512 target
  vec4f c[8] = {};
  bool whole = false;
  int turn = -1;
  bool dependent = false;  // stage 3 read at stage 1's green and blue
};

image run_cpu(const cpu_pass &p, int w, int h, int out_w, int out_h) {
  image out{out_w, out_h, std::vector<uint32_t>(static_cast<size_t>(out_w) * out_h, 0)};
  const float U = p.whole ? 1.0f : 0.6253054f, V = p.whole ? 1.0f : 0.9384164f;
  const float cu[4] = {0, 0, U, U}, cv[4] = {0, V, V, 0};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float a = (x + 0.5f) / w, b = (y + 0.5f) / h;
      const float wgt[4] = {(1 - a) * (1 - b), (1 - a) * b, a * b, a * (1 - b)};
      ps_inputs in{};
      in.v0 = all(1);
      for (int k = 0; k < 8; k++) in.c[k] = p.c[k];
      for (int k = 0; k < 4; k++) {
        float u = a * U, v = b * V;
        if (p.turn >= 0 && k > 0) {
          u = v = 0;
          for (int i = 0; i < 4; i++) {
            u += wgt[i] * cu[(i + k + p.turn) & 3];
            v += wgt[i] * cv[(i + k + p.turn) & 3];
          }
        }
        u += p.offset[k][0] / 1024;
        v += p.offset[k][1] / 512;
        const image *s = p.stage[k];
        in.t[k] = !s ? all(1) : (k == 0 ? point_clamp(*s, u, v) : linear_wrap(*s, u, v));
      }
      if (p.dependent) in.t[3] = linear_wrap(*p.stage[3], in.t[1][1], in.t[1][2]);
      out.px[static_cast<size_t>(y) * out_w + x] = to_argb(ps_reference(p.ps, in));
    }
  return out;
}

// A smooth picture with an alpha ramp.
image source_image() {
  image im{1024, 512, std::vector<uint32_t>(1024 * 512)};
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 1024; x++) {
      const int r = 40 + x * 160 / 1024, g = 30 + y * 180 / 512;
      const int b = static_cast<int>(128 + 90 * std::sin(x / 37.0 + y / 53.0));
      const int a = 255 - (x + 2 * y) * 200 / 2048;
      im.px[static_cast<size_t>(y) * 1024 + x] = (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
    }
  return im;
}

class filter_gl : public shader_rec {
protected:
  void SetUp() override {
    shader_rec::SetUp();
    ASSERT_EQ(dk_write_filter_textures(data_ / "shader"), 0);
    start_on_data(false);
    select(0);
    src_ = source_image();
    ASSERT_EQ(g_gfx_device->create_texture(1024, 512, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &tex_), d3d_ok);
    upload(tex_, src_);
    for (int i = 0; i < shader_filter_textures; i++) ftex_[i] = read_texture(shader_get_filter_texture(i));
    g_gfx_device->begin_scene();
    // As in the frame: the targets' own depth surface is current.
    g_gfx_device->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
  }
  void TearDown() override {
    if (g_gfx_device) g_gfx_device->end_scene();
    if (tex_) tex_->release();
    for (int s = 0; s < shader_filter_slots; s++) {
      shader_set_filter_type(s, 0, nullptr);
      shader_set_filter_slot(s, 0, nullptr);
      shader_set_prepass_level(s, 0);
    }
    shader_rec::TearDown();
  }
  static void upload(d3d_texture *t, const image &im) {
    d3d_locked_rect lr{};
    ASSERT_EQ(t->lock_rect(0, &lr, nullptr, 0), d3d_ok);
    for (int y = 0; y < im.h; y++)
      std::memcpy(static_cast<uint8_t *>(lr.bits) + static_cast<size_t>(y) * lr.pitch, &im.px[static_cast<size_t>(y) * im.w],
                  static_cast<size_t>(im.w) * 4);
    t->unlock_rect(0);
  }
  static image read_texture(d3d_texture *t) {
    image im;
    if (!t) return im;
    d3d_surface_desc d{};
    t->get_level_desc(0, &d);
    d3d_locked_rect lr{};
    if (t->lock_rect(0, &lr, nullptr, d3d_lock_readonly) != d3d_ok) return im;
    im.w = static_cast<int>(d.width);
    im.h = static_cast<int>(d.height);
    im.px.resize(static_cast<size_t>(im.w) * im.h);
    if (d3d_format_is_dxt(d.format)) {
      d3d_decode_dxt(d.format, static_cast<const uint8_t *>(lr.bits), d.width, d.height, im.px.data());
    } else {
      for (int y = 0; y < im.h; y++)
        std::memcpy(&im.px[static_cast<size_t>(y) * im.w], static_cast<uint8_t *>(lr.bits) + static_cast<size_t>(y) * lr.pitch,
                    static_cast<size_t>(im.w) * 4);
    }
    t->unlock_rect(0);
    return im;
  }
  image read_target(int t) {
    image im{0, 0, {}};
    d3d_surface_desc d{};
    gfx_get_target_surface(t)->get_desc(&d);
    im.w = static_cast<int>(d.width);
    im.h = static_cast<int>(d.height);
    EXPECT_EQ(g_gfx_device->read_surface(gfx_get_target_surface(t), &im.px), d3d_ok);
    return im;
  }
  // Compares the 640 x 480 picture inside a border (where wrapped reads of the device and the
  // reference could part) at a grid of points.
  ::testing::AssertionResult same(const image &got, const image &want, int tol, int border = 8, int allowed = 0) {
    int bad = 0;
    std::string first;
    for (int y = border; y < 480 - border; y += 7)
      for (int x = border; x < 640 - border; x += 9) {
        auto r = near_argb(got.at(x, y), want.at(x, y), tol);
        if (!r) {
          if (!bad) first = std::to_string(x) + "," + std::to_string(y) + ": " + r.message();
          bad++;
        }
      }
    if (bad > allowed) return ::testing::AssertionFailure() << bad << " points differ, first " << first;
    return ::testing::AssertionSuccess();
  }
  image run(int type, const float *data = nullptr) {
    // As the callers do: no alpha test or blending around a filter.
    g_gfx_device->set_render_state(d3d_rs_alphatestenable, 0);
    g_gfx_device->set_render_state(d3d_rs_alphablendenable, 0);
    shader_set_filter_type(0, type, data);
    shader_run_filter(0, tex_, gfx_get_target_surface(1), 640, 480, nullptr, nullptr);
    return read_target(1);
  }
  image src_;
  image ftex_[shader_filter_textures];
  d3d_texture *tex_ = nullptr;
};

TEST_F(filter_gl, the_filter_textures_load) {
  for (int i = 0; i < shader_filter_textures; i++) EXPECT_GT(ftex_[i].w, 0) << i;
}

TEST_F(filter_gl, each_type_matches_its_formula) {
  const image *S = &src_;
  auto F = [&](int i) { return &ftex_[i]; };
  auto v4 = [](float a, float b, float c, float d) { return vec4f{a, b, c, d}; };
  auto splat = [&](float v) { return v4(v, v, v, 1); };
  struct gallery_case {
    int type;
    std::function<void(cpu_pass &)> setup;
    int tol;
    int outliers = 0;  // points of 4690 allowed beyond it
  };
  const gallery_case cases[] = {
      {0, [&](cpu_pass &p) { p.ps = 4; p.stage[1] = S; }, 2},
      {1, [&](cpu_pass &p) { p.ps = 5; p.c[1] = splat(1); }, 2},
      {2, [&](cpu_pass &p) {
         p.ps = 6;
         p.c[0] = splat(0.65f);
         p.c[2] = v4(0.784f, 0.569f, 0.941f, 0);
         p.c[3] = v4(0.299f, 0.587f, 0.114f, 0);
       }, 2},
      {3, [&](cpu_pass &p) { p.ps = 7; p.c[0] = splat(0.35f); p.c[1] = splat(0.75f); }, 2},
      {4, [&](cpu_pass &p) { p.ps = 8; p.stage[1] = S; p.stage[2] = F(0); p.offset[2] = v4(0, 0.5f, 0, 0); }, 3},
      {6, [&](cpu_pass &p) {
         p.ps = 10; p.stage[0] = p.stage[1] = F(1); p.stage[2] = p.stage[3] = S; p.c[0] = splat(1); p.dependent = true;
       }, 6, 50},  // the dependent read's coordinates are 8-bit: a step in them jumps
      {7, [&](cpu_pass &p) {
         p.ps = 10; p.stage[0] = p.stage[1] = F(2); p.stage[2] = p.stage[3] = S; p.c[0] = splat(1); p.dependent = true;
       }, 6, 50},
      {8, [&](cpu_pass &p) { p.ps = 11; p.stage[1] = p.stage[2] = p.stage[3] = F(3); }, 3},
      {9, [&](cpu_pass &p) {
         p.ps = 13; p.stage[1] = p.stage[2] = p.stage[3] = S; p.c[2] = splat(1);
         for (int n = 0; n < 4; n++) p.offset[n] = v4((float)n, (float)n, 0, 0);
       }, 16, 60},  // the squared length of 16x differences of neighbouring linear samples
      {10, [&](cpu_pass &p) {
         p.ps = 12; p.stage[1] = p.stage[2] = p.stage[3] = S; p.c[2] = splat(1);
         for (int n = 0; n < 4; n++) p.offset[n] = v4((float)n, (float)n, 0, 0);
       }, 16},
      {11, [&](cpu_pass &p) {
         p.ps = 14; p.stage[1] = p.stage[2] = p.stage[3] = S;
         p.offset[1] = v4(1.5f, -1.5f, 0, 0); p.offset[2] = v4(0.75f, -0.75f, 0, 0);  // screen 0
         p.c[4] = v4(0.14f, 0.17f, 0.2f, 1);
       }, 4},
      {12, [&](cpu_pass &p) {
         p.ps = 24; p.stage[1] = p.stage[2] = p.stage[3] = S;
         p.offset[1] = v4(1.5f, -1.5f, 0, 0); p.offset[2] = v4(0.75f, -0.75f, 0, 0);
         p.c[4] = v4(0.14f, 0.17f, 0.2f, 1);
       }, 4},
      {13, [&](cpu_pass &p) { p.ps = 15; p.c[1] = splat(1); }, 2},
      {14, [&](cpu_pass &p) { p.ps = 16; p.stage[1] = S; p.c[3] = splat(1); p.c[4] = v4(0.8f, 0.7f, 0.4f, 1); }, 2},
      {15, [&](cpu_pass &p) { p.ps = 17; p.stage[1] = S; p.c[3] = splat(0.77f); p.c[4] = v4(0.5544f, 0.5005f, 0.2772f, 1); }, 2},
      {16, [&](cpu_pass &p) { p.ps = 18; p.stage[1] = S; p.c[3] = splat(0.77f); p.c[4] = v4(0.5544f, 0.5005f, 0.2772f, 1); }, 2},
      {17, [&](cpu_pass &p) { p.ps = 19; p.stage[1] = p.stage[2] = p.stage[3] = S; }, 2},
      {18, [&](cpu_pass &p) {
         p.ps = 20; p.stage[1] = p.stage[2] = p.stage[3] = S;
         for (int n = 0; n < 4; n++) p.offset[n] = v4((float)n, (float)n, 0, 0);
       }, 3},
      {19, [&](cpu_pass &p) { p.ps = 22; p.c[0] = all(1); }, 2},
      {22, [&](cpu_pass &p) { p.ps = 28; p.stage[1] = p.stage[2] = p.stage[3] = S; }, 2},
  };
  for (const auto &k : cases) {
    shader_filters_reset_animation();
    cpu_pass p;
    p.stage[0] = S;
    k.setup(p);
    const image want = run_cpu(p, 640, 480, 1024, 512);
    EXPECT_TRUE(same(run(k.type), want, k.tol, 8, k.outliers)) << "type " << k.type;
  }
  // Types outside 1..22 copy.
  cpu_pass copy;
  copy.stage[0] = S;
  const image plain = run_cpu(copy, 640, 480, 1024, 512);
  EXPECT_TRUE(same(run(23), plain, 2));
  EXPECT_TRUE(same(run(-1), plain, 2));
  // Parameters come from the data: type 1 half way to grey.
  const float half = 0.5f;
  cpu_pass grey;
  grey.stage[0] = S;
  grey.ps = 5;
  grey.c[1] = splat(0.5f);
  EXPECT_TRUE(same(run(1, &half), run_cpu(grey, 640, 480, 1024, 512), 2));
}

TEST_F(filter_gl, the_random_types_follow_the_seeded_draws) {
  const image *S = &src_;
  // Type 5: four offsets of rand % 15 - 7.
  crt_srand(1234);
  const image got5 = run(5);
  crt_srand(1234);
  cpu_pass p5;
  p5.ps = 9;
  p5.stage[0] = p5.stage[1] = p5.stage[2] = p5.stage[3] = S;
  for (auto &o : p5.offset) {
    const float du = static_cast<float>(crt_rand() % 15 - 7), dv = static_cast<float>(crt_rand() % 15 - 7);
    o = {du, dv, 0, 0};
  }
  EXPECT_TRUE(same(got5, run_cpu(p5, 640, 480, 1024, 512), 4, 10));
  // Parameter 0 is n = 1: no jitter at all, whatever the draws.
  const float zero = 0;
  cpu_pass still;
  still.ps = 9;
  still.stage[0] = still.stage[1] = still.stage[2] = still.stage[3] = S;
  EXPECT_TRUE(same(run(5, &zero), run_cpu(still, 640, 480, 1024, 512), 2));

  // Type 20: sets 1 and 2 offset by even numbers -6..8, on the turned quad of the frame counter.
  crt_srand(99);
  const int turn = static_cast<int>(frame_get_count() & 3);
  const image got20 = run(20);
  EXPECT_EQ(shader_get_filter_slot(0)->geometry, 0xF0 + turn);
  crt_srand(99);
  cpu_pass p20;
  p20.ps = 23;
  p20.stage[0] = S;
  p20.stage[1] = p20.stage[2] = &ftex_[4];
  p20.turn = turn;
  for (int k = 1; k <= 2; k++) {
    const float du = static_cast<float>((crt_rand() % 8) * 2 - 6), dv = static_cast<float>((crt_rand() % 8) * 2 - 6);
    p20.offset[k] = {du, dv, 0, 0};
  }
  EXPECT_TRUE(same(got20, run_cpu(p20, 640, 480, 1024, 512), 6, 10));
  shader_set_filter_slot(0, 0, nullptr);
}

TEST_F(filter_gl, type_4_scrolls_half_a_texel_a_run_and_wraps_after_32) {
  shader_filters_reset_animation();
  image first = run(4);
  for (int i = 1; i < 32; i++) run(4);
  EXPECT_TRUE(same(run(4), first, 0));  // run 33 reads as run 1
}

TEST_F(filter_gl, type_21_blurs_through_targets_4_and_3) {
  const float v = 10;  // s = 1
  const image got = run(21, &v);
  cpu_pass a;
  a.ps = 28;
  a.stage[0] = a.stage[1] = a.stage[2] = a.stage[3] = &src_;
  a.offset[0] = {-1, -1, 0, 0};
  a.offset[1] = {-1, 1, 0, 0};
  a.offset[2] = {1, 1, 0, 0};
  a.offset[3] = {1, -1, 0, 0};
  const image quarter = run_cpu(a, 160, 120, 256, 128);
  EXPECT_TRUE(near_argb(read_target(4).at(80, 60), quarter.at(80, 60), 3));
  cpu_pass b = a;
  b.stage[0] = b.stage[1] = b.stage[2] = b.stage[3] = &quarter;
  for (auto &o : b.offset) o = {o[0] * 4, o[1] * 4, 0, 0};
  const image half = run_cpu(b, 320, 240, 512, 256);
  EXPECT_TRUE(near_argb(read_target(3).at(160, 120), half.at(160, 120), 3));
  cpu_pass c = a;
  c.stage[0] = c.stage[1] = c.stage[2] = c.stage[3] = &half;
  for (int k = 0; k < 4; k++) c.offset[k] = {a.offset[k][0] * 24, a.offset[k][1] * 24, 0, 0};
  EXPECT_TRUE(same(got, run_cpu(c, 640, 480, 1024, 512), 4, 40));
}

TEST_F(filter_gl, the_afterimage_prepass_replaces_at_255_and_decays_at_150) {
  // Accumulation in target 2 starts black; the filter's own type copies.
  select(0);
  g_gfx_device->set_render_target(gfx_get_target_surface(2), gfx_get_target_depth());
  g_gfx_device->clear(0, nullptr, d3d_clear_target, 0x00000000, 1.0f, 0);
  shader_set_prepass_level(10, 255);
  shader_run_filter(10, tex_, gfx_get_target_surface(1), 640, 480, gfx_get_target_texture(2), gfx_get_target_surface(2));
  cpu_pass copy;
  copy.stage[0] = &src_;
  const image plain = run_cpu(copy, 640, 480, 1024, 512);
  EXPECT_TRUE(same(read_target(2), plain, 2));
  EXPECT_TRUE(same(read_target(1), plain, 2));

  // At 150 the accumulation keeps part of what it held: black for a while, then the image.
  g_gfx_device->set_render_target(gfx_get_target_surface(2), gfx_get_target_depth());
  g_gfx_device->clear(0, nullptr, d3d_clear_target, 0x00000000, 1.0f, 0);
  shader_set_prepass_level(10, 150);
  image acc{1024, 512, std::vector<uint32_t>(1024 * 512, 0)};
  for (int frame = 0; frame < 3; frame++) {
    shader_run_filter(10, tex_, gfx_get_target_surface(1), 640, 480, gfx_get_target_texture(2),
                      gfx_get_target_surface(2));
    cpu_pass pre;
    pre.ps = 21;
    pre.stage[0] = &src_;
    pre.stage[1] = &acc;
    pre.c[0] = {1, 1, 1, 150 / 255.0f};
    acc = run_cpu(pre, 640, 480, 1024, 512);
    EXPECT_TRUE(same(read_target(2), acc, 3)) << "frame " << frame;
  }
  // The accumulation's alpha climbs toward the image's over the frames without reaching it.
  const float a = from_argb(read_target(2).at(320, 240))[3], want_a = from_argb(plain.at(320, 240))[3];
  EXPECT_GT(a, 0.9f * want_a);
  EXPECT_LT(a, want_a);
}

TEST_F(filter_gl, the_warp_grid_shows_the_source_at_its_vertices_and_mode_2_copies) {
  // Mode 1 with an amplitude of 0 leaves the grid in place.
  const float still[5] = {0, 2, 1, 0, 0};
  shader_set_filter_slot(0, 1, still);
  cpu_pass copy;
  copy.stage[0] = &src_;
  const image plain = run_cpu(copy, 640, 480, 1024, 512);
  EXPECT_TRUE(same(run(0), plain, 2));
  // A ripple moves the image near its centre but not at the grid's fixed rim.
  const float wave[5] = {0.03f, 2, 1, 0, 0};
  shader_set_filter_slot(0, 1, wave);
  const image bent = run(0);
  int moved = 0;
  for (int y = 100; y < 380; y += 20)
    for (int x = 100; x < 540; x += 20) moved += !near_argb(bent.at(x, y), plain.at(x, y), 2);
  EXPECT_GT(moved, 10);
  // Each grid vertex shows the source at its own coordinates, wherever the warp moved it.
  int checked = 0;
  for (int c = 2; c <= 22; c += 4)
    for (int r = 2; r <= 14; r += 4) {
      const float px = c * 640.0f / 24, py = r * 480.0f / 16;
      const float nx = px / 320 - 1, ny = 1 - py / 240, d = std::hypot(nx, ny);
      const float k = (d + 0.03f * std::pow(2 - d, 4.0f)) / d;
      const int x = static_cast<int>(std::lround((nx * k + 1) * 320)), y = static_cast<int>(std::lround((1 - ny * k) * 240));
      if (x < 4 || x > 635 || y < 4 || y > 475) continue;
      checked++;
      EXPECT_TRUE(near_argb(bent.at(x, y), plain.at(static_cast<int>(px), static_cast<int>(py)), 8)) << c << " " << r;
    }
  EXPECT_GT(checked, 4);
  // Mode 2 passes the grid through.
  shader_set_filter_slot(0, 2, nullptr);
  EXPECT_TRUE(same(run(0), plain, 2));
}

}  // namespace


namespace {

// The frame filters: the value asked for is the type slot 11 (request) or 12 (level) runs, on the
// whole frame as the screens show it; afterwards both slots are back at type 0.
TEST_F(filter_gl, frame_filters_run_the_requested_types) {
  g_gfx_device->end_scene();
  gfx_set_clear_color(0xFF906030);
  struct {
    int value, which;
    uint32_t want;
  } cases[] = {
      {13, 0, 0x6F9FCF},  // negative
      {12, 1, 0x441400},  // a flat image has no relief: the colour less 0.3
      {0, 0, 0x906030},   // nothing asked: the clear colour
  };
  for (const auto &k : cases) {
    if (k.value) gfx_request_frame_filter(k.value, k.which);
    gfx_render_frame();
    EXPECT_TRUE(near_rgb(rgb_at(front(1), 320, 240), k.want, 3)) << k.value << std::hex << " " << rgb_at(front(1), 320, 240);
    EXPECT_EQ(shader_get_filter_slot(11)->type, 0);
    EXPECT_EQ(shader_get_filter_slot(12)->type, 0);
  }
  select(0);
  g_gfx_device->begin_scene();
}

// Region capture: the view's texture holds the scene pixels under its rectangle, moved by its
// alignment; with its filter active the capture goes through the work target and the filter.
TEST_F(filter_gl, region_capture_reads_the_scene_under_the_view) {
  run(0);  // target 1 (the scene with selector 0) holds the source picture
  post_select_scene_target(0);
  struct {
    uint8_t align;
    int left, top;
  } cases[] = {{0, 200, 100}, {post_align_right, 136, 100}, {post_align_hcenter | post_align_bottom, 168, 36},
               {post_align_right | post_align_hcenter | post_align_vcenter, 168, 68}};
  for (const auto &k : cases) {
    screen_effect *v = post_create_view(1, nullptr, nullptr, nullptr);  // 64 x 64
    ASSERT_NE(v, nullptr);
    v->x = 200;
    v->y = 100;
    v->alignment = k.align;
    select(0);
    post_capture_region(v);
    std::vector<uint32_t> px;
    ASSERT_EQ(g_gfx_device->read_surface(v->surface[0], &px), d3d_ok);
    for (int j = 4; j < 64; j += 13)
      for (int i = 4; i < 64; i += 11)
        EXPECT_TRUE(near_argb(px[static_cast<size_t>(j) * 64 + i], src_.at(k.left + i, k.top + j), 4, false))
            << int(k.align) << " " << i << "," << j;
    post_end_view(v, -1);
  }
}

}  // namespace
namespace {

// A loss while a caller's target is current and a view is alive: the screen is rebuilt, the view
// ends with it, and the filters draw the same image byte for byte.
TEST_F(filter_gl, the_filters_work_on_after_a_lost_device) {
  const image before = run(13);
  screen_effect *v = post_create_view(3, nullptr, nullptr, nullptr);
  ASSERT_NE(v, nullptr);
  g_gfx_device->end_scene();
  device(0)->force_loss(2);
  int frames = 0;
  while (frames < 10 && device(0)->test_cooperative_level() != d3d_ok) {
    gfx_render_frame();
    frames++;
  }
  ASSERT_LT(frames, 10);
  EXPECT_EQ(v->active, 0);
  EXPECT_EQ(v->texture[0], nullptr);
  select(0);
  g_gfx_device->begin_scene();
  g_gfx_device->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
  const image after = run(13);
  EXPECT_EQ(after.px, before.px);  // byte for byte
  // The afterimage copy came back with the screen's resources.
  shader_set_prepass_level(10, 255);
  shader_run_filter(10, tex_, gfx_get_target_surface(1), 640, 480, gfx_get_target_texture(2), gfx_get_target_surface(2));
  cpu_pass copy;
  copy.stage[0] = &src_;
  EXPECT_TRUE(same(read_target(2), run_cpu(copy, 640, 480, 1024, 512), 2));
}

}  // namespace

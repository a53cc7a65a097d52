// The shader set on the GL backend (Mesa, headless): every program compiles and links, every
// technique is usable; small draws read back against each vertex program's output and each pixel
// program's formula worked out here; a picture of the techniques and the water passes.
#include "gfx/camera.h"
#include "platform/crt/rand.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/texture.h"
#include "shader_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using vec4f = std::array<float, 4>;

// Blends channel by channel, with a separate weight for each. The weights are not clamped: 0 gives
// a, 1 gives b, and a value outside that range extrapolates, so a caller that needs a cap applies
// it first.
vec4f mix4(const vec4f &a, const vec4f &b, const vec4f &t) {
  vec4f r;
  for (int i = 0; i < 4; i++) r[i] = a[i] + (b[i] - a[i]) * t[i];
  return r;
}
vec4f all(float v) { return {v, v, v, v}; }
// The lower bound is taken first. std::fmax returns the other operand when one is NaN, so a NaN
// comes out as 0 and never reaches lround in to_argb.
float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }
float dot3(const vec4f &a, const vec4f &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec4f rgb_a(const vec4f &rgb, float a) { return {rgb[0], rgb[1], rgb[2], a}; }
vec4f op(const vec4f &a, const vec4f &b, const std::function<float(float, float)> &f) {
  return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
vec4f add(const vec4f &a, const vec4f &b) { return op(a, b, [](float x, float y) { return x + y; }); }
vec4f sub(const vec4f &a, const vec4f &b) { return op(a, b, [](float x, float y) { return x - y; }); }
vec4f mul(const vec4f &a, const vec4f &b) { return op(a, b, [](float x, float y) { return x * y; }); }
// Alpha is scaled along with the colour, which is why many formulas below set their alpha again
// through rgb_a.
vec4f scale(const vec4f &a, float k) { return mul(a, all(k)); }

// Clamps as the 8-bit target does and rounds to the nearest step: 0.5 x 255 = 127.5 becomes 128.
// The vector is in r, g, b, a order, while the packed word has alpha in its top byte.
uint32_t to_argb(const vec4f &c) {
  auto q = [](float v) { return (uint32_t)std::lround(clamp01(v) * 255.0f); };
  return q(c[3]) << 24 | q(c[0]) << 16 | q(c[1]) << 8 | q(c[2]);
}
// Inverse of to_argb for byte values: a colour unpacked here and packed again gives the same word,
// so the textures and vertex colours hold exactly what the reference formulas read.
vec4f from_argb(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}

::testing::AssertionResult near_argb(uint32_t got, uint32_t want, int tol, bool alpha = true) {
  for (int s = 0; s < (alpha ? 32 : 24); s += 8) {
    // The channels are compared as signed ints, so that a result darker than wanted gives a
    // negative difference instead of wrapping round.
    int a = (int)((got >> s) & 255), b = (int)((want >> s) & 255);
    if (std::abs(a - b) > tol) {
      char text[48];
      std::snprintf(text, sizeof text, "got 0x%08X want 0x%08X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// What a pixel program sees: four samples, the vertex colour and c0..c7.
struct ps_inputs {
  // The initializers of the input sets rely on this order: samples, vertex colour, then constants.
  vec4f t[4], v0, c[8];
};

// The pixel programs' formulas (shader.h).
vec4f ps_reference(int n, const ps_inputs &in) {
  const vec4f &t0 = in.t[0], &t1 = in.t[1], &t2 = in.t[2], &t3 = in.t[3], &v0 = in.v0;
  const vec4f *c = in.c;
  const vec4f mean = scale(add(add(t0, t1), add(t2, t3)), 0.25f);
  // Limits to -1..1. op hands over two operands, so the same vector is passed twice and the second
  // is ignored.
  auto sat1 = [](const vec4f &x) { return op(x, x, [](float v, float) { return std::fmin(std::fmax(v, -1.0f), 1.0f); }); };
  // Expands t0 and t1 to -1..1, takes four times their difference and darkens t2 by c4 times half
  // its squared length, then blends towards t0 as t0's alpha falls. With alpha 0.851 and weight 4
  // the blend is 0.596. With alpha 0.502 it would be 1.99 and is capped at 1, leaving t0 less the
  // lift.
  auto relief = [&](float weight, float lift) {
    const vec4f g = scale(sub(sat1(sub(scale(t1, 2), all(1))), sat1(sub(scale(t0, 2), all(1)))), 4);
    const vec4f k = sub(t2, scale(c[4], dot3(g, g) * 0.5f));
    const float w = std::fmin(1.0f, weight * (1 - t0[3]));
    return rgb_a(sub(mix4(k, t0, all(w)), all(lift)), t0[3]);
  };
  auto toned = [&] { return add(c[4], mul(sub(all(1), c[3]), sub(scale(t0, 4), all(0.5f)))); };
  switch (n) {
  case 0: {
    // The alpha differences are taken crosswise, t3 against t0 and t2 against t1. For the first
    // input set they are -0.451 and 0.2, the sum of squares times 16 is 3.9, and the clamp makes
    // the result opaque black.
    const float d1 = t3[3] - t0[3], d2 = t2[3] - t1[3], e = clamp01(16 * (d1 * d1 + d2 * d2));
    return rgb_a(all(1 - e), 1);
  }
  case 1: return rgb_a(mul(mul(t0, t1), v0), v0[3]);
  // The alpha may pass 1 and is then clamped by to_argb: a vertex alpha of 0.302 gives 1.396,
  // stored as 255.
  case 2: return rgb_a(mul(mul(t0, t1), v0), 2 * (1 - v0[3]));
  case 3: case 4: case 25: case 26: case 32: return t0;
  case 5: return rgb_a(mix4(t0, all((t0[0] + t0[1] + t0[2]) / 3), c[1]), t0[3]);
  case 6: return rgb_a(add(mul(t0, t0), mul(scale(c[2], dot3(t0, c[3])), c[0])), t0[3]);
  case 7: return rgb_a(add(mul(scale(t0, dot3(t0, t0)), c[0]), mul(t0, c[1])), 1);
  case 8: {
    const vec4f m = mix4(t0, t1, all(0.5f));
    // The lift runs from 0.4 at alpha 0 down to 0.2 at alpha 1. The sum has to be clamped before
    // it is squared, or bright texels would come out too strong.
    vec4f q = add(m, all(0.2f * (1 - m[3]) + 0.2f));
    for (float &x : q) x = clamp01(x);
    return rgb_a(mul(mul(q, q), add(t2, all(1))), m[3]);
  }
  case 9: case 28: return mean;
  case 10: return rgb_a(mix4(t2, scale(t3, t1[3]), c[0]), t2[3]);  // one-texel stage 3: the read is t3
  case 11: return rgb_a(add(add(scale(t0, 0.9f), all(0.2f)), scale(add(add(t1, t2), t3), 0.13f)), 1);
  case 12: return rgb_a(mix4(t0, sub(t0, scale(sub(t0, t2), 16)), c[2]), t0[3]);
  case 13: {
    const vec4f e = sub(t0, scale(sub(t0, t2), 16));
    return rgb_a(mix4(t1, all(dot3(e, e)), c[2]), t1[3]);
  }
  case 14: return relief(4, 0);
  case 24: return relief(2, 0.3f);
  case 15: return rgb_a(mix4(t0, sub(all(1), t0), c[1]), t0[3]);
  case 16: return rgb_a(mix4(t0, c[4], c[3]), t0[3]);
  case 17: return rgb_a(toned(), t0[3]);
  case 18: return rgb_a(mix4(toned(), t0, all(std::fmin(1.0f, 4 * (1 - t0[3])))), t0[3]);
  case 19: return all(1 - std::fmin(1.0f, 4 * (1 - t0[3])));
  case 20: {
    const float b = 1 - t0[3];
    // Red, green and blue are different ramps of t0's alpha. The blue one can go below 0, so the
    // clamp must come before the fourth power, which would turn a negative value positive.
    vec4f f = {b, -0.4f * b + 2 * b, -0.4f * b + t0[3] * 0.7f, 0};
    for (float &x : f) x = clamp01(x);
    return rgb_a(mul(mul(f, f), mul(f, f)), 1);
  }
  case 21: {
    // The factor k is 8 x (1 - mean alpha) and is left unclamped. Alphas 0.851 and 0.6 give about
    // 2.2, so t0 is weighted by -1.2 and the sum extrapolates beyond the blend.
    const float a = c[0][3], s = (t0[3] + t1[3]) / 2, k = 4 * ((1 - s) + (1 - s));
    const vec4f m = mix4(t1, t0, all(a));
    return rgb_a(add(scale(m, k), scale(t0, 1 - k)), t1[3] + (t0[3] - t1[3]) * a);
  }
  case 22: return mul(c[0], t0);
  case 23: {
    const float g = 2 * (t0[0] + t0[1] + t0[2]) / 3;
    return rgb_a(add(mul(all(g), {0.569f, 0.784f, 0.941f, 0}), scale(add(t1, t2), 0.3f)), 1);
  }
  case 27: return rgb_a(mix4(t1, t2, all(t2[3])), t0[3]);
  case 29: {
    const float e = std::pow(v0[3], 8.0f);
    return rgb_a(scale(add(mul(t0, t1), all(e)), v0[3]), 0.7f * v0[3]);
  }
  case 30: return rgb_a(mul(t1, v0), t0[3] * v0[3]);
  case 31: {
    vec4f s = add(t0, t1);
    for (float &x : s) x = clamp01(x);
    const float m = t1[3] * t2[3];
    // The two input sets take different branches: 0.6 x 0.8 = 0.48 reaches the threshold and gives
    // the textured colour, while 0.4 x 0.502 = 0.2 falls below it and gives white.
    return rgb_a(m - 0.428f >= 0 ? mul(mul(s, t2), t0) : all(1), m);
  }
  case 33: {
    vec4f s = add(t2, t3);
    for (float &x : s) x = clamp01(x);
    return s;
  }
  }
  // Reached only by a number without a case. A program added to the set needs its formula above,
  // or it is compared with transparent black.
  return all(0);
}

struct quad4_vertex {  // XYZRHW | DIFFUSE | TEX4
  float x, y, z, rhw;
  uint32_t color;
  float uv[4][2];
};
struct screen_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
using skin_vertex = shader_skin_vertex;
// Three weights are stored for four matrices, so the fourth is what remains to 1.
struct skin4_vertex {
  float p[3], w[3], n[3];
  uint32_t color;
  float t[3][2];
};
struct object_vertex {
  float p[3], n[3];
  uint32_t color;
  float t[3][2];
};
// Draws pass sizeof as the stride and the fields are read at fixed offsets, so padding would shift
// them: 4 + 1 + 8 and 6 + 1 + 6 four-byte fields both make 52 bytes.
static_assert(sizeof(quad4_vertex) == 52 && sizeof(object_vertex) == 52);

// Fixture that draws into a small texture and reads it back. A test calls start_gl first, then
// puts its draws between begin and end and picks pixels with at. Textures and pixel programs made
// on the way are recorded in lists, so that TearDown can free them even when an assertion leaves
// the test early.
class shader_gl : public shader_rec {
protected:
  static constexpr uint32_t k_size = 64;
  void start_gl() {
    start_on_data(false);
    // Screen 0 is selected before its device is copied to d. From then on d stays with screen 0,
    // whichever screen a test selects later.
    select(0);
    d = g_gfx_device;
    ASSERT_EQ(d->create_texture(k_size, k_size, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt), d3d_ok);
    rt->get_surface_level(0, &rt_surface);
  }
  // The device objects go first and the base class last, because the base shuts the renderer down.
  // The null checks cover a test that stopped before the device or the target existed.
  void TearDown() override {
    for (auto *t : textures) t->release();
    for (uint32_t p : programs)
      if (d) d->delete_pixel_shader(p);
    if (rt_surface) rt_surface->release();
    if (rt) rt->release();
    shader_rec::TearDown();
  }
  // With a single texel, any coordinate inside the texture reads the same colour, so a draw
  // depends on the colour alone. The list owns the texture; callers must not release it.
  d3d_texture *solid(uint32_t argb) {
    d3d_texture *t = nullptr;
    EXPECT_EQ(d->create_texture(1, 1, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &t), d3d_ok);
    d3d_locked_rect lr;
    t->lock_rect(0, &lr, nullptr, 0);
    std::memcpy(lr.bits, &argb, 4);
    t->unlock_rect(0);
    textures.push_back(t);
    return t;
  }
  // The body is one vec4 expression over the program's inputs, such as t0 and v0, and becomes its
  // whole output. It is also printed when the compile fails.
  uint32_t program(const std::string &body) {
    uint32_t h = 0;
    EXPECT_EQ(d->create_pixel_shader(("void ps_main() {\n  r0 = " + body + ";\n}\n").c_str(), &h), d3d_ok) << body;
    programs.push_back(h);
    return h;
  }
  // Plain states into the target (the small one unless given), cleared.
  void begin(d3d_surface *target = nullptr, uint32_t clear = 0) {
    // Opens a scene that end() must close. No depth surface is bound, so things drawn later cover
    // earlier ones.
    d->set_render_target(target ? target : rt_surface, nullptr);
    d->begin_scene();
    d->clear(0, nullptr, d3d_clear_target, clear, 1, 0);
    // Blending and alpha test are off so that the target receives the program's own colour and
    // alpha, even at alpha 0. With culling off, the winding of the quads does not matter.
    for (auto [state, value] : {std::pair{d3d_rs_lighting, 0u}, {d3d_rs_zenable, 0u}, {d3d_rs_cullmode, (uint32_t)d3d_cull_none},
                                {d3d_rs_fogenable, 0u}, {d3d_rs_alphablendenable, 0u}, {d3d_rs_alphatestenable, 0u}})
      d->set_render_state(state, value);
  }
  // Reads the small target whichever surface begin() was given, so a test that draws elsewhere
  // closes the scene and reads back by itself.
  std::vector<uint32_t> end() {
    d->end_scene();
    std::vector<uint32_t> px;
    EXPECT_EQ(d->read_surface(rt_surface, &px), d3d_ok);
    return px;
  }
  // Takes the pixel that contains the point: (20.4, 9.9) reads entry 9 x 64 + 20 = 596. Both
  // coordinates must lie from 0 up to, but not including, 64.
  static uint32_t at(const std::vector<uint32_t> &px, float x, float y) {
    return px[(size_t)std::lround(std::floor(y)) * k_size + (size_t)std::lround(std::floor(x))];
  }
  // Target pixel of a clip-space point (w = 1).
  static std::pair<float, float> pixel_of(float x, float y) { return {(x + 1) * 0.5f * k_size, (1 - y) * 0.5f * k_size}; }

  // Borrowed from the renderer and not released here; null until start_gl has run.
  d3d_device *d = nullptr;
  d3d_texture *rt = nullptr;
  d3d_surface *rt_surface = nullptr;
  std::vector<d3d_texture *> textures;
  std::vector<uint32_t> programs;
};

TEST_F(shader_gl, every_program_compiles_and_links_and_every_technique_is_usable) {
  start_gl();
  for (int s = 0; s < 2; s++) {
    // The validity checks take no device, so the screen whose programs are asked about has to be
    // selected first.
    select(s);
    for (int i = 0; i < shader_vs_count; i++) EXPECT_TRUE(shader_is_valid(i, shader_kind_vs)) << shader_vs_name(i);
    for (int i = 0; i < shader_ps_count; i++) EXPECT_TRUE(shader_is_valid(i, shader_kind_ps)) << shader_ps_name(i);
    for (int t = 1; t <= 14; t++) EXPECT_TRUE(shader_technique_usable(t)) << t;
  }
  // The loop leaves screen 1 selected, but begin() and the draws go to d, the device of screen 0,
  // so the selection must return there.
  select(0);
  // Linking is proved by drawing: each pixel program over each declaration's vertex program kind.
  begin();
  for (int i = 0; i < shader_ps_count; i++) {
    shader_set_vs(shader_vs_post_st4);
    shader_set_ps(i);
    const quad4_vertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, {}}, {4, 0, 0.5f, 1, 0xFFFFFFFF, {}},
                               {4, 4, 0.5f, 1, 0xFFFFFFFF, {}}, {0, 4, 0.5f, 1, 0xFFFFFFFF, {}}};
    EXPECT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok) << i;
  }
  // Only the return codes of the draws count in this test; the pixels are read and dropped.
  end();
  shader_clear_ps();
}

// Draws a flat quad for each pair of input set and pixel program, and compares one inner pixel
// with ps_reference fed the same inputs.
TEST_F(shader_gl, each_pixel_program_follows_its_formula) {
  start_gl();
  // The alpha of t0 is 0.851 in the first set and 0.502 in the second, so terms of the form min(1,
  // 4 x (1 - alpha)) are met both below their cap, at 0.596, and on it.
  ps_inputs sets[2];
  sets[0] = {{from_argb(0xD9C06030), from_argb(0x9950A0E0), from_argb(0xCC308040), from_argb(0x669020B0)},
             from_argb(0xB3E6994D),
             {{0.6f, 0.5f, 0.4f, 0.7f}, {0.3f, 0.6f, 0.9f, 1}, {0.2f, 0.5f, 0.8f, 1}, {0.299f, 0.587f, 0.114f, 0},
              {0.1f, 0.2f, 0.3f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  sets[1] = {{from_argb(0x80204060), from_argb(0x66A0C0E0), from_argb(0x80F0D0B0), from_argb(0x40101010)},
             from_argb(0x4D336699),
             {{1, 0.8f, 0.6f, 0.25f}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {0.5f, 0.2f, 0.1f, 0},
              {0.7f, 0.6f, 0.5f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  for (int k = 0; k < 2; k++) {
    const ps_inputs &in = sets[k];
    for (int s = 0; s < 4; s++) d->set_texture((uint32_t)s, solid(to_argb(in.t[s])));
    d->set_pixel_shader_constant(0, in.c, 8);
    const uint32_t col = to_argb(in.v0);
    // Positions are in pixels. The half-pixel shift puts the edges between pixel centres, so the
    // quad covers pixels 0 to 15 and the one read at (8, 8) lies well inside.
    quad4_vertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, col, {}}, {15.5f, -0.5f, 0.5f, 1, col, {}},
                         {15.5f, 15.5f, 0.5f, 1, col, {}}, {-0.5f, 15.5f, 0.5f, 1, col, {}}};
    for (auto &x : v)
      for (auto &uv : x.uv) uv[0] = uv[1] = 0.5f;
    for (int n = 0; n < shader_ps_count; n++) {
      begin();
      // 0x444 is XYZRHW | DIFFUSE | TEX4, the layout of quad4_vertex. The vertices are already
      // transformed, so the colour and the four coordinate sets reach the pixel program without a
      // vertex program.
      d->set_vertex_shader(0x444);
      shader_set_ps(n);
      ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok);
      const auto px = end();
      EXPECT_TRUE(near_argb(at(px, 8, 8), to_argb(ps_reference(n, in)), 2)) << "pixel program " << n << " \""
                                                                              << shader_ps_name(n) << "\", inputs " << k;
    }
  }
  shader_clear_ps();
  for (int s = 0; s < 4; s++) d->set_texture((uint32_t)s, nullptr);
}

// Row-vector helpers for the vertex references.
struct v3f {
  float x, y, z;
};
// Pass w = 1 for a point and w = 0 for a direction, which leaves out the move in the last row. A
// matrix that only moves by 0.2 along x takes (0, 0, 0.5) to (0.2, 0, 0.5) but keeps a normal as
// it is.
v3f xform(const matrix44 &m, v3f p, float w) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2]};
}
v3f operator+(v3f a, v3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3f operator-(v3f a, v3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3f operator*(float k, v3f a) { return {k * a.x, k * a.y, k * a.z}; }
float dot(v3f a, v3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not be zero, since its length is divided by.
v3f unit(v3f a) { return (1 / std::sqrt(dot(a, a))) * a; }
matrix44 identity() {
  matrix44 m{};
  for (int i = 0; i < 4; i++) m.m[i][i] = 1;
  return m;
}
// With row vectors a positive angle turns +x towards +y, and the move is added after the rotation.
matrix44 bone(float angle_z, v3f t) {  // rotation about z, then a move
  matrix44 m = identity();
  m.m[0][0] = std::cos(angle_z);
  m.m[0][1] = std::sin(angle_z);
  m.m[1][0] = -std::sin(angle_z);
  m.m[1][1] = std::cos(angle_z);
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
  return m;
}

// Works out on the CPU where a quad should land and what its vertex program should output, draws
// it with a pixel program that shows those outputs as colours, and checks the pixel at the
// predicted place. A wrong position therefore fails as surely as a wrong value. Constants set by
// one block stay in force for the next, so the order of the blocks matters.
TEST_F(shader_gl, each_vertex_program_computes_its_outputs) {
  start_gl();
  const matrix44 id = identity();
  shader_set_view_proj(&id, &id);  // clip = position, w = 1
  const vec3 light{-0.3f, 0.5f, -0.8f};
  shader_set_light_dir(&light);
  // The light direction negated and normalised. The toon coordinate expected below is (normal . c9
  // + 1) / 2: 1 facing the light, 0 turned away.
  const v3f c9 = unit(v3f{0.3f, -0.5f, 0.8f});
  // The bones differ in angle and move, so a wrong index or weight shifts the quad or changes its
  // shading.
  const matrix44 bones[4] = {bone(0, {0.2f, 0, 0}), bone(0.6f, {0, 0.1f, 0}), bone(-0.9f, {-0.1f, 0.3f, 0}),
                             bone(1.5f, {0.1f, -0.2f, 0})};
  shader_set_bones(bones, 4);
  // Each of these routes chosen vertex outputs into the colour channels. The target holds only
  // 0..1, so show_sets keeps just the fraction of coordinates that scroll past 1.
  const uint32_t show_toon = program("vec4(t1.x, t1.y, t0.x, 1.0)");
  const uint32_t show_colour = program("vec4(v0.rgb, 1.0)");
  const uint32_t show_alpha = program("vec4(v0.a, v0.r, t1.x, 1.0)");
  const uint32_t show_sets = program("vec4(fract(t0.x), fract(t1.y), fract(t2.x), 1.0)");
  const uint32_t show_white = program("vec4(1.0)");

  // Indexed skin: n bones (2, 3, 4) with weights (0.5, 0.3, 0.15); bone k of byte k.
  const v3f n_in{0.4f, -0.2f, 1.0f};
  auto skinned = [&](int count, v3f p, bool normal) {
    // The last weight in use is 1 minus the ones before it: 1 - 0.5 = 0.5 for two bones, 1 - 0.8 =
    // 0.2 for three, 1 - 0.95 = 0.05 for four.
    const float w[4] = {0.5f, count == 2 ? 0.5f : 0.3f, count == 3 ? 0.2f : 0.15f, 0.05f};
    v3f r{0, 0, 0};
    // 0x02000301 read from the lowest byte up gives 1, 3, 0, 2. The order is mixed so that a
    // program that ignored the indices would not match.
    const int order[4] = {1, 3, 0, 2};  // the bones the packed bytes name
    for (int k = 0; k < count; k++) r = r + w[k] * xform(bones[order[k]], p, normal ? 0.0f : 1.0f);
    return r;
  };
  auto skin_quad = [&](float cx, float cy, float h) {
    std::vector<skin_vertex> v;
    for (auto [dx, dy] : {std::pair{-h, -h}, std::pair{h, -h}, std::pair{h, h}, std::pair{-h, h}})
      v.push_back({{cx + dx, cy + dy, 0.5f}, {0.5f, 0.3f, 0.15f}, 0x02000301u, {n_in.x, n_in.y, n_in.z}, 0xFFFFFFFF,
                   {0.25f, 0}, {0, 0}});
    return v;
  };
  // Weights in the vertex are (0.5, 0.3, 0.15); the two- and three-bone programs derive the last.
  for (auto [slot, count] : {std::pair{shader_vs_os3toon, 3}, std::pair{shader_vs_os4toon, 4}}) {
    SCOPED_TRACE(shader_vs_name(slot));
    auto v = skin_quad(-0.2f, 0.1f, 0.08f);
    begin();
    shader_set_vs(slot);
    d->set_pixel_shader(show_toon);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    const auto px = end();
    // All four corners share the same weights, so the skinning is one affine map and the centre of
    // the moved quad is the moved centre.
    const v3f centre = skinned(count, {-0.2f, 0.1f, 0.5f}, false);
    const auto [x, y] = pixel_of(centre.x, centre.y);
    // Blending rotated normals shortens them, so the sum is brought back to unit length before the
    // dot product.
    const v3f sn = unit(skinned(count, n_in, true));
    const float u = (dot(sn, c9) + 1) * 0.5f;
    EXPECT_TRUE(near_argb(at(px, x, y), to_argb({u, 0.5f, 0.25f, 1}), 2)) << x << "," << y;
    const auto [ox, oy] = pixel_of(-0.2f, 0.1f);
    // The half side of 0.08 is 2.56 pixels and the half diagonal about 3.6, so a shift above 4
    // pixels leaves the old centre uncovered and the next check must find the clear colour.
    ASSERT_GT(std::hypot(ox - x, oy - y), 4.0f);  // the bones moved the quad away from where it was
    EXPECT_EQ(at(px, ox, oy) & 0xFFFFFF, 0u);
  }
  // Tinted programs: colour c12, alpha from the eye direction (the eye far off along z).
  shader_set_tint(0.3f, 0.6f, 0.9f, 1);
  const vec3 eye{0, 0, -1000};
  shader_set_eye(&eye);
  for (auto [slot, count] : {std::pair{shader_vs_os2normal_a, 2}, std::pair{shader_vs_os3normal_a, 3},
                             std::pair{shader_vs_os4normal_a, 4}}) {
    SCOPED_TRACE(shader_vs_name(slot));
    auto v = skin_quad(0.3f, -0.2f, 0.08f);
    begin();
    shader_set_vs(slot);
    d->set_pixel_shader(show_alpha);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    const auto px = end();
    const v3f centre = skinned(count, {0.3f, -0.2f, 0.5f}, false);
    const auto [x, y] = pixel_of(centre.x, centre.y);
    const v3f sn = unit(skinned(count, n_in, true));
    // The alpha is (e x e + 0.5) squared, with e the cosine between normal and eye direction: 0.25
    // edge-on, and 2.25, clamped to 1, when seen straight on.
    const float e = dot(sn, unit(v3f{0, 0, -1000} - centre)), a = (e * e + 0.5f) * (e * e + 0.5f);
    EXPECT_TRUE(near_argb(at(px, x, y), to_argb({a, 0.3f, (dot(sn, c9) + 1) * 0.5f, 1}), 2)) << x << "," << y;
  }
  // Depth fade colour of os3normal: (normal x 0.5 + 0.5) x (1 - (z c11.x + c11.y - 0.1)).
  {
    shader_set_depth_fade(0.4f, 0.2f);
    auto v = skin_quad(0, 0, 0.1f);
    // This program shows the normal as stored in the vertex, not skinned: (0.2, -0.6, 0.4) x 0.5 +
    // 0.5 gives the 0.6, 0.2 and 0.7 expected below.
    for (auto &x : v) {
      x.n[0] = 0.2f;
      x.n[1] = -0.6f;
      x.n[2] = 0.4f;
    }
    begin();
    shader_set_vs(shader_vs_os3normal);
    d->set_pixel_shader(show_colour);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    const auto px = end();
    const v3f centre = skinned(3, {0, 0, 0.5f}, false);
    const auto [x, y] = pixel_of(centre.x, centre.y);
    // The bones neither turn nor move anything along z, so z stays 0.5 and the fade is 1 - (0.2 +
    // 0.2 - 0.1) = 0.7.
    const float fade = 1 - (centre.z * 0.4f + 0.2f - 0.1f);
    EXPECT_TRUE(near_argb(at(px, x, y), to_argb({0.6f * fade, 0.2f * fade, 0.7f * fade, 1}), 2));
    // Replaces the test's fade values, which would otherwise remain in force for the blocks that
    // follow.
    shader_set_depth_fade(0.0250025f, -0.90009f);
  }
  // Four-matrix skin: the four matrices at c20, c24, c28, c32 with weights (0.4, 0.3, 0.2, 0.1).
  {
    shader_set_blend_matrices(bones);
    std::vector<skin4_vertex> v;
    for (auto [dx, dy] : {std::pair{-0.1f, -0.1f}, std::pair{0.1f, -0.1f}, std::pair{0.1f, 0.1f}, std::pair{-0.1f, 0.1f}})
      v.push_back({{dx, dy, 0.5f}, {0.4f, 0.3f, 0.2f}, {n_in.x, n_in.y, n_in.z}, 0xFF000000, {}});
    begin();
    shader_set_vs(shader_vs_htoon);
    d->set_pixel_shader(show_alpha);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    const auto px = end();
    const float w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    v3f centre{0, 0, 0}, sn{0, 0, 0};
    for (int k = 0; k < 4; k++) {
      centre = centre + w[k] * xform(bones[k], {0, 0, 0.5f}, 1);
      sn = sn + w[k] * xform(bones[k], n_in, 0);
    }
    sn = unit(sn);
    const auto [x, y] = pixel_of(centre.x, centre.y);
    const float e = dot(sn, unit(v3f{0, 0, -1000} - centre)), a = (e * e + 0.5f) * (e * e + 0.5f);
    // The second channel shows v0.r. It is expected to be 1 although the vertex colour is black
    // and the tint's red is 0.3, so this program uses neither.
    EXPECT_TRUE(near_argb(at(px, x, y), to_argb({a, 1, (dot(sn, c9) + 1) * 0.5f, 1}), 2));
    shader_set_bones(bones, 4);
  }
  // Object programs: objtoon_a turns the normal by the object matrix; ref's alpha and colour c15.
  {
    const matrix44 world = bone(0.8f, {0.1f, 0, 0});
    shader_set_world(&world);
    const float c15[4] = {0.2f, 0.4f, 0.6f, 0};
    shader_set_constant(shader_reg_ref_color, c15, 1);
    std::vector<object_vertex> v;
    for (auto [dx, dy] : {std::pair{-0.1f, -0.1f}, std::pair{0.1f, -0.1f}, std::pair{0.1f, 0.1f}, std::pair{-0.1f, 0.1f}})
      v.push_back({{dx, dy, 0.5f}, {n_in.x, n_in.y, n_in.z}, 0xFF000000, {{0.75f, 0.125f}}});
    const v3f centre = xform(world, {0, 0, 0.5f}, 1), n = unit(xform(world, n_in, 0));
    const auto [x, y] = pixel_of(centre.x, centre.y);
    begin();
    shader_set_vs(shader_vs_objtoon_a);
    d->set_pixel_shader(show_toon);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    auto px = end();
    EXPECT_TRUE(near_argb(at(px, x, y), to_argb({(dot(n, c9) + 1) * 0.5f, 0.5f, 0.75f, 1}), 2)) << "objtoon_a";
    begin();
    shader_set_vs(shader_vs_ref);
    d->set_pixel_shader(show_alpha);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    px = end();
    // The cosine is moved to 0..1 and raised to the fourth power: 1 towards the light, 0.0625
    // side-on.
    const float a = std::pow(dot(n, c9) * 0.5f + 0.5f, 4.0f);
    EXPECT_TRUE(near_argb(at(px, x, y), to_argb({a, 0.2f, 0.75f, 1}), 2)) << "ref";
    shader_set_view_proj(&id, &id);
  }
  // Shadow extrusion: facing away from the light point, a vertex moves to the extrusion length
  // from it; facing it, the vertex stays.
  {
    const vec3 lp{0, 0, -1};
    shader_set_shadow_light(&lp, 1.8f);
    const float zero[4] = {0, 0, 0, 0};
    shader_set_constant(95, zero, 1);
    // The light point is at z = -1, so a normal along +z faces away from it and the quad is
    // extruded, while one along -z leaves it in place.
    for (float facing : {1.0f, -1.0f}) {
      std::vector<object_vertex> v;
      for (auto [dx, dy] : {std::pair{-0.3f, -0.3f}, std::pair{0.3f, -0.3f}, std::pair{0.3f, 0.3f}, std::pair{-0.3f, 0.3f}})
        v.push_back({{dx, dy, 0}, {0, 0, facing}, 0xFFFFFFFF, {}});
      begin();
      shader_set_vs(shader_vs_sdwobj);
      d->set_pixel_shader(show_white);
      ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
      const auto px = end();
      // The corner (0.3, 0.3, 0) is at 1.0863 from the light; moved it is at 1.8, so x = 0.497.
      const float k = 1.8f / std::sqrt(0.18f + 1.0f), edge = 0.3f * k;
      const auto [in_x, in_y] = pixel_of(edge - 0.05f, 0);
      const auto [out_x, out_y] = pixel_of(edge + 0.05f, 0);
      const auto [mid_x, mid_y] = pixel_of(0.4f, 0);
      EXPECT_EQ(at(px, in_x, in_y) & 0xFFFFFF, facing > 0 ? 0xFFFFFFu : 0u) << facing;
      EXPECT_EQ(at(px, out_x, out_y) & 0xFFFFFF, 0u) << facing;
      EXPECT_EQ(at(px, mid_x, mid_y) & 0xFFFFFF, facing > 0 ? 0xFFFFFFu : 0u) << facing;
      const auto [c_x, c_y] = pixel_of(0.2f, 0);
      EXPECT_EQ(at(px, c_x, c_y) & 0xFFFFFF, 0xFFFFFFu) << facing;
    }
  }
  // River scroll: sets 0..2 = v7 + c93..c95 after five applications of the technique.
  {
    // The scroll moves on with each application, so it must start from zero for the five steps to
    // give a known offset.
    shader_reset_animation();
    for (int i = 0; i < 5; i++) shader_apply_technique(shader_tech_river);
    std::vector<object_vertex> v;
    for (auto [dx, dy] : {std::pair{-0.2f, -0.2f}, std::pair{0.2f, -0.2f}, std::pair{0.2f, 0.2f}, std::pair{-0.2f, 0.2f}})
      v.push_back({{dx, dy, 0.5f}, {0, 0, 1}, 0xFFFFFFFF, {{0.2f, 0.3f}}});
    begin();
    // The vertex program set by the technique stays bound; only its pixel program is replaced.
    d->set_pixel_shader(show_sets);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    const auto px = end();
    // Offsets after five steps are about 0.0055, 0.99825 and 0.9975. The last two push the
    // coordinates past 1, and the 1 subtracted below matches the fraction that show_sets keeps.
    const float p0 = 5 * 0.0011f, p1 = 1 - 5 * 0.0004f + 0.001f * std::sin(5 * 0.051f), p2 = 1 - 5 * 0.0005f;
    EXPECT_TRUE(near_argb(at(px, 32, 32), to_argb({0.2f + p0, 0.3f + p1 - 1, 0.2f + p2 - 1, 1}), 2));
    d->set_texture(1, nullptr);
    d->set_texture(2, nullptr);
  }
  // Warp grid: a vertex at distance r from c21 moves to (r + c20.x (c22.x - r)^4) c20.y (post2)
  // or (r + c20.x r^4) c20.y (post3); the sets take v7 + c14..c17.
  for (int slot : {shader_vs_post2, shader_vs_post3}) {
    SCOPED_TRACE(shader_vs_name(slot));
    const float c20[4] = {0.3f, 1.3f, 0, 0}, c21[4] = {-0.2f, 0, 1, 1}, c22[4] = {1.2f, 1.2f, 1.2f, 1.2f};
    shader_set_constant(20, c20, 1);
    shader_set_constant(21, c21, 1);
    shader_set_constant(22, c22, 1);
    shader_set_box_offsets(0.5f);
    // For (0.3, 0.1) the distance r is 0.51. post2 scales the offset from c21 by about 1.47, to
    // (0.537, 0.147), and post3 by about 1.35, to (0.476, 0.135). The distance must not be 0, as
    // it is divided by.
    auto warp = [&](float x, float y) {
      const float dx = x - c21[0], dy = y - c21[1], r = std::hypot(dx, dy);
      const float a = slot == shader_vs_post2 ? c20[0] * std::pow(c22[0] - r, 4.0f) : c20[0] * std::pow(r, 4.0f);
      const float k = (r + a) * c20[1] / r;
      return std::pair{c21[0] + dx * k, c21[1] + dy * k};
    };
    // A small quad about (0.3, 0.1) in -1..1 coordinates, given in target pixels.
    std::vector<screen_vertex> v;
    // The warp is not affine, so the quad's new centre is taken as the mean of its four warped
    // corners, not as the warped centre.
    float sx = 0, sy = 0;
    for (auto [dx, dy] : {std::pair{-0.06f, -0.06f}, std::pair{0.06f, -0.06f}, std::pair{0.06f, 0.06f}, std::pair{-0.06f, 0.06f}}) {
      const auto [px_, py_] = pixel_of(0.3f + dx, 0.1f + dy);
      v.push_back({px_ - 0.5f, py_ - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0.25f, 0.5f});
      const auto [wx, wy] = warp(0.3f + dx, 0.1f + dy);
      sx += wx / 4;
      sy += wy / 4;
    }
    begin();
    shader_set_vs(slot);
    d->set_pixel_shader(show_sets);
    ASSERT_EQ(d->draw_primitive_up(d3d_pt_trianglefan, 2, v.data(), sizeof v[0]), d3d_ok);
    const auto px = end();
    const auto [x, y] = pixel_of(sx, sy);
    EXPECT_TRUE(near_argb(at(px, x, y), to_argb({0.25f - 0.5f / 1024, 0.5f - 0.5f / 512, 0.25f - 0.5f / 1024, 1}), 2)) << x << "," << y;
    const auto [ox, oy] = pixel_of(0.3f, 0.1f);
    // The quad is under 2 pixels from centre to side, so after a move of more than 4 pixels its
    // old centre shows the clear colour.
    EXPECT_GT(std::hypot(x - ox, y - oy), 4.0f);
    EXPECT_EQ(at(px, ox, oy) & 0xFFFFFF, 0u);
  }
}

}  // namespace

namespace {

// A cylinder about the y axis from y = 0 to `height`, as a triangle list of object vertices.
std::vector<object_vertex> cylinder(float radius, float height, int segments) {
  std::vector<object_vertex> v;
  for (int i = 0; i < segments; i++) {
    // The last segment ends at a full turn, not back at 0, so u runs up to 1 at the seam instead
    // of jumping back across the whole texture. Each segment adds two triangles, and the ends stay
    // open.
    const float a0 = 6.2831853f * i / segments, a1 = 6.2831853f * (i + 1) / segments;
    auto at = [&](float a, float y) {
      return object_vertex{{radius * std::cos(a), y, radius * std::sin(a)}, {std::cos(a), 0, std::sin(a)}, 0xFFFFFFFF,
                           {{a / 6.2831853f, y / height}}};
    };
    const object_vertex q[6] = {at(a0, 0), at(a1, 0), at(a1, height), at(a0, 0), at(a1, height), at(a0, height)};
    v.insert(v.end(), q, q + 6);
  }
  return v;
}

matrix44 to44(const d3d_matrix &m) {
  matrix44 r;
  std::memcpy(r.m, m.m, sizeof r.m);
  return r;
}

// Draws five objects into one 512 x 256 picture: a rigid and a skinned cylinder, a reflecting and
// a river quad, and water in front. It saves the picture as a PNG, then checks that something was
// drawn at a chosen point of each.
TEST_F(shader_gl, a_picture_of_the_techniques_and_the_water_passes) {
  start_gl();
  d3d_texture *target = nullptr;
  ASSERT_EQ(d->create_texture(512, 256, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &target), d3d_ok);
  textures.push_back(target);
  d3d_surface *surface = nullptr;
  target->get_surface_level(0, &surface);
  // A checker test image.
  d3d_texture *checker = nullptr;
  ASSERT_EQ(d->create_texture(16, 16, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &checker), d3d_ok);
  textures.push_back(checker);
  d3d_locked_rect lr;
  checker->lock_rect(0, &lr, nullptr, 0);
  // The pitch is in bytes and a row may be longer than its 16 texels, so rows are stepped by pitch
  // / 4 words.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      static_cast<uint32_t *>(lr.bits)[y * lr.pitch / 4 + x] = ((x / 4 + y / 4) & 1) ? 0xFFE0C040 : 0xFF3060C0;
  checker->unlock_rect(0);

  d3d_matrix view, proj;
  const d3d_vector eye{0, 2.5f, 7}, at_{0, 0.6f, 0}, up{0, 1, 0};
  d3dx_matrix_look_at_rh(&view, &eye, &at_, &up);
  // The aspect ratio of 2 is that of the 512 x 256 target.
  d3dx_matrix_perspective_fov_rh(&proj, 0.7f, 2.0f, 0.5f, 50);
  const matrix44 v44 = to44(view), p44 = to44(proj);
  shader_set_view_proj(&v44, &p44);
  const vec3 light{-0.4f, -1, -0.6f}, eye3{eye.x, eye.y, eye.z};
  shader_set_light_dir(&light);
  shader_set_eye(&eye3);
  shader_set_tint(1, 0.85f, 0.7f, 1);

  // The clear colour is the one the checks at the end look for. end() would read the small target,
  // so this scene is closed and read back by hand.
  begin(surface, 0xFF202020);
  auto place = [&](float x, float z) {
    matrix44 w = identity();
    w.m[3][0] = x;
    w.m[3][2] = z;
    shader_set_world(&w);
  };
  // Toon rigid cylinder (technique 12).
  const auto cyl = cylinder(0.5f, 1.5f, 32);
  place(-3, 0);
  d->set_texture(0, nullptr);
  ASSERT_EQ(shader_apply_technique(shader_tech_objtoon), 1);
  d->draw_primitive_up(d3d_pt_trianglelist, (uint32_t)cyl.size() / 3, cyl.data(), sizeof cyl[0]);
  // Skinned cylinder (technique 9): the top half follows a bent bone.
  std::vector<skin_vertex> skin;
  for (const auto &c : cyl) {
    // The cylinder has vertices only at y = 0 and y = 1.5, so h is 0 or 1: the bottom ring follows
    // bone 0, the top ring bone 1, and the wall runs straight between them. The third weight comes
    // to 0.
    const float h = c.p[1] / 1.5f;
    skin.push_back({{c.p[0], c.p[1], c.p[2]}, {1 - h, h, 0}, 0x00000100u, {c.n[0], c.n[1], c.n[2]}, 0xFFFFFFFF,
                    {c.t[0][0], c.t[0][1]}, {0, 0}});
  }
  matrix44 bent = identity();
  const float a = 0.5f;
  bent.m[0][0] = std::cos(a);
  bent.m[0][1] = std::sin(a);
  bent.m[1][0] = -std::sin(a);
  bent.m[1][1] = std::cos(a);
  // This move cancels the sideways shift of the rotation at half height: (0, 0.75, 0) goes to x =
  // -0.75 sin a + 0.75 sin a = 0, so the bend keeps that point on the axis.
  bent.m[3][0] = 0.75f * std::sin(a);
  const matrix44 bones[2] = {identity(), bent};
  place(-1, 0);
  shader_set_bones(bones, 2);
  ASSERT_EQ(shader_apply_technique(shader_tech_os3normal_a), 1);
  d->draw_primitive_up(d3d_pt_trianglelist, (uint32_t)skin.size() / 3, skin.data(), sizeof skin[0]);
  // Reflection (13) and river (14) quads standing up, over the test image.
  auto upright = [](float w, float h) {
    std::vector<object_vertex> q;
    for (auto [x, y, u, v] : {std::array<float, 4>{-w, 0, 0, 1}, {w, 0, 1, 1}, {w, h, 1, 0}, {-w, h, 0, 0}})
      q.push_back({{x, y, 0}, {0, 0.6f, 0.8f}, 0xFFFFFFFF, {{u, v}}});
    return q;
  };
  const auto quad = upright(0.7f, 1.4f);
  const float c15[4] = {0.6f, 0.8f, 1, 0};
  shader_set_constant(shader_reg_ref_color, c15, 1);
  place(1, 0);
  d->set_texture(0, checker);
  ASSERT_EQ(shader_apply_technique(shader_tech_ref), 1);
  d->draw_primitive_up(d3d_pt_trianglefan, 2, quad.data(), sizeof quad[0]);
  place(3, 0);
  ASSERT_EQ(shader_apply_technique(shader_tech_river), 1);
  d->draw_primitive_up(d3d_pt_trianglefan, 2, quad.data(), sizeof quad[0]);
  // A bound pixel program would take the place of the fixed-function texture stages that the water
  // uses, so it is removed first.
  shader_clear_ps();
  for (uint32_t s = 1; s < 4; s++) d->set_texture(s, nullptr);
  // Water on the ground in front, both passes through the fixed-function stages.
  struct water_vertex {
    float x, y, z, nx, ny, nz;
    uint32_t c;
    float u, v;
  };
  const water_vertex ground[4] = {{-4, 0, 1.2f, 0, 1, 0, 0xFFFFFFFF, 0, 0}, {4, 0, 1.2f, 0, 1, 0, 0xFFFFFFFF, 4, 0},
                                  {4, 0, 3.2f, 0, 1, 0, 0xFFFFFFFF, 4, 1}, {-4, 0, 3.2f, 0, 1, 0, 0xFFFFFFFF, 0, 1}};
  d3d_matrix world;
  d3dx_matrix_identity(&world);
  // Fixed-function vertices take their matrices from the device transforms, not from the shader
  // constants, so the same camera is set a second time here.
  d->set_transform(d3d_ts_world, world);
  d->set_transform(d3d_ts_view, view);
  d->set_transform(d3d_ts_projection, proj);
  // 0x152 is XYZ | NORMAL | DIFFUSE | TEX1, the layout of water_vertex.
  d->set_vertex_shader(0x152);
  // A fixed seed makes the random numbers drawn after it the same in each run.
  crt_srand(3);
  shader_water_step();
  for (int pass = 0; pass < 2; pass++) {
    shader_water_setup(pass, shader_get_bump_texture(), checker);
    d->draw_primitive_up(d3d_pt_trianglefan, 2, ground, sizeof ground[0]);
  }
  shader_water_end();
  d->end_scene();
  for (uint32_t s = 0; s < 4; s++) d->set_texture(s, nullptr);

  std::vector<uint32_t> px;
  ASSERT_EQ(d->read_surface(surface, &px), d3d_ok);
  surface->release();
  // The PNG writer gets bytes in r, g, b, a order, so the packed words are split up. Alpha is
  // forced to 255 to keep the picture opaque, whatever the programs wrote there.
  std::vector<uint8_t> rgba(px.size() * 4);
  for (size_t i = 0; i < px.size(); i++) {
    rgba[i * 4] = (uint8_t)(px[i] >> 16);
    rgba[i * 4 + 1] = (uint8_t)(px[i] >> 8);
    rgba[i * 4 + 2] = (uint8_t)px[i];
    rgba[i * 4 + 3] = 255;
  }
  EXPECT_EQ(d3dx_save_png((fs::current_path() / "shader_techniques.png").c_str(), rgba.data(), 512, 256), 0);
  // Every object drew: its projected middle is not the clear colour.
  d3d_viewport vp{0, 0, 512, 256, 0, 1};
  // The points to check are already in world space, so the world matrix for the projection is the
  // identity.
  d3d_matrix ident;
  d3dx_matrix_identity(&ident);
  for (auto [x, y, z] : {std::array<float, 3>{-3, 0.75f, 0}, {-1, 0.5f, 0}, {1, 0.7f, 0}, {3, 0.7f, 0}, {0, 0, 2.2f}}) {
    d3d_vector p{x, y, z}, s;
    d3dx_vec3_project(&s, &p, &vp, &proj, &view, &ident);
    // Stops the test before a point outside the picture could index past the pixel array.
    ASSERT_TRUE(s.x >= 0 && s.x < 512 && s.y >= 0 && s.y < 256) << x;
    EXPECT_NE(px[(size_t)s.y * 512 + (size_t)s.x] & 0xFFFFFF, 0x202020u) << "object at x " << x << " z " << z;
  }
}

}  // namespace

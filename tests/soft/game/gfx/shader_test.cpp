// The shader set on recording devices: creation per screen, the constant registers, the
// techniques' calls and usable flags with their fixed-function fall-back, reset and release, and
// the water and river animations against their formulas.
#include "core/ini.h"
#include "core/log.h"
#include "gfx/camera.h"
#include "gfx/shader.h"
#include "platform/crt/rand.h"
#include "platform/os/settings.h"
#include "shader_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

using v4 = std::array<float, 4>;

TEST_F(shader_rec, every_program_is_created_on_both_screens_with_the_constants_of_creation) {
  start_on_data();
  for (int s = 0; s < 2; s++) {
    SCOPED_TRACE(s);
    EXPECT_EQ(count(s, "create_vertex_shader 3 0 -> ok"), 11u);  // screen declaration
    EXPECT_EQ(count(s, "create_vertex_shader 6 0 -> ok"), 5u);   // four sets 1, object 4
    EXPECT_EQ(count(s, "create_vertex_shader 7 0 -> ok"), 7u);   // four-matrix skin 1, indexed skin 6
    EXPECT_EQ(count(s, "create_pixel_shader -> ok"), 34u);
    EXPECT_EQ(reg(s, 8), (v4{0, 0.5f, 1, 2}));
    EXPECT_EQ(reg(s, 11), (v4{0.0250025f, -0.90009f, 0, 0}));
    EXPECT_EQ(reg(s, 14), (v4{-0.00048828125f, -0.0009765625f, 0, 0}));
    EXPECT_EQ(reg(s, 15), (v4{0.00048828125f, -0.0009765625f, 0, 0}));
    EXPECT_EQ(reg(s, 16), (v4{-0.00048828125f, 0.0009765625f, 0, 0}));
    EXPECT_EQ(reg(s, 17), (v4{0.00048828125f, 0.0009765625f, 0, 0}));
    EXPECT_EQ(reg(s, 18), (v4{1, -0.1f, 0.25f, 765.01f}));
    EXPECT_EQ(reg(s, 19), (v4{0, 0, 0, 1}));
  }
  for (int s = 0; s < 2; s++) {
    select(s);
    for (int i = 0; i < shader_vs_count; i++) EXPECT_TRUE(shader_is_valid(i, shader_kind_vs)) << i;
    for (int i = 0; i < shader_ps_count; i++) EXPECT_TRUE(shader_is_valid(i, shader_kind_ps)) << i;
    for (int i = 0; i < shader_tex_count; i++) EXPECT_TRUE(shader_is_valid(i, shader_kind_texture)) << i;
    EXPECT_FALSE(shader_is_valid(shader_vs_count, shader_kind_vs));
    EXPECT_FALSE(shader_is_valid(0, 3));
    EXPECT_EQ(shader_get_bump_texture(), shader_get_texture(shader_tex_mizu));
    EXPECT_NE(shader_get_bump_texture(), nullptr);
  }
}

TEST_F(shader_rec, without_vertex_shader_support_the_programs_take_software_processing) {
  g_test_caps.vertex_shader_version = 0;
  start_on_data();
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(count(s, "create_vertex_shader 3 16 -> ok"), 11u);
    EXPECT_EQ(count(s, "create_vertex_shader 6 16 -> ok"), 5u);
    EXPECT_EQ(count(s, "create_vertex_shader 7 16 -> ok"), 7u);
    select(s);
    EXPECT_EQ(usable().size(), 14u);
  }
}

TEST_F(shader_rec, the_constant_setters_write_their_registers) {
  start_on_data();
  select(1);
  shader_set_tint(0.25f, 0.5f, 0.75f, 1);
  shader_set_depth_fade(0.5f, -2);
  for (int s = 0; s < 2; s++) {  // on every screen, whichever is current
    EXPECT_EQ(reg(s, 12), (v4{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(reg(s, 11), (v4{0.5f, -2, 0, 0}));
  }
  shader_set_texel_offset(2, -4, 3);
  EXPECT_EQ(reg(1, 17), (v4{2 / 1024.0f, -4 / 512.0f, 0, 0}));
  EXPECT_EQ(reg(0, 17), (v4{0.00048828125f, 0.0009765625f, 0, 0}));  // the other screen keeps its own
  shader_set_box_offsets(0);
  for (int r = 14; r < 18; r++) EXPECT_EQ(reg(1, r), (v4{0, 0, 0, 0}));
  const vec3 light{0, -3, 4}, none{0, 0, 0}, eye{1, 2, 3};
  shader_set_light_dir(&light);
  EXPECT_EQ(reg(1, 9), (v4{0, 0.6f, -0.8f, 0}));
  shader_set_light_dir(&none);
  EXPECT_EQ(reg(1, 9), (v4{0, 0, 0, 0}));
  shader_set_eye(&eye);
  EXPECT_EQ(reg(1, 10), (v4{1, 2, 3, 0}));
  // c0..c3: transposed view x projection; a model's world goes in front of it, c4..c7 its own.
  matrix44 view{}, proj{}, world{};
  for (int i = 0; i < 4; i++) view.m[i][i] = proj.m[i][i] = world.m[i][i] = 1;
  view.m[3][0] = 5;   // translation x
  proj.m[0][0] = 2;   // scale x
  world.m[3][1] = 7;  // translation y
  shader_set_view_proj(&view, &proj);
  EXPECT_EQ(reg(1, 0), (v4{2, 0, 0, 10}));
  shader_set_world(&world);
  EXPECT_EQ(reg(1, 0), (v4{2, 0, 0, 10}));
  EXPECT_EQ(reg(1, 1), (v4{0, 1, 0, 7}));
  EXPECT_EQ(reg(1, 5), (v4{0, 1, 0, 7}));
  // Bones: three registers each, the matrix's first three columns.
  matrix44 bones[2] = {world, view};
  shader_set_bones(bones, 2);
  EXPECT_EQ(reg(1, 21), (v4{0, 1, 0, 7}));
  EXPECT_EQ(reg(1, 23), (v4{1, 0, 0, 5}));
}

TEST_F(shader_rec, each_technique_sets_its_textures_and_shaders) {
  start_on_data();
  select(0);
  // Handles in creation order: vertex slot i is ((i + 1) << 1) | 1, pixel slot i is i + 1.
  auto vs = [](int i) {
    char b[40];
    std::snprintf(b, sizeof b, "set_vertex_shader 0x%X", ((i + 1) << 1) | 1);
    return std::string(b);
  };
  auto ps = [](int i) { return "set_pixel_shader " + std::to_string(i + 1); };
  const std::string toon = "set_texture 1 texture";
  const std::vector<std::vector<std::string>> want = {
      {ps(0), vs(0)},
      {ps(3), vs(1)},
      {ps(3), vs(2)},
      {ps(4), vs(0)},
      {ps(5), vs(0)},
      {toon, ps(1), vs(3)},
      {ps(2), vs(4)},
      {toon, ps(2), vs(6)},
      {toon, ps(2), vs(7)},
      {toon, ps(2), vs(8)},
      {toon, ps(2), vs(9)},
      {toon, ps(1), vs(10)},
      {"set_texture 1 texture", ps(29), vs(20)},
      {"set_vertex_shader_constant 93 3", ps(31), vs(22), "set_texture 1 texture", "set_texture 2 texture"},
  };
  for (int t = 1; t <= 14; t++) {
    log(0).clear();
    EXPECT_EQ(shader_apply_technique(t), 1) << t;
    EXPECT_EQ(log(0), want[t - 1]) << "technique " << t;
  }
}

struct usable_case {
  const char *name;
  const char *remove;  // a shader texture taken away, or null
  bool refuse_pixel;   // the device has no pixel shaders
  std::set<int> usable;
};

TEST_F(shader_rec, usable_flags_follow_what_the_device_and_the_data_gave) {
  const std::vector<usable_case> cases = {
      {"all data", nullptr, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"no toon ramp", "toon.bmp", false, {1, 2, 3, 4, 5, 7, 12, 13, 14}},
      {"no river mask", "w_mask.dds", false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"no pixel shaders", nullptr, true, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dk_write_shader_textures(data_ / "shader"), 0);
    if (c.remove) fs::remove(data_ / "shader" / c.remove);
    g_test_caps = d3d_default_caps();
    if (c.refuse_pixel) g_test_caps.pixel_shader_version = 0;
    ::testing::internal::CaptureStdout();
    start_on_data();
    for (int s = 0; s < 2; s++) {
      select(s);
      EXPECT_EQ(usable(), c.usable) << "screen " << s;
    }
    // An unusable technique leaves fixed function: no pixel shader, its declaration's format.
    select(0);
    for (int t = 1; t <= 14; t++) {
      if (c.usable.count(t)) continue;
      for (int twice = 0; twice < 2; twice++) {
        log(0).clear();
        EXPECT_EQ(shader_apply_technique(t), 0);
        const uint32_t fvf = t <= 5 ? 0x144 : (t == 8 ? 0x35A : (t >= 12 ? 0x352 : 0x125A));
        char line[40];
        std::snprintf(line, sizeof line, "set_vertex_shader 0x%X", fvf);
        EXPECT_EQ(log(0), (std::vector<std::string>{"set_pixel_shader 0", line})) << t;
      }
    }
    sys_log_flush();
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.remove) {
      const std::string missing = "\"" + (data_ / "shader" / c.remove).string() + "\" not created on screen 0";
      EXPECT_NE(out.find(missing), std::string::npos) << out;
    }
    for (int t = 1; t <= 14; t++) {
      const std::string line = "technique " + std::to_string(t) + " not usable on screen 0";
      size_t n = 0;
      for (size_t p = out.find(line); p != std::string::npos; p = out.find(line, p + 1)) n++;
      EXPECT_EQ(n, c.usable.count(t) ? 0u : 1u) << line;  // logged once however often applied
    }
    renderer_test::TearDown();
  }
}

TEST_F(shader_rec, a_forced_reset_recreates_the_same_flags_and_release_deletes_every_slot) {
  fs::remove(data_ / "shader" / "ref.dds");
  start_on_data();
  select(1);
  const std::set<int> before = usable();
  ASSERT_EQ(before.size(), 13u);
  device(1)->force_loss(2);
  for (int i = 0; i < 4; i++) gfx_render_frame();
  ASSERT_EQ(count(1, "reset 640x480 -> ok"), 1u);
  EXPECT_EQ(count(1, "create_pixel_shader -> ok"), 68u);
  select(1);
  EXPECT_EQ(usable(), before);
  log(1).clear();
  shader_release_all();
  size_t vs = 0, ps = 0;
  for (const auto &l : log(1)) {
    vs += l.rfind("delete_vertex_shader", 0) == 0;
    ps += l.rfind("delete_pixel_shader", 0) == 0;
  }
  EXPECT_EQ(vs, 23u);
  EXPECT_EQ(ps, 34u);
  EXPECT_TRUE(usable().empty());
  EXPECT_FALSE(shader_is_valid(0, shader_kind_texture));
  // Nothing created: every selector goes to fixed function rather than keep the last shader.
  struct sel {
    void (*fn)(int);
    int slot;
    std::vector<std::string> log;
  };
  const std::vector<sel> sels = {
      {shader_set_vs, shader_vs_os3toon, {"set_pixel_shader 0", "set_vertex_shader 0x125A"}},
      {shader_set_vs_if_created, shader_vs_post_st4, {"set_pixel_shader 0", "set_vertex_shader 0x444"}},
      {shader_set_vs, shader_vs_htoon, {"set_pixel_shader 0", "set_vertex_shader 0x35A"}},
      {shader_set_vs_if_created, shader_vs_riv, {"set_pixel_shader 0", "set_vertex_shader 0x352"}},
      {shader_set_ps, shader_ps_posto, {"set_pixel_shader 0"}},
      {shader_set_ps_if_created, shader_ps_refra, {"set_pixel_shader 0"}},
  };
  for (const auto &s : sels) {
    log(1).clear();
    s.fn(s.slot);
    EXPECT_EQ(log(1), s.log) << s.slot;
  }
}

// The water animation's reference in doubles.
struct water_ref {
  double a = 0, b = 0.5, c = 0.1;
  void step(int rnd) {
    const double two_pi = 6.283185307179586;
    const double r = (rnd % 32767) / 32767.0;
    auto wrap = [&](double x) { return x - two_pi * std::floor(x / two_pi); };
    a = wrap(a - (r * 0.013 + 0.005 + 0.15));
    b = wrap(b + (r * 0.014 + 0.005 + 0.088));
    c = wrap(c + (r * 0.005 + 0.002 + 0.038));
  }
};

TEST(shader_water, a_hundred_steps_follow_the_formulas) {
  crt_srand(1234);
  std::vector<int> rnd(100);
  for (int &r : rnd) r = crt_rand();
  crt_srand(1234);
  shader_reset_animation();
  water_ref w;
  for (int i = 0; i < 100; i++) {
    shader_water_step();
    w.step(rnd[i]);
    float f[4], s[4];
    shader_water_matrices(f, s);
    const double want_f[4] = {std::cos(w.b) * 0.004, std::sin(w.a) * -0.003, std::sin(w.b) * 0.003, std::cos(w.a) * 0.0102};
    const double want_s[4] = {(std::cos(w.b) + std::sin(w.c)) * 0.003, (std::cos(w.b) + std::sin(w.a)) * -0.0102,
                              (std::sin(w.b) + std::sin(w.c)) * -0.0102, (std::cos(w.b) + std::cos(w.a)) * 0.003};
    for (int k = 0; k < 4; k++) {
      ASSERT_NEAR(f[k], want_f[k], 1e-6) << "step " << i;
      ASSERT_NEAR(s[k], want_s[k], 1e-6) << "step " << i;
    }
  }
  EXPECT_GE(w.a, 0);  // the phases stayed wrapped
  EXPECT_LT(w.a, 6.2832);
}

TEST_F(shader_rec, the_display_update_steps_the_water_once_a_frame) {
  start_on_data();
  shader_reset_animation();
  std::vector<std::array<float, 4>> seen;
  for (int i = 0; i < 3; i++) {
    std::array<float, 4> f, s;
    shader_water_matrices(f.data(), s.data());
    seen.push_back(f);
    gfx_render_frame();
  }
  EXPECT_EQ(seen[0], (std::array<float, 4>{(float)(std::cos(0.5) * 0.004), 0, (float)(std::sin(0.5) * 0.003), 0.0102f}));
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_NE(seen[2], seen[1]);
}

TEST_F(shader_rec, the_water_passes_set_their_stages_and_the_projective_matrix) {
  start_on_data();
  select(0);
  gfx_set_camera_lens(60, 0.25f, camera_id{0});
  camera_frustum f;
  gfx_get_camera_frustum(&f, camera_id{0});
  ASSERT_NE(std::fabs(f.left), std::fabs(f.right));  // the lens shift moved the frustum
  crt_srand(5);
  shader_reset_animation();
  shader_water_step();
  float first[4], second[4];
  shader_water_matrices(first, second);
  d3d_texture *bump = shader_get_bump_texture(), *image = shader_get_texture(shader_tex_ref);
  d3d_device *d = device(0);
  auto tss = [&](uint32_t stage, uint32_t type) {
    uint32_t v = 0;
    d->get_texture_stage_state(stage, type, &v);
    return v;
  };
  auto tex = [&](uint32_t stage) {
    d3d_texture *t = nullptr;
    d->get_texture(stage, &t);
    if (t) t->release();
    return t;
  };
  shader_water_setup(0, bump, image);
  EXPECT_EQ(tex(0), bump);
  EXPECT_EQ(tex(1), image);
  const std::vector<std::pair<uint32_t, uint32_t>> pass0 = {
      {d3d_tss_addressu, d3d_taddress_wrap}, {d3d_tss_addressv, d3d_taddress_wrap},
      {d3d_tss_bumpenvmat00, d3d_as_bits(first[0])}, {d3d_tss_bumpenvmat01, d3d_as_bits(first[1])},
      {d3d_tss_bumpenvmat10, d3d_as_bits(first[2])}, {d3d_tss_bumpenvmat11, d3d_as_bits(first[3])},
      {d3d_tss_bumpenvlscale, d3d_as_bits(0.8f)},    {d3d_tss_bumpenvloffset, d3d_as_bits(0.0f)},
      {d3d_tss_colorop, d3d_top_bumpenvmapluminance}, {d3d_tss_colorarg1, d3d_ta_texture},
      {d3d_tss_colorarg2, d3d_ta_current}};
  for (auto [type, value] : pass0) EXPECT_EQ(tss(0, type), value) << "stage 0 state " << type;
  EXPECT_EQ(tss(1, d3d_tss_colorop), (uint32_t)d3d_top_modulate);
  EXPECT_EQ(tss(1, d3d_tss_texcoordindex), (uint32_t)(d3d_tci_cameraspaceposition | 1));
  EXPECT_EQ(tss(1, d3d_tss_texturetransformflags), (uint32_t)(d3d_ttff_count3 | d3d_ttff_projected));
  d3d_matrix m;
  d->get_transform(d3d_ts_texture0 + 1, &m);
  const double span = std::fabs(f.left) + std::fabs(f.right), k = 1 / span;
  const double want[4][4] = {{-k / 16, 0, 0, 0}, {0, k / 8, 0, 0}, {(0.5 - k * (f.right - span / 2)) * 0.625, 0.46875, 1, 0}, {0, 0, 0, 0}};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(m.m[r][c], want[r][c], 1e-6) << r << "," << c;

  shader_water_setup(1, bump, image);
  EXPECT_EQ(tss(0, d3d_tss_bumpenvmat00), d3d_as_bits(second[0]));
  EXPECT_EQ(tss(0, d3d_tss_bumpenvmat11), d3d_as_bits(second[3]));
  EXPECT_EQ(tss(0, d3d_tss_alphaop), (uint32_t)d3d_top_selectarg2);
  EXPECT_EQ(tss(0, d3d_tss_alphaarg1), (uint32_t)d3d_ta_texture);
  EXPECT_EQ(tss(0, d3d_tss_alphaarg2), (uint32_t)d3d_ta_current);
  EXPECT_EQ(tss(1, d3d_tss_texcoordindex), 0u);
  EXPECT_EQ(tss(1, d3d_tss_texturetransformflags), (uint32_t)d3d_ttff_disable);
  EXPECT_EQ(rs(0, d3d_rs_alphatestenable), 0u);
  EXPECT_EQ(rs(0, d3d_rs_alphablendenable), 1u);
  EXPECT_EQ(rs(0, d3d_rs_srcblend), (uint32_t)d3d_blend_srcalpha);
  EXPECT_EQ(rs(0, d3d_rs_destblend), (uint32_t)d3d_blend_invsrcalpha);
  EXPECT_EQ(rs(0, d3d_rs_lighting), 0u);
  EXPECT_EQ(tex(1), image);
  shader_water_end();
  EXPECT_EQ(tss(1, d3d_tss_texcoordindex), 1u);
}

TEST_F(shader_rec, the_river_scroll_advances_once_per_application) {
  start_on_data();
  select(0);
  shader_reset_animation();
  const int n = 1200;  // p0 and the others wrap within this many
  for (int i = 0; i < n; i++) shader_apply_technique(shader_tech_river);
  auto wrap1 = [](double x) { return x - std::floor(x); };
  const double p0 = wrap1(n * 0.0011), p1 = wrap1(-n * 0.0004), p2 = wrap1(-n * 0.0005), p3 = wrap1(n * 0.0007);
  const double p4 = std::fmod(n * 0.051, 6.283185307179586);
  const v4 c93 = reg(0, 93), c94 = reg(0, 94), c95 = reg(0, 95);
  EXPECT_NEAR(c93[0], p0, 1e-5);
  EXPECT_NEAR(c93[1], p3, 1e-5);
  EXPECT_NEAR(c94[0], p0, 1e-5);
  EXPECT_NEAR(c94[1], p1 + 0.001 * std::sin(p4), 1e-5);
  EXPECT_NEAR(c95[0], p2, 1e-5);
  EXPECT_NEAR(c95[1], p3, 1e-5);
  EXPECT_EQ(c95[2], 0);
  // The other screen's registers did not move.
  EXPECT_EQ(reg(1, 93), (v4{0, 0, 0, 0}));
}

TEST_F(shader_rec, the_tables_are_written_as_text_into_the_state_folder) {
  start_on_data();
  select(1);
  ASSERT_EQ(shader_write_text_tables(), 1);
  std::ifstream f(os_state_dir() + "/shader_tables_1.txt");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto line = [&](const std::string &start) {
    size_t p = text.find("\n" + start);
    return p == std::string::npos ? std::string() : text.substr(p + 1, text.find('\n', p + 1) - p - 1);
  };
  EXPECT_NE(line("21 sdwobj").find("object"), std::string::npos) << text;
  EXPECT_EQ(line("21 sdwobj").find("not created"), std::string::npos) << text;
  EXPECT_NE(line("27 posto").find("created"), std::string::npos) << text;
  EXPECT_NE(line("14 vs 22, ps 31, texture 4, texture 5").find("usable"), std::string::npos) << text;
  EXPECT_NE(line("3 mizu.bmp").find("loaded"), std::string::npos) << text;
}

}  // namespace

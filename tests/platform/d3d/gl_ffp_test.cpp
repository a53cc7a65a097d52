// The fixed-function emulation: lighting, fog, alpha test, blending, stage combiners, bump
// mapping, projective coordinates and point sprites, checked against the formulas.
#include "gl_fixture.h"

namespace {

d3d_matrix identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
d3d_colorf col(float r, float g, float b, float a = 1) { return {r, g, b, a}; }

class gl_ffp : public gl_test {
protected:
  void SetUp() override {
    gl_test::SetUp();
    d3d_matrix i = identity();
    dev->set_transform(d3d_ts_world, i);
    dev->set_transform(d3d_ts_view, i);
    dev->set_transform(d3d_ts_projection, i);
  }
  // A small quad of eye-space vertices round (0, 0, z), facing the viewer, drawn transformed.
  void center_quad(uint32_t color, float z = 0.5f, float h = 0.02f) {
    lit_vertex v[4] = {{-h, h, z, 0, 0, -1, color, 0, 0},
                       {h, h, z, 0, 0, -1, color, 1, 0},
                       {h, -h, z, 0, 0, -1, color, 1, 1},
                       {-h, -h, z, 0, 0, -1, color, 0, 1}};
    dev->set_vertex_shader(k_fvf_lit);
    ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok);
  }
  uint32_t center() {
    auto px = read();
    return at(px, 320, 240);
  }
};

struct light_case {
  const char *name;
  uint32_t type;
  d3d_vector dir_or_pos;
  d3d_colorf ld, la, ls;
  uint32_t global_ambient;
  d3d_material m;
  uint32_t vertex_color;
  uint32_t diffuse_source;
  bool specular;
  float att1;
  uint32_t want;
};

class gl_light : public gl_ffp, public ::testing::WithParamInterface<light_case> {};

TEST_P(gl_light, matches_the_lighting_formula) {
  const light_case &c = GetParam();
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_render_state(d3d_rs_lighting, 1);
  dev->set_render_state(d3d_rs_ambient, c.global_ambient);
  dev->set_render_state(d3d_rs_diffusematerialsource, c.diffuse_source);
  dev->set_render_state(d3d_rs_specularenable, c.specular);
  dev->set_material(c.m);
  d3d_light l{};
  l.type = c.type;
  l.diffuse = c.ld;
  l.ambient = c.la;
  l.specular = c.ls;
  if (c.type == d3d_light_directional) l.direction = c.dir_or_pos;
  else l.position = c.dir_or_pos;
  l.range = 100;
  l.attenuation0 = c.att1 > 0 ? 0 : 1;
  l.attenuation1 = c.att1;
  dev->set_light(0, l);
  dev->light_enable(0, 1);
  center_quad(c.vertex_color);
  dev->end_scene();
  EXPECT_TRUE(near_color(center(), c.want, 4)) << c.name;
}

const d3d_material k_mat = {col(0.5f, 0.25f, 1), col(0.2f, 0.4f, 0.6f), col(0.5f, 0.5f, 0.5f), col(0, 0, 0), 10};
const d3d_material k_emissive = {col(0, 0, 0), col(0, 0, 0), col(0, 0, 0), col(0.1f, 0.2f, 0.3f), 10};

INSTANTIATE_TEST_SUITE_P(
    lights, gl_light,
    ::testing::Values(
        light_case{"diffuse_facing", d3d_light_directional, {0, 0, 1}, col(1, 1, 1), col(0, 0, 0), col(0, 0, 0), 0, k_mat,
                   0xFFFFFFFF, d3d_mcs_material, false, 0, argb(1, 0.5f, 0.25f, 1)},
        light_case{"diffuse_at_60_degrees", d3d_light_directional, {0, 0.8660254f, 0.5f}, col(1, 1, 1), col(0, 0, 0),
                   col(0, 0, 0), 0, k_mat, 0xFFFFFFFF, d3d_mcs_material, false, 0, argb(1, 0.25f, 0.125f, 0.5f)},
        light_case{"light_behind", d3d_light_directional, {0, 0, -1}, col(1, 1, 1), col(0, 0, 0), col(0, 0, 0), 0, k_mat,
                   0xFFFFFFFF, d3d_mcs_material, false, 0, argb(1, 0, 0, 0)},
        light_case{"global_ambient", d3d_light_directional, {0, 0, -1}, col(0, 0, 0), col(0, 0, 0), col(0, 0, 0),
                   0xFF808080, k_mat, 0xFFFFFFFF, d3d_mcs_material, false, 0,
                   argb(1, 0.2f * 128 / 255, 0.4f * 128 / 255, 0.6f * 128 / 255)},
        light_case{"light_ambient", d3d_light_directional, {0, 0, -1}, col(0, 0, 0), col(0.5f, 1, 0.5f), col(0, 0, 0), 0,
                   k_mat, 0xFFFFFFFF, d3d_mcs_material, false, 0, argb(1, 0.1f, 0.4f, 0.3f)},
        light_case{"emissive", d3d_light_directional, {0, 0, 1}, col(1, 1, 1), col(0, 0, 0), col(0, 0, 0), 0, k_emissive,
                   0xFFFFFFFF, d3d_mcs_material, false, 0, argb(1, 0.1f, 0.2f, 0.3f)},
        light_case{"vertex_colour_as_diffuse", d3d_light_directional, {0, 0, 1}, col(1, 0.5f, 1), col(0, 0, 0),
                   col(0, 0, 0), 0, k_mat, 0xFF40C080, d3d_mcs_color1, false, 0,
                   argb(1, 64 / 255.0f, 0.5f * 192 / 255, 128 / 255.0f)},
        light_case{"specular_highlight", d3d_light_directional, {0, 0, 1}, col(0, 0, 0), col(0, 0, 0), col(1, 0.5f, 0.2f),
                   0, k_mat, 0xFFFFFFFF, d3d_mcs_material, true, 0, argb(1, 0.5f, 0.25f, 0.1f)},
        light_case{"point_light_attenuated", d3d_light_point, {0, 0, -1}, col(1, 1, 1), col(0, 0, 0), col(0, 0, 0), 0, k_mat,
                   0xFFFFFFFF, d3d_mcs_material, false, 1, argb(1, 0.5f / 1.5f, 0.25f / 1.5f, 1 / 1.5f)}),
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(gl_ffp, fog_modes_follow_their_formulas_on_range_and_skip_pretransformed_vertices) {
  struct {
    uint32_t mode;
    float density;
    float f;  // expected fog factor at distance 0.5
  } cases[] = {{d3d_fog_linear, 0, 0.5f}, {d3d_fog_exp, 1, std::exp(-0.5f)}, {d3d_fog_exp2, 1, std::exp(-0.25f)}};
  for (auto &c : cases) {
    dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_render_state(d3d_rs_fogenable, 1);
    dev->set_render_state(d3d_rs_fogtablemode, c.mode);
    dev->set_render_state(d3d_rs_fogcolor, 0xFF0000FF);
    dev->set_render_state(d3d_rs_fogstart, d3d_as_bits(0.0f));
    dev->set_render_state(d3d_rs_fogend, d3d_as_bits(1.0f));
    dev->set_render_state(d3d_rs_fogdensity, d3d_as_bits(c.density));
    center_quad(0xFFFF0000, 0.5f, 0.005f);
    quad(0, 0, 10, 10, 0xFFFF0000);  // pre-transformed: no fog
    dev->end_scene();
    auto px = read();
    EXPECT_TRUE(near_color(at(px, 320, 240), argb(1, c.f, 0, 1 - c.f), 4)) << "mode " << c.mode;
    EXPECT_EQ(at(px, 5, 5), 0xFFFF0000u);
  }
}

// A ground quad from near to far under a perspective projection: table fog follows the range of
// each pixel, not one interpolated between the vertices (which are all far off to the sides).
TEST_F(gl_ffp, table_fog_takes_the_range_per_pixel_across_a_large_polygon) {
  const float zn = 0.5f, zf = 100.0f, q = zf / (zf - zn);
  d3d_matrix proj = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q * zn, 0}}};
  struct {
    uint32_t mode;
    float start, end, density;
  } cases[] = {{d3d_fog_linear, 1.5f, 4.0f, 0}, {d3d_fog_exp, 0, 0, 0.5f}, {d3d_fog_exp2, 0, 0, 0.5f}};
  for (auto &c : cases) {
    dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_transform(d3d_ts_projection, proj);
    dev->set_render_state(d3d_rs_fogenable, 1);
    dev->set_render_state(d3d_rs_fogtablemode, c.mode);
    dev->set_render_state(d3d_rs_fogcolor, 0xFF0000FF);
    dev->set_render_state(d3d_rs_fogstart, d3d_as_bits(c.start));
    dev->set_render_state(d3d_rs_fogend, d3d_as_bits(c.end));
    dev->set_render_state(d3d_rs_fogdensity, d3d_as_bits(c.density));
    // The plane y = -1 from z = 1.2 to z = 40, 40 wide.
    lit_vertex v[4] = {{-20, -1, 1.2f, 0, 1, 0, 0xFFFF0000, 0, 0},
                       {20, -1, 1.2f, 0, 1, 0, 0xFFFF0000, 1, 0},
                       {20, -1, 40, 0, 1, 0, 0xFFFF0000, 1, 1},
                       {-20, -1, 40, 0, 1, 0, 0xFFFF0000, 0, 1}};
    dev->set_vertex_shader(k_fvf_lit);
    ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok);
    dev->end_scene();
    auto px = read();
    // Down the middle column, the row's pixel centre sees the plane at z = -1 / ndc y.
    for (int row : {436, 400, 360, 336, 320, 300, 288}) {
      float ndc = 1.0f - 2.0f * (float)row / 480.0f;
      float z = -1.0f / ndc, d = std::sqrt(1.0f + z * z), f;
      if (c.mode == d3d_fog_linear) f = (c.end - d) / (c.end - c.start);
      else if (c.mode == d3d_fog_exp) f = std::exp(-c.density * d);
      else f = std::exp(-(c.density * d) * (c.density * d));
      f = std::fmin(std::fmax(f, 0.0f), 1.0f);
      EXPECT_TRUE(near_color(at(px, 320, row), argb(1, f, 0, 1 - f), 3)) << "mode " << c.mode << " row " << row;
    }
  }
}

TEST_F(gl_ffp, alpha_test_compares_the_alpha_byte_with_the_reference) {
  struct {
    uint32_t func;
    bool pass;
  } cases[] = {{d3d_cmp_never, false},   {d3d_cmp_less, false},    {d3d_cmp_equal, true},
               {d3d_cmp_lessequal, true}, {d3d_cmp_greater, false}, {d3d_cmp_notequal, false},
               {d3d_cmp_greaterequal, true}, {d3d_cmp_always, true}};
  for (auto &c : cases) {
    dev->clear(0, nullptr, d3d_clear_target, 0xFF000000, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_render_state(d3d_rs_alphatestenable, 1);
    dev->set_render_state(d3d_rs_alpharef, 0x80);
    dev->set_render_state(d3d_rs_alphafunc, c.func);
    quad(0, 0, 8, 8, 0x80FFFFFF);
    dev->end_scene();
    auto px = read();
    EXPECT_EQ(at(px, 4, 4), c.pass ? 0xFFFFFFFFu : 0xFF000000u) << "func " << c.func;
  }
}

TEST_F(gl_ffp, blend_factor_pairs_and_operations) {
  const float sr = 0.8f, sg = 0.4f, sb = 0.2f, sa = 0.25f;  // source 0x40CC6633
  const float dr = 0.2f, dg = 0.6f, db = 1.0f;               // destination 0xFF3399FF
  const uint32_t src = 0x40CC6633, dst = 0xFF3399FF;
  struct {
    uint32_t s, d, op;
    float r, g, b;
  } cases[] = {
      {d3d_blend_one, d3d_blend_zero, d3d_blendop_add, sr, sg, sb},
      {d3d_blend_srcalpha, d3d_blend_invsrcalpha, d3d_blendop_add, sr * sa + dr * (1 - sa), sg * sa + dg * (1 - sa),
       sb * sa + db * (1 - sa)},
      {d3d_blend_one, d3d_blend_one, d3d_blendop_add, 1, 1, 1},
      {d3d_blend_zero, d3d_blend_srccolor, d3d_blendop_add, dr * sr, dg * sg, db * sb},
      {d3d_blend_destcolor, d3d_blend_zero, d3d_blendop_add, sr * dr, sg * dg, sb * db},
      {d3d_blend_invdestcolor, d3d_blend_zero, d3d_blendop_add, sr * (1 - dr), sg * (1 - dg), 0},
      {d3d_blend_srcalpha, d3d_blend_one, d3d_blendop_add, sr * sa + dr, sg * sa + dg, 1},
      {d3d_blend_bothsrcalpha, d3d_blend_zero, d3d_blendop_add, sr * sa + dr * (1 - sa), sg * sa + dg * (1 - sa),
       sb * sa + db * (1 - sa)},
      {d3d_blend_one, d3d_blend_one, d3d_blendop_revsubtract, 0, dg - sg, db - sb},
      {d3d_blend_one, d3d_blend_one, d3d_blendop_min, dr, sg, sb},
      {d3d_blend_one, d3d_blend_one, d3d_blendop_max, sr, dg, db},
  };
  for (auto &c : cases) {
    dev->clear(0, nullptr, d3d_clear_target, dst, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_render_state(d3d_rs_alphablendenable, 1);
    dev->set_render_state(d3d_rs_srcblend, c.s);
    dev->set_render_state(d3d_rs_destblend, c.d);
    dev->set_render_state(d3d_rs_blendop, c.op);
    quad(0, 0, 8, 8, src);
    dev->end_scene();
    auto px = read();
    EXPECT_TRUE(near_color(at(px, 4, 4) & 0xFFFFFF, argb(0, c.r, c.g, c.b), 3)) << c.s << "/" << c.d << " op " << c.op;
  }
}

struct stage_case {
  const char *name;
  uint32_t op0, a01, a02, op1, a11, a12, a10;
  uint32_t want;
};

class gl_stages : public gl_ffp, public ::testing::WithParamInterface<stage_case> {};

// Texture 0 = 0x80FF8040, texture 1 = 0x40204080, diffuse = 0xFF808080, factor = 0x80C0C0C0.
TEST_P(gl_stages, combine_across_two_stages) {
  const stage_case &c = GetParam();
  d3d_texture *t0 = make_texture(1, 1, d3d_fmt_a8r8g8b8, {0x80FF8040});
  d3d_texture *t1 = make_texture(1, 1, d3d_fmt_a8r8g8b8, {0x40204080});
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_render_state(d3d_rs_texturefactor, 0x80C0C0C0);
  dev->set_texture(0, t0);
  dev->set_texture(1, t1);
  dev->set_texture_stage_state(1, d3d_tss_texcoordindex, 0);
  dev->set_texture_stage_state(0, d3d_tss_colorop, c.op0);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, c.a01);
  dev->set_texture_stage_state(0, d3d_tss_colorarg2, c.a02);
  dev->set_texture_stage_state(1, d3d_tss_colorop, c.op1);
  dev->set_texture_stage_state(1, d3d_tss_colorarg1, c.a11);
  dev->set_texture_stage_state(1, d3d_tss_colorarg2, c.a12);
  dev->set_texture_stage_state(1, d3d_tss_colorarg0, c.a10);
  dev->set_texture_stage_state(1, d3d_tss_alphaop, d3d_top_selectarg1);
  dev->set_texture_stage_state(1, d3d_tss_alphaarg1, d3d_ta_current);
  quad(0, 0, 8, 8, 0xFF808080);
  dev->end_scene();
  auto px = read();
  EXPECT_TRUE(near_color(at(px, 4, 4) & 0xFFFFFF, c.want & 0xFFFFFF, 3)) << c.name;
  dev->set_texture(0, nullptr);
  dev->set_texture(1, nullptr);
  t0->release();
  t1->release();
}

INSTANTIATE_TEST_SUITE_P(
    ops, gl_stages,
    ::testing::Values(
        stage_case{"modulate_then_add", d3d_top_modulate, d3d_ta_texture, d3d_ta_diffuse, d3d_top_add, d3d_ta_texture,
                   d3d_ta_current, 0, argb(0, 1.0f * 128 / 255 + 32 / 255.0f, 128.0f * 128 / 65025 + 64 / 255.0f,
                                           64.0f * 128 / 65025 + 128 / 255.0f)},
        stage_case{"modulate2x", d3d_top_modulate2x, d3d_ta_texture, d3d_ta_diffuse, d3d_top_selectarg1, d3d_ta_current,
                   0, 0, argb(0, 1, 2 * 128.0f * 128 / 65025, 2 * 64.0f * 128 / 65025)},
        stage_case{"addsigned", d3d_top_selectarg1, d3d_ta_texture, 0, d3d_top_addsigned, d3d_ta_texture, d3d_ta_current,
                   0, argb(0, 32 / 255.0f + 1 - 0.5f, 64 / 255.0f + 128 / 255.0f - 0.5f, 128 / 255.0f + 64 / 255.0f - 0.5f)},
        stage_case{"subtract", d3d_top_selectarg1, d3d_ta_texture, 0, d3d_top_subtract, d3d_ta_current, d3d_ta_texture, 0,
                   argb(0, 1 - 32 / 255.0f, (128 - 64) / 255.0f, 0)},
        stage_case{"blend_texture_alpha", d3d_top_selectarg1, d3d_ta_diffuse, 0, d3d_top_blendtexturealpha,
                   d3d_ta_texture, d3d_ta_current, 0,
                   argb(0, (32 * 64 + 128 * 191) / 65025.0f, (64 * 64 + 128 * 191) / 65025.0f,
                        (128 * 64 + 128 * 191) / 65025.0f)},
        stage_case{"factor_complement", d3d_top_selectarg1, d3d_ta_tfactor | d3d_ta_complement, 0, d3d_top_selectarg1,
                   d3d_ta_current, 0, 0, argb(0, 63 / 255.0f, 63 / 255.0f, 63 / 255.0f)},
        stage_case{"texture_alpha_replicate", d3d_top_selectarg1, d3d_ta_texture | d3d_ta_alphareplicate, 0,
                   d3d_top_selectarg1, d3d_ta_current, 0, 0, argb(0, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f)},
        stage_case{"dotproduct3", d3d_top_dotproduct3, d3d_ta_texture, d3d_ta_texture, d3d_top_selectarg1,
                   d3d_ta_current, 0, 0,
                   argb(0, 1, 1, 1)},
        stage_case{"lerp", d3d_top_selectarg1, d3d_ta_texture, 0, d3d_top_lerp, d3d_ta_texture, d3d_ta_current,
                   d3d_ta_diffuse,
                   argb(0, (32 * 128 + 255 * 127) / 65025.0f, (64 * 128 + 128 * 127) / 65025.0f,
                        (128 * 128 + 64 * 127) / 65025.0f)},
        stage_case{"multiplyadd", d3d_top_selectarg1, d3d_ta_diffuse, 0, d3d_top_multiplyadd, d3d_ta_texture,
                   d3d_ta_current, d3d_ta_current,
                   argb(0, (128 + 32 * 128 / 255.0f) / 255.0f, (128 + 64 * 128 / 255.0f) / 255.0f,
                        (128 + 128 * 128 / 255.0f) / 255.0f)},
        stage_case{"modulatealpha_addcolor", d3d_top_selectarg1, d3d_ta_texture, 0, d3d_top_modulatealpha_addcolor,
                   d3d_ta_current, d3d_ta_texture, 0,
                   argb(0, 1, 192 / 255.0f, 192 / 255.0f)}),  // current alpha is the diffuse's 1.0
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(gl_ffp, temp_result_and_disabled_stage_pass_current_on) {
  d3d_texture *t0 = make_texture(1, 1, d3d_fmt_a8r8g8b8, {0xFF204060});
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_texture(0, t0);
  // Stage 0 writes the texture to temp; stage 1 adds temp to the (untouched) diffuse.
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_resultarg, d3d_ta_temp);
  dev->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_add);
  dev->set_texture_stage_state(1, d3d_tss_colorarg1, d3d_ta_temp);
  dev->set_texture_stage_state(1, d3d_tss_colorarg2, d3d_ta_current);
  dev->set_texture_stage_state(1, d3d_tss_alphaop, d3d_top_selectarg1);
  dev->set_texture_stage_state(1, d3d_tss_alphaarg1, d3d_ta_current);
  quad(0, 0, 8, 8, 0xFF101010);
  dev->end_scene();
  EXPECT_TRUE(near_color(read()[4 * 640 + 4] & 0xFFFFFF, 0x305070, 2));
  dev->set_texture(0, nullptr);
  t0->release();
}

TEST_F(gl_ffp, unbound_texture_samples_opaque_white) {
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  quad(0, 0, 8, 8, 0xFF336699);
  dev->end_scene();
  EXPECT_EQ(read()[4 * 640 + 4], 0xFF336699u);
}

TEST_F(gl_ffp, bump_env_map_offsets_the_next_stage_and_luminance_scales_it) {
  // Stage 0: a constant (du, dv) = (64/127, 0) bump map; stage 1: eight coloured texels in a row.
  d3d_texture *bump = nullptr;
  ASSERT_EQ(dev->create_texture(1, 1, 1, 0, d3d_fmt_v8u8, d3d_pool_managed, &bump), d3d_ok);
  d3d_locked_rect lr;
  bump->lock_rect(0, &lr, nullptr, 0);
  ((uint8_t *)lr.bits)[0] = 64;
  ((uint8_t *)lr.bits)[1] = 0;
  bump->unlock_rect(0);
  std::vector<uint32_t> row = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
  d3d_texture *t1 = make_texture(8, 1, d3d_fmt_a8r8g8b8, row);
  for (uint32_t op : {d3d_top_bumpenvmap, d3d_top_bumpenvmapluminance}) {
    dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_texture(0, bump);
    dev->set_texture(1, t1);
    dev->set_texture_stage_state(0, d3d_tss_colorop, op);
    dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
    dev->set_texture_stage_state(0, d3d_tss_bumpenvmat00, d3d_as_bits(0.25f));
    dev->set_texture_stage_state(0, d3d_tss_bumpenvmat01, d3d_as_bits(0.0f));
    dev->set_texture_stage_state(0, d3d_tss_bumpenvmat10, d3d_as_bits(0.0f));
    dev->set_texture_stage_state(0, d3d_tss_bumpenvmat11, d3d_as_bits(0.0f));
    dev->set_texture_stage_state(0, d3d_tss_bumpenvlscale, d3d_as_bits(0.5f));
    dev->set_texture_stage_state(0, d3d_tss_bumpenvloffset, d3d_as_bits(0.0f));
    dev->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_selectarg1);
    dev->set_texture_stage_state(1, d3d_tss_colorarg1, d3d_ta_texture);
    dev->set_texture_stage_state(1, d3d_tss_texcoordindex, 0);
    dev->set_texture_stage_state(1, d3d_tss_alphaop, d3d_top_selectarg1);
    dev->set_texture_stage_state(1, d3d_tss_alphaarg1, d3d_ta_diffuse);
    // u = 0.0625 (texel 0) + 0.25 * 64/127 = 0.1885: texel 1.
    quad(0, 0, 4, 4, k_white, 0.0625f, 0.5f, 0.0625f, 0.5f);
    dev->end_scene();
    uint32_t want = op == d3d_top_bumpenvmap ? 0xFFFF0000u : 0xFF800000u;
    EXPECT_TRUE(near_color(read()[2 * 640 + 2], want, 2)) << op;
  }
  dev->set_texture(0, nullptr);
  dev->set_texture(1, nullptr);
  bump->release();
  t1->release();
}

TEST_F(gl_ffp, projected_texture_coordinates_divide_by_the_last_count) {
  d3d_texture *t = make_texture(2, 2, d3d_fmt_a8r8g8b8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  struct v3 {
    float x, y, z;
    uint32_t c;
    float u, v, w;
  };
  const float q = 2.0f;  // coordinates (0.25, 0.75) * q with q as the divisor
  v3 v[4] = {{-1, 1, 0.5f, k_white, 0.25f * q, 0.75f * q, q},
             {1, 1, 0.5f, k_white, 0.25f * q, 0.75f * q, q},
             {1, -1, 0.5f, k_white, 0.25f * q, 0.75f * q, q},
             {-1, -1, 0.5f, k_white, 0.25f * q, 0.75f * q, q}};
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_texture(0, t);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_texture_stage_state(0, d3d_tss_texturetransformflags, d3d_ttff_count3 | d3d_ttff_projected);
  dev->set_vertex_shader(d3d_fvf_xyz | d3d_fvf_diffuse | 0x100 | d3d_fvf_texcoord_size(1, 0));
  ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok);
  dev->end_scene();
  EXPECT_EQ(read()[240 * 640 + 320], 0xFF0000FFu);
  // Camera-space position through a texture matrix: u = x * 0.5 + 0.5, v = -y * 0.5 + 0.5.
  d3d_matrix m = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0, 1}}};
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  dev->set_transform(d3d_ts_texture0, m);
  dev->set_texture_stage_state(0, d3d_tss_texcoordindex, d3d_tci_cameraspaceposition);
  dev->set_texture_stage_state(0, d3d_tss_texturetransformflags, d3d_ttff_count2);
  ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 100, 100), 0xFFFF0000u);
  EXPECT_EQ(at(px, 540, 100), 0xFF00FF00u);
  EXPECT_EQ(at(px, 100, 380), 0xFF0000FFu);
  dev->set_texture(0, nullptr);
  t->release();
}

TEST_F(gl_ffp, point_sprites_take_their_size_and_map_the_texture_top_left_first) {
  d3d_texture *t = make_texture(2, 2, d3d_fmt_a8r8g8b8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  struct pv {
    float x, y, z;
    uint32_t c;
  } p = {0, 0, 0.5f, k_white};
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_texture(0, t);
  dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  dev->set_render_state(d3d_rs_pointspriteenable, 1);
  dev->set_render_state(d3d_rs_pointsize, d3d_as_bits(16.0f));
  dev->set_vertex_shader(d3d_fvf_xyz | d3d_fvf_diffuse);
  ASSERT_EQ(dev->draw_primitive_up(d3d_pt_pointlist, 1, &p, sizeof p), d3d_ok);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 314, 234), 0xFFFF0000u);
  EXPECT_EQ(at(px, 326, 234), 0xFF00FF00u);
  EXPECT_EQ(at(px, 314, 246), 0xFF0000FFu);
  EXPECT_EQ(at(px, 300, 240), 0xFF000000u);
  // Scaled: size = viewport height * 0.09 * sqrt(1 / (C d^2)) = 480 * 0.09 / 0.5 = 86.4 pixels.
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  dev->set_render_state(d3d_rs_pointscaleenable, 1);
  dev->set_render_state(d3d_rs_pointsize, d3d_as_bits(0.09f));
  dev->set_render_state(d3d_rs_pointscale_a, d3d_as_bits(0.0f));
  dev->set_render_state(d3d_rs_pointscale_c, d3d_as_bits(1.0f));
  dev->set_render_state(d3d_rs_pointsize_max, d3d_as_bits(256.0f));
  ASSERT_EQ(dev->draw_primitive_up(d3d_pt_pointlist, 1, &p, sizeof p), d3d_ok);
  dev->end_scene();
  px = read();
  EXPECT_NE(at(px, 320 - 40, 240 - 40), 0xFF000000u);
  EXPECT_EQ(at(px, 320 - 46, 240), 0xFF000000u);
  dev->set_texture(0, nullptr);
  t->release();
}

TEST_F(gl_ffp, culling_treats_clockwise_on_screen_as_front) {
  // Clockwise on screen (y down): top-left, top-right, bottom-left.
  tl_vertex cw[3] = {{10, 10, 0.5f, 1, k_white, 0, 0}, {50, 10, 0.5f, 1, k_white, 0, 0}, {10, 50, 0.5f, 1, k_white, 0, 0}};
  for (uint32_t mode : {d3d_cull_none, d3d_cull_cw, d3d_cull_ccw}) {
    dev->clear(0, nullptr, d3d_clear_target, 0xFF000000, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_render_state(d3d_rs_cullmode, mode);
    dev->set_vertex_shader(k_fvf_tl);
    dev->draw_primitive_up(d3d_pt_trianglelist, 1, cw, sizeof cw[0]);
    dev->end_scene();
    EXPECT_EQ(read()[20 * 640 + 20], mode == d3d_cull_cw ? 0xFF000000u : 0xFFFFFFFFu) << mode;
  }
}

TEST_F(gl_ffp, vertex_blending_mixes_the_world_matrices_by_weight) {
  struct bv {
    float x, y, z, w0;
    uint32_t c;
  };
  d3d_matrix right = identity(), left = identity();
  right.m[3][0] = 0.5f;
  left.m[3][0] = -0.5f;
  dev->set_transform(d3d_ts_world, right);
  dev->set_transform(d3d_ts_world1, left);
  const float h = 0.02f;
  // Weight 0.75 on the right matrix: x offset 0.75*0.5 - 0.25*0.5 = 0.25 -> pixel 400.
  bv v[4] = {{-h, h, 0.5f, 0.75f, k_white}, {h, h, 0.5f, 0.75f, k_white}, {h, -h, 0.5f, 0.75f, k_white}, {-h, -h, 0.5f, 0.75f, k_white}};
  dev->clear(0, nullptr, d3d_clear_target, 0xFF000000, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_render_state(d3d_rs_vertexblend, 1);
  dev->set_vertex_shader(d3d_fvf_xyzb1 | d3d_fvf_diffuse);
  dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 400, 240), 0xFFFFFFFFu);
  EXPECT_EQ(at(px, 320, 240), 0xFF000000u);
}

}  // namespace

namespace {

TEST_F(gl_ffp, address_modes_flat_shading_and_colour_write_mask) {
  d3d_texture *t = make_texture(2, 1, d3d_fmt_a8r8g8b8, {0xFFFF0000, 0xFF00FF00});
  struct {
    uint32_t mode;
    uint32_t want;  // at u = 1.25
  } cases[] = {{d3d_taddress_wrap, 0xFFFF0000}, {d3d_taddress_mirror, 0xFF00FF00},
               {d3d_taddress_clamp, 0xFF00FF00}, {d3d_taddress_border, 0xFF0000FF}};
  for (auto &c : cases) {
    dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_texture(0, t);
    dev->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
    dev->set_texture_stage_state(0, d3d_tss_addressu, c.mode);
    dev->set_texture_stage_state(0, d3d_tss_bordercolor, 0xFF0000FF);
    quad(0, 0, 4, 4, k_white, 1.25f, 0.5f, 1.25f, 0.5f);
    dev->end_scene();
    EXPECT_EQ(read()[2 * 640 + 2], c.want) << "mode " << c.mode;
  }
  dev->set_texture(0, nullptr);
  t->release();
  // Flat shading takes the first vertex's colour.
  tl_vertex tri[3] = {{10, 10, 0.5f, 1, 0xFFFF0000, 0, 0}, {90, 10, 0.5f, 1, 0xFF00FF00, 0, 0}, {10, 90, 0.5f, 1, 0xFF0000FF, 0, 0}};
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_render_state(d3d_rs_shademode, d3d_shade_flat);
  dev->set_vertex_shader(k_fvf_tl);
  dev->draw_primitive_up(d3d_pt_trianglelist, 1, tri, sizeof tri[0]);
  dev->set_render_state(d3d_rs_shademode, d3d_shade_gouraud);
  // Only red and alpha reach the target.
  dev->set_render_state(d3d_rs_colorwriteenable, 0x9);
  quad(200, 200, 210, 210, k_white);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 60, 20), 0xFFFF0000u);
  EXPECT_EQ(at(px, 20, 60), 0xFFFF0000u);
  EXPECT_EQ(at(px, 205, 205), 0xFFFF0000u);
}

}  // namespace

namespace {

TEST_F(gl_ffp, stencil_states_mark_and_test) {
  dev->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer | d3d_clear_stencil, 0xFF000000, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_render_state(d3d_rs_stencilenable, 1);
  dev->set_render_state(d3d_rs_stencilfunc, d3d_cmp_always);
  dev->set_render_state(d3d_rs_stencilref, 1);
  dev->set_render_state(d3d_rs_stencilpass, d3d_stencilop_replace);
  dev->set_render_state(d3d_rs_colorwriteenable, 0);
  quad(0, 0, 20, 20, k_white);  // marks stencil 1, draws no colour
  dev->set_render_state(d3d_rs_colorwriteenable, 0xF);
  dev->set_render_state(d3d_rs_stencilfunc, d3d_cmp_equal);
  dev->set_render_state(d3d_rs_stencilpass, d3d_stencilop_keep);
  quad(10, 10, 40, 40, 0xFF00FF00);
  dev->end_scene();
  auto px = read();
  EXPECT_EQ(at(px, 5, 5), 0xFF000000u);
  EXPECT_EQ(at(px, 15, 15), 0xFF00FF00u);
  EXPECT_EQ(at(px, 30, 30), 0xFF000000u);
}

}  // namespace

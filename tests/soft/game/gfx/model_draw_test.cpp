// The draw-list interpreters on recording devices: the calls each model kind makes, the stage
// cache, the palette registers, the reflective passes and the fallbacks without shaders.
#include "model_fixture.h"

#include "gfx/model_local.h"

#include "gfx/shader.h"
#include "gfx/xform.h"

#include <algorithm>
#include <cstring>

namespace {

// Draws the kit's models on recording devices and checks the text lines the devices log for each
// call. Each test first calls load, which starts the renderer without a loader thread, steps the
// loader by hand until the test pack is in, and puts the device in a known state. A draw is then
// judged by the slice of screen 0's log it added, or by states and shader constants read back
// afterwards. Tests that need a shader technique skip where the device lacks it.
class model_draw : public model_test {
protected:
  void load(bool shaders = true) {
    // Lowered before the renderer starts, so that start-up already sees devices without shaders.
    if (!shaders) g_test_caps.pixel_shader_version = g_test_caps.vertex_shader_version = 0;
    use_model_data("draw");
    ASSERT_TRUE(start_models(true, false));
    // No loader thread runs here, so the request is only carried out by the pump below.
    mdl_request_load(pack("TEST"));
    pump();
    ASSERT_NE(mdl_get_pack_row(pack("TEST")), -1);
    d3d_device *d = nullptr;
    gfx_select_screen(&d, 0);
    matrix44 id;
    xf_identity(&id);
    d->set_transform(d3d_ts_world, xf_to_device(id));
    // Forgets what earlier draws set; otherwise the first draw could leave out stage states that a
    // test expects to see.
    mdl_reset_stage_cache();
  }
  // The calls of one draw on screen 0, without the state reads.
  std::vector<std::string> draw(const char *name, void (*fn)(model_handle) = mdl_draw) {
    // The log keeps growing over the test, so its length before the call marks where this draw's
    // lines begin.
    const size_t from = log(0).size();
    fn(model("TEST", name));
    std::vector<std::string> out;
    for (size_t i = from; i < log(0).size(); i++)
      if (log(0)[i].rfind("get_", 0) != 0) out.push_back(log(0)[i]);
    return out;
  }
  static bool has(const std::vector<std::string> &calls, const std::string &line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }
  static int count_prefix(const std::vector<std::string> &calls, const std::string &p) {
    // rfind with position 0 can match only at the start of the line. The prefix may end inside a
    // number: "set_render_state 1" would also count state 145.
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string &s) { return s.rfind(p, 0) == 0; }));
  }
  float constant(int reg, int k) {
    float v[4];
    device(0)->get_vertex_shader_constant(static_cast<uint32_t>(reg), v, 1);
    return v[k];
  }
};

TEST_F(model_draw, lit_box_runs_its_list_and_the_cache_drops_repeats) {
  load();
  const auto first = draw("ZL_BOX");
  const std::vector<std::string> want = {
      "set_stream_source 0 vb 52",
      "set_render_state 145 0",  // diffuse and ambient from the material
      "set_render_state 147 0",
      "set_vertex_shader 0x352",
      "set_render_state 151 0",  // no vertex blending
      "set_texture_stage_state 0 13 1",
      "set_texture_stage_state 0 14 1",
      "set_texture 0 texture",
  };
  // Must stop the test on a short log, as the next line builds a range of want.size() entries from
  // first.begin().
  ASSERT_GE(first.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(count_prefix(first, "set_material"), 1);
  // A triangle list from vertex 0: 12 triangles take 36 vertices, two triangles for each of the
  // six faces.
  EXPECT_TRUE(has(first, "draw_primitive 4 0 12"));
  EXPECT_EQ(first.back(), "set_texture 0 null");  // stage 0 unbound at the end
  // Drawn again with the same texture and modes: the second binds its texture again (unbound at
  // the end of the first) but sets no address mode or material.
  const auto again = draw("ZL_T1");
  EXPECT_EQ(count_prefix(again, "set_texture_stage_state 0 13"), 0);
  EXPECT_EQ(count_prefix(again, "set_material"), 1);  // red differs from grey
  const auto third = draw("ZL_T1");
  EXPECT_EQ(count_prefix(third, "set_material"), 0);
  EXPECT_EQ(count_prefix(third, "set_texture_stage_state"), 0);
}

TEST_F(model_draw, flags_switch_their_states_for_the_draw_only) {
  load();
  struct row {
    const char *model;
    std::vector<std::string> lines;
    int draws;
  };
  const row rows[] = {
      {"ZL_COLOR", {"set_render_state 145 1", "set_render_state 147 1"}, 1},
      {"ZL_NOCULL", {"set_render_state 22 1", "draw_primitive 5 0 2"}, 1},
      {"ZL_NOFOG", {"set_render_state 28 0", "draw_primitive 5 0 2"}, 1},
      {"ZL_EMPTY", {}, 0},
  };
  // Read before any draw, as the values each row must leave behind.
  const uint32_t cull = rs(0, d3d_rs_cullmode), fog = rs(0, d3d_rs_fogenable);
  for (const row &r : rows) {
    const auto calls = draw(r.model);
    for (const std::string &l : r.lines) EXPECT_TRUE(has(calls, l)) << r.model << ": " << l;
    EXPECT_EQ(count_prefix(calls, "draw_primitive"), r.draws) << r.model;
    EXPECT_EQ(rs(0, d3d_rs_cullmode), cull);
    EXPECT_EQ(rs(0, d3d_rs_fogenable), fog);
  }
  EXPECT_EQ(count_prefix(draw("ZL_SKIN64", mdl_draw_simple), "draw_primitive"), 0);
  // The shader variant stops skinned draws at their vertex-program choice.
  mdl_set_shader_variant(1);
  EXPECT_EQ(count_prefix(draw("ZL_SKIN64"), "draw_primitive"), 0);
  EXPECT_EQ(count_prefix(draw("ZL_SKIN60"), "draw_primitive"), 0);
  mdl_set_shader_variant(0);
  // The counterpart to the skinned case above: the same function does draw an unskinned model, so
  // the zero there comes from the model.
  EXPECT_EQ(count_prefix(draw("ZL_BOX", mdl_draw_simple), "draw_primitive"), 1);
}

TEST_F(model_draw, without_shaders_toon_draws_lit_and_skinned_draw_nothing) {
  load(false);
  testing::internal::CaptureStdout();
  const auto toon = draw("ZL_TOON");
  // Drawn a second time only to show that the message is not printed again.
  draw("ZL_TOON");
  const auto s64 = draw("ZL_SKIN64");
  const auto s60 = draw("ZL_SKIN60");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(toon, "set_vertex_shader 0x352"));
  EXPECT_EQ(count_prefix(toon, "draw_primitive"), 1);
  EXPECT_EQ(count_prefix(s64, "draw_primitive"), 0);
  EXPECT_EQ(count_prefix(s60, "draw_primitive"), 0);
  const std::string once = "technique 12 is not available";
  // Has to be an ASSERT: with no match, npos + 1 wraps to 0 and the search below would start from
  // the beginning.
  ASSERT_NE(out.find(once), std::string::npos) << out;
  EXPECT_EQ(out.find(once, out.find(once) + 1), std::string::npos) << out;
}

// The skinned palette: c20 + 3u from opcode 14 (and 15), the caller's matrices, and the world
// matrix for a u past the caller's count.
TEST_F(model_draw, indexed_palette_puts_the_callers_matrices_in_c20_up) {
  load();
  // The two translations share no value, so each constant read back tells which matrix it came
  // from.
  matrix44 bend[1];
  xf_translation(&bend[0], 5, 6, 7);
  matrix44 world;
  xf_translation(&world, 1, 2, 3);
  device(0)->set_transform(d3d_ts_world, xf_to_device(world));
  mdl_set_matrix_palette(bend, 1);
  const auto calls = draw("ZL_SKIN60");
  // Clears the palette before bend goes out of scope; the constants stay on the device and can
  // still be read below.
  mdl_set_matrix_palette(nullptr, 0);
  EXPECT_TRUE(has(calls, "set_stream_source 0 vb 60"));
  EXPECT_TRUE(has(calls, "set_vertex_shader_constant 0 4"));  // view x projection
  EXPECT_TRUE(has(calls, "set_vertex_shader_constant 20 3"));
  EXPECT_TRUE(has(calls, "set_vertex_shader_constant 23 3"));
  // Opcode 15 lists (0, 1): c20 = u 0 (the bend), c23 = u 1 (past the caller's count: the world).
  EXPECT_FLOAT_EQ(constant(20, 3), 5.0f);
  // Each matrix takes three registers with its translation in the fourth component: c20 to c22
  // hold 5, 6, 7 and c23 to c25 hold 1, 2, 3.
  EXPECT_FLOAT_EQ(constant(21, 3), 6.0f);
  EXPECT_FLOAT_EQ(constant(23, 3), 1.0f);
  EXPECT_FLOAT_EQ(constant(25, 3), 3.0f);
  // Skips only here, so the palette checks above also run on devices without the technique.
  if (!shader_technique_usable(shader_tech_os3normal_a)) GTEST_SKIP() << "no technique 9 on this device";
  EXPECT_EQ(count_prefix(calls, "draw_primitive"), 1);
}

TEST_F(model_draw, four_matrix_skin_sets_c20_c24_c28_c32) {
  load();
  if (!shader_technique_usable(shader_tech_htoon)) GTEST_SKIP() << "no technique 8 on this device";
  const auto calls = draw("ZL_SKIN64");
  EXPECT_TRUE(has(calls, "set_stream_source 0 vb 64"));
  EXPECT_TRUE(has(calls, "set_render_state 151 3"));
  // Four registers per matrix here, hence the step of 4, where the indexed palette uses three.
  for (int r : {20, 24, 28, 32}) EXPECT_TRUE(has(calls, "set_vertex_shader_constant " + std::to_string(r) + " 4")) << r;
  EXPECT_EQ(count_prefix(calls, "draw_primitive"), 1);
  // Blending must be switched off last, or the next unskinned draw would inherit it.
  EXPECT_EQ(calls.back(), "set_render_state 151 0");
}

TEST_F(model_draw, toon_sets_light_point_and_transforms) {
  load();
  if (!shader_technique_usable(shader_tech_objtoon)) GTEST_SKIP() << "no technique 12 on this device";
  const auto calls = draw("ZL_TOON");
  for (const char *l : {"set_vertex_shader_constant 13 1", "set_vertex_shader_constant 0 4",
                        "set_vertex_shader_constant 4 4", "set_pixel_shader 0"})
    EXPECT_TRUE(has(calls, l)) << l;
  EXPECT_EQ(count_prefix(calls, "draw_primitive"), 1);
}

TEST_F(model_draw, reflective_draw_has_its_third_pass_only_at_640_wide) {
  load();
  auto calls = draw("ZL_BOX", mdl_draw_reflective);
  EXPECT_EQ(count_prefix(calls, "draw_primitive"), 3);
  EXPECT_TRUE(has(calls, "set_render_state 19 2"));  // additive third pass
  // The third pass changes the blend factors, so the usual alpha blending must be back afterwards.
  EXPECT_EQ(rs(0, d3d_rs_srcblend), static_cast<uint32_t>(d3d_blend_srcalpha));
  EXPECT_EQ(rs(0, d3d_rs_destblend), static_cast<uint32_t>(d3d_blend_invsrcalpha));
  // Starts at 1 so that a read that writes nothing cannot pass for the expected 0.
  uint32_t flags = 1;
  device(0)->get_texture_stage_state(0, d3d_tss_texturetransformflags, &flags);
  EXPECT_EQ(flags, 0u);
  // Halves the width to 320, which drops the additive pass: two draws instead of three.
  device(0)->set_viewport({0, 0, 320, 240, 0, 1});
  calls = draw("ZL_BOX", mdl_draw_reflective);
  EXPECT_EQ(count_prefix(calls, "draw_primitive"), 2);
}

TEST_F(model_draw, tinted_and_colored_draws_keep_the_callers_material) {
  load();
  const size_t from = log(0).size();
  // The first three values become the emissive colour and the fourth, 0.75, the diffuse alpha.
  mdl_draw_tinted(model("TEST", "ZL_BOX"), 0.5f, 0.25f, 1.0f, 0.75f, 1);
  std::vector<std::string> tint(log(0).begin() + static_cast<long>(from), log(0).end());
  EXPECT_TRUE(has(tint, "set_material d(0 0 0 0.75) a(0 0 0 0) s(0 0 0 0) e(0.5 0.25 1 0) p 0"));
  // Exactly one material: the one in the model's own list must not replace the caller's.
  EXPECT_EQ(count_prefix(tint, "set_material"), 1);
  EXPECT_TRUE(has(tint, "set_texture_stage_state 0 1 2"));  // select the diffuse colour
  EXPECT_TRUE(has(tint, "set_texture_stage_state 0 2 0"));
  EXPECT_EQ(count_prefix(tint, "set_texture 0 texture"), 0);
  EXPECT_EQ(tint.back().rfind("set_texture_stage_state 1 3 1", 0), 0u);  // modulate restored
  const size_t from2 = log(0).size();
  // Byte colours scale to 0..1, so 255 becomes 1; the colour lands in diffuse here, not in
  // emissive as for the tint.
  mdl_draw_colored(model("TEST", "ZL_BOX"), 255, 0, 0, 255, 3);
  std::vector<std::string> col(log(0).begin() + static_cast<long>(from2), log(0).end());
  EXPECT_EQ(count_prefix(col, "set_material"), 1);
  EXPECT_TRUE(has(col, "set_material d(1 0 0 1) a(0 0 0 0) s(0 0 0 0) e(0 0 0 0) p 0"));
  EXPECT_TRUE(has(col, "set_render_state 141 0"));
  EXPECT_EQ(count_prefix(col, "draw_primitive"), 1);
}

}  // namespace

// Fog of vertex programs: the eye position is recovered from the clip position through the inverse
// projection, so a vertex program fogs like the fixed-function pipeline beside it; programs on
// pre-transformed positions are never fogged.
#include "gl_fixture.h"

namespace {

const d3d_vertex_decl k_object_decl = {4, {{0, d3d_decl_float3}, {3, d3d_decl_float3}, {5, d3d_decl_color}, {7, d3d_decl_float2}}};

const char *k_transform_vs =
    "void vs_main() {\n"
    "  vec4 p = vec4(v0.xyz, 1.0);\n"
    "  oPos = vec4(dot(c[0], p), dot(c[1], p), dot(c[2], p), dot(c[3], p));\n"
    "  oD0 = v5; oFog = 0.0;\n"  // the register is ignored
    "}\n";

TEST_F(gl_test, a_vertex_program_is_fogged_on_the_range_like_fixed_function) {
  const float zn = 0.5f, zf = 100.0f, q = zf / (zf - zn);
  const d3d_matrix proj = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q * zn, 0}}};
  uint32_t vs = 0;
  ASSERT_EQ(dev->create_vertex_shader(k_object_decl, k_transform_vs, &vs, 0), d3d_ok);
  float c[4][4];  // the transposed projection (world and view are identity)
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++) c[r][k] = proj.m[k][r];
  dev->set_vertex_shader_constant(0, c, 4);
  // A quad near the top right corner at depth 10.
  const lit_vertex v[4] = {{7, 4, 10, 0, 0, -1, 0xFFFF0000, 0, 0}, {9.8f, 4, 10, 0, 0, -1, 0xFFFF0000, 1, 0},
                           {9.8f, 7.2f, 10, 0, 0, -1, 0xFFFF0000, 1, 1}, {7, 7.2f, 10, 0, 0, -1, 0xFFFF0000, 0, 1}};
  std::vector<uint32_t> images[2];
  for (int pass = 0; pass < 2; pass++) {
    dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
    dev->begin_scene();
    plain_states();
    dev->set_transform(d3d_ts_projection, proj);
    dev->set_render_state(d3d_rs_fogenable, 1);
    dev->set_render_state(d3d_rs_fogtablemode, d3d_fog_linear);
    dev->set_render_state(d3d_rs_fogcolor, 0xFF0000FF);
    dev->set_render_state(d3d_rs_fogstart, d3d_as_bits(0.0f));
    dev->set_render_state(d3d_rs_fogend, d3d_as_bits(20.0f));
    dev->set_vertex_shader(pass == 0 ? k_fvf_lit : vs);
    ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]), d3d_ok);
    dev->end_scene();
    images[pass] = read();
  }
  dev->set_vertex_shader(k_fvf_tl);
  for (auto [x, y] : {std::pair{600, 100}, std::pair{630, 70}, std::pair{550, 140}}) {
    // The pixel centre's point on the plane z = 10, and its range.
    const float nx = (x + 0.5f) / 320.0f - 1, ny = 1 - (y + 0.5f) / 240.0f;
    const float ex = nx * 10, ey = ny * 10, d = std::sqrt(ex * ex + ey * ey + 100.0f);
    const float f = (20 - d) / 20;
    const uint32_t want = argb(1, f, 0, 1 - f);
    EXPECT_TRUE(near_color(at(images[0], x, y), want, 2)) << "fixed function at " << x << "," << y;
    EXPECT_TRUE(near_color(at(images[1], x, y), at(images[0], x, y), 2)) << "vertex program at " << x << "," << y;
  }
}

TEST_F(gl_test, a_program_on_pretransformed_positions_takes_pixels_and_is_not_fogged) {
  const d3d_vertex_decl decl = {3, {{0, d3d_decl_float4}, {5, d3d_decl_color}, {7, d3d_decl_float2}}};
  uint32_t vs = 0;
  ASSERT_EQ(dev->create_vertex_shader(decl, "void vs_main() { oPos = v0; oD0 = v5; }\n", &vs, 0), d3d_ok);
  dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0);
  dev->begin_scene();
  plain_states();
  dev->set_render_state(d3d_rs_fogenable, 1);
  dev->set_render_state(d3d_rs_fogtablemode, d3d_fog_linear);
  dev->set_render_state(d3d_rs_fogcolor, 0xFF0000FF);
  dev->set_render_state(d3d_rs_fogstart, d3d_as_bits(0.0f));
  dev->set_render_state(d3d_rs_fogend, d3d_as_bits(0.001f));
  const tl_vertex q[4] = {{9.5f, 19.5f, 0.9f, 1, 0xFF00FF00, 0, 0}, {29.5f, 19.5f, 0.9f, 1, 0xFF00FF00, 0, 0},
                          {29.5f, 39.5f, 0.9f, 1, 0xFF00FF00, 0, 0}, {9.5f, 39.5f, 0.9f, 1, 0xFF00FF00, 0, 0}};
  dev->set_vertex_shader(vs);
  ASSERT_EQ(dev->draw_primitive_up(d3d_pt_trianglefan, 2, q, sizeof q[0]), d3d_ok);
  dev->end_scene();
  dev->set_vertex_shader(k_fvf_tl);
  auto px = read();
  EXPECT_EQ(at(px, 10, 20), 0xFF00FF00u);
  EXPECT_EQ(at(px, 29, 39), 0xFF00FF00u);
  EXPECT_EQ(at(px, 30, 20), 0xFF000000u);
  EXPECT_EQ(at(px, 9, 20), 0xFF000000u);
}

}  // namespace

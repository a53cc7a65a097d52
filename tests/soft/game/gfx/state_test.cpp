// Fog record, light table, render-state stacks, the renderer meshes and debug primitive batches
// on recording devices.
#include "render_fixture.h"

#include "gfx/camera.h"
#include "gfx/dbgdraw.h"
#include "gfx/dev_mesh.h"
#include "gfx/render_state.h"
#include "gfx/xform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class states : public renderer_test {
protected:
  void SetUp() override { ASSERT_TRUE(start(true)); }
  // The draw lines of screen 0's log after `from`.
  std::vector<std::string> draws(size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < log(0).size(); i++)
      if (log(0)[i].rfind("draw_", 0) == 0) out.push_back(log(0)[i]);
    return out;
  }
};

TEST_F(states, fog_setters_keep_the_current_screen_and_color_range_leaves_enabled) {
  d3d_device *dev = nullptr;
  gfx_select_screen(&dev, 1);
  g_gfx_device = dev;
  gfx_set_fog_enable(0);
  gfx_set_fog_color_range(0xFF00FF00, 3.0f, 30.0f);
  EXPECT_EQ(gfx_get_current_screen(), 1);
  EXPECT_EQ(g_gfx_device, device(1));
  EXPECT_EQ(gfx_get_fog()->enabled, 0);  // the record keeps the last enable
  for (int s = 0; s < 2; s++) EXPECT_EQ(rs(s, d3d_rs_fogenable), 1u);  // the devices are on
  uint32_t color = 0;
  float start = 0, end = 0;
  gfx_get_fog_params(&color, &start, nullptr, nullptr, nullptr);
  EXPECT_EQ(color, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(start, 3.0f);
  gfx_set_fog_end(40.0f);
  gfx_set_fog_mode(d3d_fog_exp2);
  gfx_get_fog_params(nullptr, nullptr, &end, nullptr, nullptr);
  EXPECT_FLOAT_EQ(end, 40.0f);
  EXPECT_EQ(rs(0, d3d_rs_fogtablemode), (uint32_t)d3d_fog_exp2);
  // The initialiser applies the defaults to the current screen only.
  gfx_init_fog();
  EXPECT_EQ(rs(1, d3d_rs_fogend), d3d_as_bits(1000.0f));
  EXPECT_EQ(rs(0, d3d_rs_fogend), d3d_as_bits(40.0f));
  gfx_select_screen(&g_gfx_device, 0);
}

TEST_F(states, light_table_after_reset_and_its_setters) {
  const light_slot *l0 = gfx_get_light_slot(0);
  EXPECT_EQ(l0->in_use, 1);
  EXPECT_FLOAT_EQ(l0->light.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(l0->light.specular.g, 0x30 / 255.0f);
  EXPECT_FLOAT_EQ(l0->light.ambient.b, 0x50 / 255.0f);
  EXPECT_FLOAT_EQ(l0->light.diffuse.a, 1.0f);
  EXPECT_FLOAT_EQ(l0->light.position.x, -1.0f);
  EXPECT_FLOAT_EQ(l0->light.position.y, 1.0f);
  EXPECT_EQ(gfx_get_light_slot(1)->in_use, 0);
  // Setters on a free slot change nothing.
  const d3d_light before = gfx_get_light_slot(3)->light;
  gfx_set_light_diffuse(3, 0xFFFFFFFF);
  vec3 dir{0, 0, 1};
  gfx_set_light_direction(3, &dir);
  EXPECT_EQ(std::memcmp(&before, &gfx_get_light_slot(3)->light, sizeof before), 0);
  gfx_set_light_colors(0, 0x80102030, 0x01020304, 0x0A0B0C0D);
  uint32_t d = 0, a = 0, s = 0;
  gfx_get_light_colors(0, &d, &a, &s);
  EXPECT_EQ(d, 0x80102030u);
  EXPECT_EQ(a, 0x0A0B0C0Du);
  EXPECT_FLOAT_EQ(l0->light.diffuse.a, 1.0f);  // ARGB alpha ignored
  for (int i = 1; i < gfx_light_slots; i++) EXPECT_EQ(gfx_add_light(0, 0, 0, {0, -1, 0}), i);
  EXPECT_EQ(gfx_add_light(0, 0, 0, {0, -1, 0}), 0xFF);
  gfx_reset_lights();
  EXPECT_EQ(gfx_get_light_slot(7)->in_use, 0);
  EXPECT_EQ(l0->diffuse, 0x80102030u);  // the copies belong to the colour setters, not to the reset
}

TEST_F(states, state_stacks_are_independent_and_drop_what_overflows) {
  d3d_device *d = device(0);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_ccw);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_one);
  gfx_push_cull_mode();
  gfx_push_src_blend();
  gfx_set_cull_none();
  gfx_set_src_blend(d3d_blend_zero);
  gfx_pop_cull_mode();
  EXPECT_EQ(rs(0, d3d_rs_cullmode), (uint32_t)d3d_cull_ccw);
  EXPECT_EQ(rs(0, d3d_rs_srcblend), (uint32_t)d3d_blend_zero);  // still pushed
  gfx_pop_src_blend();
  EXPECT_EQ(rs(0, d3d_rs_srcblend), (uint32_t)d3d_blend_one);
  // Whole-state push and pop.
  gfx_push_states();
  gfx_set_zfunc(d3d_cmp_never);
  gfx_disable_lighting();
  gfx_pop_states();
  EXPECT_EQ(rs(0, d3d_rs_zfunc), (uint32_t)d3d_cmp_lessequal);
  EXPECT_EQ(rs(0, d3d_rs_lighting), 1u);
#ifdef NDEBUG
  const int before = gfx_state_stack_overflows();
  for (int i = 0; i < gfx_state_levels + 1; i++) gfx_push_lighting();
  EXPECT_EQ(gfx_state_stack_overflows(), before + 1);
  for (int i = 0; i < gfx_state_levels + 1; i++) gfx_pop_lighting();
  EXPECT_EQ(gfx_state_stack_overflows(), before + 2);
  gfx_pop_states();
  EXPECT_EQ(gfx_state_stack_overflows(), before + 3);
#endif
}

TEST_F(states, meshes_exist_per_screen_and_are_made_once) {
  EXPECT_EQ(dev_grid_vertex_count(), 206);
  const size_t from = log(0).size();
  EXPECT_EQ(dev_create_axis_buffer(), 1);
  EXPECT_EQ(dev_create_grid_buffer(), 1);
  EXPECT_EQ(std::count_if(log(0).begin() + (long)from, log(0).end(),
                          [](const std::string &l) { return l.rfind("create_vertex_buffer", 0) == 0; }),
            0);
  dev_draw_grid();
  dev_draw_axis();
  dev_draw_screen_quad(1);
  dev_draw_arrow_cone();
  auto got = draws(from);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "draw_primitive 2 0 103");
  EXPECT_EQ(got[1], "draw_primitive 2 0 3");
  EXPECT_EQ(got[2], "draw_primitive 6 0 2");
  EXPECT_EQ(got[3].rfind("draw_indexed_primitive 4 0 ", 0), 0u);
  EXPECT_EQ(rs(0, d3d_rs_lighting), 1u);  // restored
}

TEST_F(states, debug_batches_count_primitives_and_flush_at_six_thousand) {
  struct row {
    int type, vertices;
    std::vector<std::string> want;
  } rows[] = {
      {d3d_pt_linelist, 5, {"draw_primitive 2 0 2"}},
      {d3d_pt_trianglelist, 5, {"draw_primitive 4 0 1"}},
      {d3d_pt_trianglestrip, 2, {}},
      {d3d_pt_linestrip, 4, {"draw_primitive 3 0 3"}},
      {d3d_pt_linelist, 6001, {"draw_primitive 2 0 3000"}},
  };
  for (const row &r : rows) {
    const size_t from = log(0).size();
    dbgdraw_begin(r.type);
    for (int i = 0; i < r.vertices; i++) dbgdraw_vertex(static_cast<float>(i), 0, 0);
    dbgdraw_end();
    EXPECT_EQ(draws(from), r.want) << r.type << " " << r.vertices;
  }
  dbgdraw_color(255, 0, 0, 128);
  EXPECT_EQ(dbgdraw_current_color(), 0x80FF0000u);
  dbgdraw_color_f(0, 1, 0.5f, 1);
  EXPECT_EQ(dbgdraw_current_color(), 0xFF00FF7Fu);
  const size_t from = log(0).size();
  dbgdraw_wire_box(1, 2, 3, 255, 255, 255, 255);
  dbgdraw_solid_box(1, 1, 1, 255, 255, 255, 255);
  EXPECT_EQ(draws(from), (std::vector<std::string>{"draw_primitive 2 0 12", "draw_primitive 4 0 12"}));
}

TEST_F(states, world_transform_and_billboard) {
  vec3 pos{1, 2, 3}, rot{0, 90, 0};
  gfx_set_world_transform(&pos, &rot);
  d3d_matrix m;
  device(0)->get_transform(d3d_ts_world, &m);
  EXPECT_FLOAT_EQ(m.m[3][0], 1);
  EXPECT_FLOAT_EQ(m.m[3][2], 3);
  EXPECT_NEAR(m.m[0][2], -1, 1e-6);  // yaw 90: x turns to -z
  gfx_set_world_transform(nullptr, nullptr);
  device(0)->get_transform(d3d_ts_world, &m);
  EXPECT_FLOAT_EQ(m.m[0][0], 1);
  pose p{{0, 0, 0}, {0, 0.5f, 0}};
  gfx_set_camera_pose(&p, camera_id{0});
  gfx_setup_screen_camera(camera_id{0});
  matrix44 b;
  xf_identity(&b);
  b.m[3][0] = 7;
  gfx_get_billboard_matrix(&b);
  EXPECT_NEAR(b.m[0][0], std::cos(0.5f), 1e-5);
  EXPECT_FLOAT_EQ(b.m[3][0], 7);  // the fourth row is kept
}

}  // namespace

// Display record: screens in use, present parameters, device kinds, default states, mirroring.
#include "render_fixture.h"

#include "gfx/render_state.h"

#include <cstring>

namespace {

class display : public renderer_test {};

TEST_F(display, screens_in_use_follow_the_adapters_and_stay_within_one_and_two) {
  struct row {
    const char *ini;
    int adapters, screens;
  } rows[] = {
      {"", 2, 2},           {"NR_SCREEN 2\n", 1, 1}, {"NR_SCREEN 3\n", 2, 1},
      {"NR_SCREEN 1\n", 2, 1}, {"NR_SCREEN 0\n", 2, 1}, {"NR_SCREEN 2\n", 2, 2},
  };
  for (const row &r : rows) {
    g_test_adapters = r.adapters;
    ASSERT_TRUE(start(true, r.ini)) << r.ini;
    EXPECT_EQ(gfx_get_display()->screens, r.screens) << r.ini << r.adapters;
    EXPECT_EQ(gfx_get_total_width(), 640 * r.screens);
    EXPECT_EQ(device(1) != nullptr, r.screens == 2);
    gfx_shutdown();
  }
}

TEST_F(display, windowed_and_fullscreen_present_parameters) {
  ASSERT_TRUE(start(true, "FULLSCREEN 0\n"));
  const screen_block &w = gfx_get_display()->screen[0];
  EXPECT_EQ(gfx_is_fullscreen(), 0);
  EXPECT_EQ(w.present.windowed, 1);
  EXPECT_EQ(w.present.back_buffer_count, 2u);
  EXPECT_EQ(w.present.depth_stencil_format, (uint32_t)d3d_fmt_d24s8);
  EXPECT_EQ(w.present.presentation_interval, 0u);
  gfx_shutdown();
  ASSERT_TRUE(start(true, ""));  // absent key: fullscreen
  const display_record *d = gfx_get_display();
  EXPECT_EQ(d->fullscreen, 1);
  EXPECT_EQ(d->screen[0].present.windowed, 0);
  EXPECT_EQ(d->screen[0].present.back_buffer_format, (uint32_t)d3d_fmt_x8r8g8b8);
  EXPECT_EQ(d->screen[0].present.presentation_interval, 1u);
  EXPECT_EQ(d->screen[1].present.presentation_interval, 0x80000000u);
  EXPECT_EQ(d->configured_screens, 2);
}

TEST_F(display, device_kinds_fall_back_in_order) {
  g_test_failing_kinds = 1u << d3d_kind_hal_hw;
  ASSERT_TRUE(start(true));
  EXPECT_EQ(gfx_get_display()->device_kind, 2);
  EXPECT_EQ(gfx_get_display()->hw_vertex_processing, 1);
  gfx_shutdown();
  g_test_caps.vertex_shader_version = 0;
  g_test_failing_kinds = 0;
  ASSERT_TRUE(start(true));
  EXPECT_EQ(gfx_get_display()->device_kind, 1);
  EXPECT_EQ(gfx_get_display()->hw_vertex_processing, 0);
  EXPECT_EQ(gfx_get_display()->vs_capable, 0);
}

TEST_F(display, default_states_and_material) {
  ASSERT_TRUE(start(true));
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(rs(s, d3d_rs_alpharef), 4u);
    EXPECT_EQ(rs(s, d3d_rs_alphafunc), (uint32_t)d3d_cmp_greaterequal);
    EXPECT_EQ(rs(s, d3d_rs_cullmode), (uint32_t)d3d_cull_cw);
    EXPECT_EQ(rs(s, d3d_rs_zfunc), (uint32_t)d3d_cmp_lessequal);
    EXPECT_EQ(rs(s, d3d_rs_stencilenable), 1u);
    EXPECT_EQ(rs(s, d3d_rs_emissivematerialsource), (uint32_t)d3d_mcs_material);
    // Fog defaults from the screen's resource set-up.
    EXPECT_EQ(rs(s, d3d_rs_fogend), d3d_as_bits(1000.0f));
    EXPECT_EQ(rs(s, d3d_rs_rangefogenable), 1u);
    uint32_t v = 0;
    device(s)->get_texture_stage_state(3, d3d_tss_colorop, &v);
    EXPECT_EQ(v, (uint32_t)d3d_top_modulate);  // anisotropy 16 sets every stage
    device(s)->get_texture_stage_state(2, d3d_tss_addressv, &v);
    EXPECT_EQ(v, (uint32_t)d3d_taddress_wrap);
  }
  const d3d_material *m = gfx_get_default_material();
  EXPECT_FLOAT_EQ(m->emissive.r, 0.1f);
  EXPECT_FLOAT_EQ(m->power, 30.0f);
  gfx_render_frame();
  d3d_material got;
  device(1)->get_material(&got);
  EXPECT_EQ(std::memcmp(&got, m, sizeof got), 0);
}

TEST_F(display, mirror_mode_flips_screen_zero_unless_the_switch_was_held) {
  ASSERT_TRUE(start(true));
  display_record *d = gfx_get_display();
  EXPECT_EQ(d->screen[0].final_copy_flags, 2);  // variant 0
  EXPECT_EQ(d->screen[1].final_copy_flags, 0);
  d->no_mirror = 1;
  gfx_apply_mirror_mode();
  EXPECT_EQ(d->screen[0].final_copy_flags, 0);
}

TEST_F(display, settings_keep_the_low_byte_and_offsets_clear_colour_persist) {
  ASSERT_TRUE(start(true, "NR_SCREEN 258\nQUAD_SIZE_TEX 7\n"));  // 258 & 0xFF = 2
  EXPECT_EQ(gfx_get_configured_screens(), 2);
  EXPECT_EQ(gfx_get_display()->quad_size_tex, 7);
  gfx_set_screen_x_offset(1, 8);
  EXPECT_EQ(gfx_get_screen_x_offset(1), 8);
  EXPECT_EQ(gfx_get_screen_x_offset(5), 0);
  EXPECT_EQ(gfx_set_clear_color(0xFF00FF00), 0xFF00FF00u);
  EXPECT_EQ(gfx_get_debug_letter_flag('A'), 0);
}

}  // namespace

// The recording device: exact state, state blocks, the call log and the loss protocol.
#include "platform/d3d/recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class recording : public ::testing::Test {
protected:
  void SetUp() override {
    d3d_present_params p;
    ASSERT_EQ(d3d_create_recording_device(p, &dev), d3d_ok);
  }
  void TearDown() override { dev->destroy(); }
  uint32_t rs(uint32_t s) {
    uint32_t v = 0;
    EXPECT_EQ(dev->get_render_state(s, &v), d3d_ok);
    return v;
  }
  std::vector<std::string> &log() { return d3d_recording_log(dev); }
  d3d_device *dev = nullptr;
};

TEST_F(recording, defaults_are_those_of_a_fresh_device) {
  EXPECT_EQ(rs(d3d_rs_zenable), 1u);
  EXPECT_EQ(rs(d3d_rs_cullmode), (uint32_t)d3d_cull_ccw);
  EXPECT_EQ(rs(d3d_rs_lighting), 1u);
  EXPECT_EQ(rs(d3d_rs_srcblend), (uint32_t)d3d_blend_one);
  EXPECT_EQ(rs(d3d_rs_stencilfunc), (uint32_t)d3d_cmp_always);
  EXPECT_EQ(rs(d3d_rs_stencilpass), (uint32_t)d3d_stencilop_keep);
  EXPECT_EQ(rs(d3d_rs_colorwriteenable), 0xFu);
  uint32_t v;
  dev->get_texture_stage_state(0, d3d_tss_colorop, &v);
  EXPECT_EQ(v, (uint32_t)d3d_top_modulate);
  dev->get_texture_stage_state(1, d3d_tss_colorop, &v);
  EXPECT_EQ(v, (uint32_t)d3d_top_disable);
  dev->get_texture_stage_state(3, d3d_tss_texcoordindex, &v);
  EXPECT_EQ(v, 3u);
  d3d_caps caps;
  dev->get_caps(&caps);
  EXPECT_GE(caps.vertex_shader_version, 0x0101u);
  EXPECT_GE(caps.pixel_shader_version, 0x0103u);
  EXPECT_EQ(caps.max_vertex_shader_const, 96u);
}

TEST_F(recording, an_all_states_block_pushes_and_pops_every_state) {
  uint32_t levels[2];
  ASSERT_EQ(dev->create_state_block(d3d_sbt_all, &levels[0]), d3d_ok);
  ASSERT_EQ(dev->create_state_block(d3d_sbt_all, &levels[1]), d3d_ok);
  d3d_texture *tex = nullptr;
  ASSERT_EQ(dev->create_texture(4, 4, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &tex), d3d_ok);
  dev->set_render_state(d3d_rs_cullmode, d3d_cull_cw);
  dev->set_texture(0, tex);
  d3d_matrix view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
  dev->set_transform(d3d_ts_view, view);
  dev->capture_state_block(levels[0]);  // push 1
  dev->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  dev->set_render_state(d3d_rs_fogenable, 1);
  dev->set_texture(0, nullptr);
  dev->capture_state_block(levels[1]);  // push 2
  dev->set_render_state(d3d_rs_srcblend, d3d_blend_zero);
  dev->apply_state_block(levels[1]);  // pop 2
  EXPECT_EQ(rs(d3d_rs_srcblend), (uint32_t)d3d_blend_one);
  EXPECT_EQ(rs(d3d_rs_cullmode), (uint32_t)d3d_cull_none);
  dev->apply_state_block(levels[0]);  // pop 1
  EXPECT_EQ(rs(d3d_rs_cullmode), (uint32_t)d3d_cull_cw);
  EXPECT_EQ(rs(d3d_rs_fogenable), 0u);
  d3d_texture *bound = nullptr;
  dev->get_texture(0, &bound);
  EXPECT_EQ(bound, tex);
  bound->release();
  d3d_matrix m;
  dev->get_transform(d3d_ts_view, &m);
  EXPECT_EQ(m.m[3][1], 6.0f);
  // The blocks and the binding hold references until deleted.
  EXPECT_EQ(tex->ref_count(), 3u);
  dev->set_texture(0, nullptr);
  dev->delete_state_block(levels[0]);
  dev->delete_state_block(levels[1]);
  EXPECT_EQ(tex->release(), 0u);
  EXPECT_EQ(dev->apply_state_block(levels[0]), d3d_err_invalid_call);
}

TEST_F(recording, a_recorded_block_holds_only_what_was_set_while_recording) {
  ASSERT_EQ(dev->begin_state_block(), d3d_ok);
  dev->set_render_state(d3d_rs_alphablendenable, 1);
  dev->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg2);
  dev->set_vertex_shader(0x144);
  uint32_t h = 0;
  ASSERT_EQ(dev->end_state_block(&h), d3d_ok);
  // Recording did not change the device.
  EXPECT_EQ(rs(d3d_rs_alphablendenable), 0u);
  dev->set_render_state(d3d_rs_zenable, 0);
  dev->apply_state_block(h);
  EXPECT_EQ(rs(d3d_rs_alphablendenable), 1u);
  EXPECT_EQ(rs(d3d_rs_zenable), 0u);
  uint32_t v;
  dev->get_texture_stage_state(0, d3d_tss_colorop, &v);
  EXPECT_EQ(v, (uint32_t)d3d_top_selectarg2);
  dev->get_vertex_shader(&v);
  EXPECT_EQ(v, 0x144u);
  // Capture refreshes only the block's own states.
  dev->set_render_state(d3d_rs_alphablendenable, 0);
  dev->capture_state_block(h);
  dev->set_render_state(d3d_rs_alphablendenable, 1);
  dev->apply_state_block(h);
  EXPECT_EQ(rs(d3d_rs_alphablendenable), 0u);
  EXPECT_EQ(dev->end_state_block(&h), d3d_err_invalid_call);
}

TEST_F(recording, the_log_holds_every_call_in_order) {
  log().clear();
  dev->set_render_state(d3d_rs_zenable, 0);
  dev->begin_scene();
  dev->clear(0, nullptr, d3d_clear_target, 0xFF000000, 1.0f, 0);
  dev->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_add);
  struct {
    float x, y, z, w;
    uint32_t c;
    float u, v;
  } v[3] = {};
  dev->set_vertex_shader(0x144);
  dev->draw_primitive_up(d3d_pt_trianglelist, 1, v, 28);
  dev->end_scene();
  dev->present();
  std::vector<std::string> want = {"set_render_state 7 0",
                                   "begin_scene -> ok",
                                   "clear 0 1 0xFF000000 1 0",
                                   "set_texture_stage_state 1 1 7",
                                   "set_vertex_shader 0x144",
                                   "draw_primitive_up 4 1 28",
                                   "end_scene -> ok",
                                   "present -> ok"};
  EXPECT_EQ(log(), want);
}

TEST_F(recording, a_lost_device_reports_lost_then_not_reset_then_resets) {
  d3d_texture *target = nullptr, *managed = nullptr;
  ASSERT_EQ(dev->create_texture(64, 64, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &target), d3d_ok);
  ASSERT_EQ(dev->create_texture(64, 64, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &managed), d3d_ok);
  dev->set_render_state(d3d_rs_fogenable, 1);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_ok);
  dev->force_loss(2);
  EXPECT_EQ(dev->present(), d3d_err_device_lost);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_err_device_lost);
  d3d_present_params p;
  EXPECT_EQ(dev->reset(p), d3d_err_device_lost);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_err_device_lost);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_err_device_not_reset);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_err_device_not_reset);
  EXPECT_EQ(dev->present(), d3d_err_device_lost);
  // Drawing while lost does nothing and fails nothing.
  dev->begin_scene();
  EXPECT_EQ(dev->clear(0, nullptr, d3d_clear_target, 0, 1, 0), d3d_ok);
  dev->end_scene();
  // A default-pool resource still alive refuses the reset; managed ones survive it.
  EXPECT_EQ(dev->reset(p), d3d_err_invalid_call);
  target->release();
  EXPECT_EQ(dev->reset(p), d3d_ok);
  EXPECT_EQ(dev->test_cooperative_level(), d3d_ok);
  EXPECT_EQ(dev->present(), d3d_ok);
  EXPECT_EQ(rs(d3d_rs_fogenable), 0u);  // states are back at their defaults
  d3d_surface_desc d;
  EXPECT_EQ(managed->get_level_desc(0, &d), d3d_ok);
  managed->release();
}

TEST_F(recording, bad_calls_are_refused_without_side_effects) {
  d3d_vertex_buffer *vb = nullptr;
  ASSERT_EQ(dev->create_vertex_buffer(28 * 3, d3d_usage_writeonly, 0x144, d3d_pool_managed, &vb), d3d_ok);
  dev->set_stream_source(0, vb, 28);
  dev->set_vertex_shader(0x144);
  EXPECT_EQ(dev->draw_primitive(d3d_pt_trianglelist, 0, 1), d3d_err_invalid_call);  // outside a scene
  dev->begin_scene();
  EXPECT_EQ(dev->draw_primitive(d3d_pt_trianglelist, 0, 1), d3d_ok);
  EXPECT_EQ(dev->draw_primitive(d3d_pt_trianglelist, 1, 1), d3d_err_invalid_call);  // past the end
  EXPECT_EQ(dev->draw_primitive(9, 0, 1), d3d_err_invalid_call);
  uint16_t idx[3] = {0, 1, 7};
  uint8_t verts[28 * 3] = {};
  EXPECT_EQ(dev->draw_indexed_primitive_up(d3d_pt_trianglelist, 0, 3, 1, idx, d3d_fmt_index16, verts, 28),
            d3d_err_invalid_call);
  dev->end_scene();
  d3d_viewport big{0, 0, 641, 480, 0, 1};
  EXPECT_EQ(dev->set_viewport(big), d3d_err_invalid_call);
  EXPECT_EQ(dev->set_render_state(300, 1), d3d_err_invalid_call);
  EXPECT_EQ(dev->set_texture_stage_state(8, 1, 1), d3d_err_invalid_call);
  d3d_light l{};
  EXPECT_EQ(dev->set_light(8, l), d3d_err_invalid_call);
  EXPECT_EQ(dev->set_light(0, l), d3d_err_invalid_call);  // type 0
  void *p;
  EXPECT_EQ(vb->lock(80, 8, &p, 0), d3d_err_invalid_call);
  ASSERT_EQ(vb->lock(0, 0, &p, d3d_lock_discard), d3d_ok);
  EXPECT_EQ(vb->lock(0, 0, &p, 0), d3d_err_invalid_call);  // already locked
  vb->unlock();
  d3d_texture *rt = nullptr;
  ASSERT_EQ(dev->create_texture(8, 8, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &rt), d3d_ok);
  d3d_locked_rect lr;
  EXPECT_EQ(rt->lock_rect(0, &lr, nullptr, 0), d3d_err_invalid_call);
  EXPECT_EQ(dev->create_texture(8, 8, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_managed, &rt),
            d3d_err_invalid_call);
  rt->release();
  dev->set_stream_source(0, nullptr, 0);
  vb->release();
}

TEST_F(recording, texture_levels_follow_the_chain_and_lock_by_rectangle) {
  d3d_texture *t = nullptr;
  ASSERT_EQ(dev->create_texture(64, 16, 0, 0, d3d_fmt_dxt1, d3d_pool_managed, &t), d3d_ok);
  EXPECT_EQ(t->level_count(), 7u);
  d3d_surface_desc d;
  t->get_level_desc(6, &d);
  EXPECT_EQ(d.width, 1u);
  EXPECT_EQ(d.height, 1u);
  d3d_locked_rect lr;
  ASSERT_EQ(t->lock_rect(0, &lr, nullptr, 0), d3d_ok);
  EXPECT_EQ(lr.pitch, 16 * 8);
  t->unlock_rect(0);
  d3d_rect r{4, 2, 8, 4};
  EXPECT_EQ(t->lock_rect(0, &lr, &r, 0), d3d_err_invalid_call);  // not block aligned
  d3d_rect ok{4, 4, 8, 8};
  ASSERT_EQ(t->lock_rect(0, &lr, &ok, 0), d3d_ok);
  t->unlock_rect(0);
  EXPECT_EQ(t->lock_rect(7, &lr, nullptr, 0), d3d_err_invalid_call);
  t->release();
}

}  // namespace

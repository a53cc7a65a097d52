// The frame on recording devices: start-up, the pass order and the filter ping-pong, the one-frame
// switches, fog and lights per screen, and recovery from a lost device.
#include "render_fixture.h"

#include "gfx/camera.h"
#include "gfx/render_state.h"

#include <algorithm>

namespace {

// The hook is a plain function with no fixture behind it, so it finds the log through the current
// device. A marker therefore lands in the log of the screen being drawn, in sequence with that
// device's own calls. The "# " prefix is what passes() picks markers out by.
void trace_to_log(const char *text) {
  d3d_device *d = g_gfx_device;
  if (d) d3d_recording_log(d).push_back(std::string("# ") + text);
}

// The lines of a log from `from` on that show the passes.
std::vector<std::string> passes(const std::vector<std::string> &log, size_t from) {
  // Light and render state calls are not in this list, so a test about them has to search the raw
  // log.
  return log_lines(log, from, {"# ", "begin_scene", "end_scene", "set_render_target", "clear ", "present",
                               "draw_primitive_up", "test_cooperative_level", "reset"});
}

class frame : public renderer_test {};

TEST_F(frame, start_up_creates_both_screens_and_reports_done_once) {
  ASSERT_TRUE(start(true));
  const display_record *d = gfx_get_display();
  EXPECT_EQ(d->screens, 2);
  EXPECT_EQ(d->total_width, 1280);
  ASSERT_NE(device(0), nullptr);
  ASSERT_NE(device(1), nullptr);
  EXPECT_EQ(gfx_get_current_screen(), 0);
  EXPECT_EQ(gfx_init_step(), 1);  // stays done
  for (int s = 0; s < 2; s++) {
    d3d_device *dev = nullptr;
    // The target getters answer for the selected screen, so the selection has to come before the
    // checks on its textures and surfaces.
    gfx_select_screen(&dev, s);
    for (int t = 0; t < gfx_target_count; t++) ASSERT_NE(gfx_get_target_texture(t), nullptr) << s << " " << t;
    d3d_surface_desc desc;
    // Target 3 is half of the 1024 x 512 scene size in both directions.
    gfx_get_target_surface(3)->get_desc(&desc);
    EXPECT_EQ(desc.width, 512u);
    EXPECT_EQ(desc.height, 256u);
    gfx_get_target_depth()->get_desc(&desc);
    EXPECT_EQ(desc.width, 1024u);
  }
  d3d_device *dev = nullptr;
  gfx_select_screen(&dev, 1);
  d3d_texture *t1 = gfx_get_target_texture(0);
  gfx_select_screen(&dev, 0);
  EXPECT_NE(gfx_get_target_texture(0), t1);  // each screen its own
  // Every start-up call drew a loading frame on each screen.
  EXPECT_NE(std::count(log(1).begin(), log(1).end(), "present -> ok"), 0);
}

TEST_F(frame, pass_order_with_both_filters_is_exact) {
  ASSERT_TRUE(start(true));
  gfx_set_trace_hook(trace_to_log);
  gfx_set_clear_color(0xFF102030);
  gfx_request_frame_filter(1, 0);
  gfx_request_frame_filter(2, 1);
  // Start-up has already written loading frames to both logs, so the comparison starts at the
  // present end of each.
  const size_t from0 = log(0).size(), from1 = log(1).size();
  // The result is 1 although loading frames were presented before: those are not counted.
  EXPECT_EQ(gfx_render_frame(), 1);
  const std::vector<std::string> want0 = {
      "# screen 0",
      "clear 0 3 0xFF102030 1 0",
      "begin_scene -> ok",
      "set_render_target 1024x512 depth 1024x512 -> ok",
      "clear 0 3 0xFF102030 1 0",
      "# scene",
      "# particles, views, layer 2, callbacks",
      "clear 0 2 0x00000000 1 0",
      "# filter 11: target 0 -> 1",
      "# filter 11",
      "set_render_target 1024x512 depth 1024x512 -> ok",
      "draw_primitive_up 6 2 28",
      "# layer 0, overlay models",
      "# filter 12: target 1 -> 0",
      "# filter 12",
      "set_render_target 1024x512 depth 1024x512 -> ok",
      "draw_primitive_up 6 2 28",
      "# layer 1, text",
      "set_render_target 640x480 depth 640x480 -> ok",
      "clear 0 3 0xFF102030 1 0",
      "# final copy from target 0, flags 2",
      "draw_primitive_up 6 2 28",
      "end_scene -> ok",
      "present -> ok",
  };
  // Filter 11 reads target 0 and writes 1, filter 12 reads 1 and writes 0, so with both on the
  // final copy is back at target 0.
  EXPECT_EQ(passes(log(0), from0), want0);
  std::vector<std::string> want1 = want0;
  want1[0] = "# screen 1";
  // The indices are positions in want0 counted from 0. A pass line added or removed before the
  // final copy shifts the 20.
  want1[20] = "# final copy from target 0, flags 0";  // only screen 0 is mirrored
  EXPECT_EQ(passes(log(1), from1), want1);
  // The switches last one frame.
  EXPECT_EQ(gfx_get_display()->frame_filter_request, 0);
  EXPECT_EQ(gfx_get_display()->frame_filter_level, 0);
}

TEST_F(frame, filters_ping_pong_between_targets_zero_and_one) {
  ASSERT_TRUE(start(true));
  gfx_set_trace_hook(trace_to_log);
  struct row {
    int request, level;
    std::vector<std::string> want;
  } rows[] = {
      {0, 0, {"# final copy from target 0, flags 2"}},
      {1, 0, {"# filter 11: target 0 -> 1", "# final copy from target 1, flags 2"}},
      {0, 3, {"# filter 12: target 0 -> 1", "# final copy from target 1, flags 2"}},
      {1, 3, {"# filter 11: target 0 -> 1", "# filter 12: target 1 -> 0", "# final copy from target 0, flags 2"}},
  };
  // A filter that runs reads the target holding the latest picture and writes the other one. The
  // final copy therefore reads target 0 after no filter, 1 after one and 0 again after two. A
  // filter with value 0 leaves no trace line and does not swap.
  for (const row &r : rows) {
    gfx_request_frame_filter(r.request, 0);
    gfx_request_frame_filter(r.level, 1);
    const size_t from = log(0).size();
    gfx_render_frame();
    std::vector<std::string> got;
    // A filter leaves two markers, "# filter 11: target 0 -> 1" and a bare "# filter 11". Looking
    // for "target" keeps the one that gives the direction.
    for (const std::string &l : passes(log(0), from))
      if (l.rfind("# filter 1", 0) == 0 && l.find("target") != std::string::npos) got.push_back(l);
      else if (l.rfind("# final", 0) == 0) got.push_back(l);
    EXPECT_EQ(got, r.want) << r.request << " " << r.level;
  }
}

TEST_F(frame, skipping_the_overlay_depth_clear_lasts_one_frame) {
  ASSERT_TRUE(start(true));
  // Counts the clears with flags 2, the one between the callbacks and the filters. The frame's
  // other clears have flags 3 and do not match the prefix.
  auto depth_clears = [&](size_t from) {
    int n = 0;
    for (const std::string &l : passes(log(0), from)) n += l.rfind("clear 0 2 ", 0) == 0;
    return n;
  };
  gfx_skip_overlay_depth_clear();
  size_t from = log(0).size();
  gfx_render_frame();
  EXPECT_EQ(depth_clears(from), 0);
  from = log(0).size();
  gfx_render_frame();
  EXPECT_EQ(depth_clears(from), 1);
}

TEST_F(frame, frame_count_is_the_result_and_a_missing_device_is_its_own_status) {
  ASSERT_TRUE(start(true));
  EXPECT_EQ(gfx_render_frame(), 1);
  EXPECT_EQ(gfx_render_frame(), 2);
  EXPECT_EQ(gfx_get_frame_count(), 2);
  display_record *d = gfx_get_display();
  d3d_device *keep = d->screen[1].device;
  // Losing one screen's device pointer stops the whole frame: screen 0, whose device is still
  // there, logs no pass either, and the count stays at 2.
  d->screen[1].device = nullptr;
  const size_t from = log(0).size();
  EXPECT_EQ(gfx_render_frame(), gfx_no_device);
  EXPECT_EQ(gfx_get_frame_count(), 2);
  EXPECT_TRUE(passes(log(0), from).empty());
  d->screen[1].device = keep;
}

int g_calls[4];
void cb0() { g_calls[0]++; }
void cb1() { g_calls[1]++; }
void cb2() { g_calls[2]++; }
void cb3() { g_calls[3]++; }

TEST_F(frame, four_callback_slots_run_on_every_screen) {
  ASSERT_TRUE(start(true));
  // The counters are globals because the callbacks take no argument, so they are zeroed before
  // use.
  std::fill(std::begin(g_calls), std::end(g_calls), 0);
  EXPECT_EQ(gfx_add_frame_callback(cb0), 0);
  EXPECT_EQ(gfx_add_frame_callback(cb1), 1);
  EXPECT_EQ(gfx_add_frame_callback(cb2), 2);
  EXPECT_EQ(gfx_add_frame_callback(cb3), 3);
  // The result is the slot taken, 0 to 3, and 4 means that none was free.
  EXPECT_EQ(gfx_add_frame_callback(cb0), 4);  // full
  gfx_remove_frame_callback(cb1);
  gfx_remove_frame_callback(cb1);  // absent: nothing
  gfx_render_frame();
  // One frame on two screens gives 2. A count of 4 would mean the refused second cb0 had been
  // stored after all.
  EXPECT_EQ(g_calls[0], 2);
  EXPECT_EQ(g_calls[1], 0);
  // Removing cb1 leaves a gap at slot 1, and the slots behind it must still run.
  EXPECT_EQ(g_calls[3], 2);
  EXPECT_EQ(gfx_add_frame_callback(cb1), 1);  // the freed slot
}

TEST_F(frame, fog_reaches_every_screen_and_lights_each_screen_at_its_frame) {
  ASSERT_TRUE(start(true));
  gfx_set_fog_params(0xFF804020, 5.0f, 50.0f, 0.01f, d3d_fog_linear);
  // No frame is drawn between the call and these checks: the fog goes to both devices at once,
  // unlike the lights below.
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(rs(s, d3d_rs_fogcolor), 0xFF804020u);
    EXPECT_EQ(rs(s, d3d_rs_fogstart), d3d_as_bits(5.0f));
    // Render states are 32-bit integers, so a float travels as its bit pattern: 5.0f is stored as
    // 0x40A00000, not as 5.
    EXPECT_EQ(rs(s, d3d_rs_fogend), d3d_as_bits(50.0f));
    EXPECT_EQ(rs(s, d3d_rs_rangefogenable), 1u);
  }
  // Reaching both devices must not leave the other screen selected.
  EXPECT_EQ(gfx_get_current_screen(), 0);
  // The added light comes out as device light 1, behind light 0, whose diffuse is set next. Light
  // 2 stays off.
  gfx_add_light(0xFF00FF00, 0, 0, {0, -1, 0});
  gfx_set_light_diffuse(0, 0xFFFF0000);
  const size_t from = log(1).size();
  gfx_render_frame();
  for (int s = 0; s < 2; s++) {
    d3d_light l;
    device(s)->get_light(0, &l);
    EXPECT_FLOAT_EQ(l.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(l.diffuse.g, 0.0f);
    device(s)->get_light(1, &l);
    EXPECT_FLOAT_EQ(l.diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(l.direction.y, -1.0f);
    int32_t on = 0;
    device(s)->get_light_enable(1, &on);
    EXPECT_EQ(on, 1);
    device(s)->get_light_enable(2, &on);
    EXPECT_EQ(on, 0);
  }
  // Screen 1's lights are set inside its own frame, before its scene.
  const auto &l1 = log(1);
  // The search starts at `from` so that lines logged by start-up cannot match.
  auto set = std::find_if(l1.begin() + (long)from, l1.end(), [](const std::string &l) { return l.rfind("set_light 0", 0) == 0; });
  auto scene = std::find_if(l1.begin() + (long)from, l1.end(), [](const std::string &l) { return l.rfind("begin_scene", 0) == 0; });
  ASSERT_NE(set, l1.end());
  EXPECT_LT(set - l1.begin(), scene - l1.begin());
}

TEST_F(frame, a_lost_device_is_reset_with_its_resources_and_keeps_the_fog) {
  ASSERT_TRUE(start(true));
  gfx_render_frame();
  gfx_set_fog_params(0xFF112233, 2.0f, 20.0f, 0.5f, d3d_fog_exp);
  gfx_set_fog_enable(0);
  device(1)->force_loss(2);  // lost for two checks, then ready to reset
  // Four frames cover the two failing checks and the reset. The count below then shows that the
  // device was reset once and not again on later frames.
  for (int i = 0; i < 4; i++) gfx_render_frame();
  EXPECT_EQ(device(1)->test_cooperative_level(), d3d_ok);
  EXPECT_EQ(std::count(log(1).begin(), log(1).end(), "reset 640x480 -> ok"), 1);
  d3d_device *dev = nullptr;
  gfx_select_screen(&dev, 1);
  EXPECT_NE(gfx_get_target_texture(0), nullptr);
  gfx_select_screen(&dev, 0);
  // The fog record came back on the reset device, not the defaults.
  EXPECT_EQ(rs(1, d3d_rs_fogcolor), 0xFF112233u);
  EXPECT_EQ(rs(1, d3d_rs_fogtablemode), (uint32_t)d3d_fog_exp);
  EXPECT_EQ(rs(1, d3d_rs_fogenable), 0u);
  EXPECT_EQ(gfx_get_fog()->color, 0xFF112233u);
  // The default states are back too, and the frame runs on.
  EXPECT_EQ(rs(1, d3d_rs_cullmode), (uint32_t)d3d_cull_cw);
  const size_t from = log(1).size();
  gfx_render_frame();
  EXPECT_EQ(passes(log(1), from).back(), "present -> ok");
}


TEST_F(frame, a_refused_reset_leaves_the_screen_dark_until_a_later_reset_succeeds) {
  ASSERT_TRUE(start(true));
  gfx_render_frame();
  // A default-pool resource the renderer does not own keeps the reset refused.
  d3d_texture *held = nullptr;
  ASSERT_EQ(device(1)->create_texture(16, 16, 1, d3d_usage_rendertarget, d3d_fmt_a8r8g8b8, d3d_pool_default, &held),
            d3d_ok);
  // With a count of 0 there is no lost phase: the device is at once ready to be reset.
  device(1)->force_loss(0);
  gfx_render_frame();  // presents, finds the device not reset, is refused
  EXPECT_GE(std::count(log(1).begin(), log(1).end(), "reset 640x480 -> invalid_call"), 1);
  size_t from = log(1).size();
  // A device that is present but not reset differs from a missing one: the frame still runs and is
  // counted, and just this screen is left out.
  const int before = gfx_get_frame_count();
  EXPECT_EQ(gfx_render_frame(), before + 1);  // screen 0 runs on; screen 1 draws nothing
  for (const std::string &l : passes(log(1), from)) EXPECT_NE(l.rfind("begin_scene", 0), 0u) << l;
  held->release();
  gfx_render_frame();  // this frame's present resets it
  EXPECT_EQ(device(1)->test_cooperative_level(), d3d_ok);
  // The reset came at the end of the previous frame, too late for its drawing, so the next frame
  // is the one checked for a scene on screen 1.
  from = log(1).size();
  gfx_render_frame();
  const auto p = passes(log(1), from);
  EXPECT_NE(std::find(p.begin(), p.end(), "begin_scene -> ok"), p.end());
  EXPECT_EQ(p.back(), "present -> ok");
}

}  // namespace

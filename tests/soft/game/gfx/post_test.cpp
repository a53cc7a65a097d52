// Views, scene controls, the screen ripple and the planar reflection on recording devices.
#include "render_fixture.h"

#include "core/fatal.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

// The tests drive the effect code on two recording devices and compare the logged calls. Notes
// from callbacks and trace hooks go into the same log as the device calls, marked "# ", so their
// order against those calls can be checked. The usual path is to select a screen, remember the
// log's length, make one call and filter the lines added since by prefix. Selecting matters
// because both the effect code and the notes use the current global device. Views, filter slots
// and the ripple outlive a test, so the fixture clears them at the end.
void note(const std::string &text) {
  if (g_gfx_device) d3d_recording_log(g_gfx_device).push_back("# " + text);
}
// The slot number is part of the text, so a test can tell which view was called.
void note_render(screen_effect *v) { note("render " + std::to_string(v->slot)); }
void note_draw(screen_effect *v) { note("draw " + std::to_string(v->slot)); }
screen_effect *g_ended;
// Counted apart from the view pointer because an end callback can be given null, which g_ended
// alone could not show.
int g_end_calls;
void on_end(screen_effect *v) {
  g_ended = v;
  g_end_calls++;
}
int g_updates;
// An update returning 0 keeps the view and non-zero ends it, so a view with this callback lives
// through one update.
int32_t end_on_second_update(screen_effect *) { return ++g_updates >= 2; }

class post : public renderer_test {
protected:
  void SetUp() override {
    ASSERT_TRUE(start(true));
    select(0);
    // These are globals and would otherwise carry over from the test before.
    g_ended = nullptr;
    g_end_calls = 0;
    g_updates = 0;
  }
  void TearDown() override {
    // The views, filters and ripple are cleared while the devices still exist; the base class
    // takes those down last.
    post_end_all_views();
    for (int s = 0; s < shader_filter_slots; s++) {
      shader_set_filter_type(s, 0, nullptr);
      shader_set_filter_slot(s, 0, nullptr);
    }
    shader_ripple_clear();
    renderer_test::TearDown();
  }
  void select(int s) { gfx_select_screen(&g_gfx_device, s); }
  // Reads one four-float constant register from the named screen's device, whichever screen is
  // current.
  std::array<float, 4> vreg(int s, int r) {
    std::array<float, 4> v{};
    device(s)->get_vertex_shader_constant(static_cast<uint32_t>(r), v.data(), 1);
    return v;
  }
  // Only lines after index from count, so the caller must take the log's size before the call
  // under test.
  std::vector<std::string> notes(int s, size_t from) { return log_lines(log(s), from, {"# "}); }
};

TEST_F(post, view_extents_decide_render_and_draw_on_each_screen) {
  // x runs over both screens side by side, with screen 1 starting at 640. A size 1 view is 64
  // wide, and the alignment decides whether x is its left edge, right edge or centre.
  struct {
    int16_t x;
    uint8_t align;
    bool on0, on1;
  } cases[] = {
      {100, 0, true, false},    // 100..164: screen 0 only
      {600, 0, true, true},     // 600..664 crosses the join
      {700, 0, false, true},    // wholly on screen 1
      {704, 2, true, true},     // right edge at 704: 640..704, touches screen 0's edge
      {1300, 4, false, true},   // centred at 1300: 1268..1332 -> 628..692 on screen 1
      {-70, 0, false, false},   // off the left
  };
  for (const auto &k : cases) {
    screen_effect *v = post_create_view(1, nullptr, note_render, nullptr);
    ASSERT_NE(v, nullptr);
    v->x = k.x;
    v->alignment = k.align;
    // The draw callback is not a creation argument; it replaces the default that creation has put
    // there.
    v->draw = note_draw;
    for (int s = 0; s < 2; s++) {
      select(s);
      const size_t from = log(s).size();
      post_render_views();
      const std::vector<std::string> got = notes(s, from);
      const bool rendered = std::find(got.begin(), got.end(), "# render 0") != got.end();
      EXPECT_EQ(rendered, s == 0 ? k.on0 : k.on1) << k.x << " screen " << s;
      // A shown view with a render callback is drawn on both screens.
      EXPECT_NE(std::find(got.begin(), got.end(), "# draw 0"), got.end()) << k.x;
    }
    // Ending the view frees slot 0 for the next case, which keeps the notes "render 0" and "draw
    // 0" right.
    post_end_view(v, -1);
  }
  // Without a render callback: rendered by the default render, never drawn.
  screen_effect *v = post_create_view(1, nullptr, nullptr, nullptr);
  v->draw = note_draw;
  select(0);
  const size_t from = log(0).size();
  post_render_views();
  // The draw callback is set, yet it must not run. The 64x64 target below shows that the view was
  // rendered all the same.
  EXPECT_TRUE(notes(0, from).empty());
  EXPECT_FALSE(log_lines(log(0), from, {"set_render_target 64x64"}).empty());
}

TEST_F(post, creation_ending_and_updates) {
  screen_effect *views[8] = {};
  for (int i = 0; i < 7; i++) {
    // The size number doubles the width from 32: 0 gives 32, 2 gives 128, 4 gives 512. Numbers 5
    // and 6 would give 1024 and 2048 and are held at 512.
    views[i] = post_create_view(static_cast<int16_t>(i), nullptr, nullptr, on_end);
    ASSERT_NE(views[i], nullptr) << i;
    EXPECT_EQ(views[i]->slot, i);
    EXPECT_EQ(views[i]->id, i + 1);
    EXPECT_EQ(views[i]->shown, 1);
    EXPECT_EQ(views[i]->draw, post_draw_view_quad);
  }
  EXPECT_EQ(views[0]->texture_width, 32);
  EXPECT_EQ(views[4]->texture_width, 512);
  EXPECT_EQ(views[6]->texture_width, 512);  // capped
  d3d_surface_desc d{};
  views[2]->texture[1]->get_level_desc(0, &d);
  EXPECT_EQ(d.width, 128u);
  EXPECT_EQ(d.usage, (uint32_t)d3d_usage_rendertarget);
  EXPECT_EQ(post_create_view(0, nullptr, nullptr, nullptr), nullptr);  // all seven in use
  // The view's camera on each screen gets its viewport.
  camera c{};
  // 3 is the id of views[2], and adding 8 reaches its camera on the other screen. The viewport is
  // as wide as the view's texture.
  gfx_get_camera(&c, camera_id{3 + 8});
  EXPECT_EQ(c.viewport.width, 128u);

  // Ending by slot number hands null to the callback. It does run: the count of 2 below includes
  // this call.
  post_end_view(nullptr, 3);
  EXPECT_EQ(g_ended, nullptr);
  EXPECT_EQ(views[3]->active, 0);
  EXPECT_EQ(views[3]->texture[0], nullptr);
  post_end_view(views[4], -1);
  EXPECT_EQ(g_ended, views[4]);
  post_end_view(views[5], 5);  // any other combination does nothing
  EXPECT_EQ(views[5]->active, 1);
  EXPECT_EQ(g_end_calls, 2);
  // The freed slot is taken again first.
  screen_effect *again = post_create_view(0, end_on_second_update, nullptr, nullptr);
  // Slot 3 is the lowest of the two free ones, 3 and 4.
  EXPECT_EQ(again, views[3]);
  post_update_views();
  EXPECT_EQ(again->active, 1);
  post_update_views();
  EXPECT_EQ(again->active, 0);
  post_end_all_views();
  // Two calls from above and five from here make 7.
  EXPECT_EQ(g_end_calls, 7);  // then 0, 1, 2, 5, 6 by slot; 3's second owner had no end callback
  for (int i = 0; i < 7; i++) EXPECT_EQ(post_get_view(i)->active, 0);
}

TEST_F(post, default_render_with_and_without_the_filter) {
  screen_effect *v = post_create_view(2, nullptr, nullptr, nullptr);  // 128: work target 6
  // A view's filter number counts from slot 6, so 1 means filter slot 7, the one switched on and
  // off below.
  v->filter = 1;
  set_ini("");
  for (bool filtered : {false, true}) {
    shader_set_filter_type(7, filtered ? 13 : 0, nullptr);
    select(0);
    // As in the frame: target 0 with the targets' depth surface is current.
    g_gfx_device->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
    const size_t from = log(0).size();
    // The hook is set only around the call, so the notes hold nothing but this render's traces.
    // The lambda captures nothing and can therefore pass as a plain function pointer.
    gfx_set_trace_hook([](const char *t) { note(t); });
    post_render_views();
    gfx_set_trace_hook(nullptr);
    EXPECT_EQ(v->work_target, 6);
    const std::vector<std::string> got = log_lines(log(0), from, {"set_render_target", "# filter"});
    // Both 128x128 lines look alike because the work target has the view's size. The filter note
    // between them separates drawing the list from filtering into the view.
    if (filtered) {
      // The list into work target 6, the filter from it into the view, then target 0.
      EXPECT_EQ(got, (std::vector<std::string>{"set_render_target 128x128 depth 1024x512 -> ok", "# filter 7",
                                               "set_render_target 128x128 depth 1024x512 -> ok",
                                               "set_render_target 1024x512 depth 1024x512 -> ok"}));
    } else {
      // With type 0 the work target number is still chosen, but the list goes straight into the
      // view's texture.
      EXPECT_EQ(got, (std::vector<std::string>{"set_render_target 128x128 depth 1024x512 -> ok",
                                               "set_render_target 1024x512 depth 1024x512 -> ok"}));
    }
  }
}

TEST_F(post, a_filtered_512_view_renders_unfiltered) {
  screen_effect *v = post_create_view(4, nullptr, nullptr, nullptr);
  v->filter = 0;
  // Slot 6 belongs to filter number 0. The filter is really switched on, so the missing "# filter"
  // line comes from the size alone.
  shader_set_filter_type(6, 13, nullptr);
  select(0);
  g_gfx_device->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
  const size_t from = log(0).size();
  gfx_set_trace_hook([](const char *t) { note(t); });
  post_render_views();
  gfx_set_trace_hook(nullptr);
  EXPECT_EQ(v->work_target, 5);
  // Straight into its own texture: work target 5 (256 x 256) cannot hold it.
  EXPECT_EQ(log_lines(log(0), from, {"set_render_target", "# filter"}),
            (std::vector<std::string>{"set_render_target 512x512 depth 1024x512 -> ok",
                                      "set_render_target 1024x512 depth 1024x512 -> ok"}));
  // Slots outside 0..6 end nothing.
  post_end_view(nullptr, 7);
  post_end_view(nullptr, -1);
  EXPECT_EQ(v->active, 1);
}

TEST_F(post, default_and_shaded_draws_are_exact) {
  screen_effect *v = post_create_view(1, nullptr, note_render, nullptr);
  v->x = 700;
  v->y = 40;
  v->alignment = post_align_hcenter | post_align_bottom;
  v->filter = 2;
  // The view is centred at 700 and so covers 668 to 732, which is on screen 1; its log is the one
  // read.
  select(1);
  size_t from = log(1).size();
  post_draw_view_quad(v);
  // 0x144 is a transformed position, a colour and one texture coordinate pair: 16 + 4 + 8 = 28
  // bytes. The draw is a triangle fan (6) of two triangles.
  EXPECT_EQ(log_lines(log(1), from, {"set_texture", "set_vertex_shader", "draw_primitive_up"}),
            (std::vector<std::string>{"set_texture 0 texture", "set_vertex_shader 0x144", "draw_primitive_up 6 2 28"}));
  from = log(1).size();
  post_draw_view_shaded(v);
  const std::vector<std::string> states =
      log_lines(log(1), from, {"set_render_state 7 ", "set_render_state 14 ", "set_render_state 27 ",
                               "set_render_state 19 ", "set_render_state 20 ", "set_render_state 15 "});
  // Depth test and depth writes are off, blending is on with source alpha (5) over inverse source
  // alpha (6), and the alpha test is off, so the view's alpha alone decides how it mixes with the
  // scene.
  EXPECT_EQ(states, (std::vector<std::string>{"set_render_state 7 0", "set_render_state 14 0", "set_render_state 27 1",
                                              "set_render_state 19 5", "set_render_state 20 6",
                                              "set_render_state 15 0"}));
  const std::vector<std::string> got =
      log_lines(log(1), from, {"set_texture ", "set_vertex_shader 0", "draw_primitive_up", "set_pixel_shader 0"});
  // The view's texture is on stage 1. Four coordinate pairs make the vertex 16 + 4 + 32 = 52
  // bytes. Stages 0 to 2 and the pixel shader are cleared afterwards, so the view's texture is not
  // left bound when it is rendered into again.
  EXPECT_EQ(got, (std::vector<std::string>{"set_texture 0 null", "set_texture 1 texture", "set_texture 2 null",
                                           "set_texture 3 null", "set_vertex_shader 0x444", "draw_primitive_up 6 2 52",
                                           "set_texture 0 null", "set_texture 1 null", "set_texture 2 null",
                                           "set_pixel_shader 0"}));
}

TEST_F(post, scene_modes_set_the_filter_slots_and_the_tint) {
  struct {
    int stage, mode;
    int slot0, views, view_mode;
    float tint_r;
    int flag;
  } cases[] = {
      {1, 0, 11, 11, 1, 1, 0}, {6, 0, 3, 3, 1, 1, 0}, {1, 1, 12, 20, 0, 0.25f, 1}, {1, 2, 11, 11, 1, 1, 0},
  };
  // The red byte 0x40 is 64, and 64 / 255 is about 0.251. This is the 0.25 expected as tint in
  // mode 1, so that mode takes its tint from the light; the other rows expect 1.
  gfx_set_light_diffuse(0, 0xFF400000);
  for (const auto &k : cases) {
    // The target and the afterimage are moved away from the values expected below, so each pass
    // proves that the mode call sets them again.
    post_select_scene_target(1);
    post_clear_afterimage();
    post_set_scene_mode(k.stage, k.mode);
    EXPECT_EQ(shader_get_filter_slot(0)->type, k.slot0) << k.mode;
    // The four slots used by views must all change together, whichever filter number a view has.
    for (int s = 6; s <= 9; s++) {
      EXPECT_EQ(shader_get_filter_slot(s)->type, k.views) << k.mode;
      EXPECT_EQ(shader_get_filter_slot(s)->mode, k.view_mode) << k.mode;
    }
    EXPECT_EQ(post_get_scene_mode_flag(), k.flag);
    // The tint is in register 12 of both devices and must not depend on which screen is current.
    EXPECT_NEAR(vreg(0, 12)[0], k.tint_r, 0.01f) << k.mode;
    EXPECT_NEAR(vreg(1, 12)[0], k.tint_r, 0.01f) << k.mode;
    EXPECT_EQ(post_get_scene_target(), 0);
    EXPECT_EQ(post_get_afterimage_state(), 1);
    EXPECT_EQ(shader_get_filter_slot(10)->prepass, 255);
  }
  const float *block = post_get_filter_params();
  // The slot points at the shared block itself, not at a copy, so a later change to the block
  // reaches the filter.
  EXPECT_EQ(shader_get_filter_slot(6)->params, block);
  EXPECT_FLOAT_EQ(block[0], 0.02f);
  EXPECT_FLOAT_EQ(block[1], 2.0f);
  // Mode 3: only the common part, and the one-frame afterimage.
  shader_set_filter_type(0, 5, nullptr);
  post_select_scene_target(1);
  post_set_scene_mode(1, 3);
  EXPECT_EQ(shader_get_filter_slot(0)->type, 5);
  EXPECT_EQ(post_get_scene_target(), 0);
  EXPECT_EQ(post_get_afterimage_state(), 1);
  // Tint by bytes and back to the saved one.
  gfx_set_scene_tint(255, 0, 0, 128);
  EXPECT_NEAR(vreg(1, 12)[1], 0.0f, 1e-6);
  EXPECT_NEAR(vreg(1, 12)[3], 128 / 255.0f, 1e-6);
  gfx_restore_scene_tint();
  EXPECT_NEAR(vreg(1, 12)[1], 1.0f, 1e-6);
  EXPECT_NEAR(vreg(1, 12)[3], 1.0f, 1e-6);
  // Afterimage levels: only the low byte is compared.
  for (auto [level, state] : {std::pair{255u, 1}, {0x1FFu, 1}, {0x80u, 2}, {0u, 2}}) {
    post_set_afterimage(level);
    EXPECT_EQ(post_get_afterimage_state(), state) << level;
  }
}

TEST_F(post, the_ripple_runs_16_updates_then_clears_slot_0) {
  const pose p{{0, 0, 0}, {0, 0, 0}};
  gfx_set_camera_pose(&p, camera_of_screen(screen_id{0}));
  gfx_setup_screen_camera(camera_of_screen(screen_id{0}));
  // The camera looks along -z from the origin, so this point is at the centre of the picture and
  // the x and y parameters below are 0.
  const vec3 ahead{0, 0, -10};
  shader_ripple_start(&ahead);
  ASSERT_EQ(shader_ripple_running(), 1);
  std::vector<float> amp;
  // One pass more than the ripple lasts; the last one sees slot 0 already cleared.
  for (int i = 0; i < 17; i++) {
    // The update sets the parameters and the filter run uses them, so the update comes first.
    shader_ripple_update();
    select(0);
    d3d_device *d = g_gfx_device;
    d->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
    const size_t from = log(0).size();
    shader_run_filter(0, gfx_get_target_texture(0), gfx_get_target_surface(1), 640, 480, nullptr, nullptr);
    if (i < 16) {
      // The routine's parameters (0..4: amplitude, 2, 1, x, y) go to c20..c22 in the pass.
      const float *q = shader_get_filter_slot(0)->params;
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(shader_get_filter_slot(0)->mode, 1);
      amp.push_back(q[0]);
      EXPECT_FLOAT_EQ(q[1], 2);
      EXPECT_FLOAT_EQ(q[2], 1);
      EXPECT_NEAR(q[3], 0, 0.01f);
      EXPECT_NEAR(q[4], 0, 0.01f);
      // The warp grid: one strip of 863 vertices.
      EXPECT_EQ(log_lines(log(0), from, {"draw_primitive_up"}), (std::vector<std::string>{"draw_primitive_up 5 861 28"}));
    } else {
      EXPECT_EQ(shader_get_filter_slot(0)->mode, 0);
      // Back to a plain rectangle: a fan of two triangles.
      EXPECT_EQ(log_lines(log(0), from, {"draw_primitive_up"}), (std::vector<std::string>{"draw_primitive_up 6 2 28"}));
    }
    // Had this begun the ripple anew, the second amplitude would be 0 again instead of the value
    // checked below.
    if (i == 0) shader_ripple_start(&ahead);  // ignored while running: t goes on
  }
  EXPECT_EQ(shader_ripple_running(), 0);
  ASSERT_EQ(amp.size(), 16u);
  EXPECT_FLOAT_EQ(amp[0], 0);
  // The amplitude is 0.03 times the sine of i * pi / 15, and 0.2094 is pi / 15. It starts at 0 and
  // is back at 0 for i = 15.
  EXPECT_NEAR(amp[1], std::sin(0.20943952f) * 0.03f, 1e-6);
  EXPECT_NEAR(amp[15], 0, 1e-6);
  const auto top = std::max_element(amp.begin(), amp.end()) - amp.begin();
  // Steps 7 and 8 lie evenly on both sides of the peak with sines of about 0.9945, so rounding
  // decides which is larger. That gives about 0.0298, within the tolerance of 0.03.
  EXPECT_TRUE(top == 7 || top == 8) << top;
  EXPECT_NEAR(amp[top], 0.03f, 1e-3);
  // Behind the camera: no ripple.
  const vec3 behind{0, 0, 10};
  shader_ripple_start(&behind);
  EXPECT_EQ(shader_ripple_running(), 0);
}

TEST_F(post, planar_reflection_phases_are_exact) {
  select(0);
  d3d_device *d = g_gfx_device;
  d->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
  d3d_matrix v{};
  for (int i = 0; i < 4; i++) v.m[i][i] = 1;
  // Row 3 is the translation. A view other than the identity shows that the mirror is applied
  // before it and that the old view really comes back.
  v.m[3][2] = 5;  // a view that moves the world 5 along z
  d->set_transform(d3d_ts_view, v);
  const size_t from = log(0).size();
  post_render_reflection(0, gfx_get_target_surface(1));
  const std::vector<std::string> got =
      log_lines(log(0), from,
                {"set_render_target", "set_viewport", "clear", "set_render_state 168 ", "set_render_state 14 ",
                 "set_render_state 23 ", "set_render_state 22 ", "set_transform 2 "});
  // In Direct3D's numbering 168 is the colour write mask, 14 depth writing, 22 culling and 23 the
  // depth comparison. Colour is off while the first steps run and returns as 15, all channels. The
  // comparison goes to greater-or-equal (7) and then to less-or-equal (4). The last two lines put
  // back the target and the view.
  const std::vector<std::string> want = {
      "set_render_target 256x128 depth 1024x512 -> ok", "set_viewport 0 0 160 120 0 1", "clear 0 3 0x00000000 1 0",
      "set_render_state 168 0", "set_render_state 14 1",
      "set_transform 2 [1 0 0 0|0 -1 0 0|0 0 1 0|0 0 5 1]",  // the mirror in y = 0, then the view
      "set_render_state 22 1", "set_render_state 168 15", "set_render_state 23 7", "set_render_state 23 4",
      "set_render_state 22 2", "set_render_target 1024x512 depth 1024x512 -> ok",
      "set_transform 2 [1 0 0 0|0 1 0 0|0 0 1 0|0 0 5 1]"};
  EXPECT_EQ(got, want);

  // Phase 1: the effect batches mirrored into the scene target, then the view back.
  const vec3 p{0, 1, -5};
  fxbatch_reset();
  // One line is enough to give the flush something to draw. It appears in the log as a line list
  // (2) of one primitive.
  fxbatch_line(&p, &p, 0, 0, 2);
  const size_t from1 = log(0).size();
  post_render_reflection(1, gfx_get_target_surface(1));
  // Depth writes are off before the mirrored view is set, and the batch is drawn between the
  // mirrored view and the restored one.
  EXPECT_EQ(log_lines(log(0), from1, {"set_render_state 14 ", "set_transform 2 ", "draw_primitive "}),
            (std::vector<std::string>{"set_render_state 14 0", "set_transform 2 [1 0 0 0|0 -1 0 0|0 0 1 0|0 0 5 1]",
                                      "set_render_state 14 0", "draw_primitive 2 0 1",
                                      "set_transform 2 [1 0 0 0|0 1 0 0|0 0 1 0|0 0 5 1]"}));
  // Empties the batch, which would otherwise still hold the line for whatever flushes next.
  fxbatch_reset();
}

}  // namespace

namespace {

TEST_F(post, a_lost_device_ends_the_views) {
  screen_effect *v = post_create_view(1, nullptr, nullptr, nullptr);
  ASSERT_NE(v, nullptr);
  gfx_render_frame();
  device(0)->force_loss(1);
  // Several frames leave room for noticing the loss and resetting. The count below demands exactly
  // one reset, not one per frame.
  for (int i = 0; i < 4; i++) gfx_render_frame();
  EXPECT_EQ(std::count(log(0).begin(), log(0).end(), "reset 640x480 -> ok"), 1);
  EXPECT_EQ(v->active, 0);  // ended with the screen's resources; its owner makes it again
  // Direct3D refuses a reset while render target textures are alive, so both screens' textures
  // have to be released and not just marked unused.
  EXPECT_EQ(v->texture[1], nullptr);
}

}  // namespace

namespace {

// A device that refuses the back buffer's description, the view's texture or its surface: the
// creation raises the step's code, gives null and keeps no slot.
TEST_F(post, a_refused_creation_raises_its_code_and_gives_null) {
  // Each row names the device call to refuse, the screen that refuses it and the code expected.
  // Both screens occur, since a view needs a texture on each.
  struct {
    const char *call;
    int screen;
    const char *code;
  } cases[] = {{"get_back_buffer", 0, "5-1020-0010"},
               {"create_texture", 1, "5-1020-0011"},
               {"get_surface_level", 0, "5-1020-0012"}};
  for (const auto &c : cases) {
    // Clears the text of the row before, so a creation that raises nothing cannot pass on an old
    // code.
    fatal_reset_for_tests();
    d3d_recording_refuse(device(c.screen), c.call);
    EXPECT_EQ(post_create_view(2, nullptr, nullptr, nullptr), nullptr) << c.call;
    char text[18];
    fatal_last_text(text);
    EXPECT_STREQ(text, c.code) << c.call;
  }
  fatal_reset_for_tests();
  // The failed creations gave their slot and textures back: all seven can be made.
  for (int i = 0; i < post_view_slots; i++) EXPECT_NE(post_create_view(2, nullptr, nullptr, nullptr), nullptr) << i;
}

}  // namespace

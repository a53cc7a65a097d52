// The binoculars view on the recording links: opening, the zoom's clamp and five-frame
// transition, what each screen draws, the close restoring the view, stale handles.
#include "fx_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

class binoculars : public fx_test {
 protected:
  display_object *open(float zoom = 2.0f) {
    display_object *o = spawn([&] { fx_spawn_binoculars(zoom, 0); });
    if (o) generation_ = o->generation;
    return o;
  }
  // The zoom the last draw of screen 0 used.
  float drawn_zoom() const {
    for (auto it = g_fx.fovs.rbegin(); it != g_fx.fovs.rend(); ++it)
      if (it->second == 0) return g_fx.camera_fov / it->first;
    return 0;
  }
  void clear_draws() {
    g_fx.texts.clear();
    g_fx.shapes.clear();
    g_fx.fovs.clear();
    g_fx.poses.clear();
  }
  int count(char kind, int screen) const {
    return static_cast<int>(std::count_if(g_fx.shapes.begin(), g_fx.shapes.end(),
                                          [&](const auto &s) { return s.kind == kind && s.screen == screen; }));
  }
  uint32_t generation_ = 0;
};

TEST_F(binoculars, OpeningNarrowsTheViewFadesTheFogAndSounds) {
  display_object *o = open();
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->flags & dobj_frustum_test);
  ASSERT_EQ(g_fx.env.size(), 1u);
  EXPECT_EQ(g_fx.env[0].op, fx_env_fade_fog_range);
  EXPECT_EQ(g_fx.env[0].end, 700);
  EXPECT_FLOAT_EQ(g_fx.env[0].density, 0.001f);
  EXPECT_EQ(g_fx.env[0].frames, 15);
  EXPECT_NE(std::find(g_fx.log.begin(), g_fx.log.end(), "filter_type 0 4"), g_fx.log.end());
  EXPECT_EQ(g_fx.afterimages, std::vector<uint32_t>{220});
  frame();
  EXPECT_EQ(g_fx.sounds, (std::vector<int>{157, 204}));
  EXPECT_FLOAT_EQ(drawn_zoom(), 2.0f);
  for (int s = 0; s < 2; ++s) {
    auto fov = std::find_if(g_fx.fovs.begin(), g_fx.fovs.end(), [&](const auto &f) { return f.second == s; });
    ASSERT_NE(fov, g_fx.fovs.end());
    EXPECT_FLOAT_EQ(fov->first, 0.4f) << s;
  }
}

TEST_F(binoculars, AZoomChangeTakesFiveFramesAndTargetsAreClamped) {
  display_object *o = open(2.0f);
  frame();
  fx_binoculars_set_zoom(o, 4.0f);
  const float expected[5] = {2.4f, 2.8f, 3.2f, 3.6f, 4.0f};
  for (float z : expected) {
    frame();
    EXPECT_NEAR(drawn_zoom(), z, 1e-4f);
  }
  frame();
  EXPECT_EQ(drawn_zoom(), 4.0f) << "the target exactly, and it stays";
  struct clamp_case {
    float asked, reached;
  } cases[] = {{0.5f, 1.0f}, {150.0f, 100.0f}, {18.0f, 18.0f}, {NAN, 1.0f}};
  for (const clamp_case &c : cases) {
    SCOPED_TRACE(c.asked);
    fx_binoculars_set_zoom(o, c.asked);
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_FLOAT_EQ(drawn_zoom(), c.reached);
  }
}

TEST_F(binoculars, ReadoutsAndInstrumentsOnceTheBandAndMaskOnEachScreen) {
  display_object *o = open(2.0f);
  frame();
  clear_draws();
  frame();
  // Readouts: once per frame, all on screen 0, in display coordinates.
  int zoom_lines = 0;
  for (const auto &t : g_fx.texts) {
    EXPECT_EQ(t.screen, 0) << t.text;
    zoom_lines += t.text == "Zoom---x[2.0000]";
  }
  EXPECT_EQ(zoom_lines, 1);
  EXPECT_EQ(std::count_if(g_fx.texts.begin(), g_fx.texts.end(), [](const auto &t) { return t.text == "O"; }), 12);
  EXPECT_EQ(count('f', 0), 8);
  EXPECT_EQ(count('l', 0), 10 + 16 + 12);
  EXPECT_EQ(count('l', 1) + count('f', 1), 0) << "nothing queued twice";
  // The mask per screen at its origin, mirrored on screen 1.
  ASSERT_EQ(count('m', 0), 1);
  ASSERT_EQ(count('m', 1), 1);
  for (const auto &m : g_fx.shapes) {
    if (m.kind != 'm') continue;
    EXPECT_EQ(m.x1, 640.0f * m.screen);
    EXPECT_EQ(m.x2, 640.0f * m.screen + 640);
    EXPECT_EQ(m.mirrored, m.screen);
    EXPECT_EQ(m.color, 0xFF000000u);
  }
  // The colour flickers between alphas 230 and 166 with the frame.
  const uint32_t first = g_fx.texts.front().color;
  clear_draws();
  frame();
  EXPECT_EQ((first >> 24) + (g_fx.texts.front().color >> 24), 230u + 166u);
  EXPECT_EQ(g_fx.texts.front().color & 0xFFFFFFu, 0xFF2010u);
  // The sway moves the camera a little: never more than its amplitudes.
  for (const auto &[p, s] : g_fx.poses) {
    EXPECT_LE(std::fabs(p.rot.x), 0.0023f + 1e-6f);
    EXPECT_LE(std::fabs(p.rot.y), 0.0027f + 1e-6f);
  }
  // The scan band starts after its pause, on both screens, each at its own origin.
  EXPECT_EQ(count('q', 0) + count('q', 1), 0);
  for (int i = 0; i < 52; ++i) frame();
  clear_draws();
  frame();
  ASSERT_EQ(count('q', 0), 1);
  ASSERT_EQ(count('q', 1), 1);
  for (const auto &q : g_fx.shapes) {
    if (q.kind == 'q') {
      EXPECT_EQ(q.x1, 640.0f * q.screen);
    }
  }
  // The zoom frame only while zooming: four band quads and the outline, on screen 0.
  fx_binoculars_set_zoom(o, 18.0f);
  frame();
  clear_draws();
  frame();
  EXPECT_EQ(count('f', 0), 9);
  EXPECT_GE(count('q', 0), 4);
}

TEST_F(binoculars, ClosingRestoresTheViewExactlyAndStaleHandlesAreIgnored) {
  g_fx.stage = 9;
  g_fx.night = 1;
  display_object *o = open(2.0f);
  frame();
  fx_binoculars_set_zoom(o, 18.0f);
  frame();
  frame();
  g_fx.fovs.clear();
  g_fx.env.clear();
  fx_binoculars_close(o);
  EXPECT_EQ(updates_until_end(o), 1);
  ASSERT_EQ(g_fx.fovs.size(), 2u);
  for (const auto &[fov, s] : g_fx.fovs) EXPECT_EQ(fov, g_fx.camera_fov) << s;
  EXPECT_EQ(g_fx.afterimages.back(), 255u);
  ASSERT_EQ(g_fx.env.size(), 1u);
  EXPECT_EQ(g_fx.env[0].op, fx_env_restore_fog_range);
  EXPECT_EQ(g_fx.env[0].frames, 2);
  EXPECT_EQ(g_fx.log.back(), "scene_mode 9 1");
  EXPECT_EQ(new_objects(), 0);
  // The record is reused by another effect: the old handle no longer reaches it.
  display_object *other = spawn([] { fx_spawn_lamp_glow(nullptr, 0, 1, -5, 0); });
  ASSERT_NE(other, nullptr);
  const uint32_t before = other->generation;
  fx_binoculars_set_zoom(o, 4.0f);
  fx_binoculars_close(o);
  frame();
  EXPECT_TRUE(alive(other, before));
  fx_remove(other);
}

}  // namespace

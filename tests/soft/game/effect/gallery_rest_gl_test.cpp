// The larger effects on the GL backend: explosions and small particles, screen flashes, weather and a lens flare across both screens; PNGs of both screens.
#include "gallery_fixture.h"

#include "gfx/shader.h"
#include "stage/stage_info.h"

#include <algorithm>

namespace {

class effect_gl_rest : public effect_gl {
protected:
  // Pixels (every second one each way) that differ between two pictures of a screen.
  static int changed_pixels(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x0 = 0, int y0 = 0,
                            int x1 = 640, int y1 = 480) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(480, y1); y += 2)
      for (int x = std::max(0, x0); x < std::min(640, x1); x += 2)
        n += !near_rgb(rgb_at(a, x, y), rgb_at(b, x, y), 20);
    return n;
  }
};

TEST_F(effect_gl_rest, ExplosionsGlowsAndSmallParticles) {
  const std::vector<vec3> dust = row(6, -9, 1.0f, 1.4f);
  for (int t = 0; t < 6; t++) fx_spawn_dust_puff(dust[t].x, dust[t].y, dust[t].z, t);
  const std::vector<vec3> flames = row(3, -12, 2.5f, 4.0f);
  for (int t = 0; t < 3; t++) fx_spawn_spark_piece(&flames[t], nullptr, t);
  const vec3 glow{-4, 1.5f, -16}, blast{4, 0, -16}, water{0, 0, -20};
  fx_spawn_glow(&glow, 0);
  fx_spawn_explosion(&blast, nullptr, 0);
  fx_spawn_water_blast(&water, nullptr, 2);
  const vec3 card{2.5f, 0.05f, -6};
  fx_spawn_streak(&card, nullptr, 2.0f, 3);
  std::vector<std::vector<uint8_t>> shot;
  render(2, &shot, "explosion_particles");
  expect_shown(shot, dust);
  expect_shown(shot, flames);
  expect_shown(shot, {glow, blast, {water.x, water.y + 1, water.z}});
  // The scripted explosion: the wobble filter bends the whole picture a few frames in.
  std::vector<std::vector<uint8_t>> calm, wobbled;
  for (int i = 0; i < 40; i++) render(1, nullptr);
  render(1, &calm);
  const vec3 boom{0, 1, -14};
  const vec3 rot{0, 0, 0};
  fx_spawn_scripted_explosion(&boom, &rot, 0);
  render(4, &wobbled, "scripted_explosion");
  for (int s = 0; s < 2; s++) EXPECT_GT(changed_pixels(wobbled[s], calm[s]), 200) << s;
}

TEST_F(effect_gl_rest, TheFlareLightLightsTheScreens) {
  std::vector<std::vector<uint8_t>> shot;
  fx_spawn_flare_light(10, 0);
  render(2, &shot, "flare_light");
  for (int s = 0; s < 2; s++) {
    const uint32_t c = rgb_at(shot[s], 320, 100);
    EXPECT_GT(c >> 16 & 255, 80u) << s;
    EXPECT_GT(c >> 8 & 255, 80u) << s;
  }
}

// The clear colour fades to the alarm's red over 15 frames.
TEST_F(effect_gl_rest, TheAlarmLightsTheScreensRed) {
  std::vector<std::vector<uint8_t>> shot;
  display_object *alarm = fx_spawn_white_flash(40, 0);
  ASSERT_NE(alarm, nullptr);
  render(16, &shot, "alarm");
  for (int s = 0; s < 2; s++) {
    const uint32_t c = rgb_at(shot[s], 320, 100);
    EXPECT_GT(c >> 16 & 255, (c & 255) + 30) << "red on screen " << s << std::hex << " " << c;
  }
  fx_remove(alarm);
  gfx_set_clear_color(0xFF101018);
}

TEST_F(effect_gl_rest, SnowRainAndAmbientDustAroundTheCameras) {
  std::vector<std::vector<uint8_t>> snow, rain;
  fx_spawn_camera_particles(500, 0);
  display_object *ambient = fx_spawn_ambient(0xFFFFFF, 2);
  ASSERT_NE(ambient, nullptr);
  render(3, &snow, "snow_ambient");
  for (int s = 0; s < 2; s++) EXPECT_GT(changed_pixels(snow[s], empty_[s]), 100) << s;
  fx_spawn_camera_particles(500, 1);  // the same field, now rain
  fx_remove(ambient);
  render(3, &rain, "rain");
  for (int s = 0; s < 2; s++) EXPECT_GT(changed_pixels(rain[s], empty_[s]), 50) << s;
}

TEST_F(effect_gl_rest, ALensFlareSpreadsAcrossBothScreens) {
  const vec3 lamp{10.5f, 5, -30};
  display_object *f = fx_spawn_flare(lamp.x, lamp.y, lamp.z, 0);
  ASSERT_NE(f, nullptr);
  std::vector<std::vector<uint8_t>> shot;
  render(9, &shot, "lens_flare");
  EXPECT_GT(changed_pixels(shot[0], empty_[0]), 100);
  EXPECT_GT(changed_pixels(shot[1], empty_[1]), 100) << "the elements run through the display's centre";
  fx_remove(f);
}

}  // namespace

namespace {

TEST_F(effect_gl_rest, TheBinocularsMaskBothScreensMirroredOnTheRight) {
  gfx_set_clear_color(0xFF6080A0);  // a sky the black mask stands out against
  display_object *view = fx_spawn_binoculars(2.0f, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(shader_get_texture(shader_tex_binocs), nullptr) << "the kit's mask texture";
  std::vector<std::vector<uint8_t>> shot;
  render(3, &shot, "binoculars");
  auto black = [&](int s, int x, int y) { return near_rgb(rgb_at(shot[s], x, y), 0, 24); };
  for (int s = 0; s < 2; s++) {
    EXPECT_TRUE(black(s, 6, 6)) << "outside the eyepieces, screen " << s;
    EXPECT_FALSE(black(s, 320, 300)) << "through the eyepieces, screen " << s;
  }
  // The reticle mark at the left eyepiece's left edge, mirrored on screen 1.
  EXPECT_TRUE(black(0, 120, 240));
  EXPECT_FALSE(black(0, 520, 250));
  EXPECT_TRUE(black(1, 520, 240));
  EXPECT_FALSE(black(1, 120, 250));
  // The red instrument line across the join: on screen 0 at x 500..639 inside the right eyepiece.
  const uint32_t line = rgb_at(shot[0], 520, 240);
  EXPECT_GT(line >> 16 & 255, (line & 255) + 40) << std::hex << line;
  fx_binoculars_close(view);
  render(2, nullptr);
  gfx_set_clear_color(0xFF101018);
}

TEST_F(effect_gl_rest, TheWhiteOutTurnsTheSceneWhiteAndBack) {
  std::vector<std::vector<uint8_t>> shot;
  fx_spawn_fog_whiteout(0);
  for (int i = 0; i < 58; i++) {  // white at the end of its 60 frames, before the fade back
    render(1, nullptr);
    stage_env_update();
  }
  render(1, &shot, "whiteout");
  for (int s = 0; s < 2; s++) EXPECT_TRUE(near_rgb(rgb_at(shot[s], 320, 60), 0xFFFFFF, 40)) << s;
  for (int i = 0; i < 60; i++) {
    render(1, nullptr);
    stage_env_update();
  }
  render(1, &shot, "whiteout_after");
  for (int s = 0; s < 2; s++) EXPECT_FALSE(near_rgb(rgb_at(shot[s], 320, 60), 0xFFFFFF, 80)) << s;
  gfx_set_clear_color(0xFF101018);
}

int32_t slide_right(display_object *o) {
  o->position.x += 0.25f;
  return 0;
}

TEST_F(effect_gl_rest, AnAfterimageTrailsAMovingModel) {
  auto moving_box = [] {
    display_object *box = dlist_create_object(slide_right, nullptr, fx_draw_model_object);
    box->model = mdl_find_model("GUNS", "ZL_BP01");
    box->position = {-2, 1.5f, -6};
    box->scale = {3, 3, 3};
    box->flags &= ~dobj_frustum_test;
    dlist_set_list(box, 0x28100000);
    return box;
  };
  std::vector<std::vector<uint8_t>> plain, trailed;
  display_object *box = moving_box();
  ASSERT_NE(box->model, mdl_no_model);
  render(6, &plain);
  dlist_free_object(box);
  box = moving_box();
  display_object *trail = fx_spawn_afterimage(box);
  ASSERT_NE(trail, nullptr);
  render(6, &trailed, "afterimage");
  // The same box at the same place, with its translucent copies on the left of it.
  int more = 0;
  for (int s = 0; s < 2; s++) {
    int a = 0, b = 0;
    for (int y = 0; y < 480; y += 2)
      for (int x = 0; x < 640; x += 2) {
        a += !near_rgb(rgb_at(plain[s], x, y), rgb_at(empty_[s], x, y), 12);
        b += !near_rgb(rgb_at(trailed[s], x, y), rgb_at(empty_[s], x, y), 12);
      }
    more += b > a;
    EXPECT_GT(b, a) << "screen " << s;
  }
  EXPECT_EQ(more, 2);
  fx_remove(trail);
  dlist_free_object(box);
}

}  // namespace

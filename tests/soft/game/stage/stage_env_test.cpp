// Environment files: decoding, applying a record, fades and restores.
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "stage/stage_info.h"
#include "tools/datakit/stage_kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Builds the eight records that one environment file holds, in index order, so kit record i comes
// back as e[i] after parsing. The tests rely on that when they pick a record for its special
// value.
std::vector<kit_env> kit_records(const char *key) {
  std::vector<kit_env> r;
  for (int i = 0; i < 8; ++i) r.push_back(kit_stage_env(key, i));
  return r;
}
// Reads back only the fog colour; the null pointers stand for the values the caller does not want.
uint32_t fog_color() {
  uint32_t c = 0;
  gfx_get_fog_params(&c, nullptr, nullptr, nullptr, nullptr);
  return c;
}
}  // namespace

TEST(stage_env, decodes_every_field_and_refuses_a_wrong_size) {
  const std::vector<uint8_t> file = kit_env_file(kit_records("S3"));
  ASSERT_EQ(file.size(), stage_env_file_bytes);
  stage_env e[8];
  ASSERT_EQ(stage_env_parse(file.data(), file.size(), e), 1);
  const kit_env k = kit_stage_env("S3", 0);
  EXPECT_EQ(e[0].lod[1], k.lod[1]);
  EXPECT_EQ(e[0].diffuse, k.diffuse);
  EXPECT_EQ(e[0].specular, k.specular);
  EXPECT_EQ(e[0].fog_color, k.fog_color);
  EXPECT_EQ(e[0].clear_color, k.clear_color);
  EXPECT_EQ(e[0].fog_mode, 2);
  EXPECT_EQ(e[0].grey_level, k.grey);
  EXPECT_EQ(e[0].filter_word, k.filter_word);
  EXPECT_EQ(e[0].far_clip, k.far_clip);
  // Records 2, 3 and 1 carry the special cases: another fog mode, a zero field of view and a zero
  // direction. Parsing keeps the zeros as they are; they get their meaning when a record is
  // applied.
  EXPECT_EQ(e[2].fog_mode, 1);
  EXPECT_EQ(e[3].fov, 0.0f);
  EXPECT_EQ(e[1].direction.x, 0.0f);  // replaced only when applied

  EXPECT_EQ(stage_env_parse(file.data(), file.size() - 1, e), 0);  // short file: defaults
  EXPECT_EQ(e[0].far_clip, stage_env_default().far_clip);
  std::vector<uint8_t> longer = file;
  longer.push_back(0);
  EXPECT_EQ(stage_env_parse(longer.data(), longer.size(), e), 0);

  std::vector<uint8_t> bad = file;
  // A bad field does not fail the file: the parse still returns 1 and replaces just that value.
  // Mode 3 comes out as 2 and the NaN far clip as the default. NaN equals nothing, so one left in
  // place could not pass the comparison.
  bad[76] = 3;  // fog byte past the three modes
  const uint32_t nan = 0x7FC00000;
  std::memcpy(&bad[84], &nan, 4);
  ASSERT_EQ(stage_env_parse(bad.data(), bad.size(), e), 1);
  EXPECT_EQ(e[0].fog_mode, 2);
  EXPECT_EQ(e[0].far_clip, stage_env_default().far_clip);
}

TEST(stage_env, apply_sets_the_renderer_and_the_state) {
  const std::vector<uint8_t> file = kit_env_file(kit_records("S6"));
  stage_env e[8];
  ASSERT_EQ(stage_env_parse(file.data(), file.size(), e), 1);
  gfx_reset_lights();
  // Apply writes to light slot 0, so a light has to exist first. It starts with black colours, so
  // the values read back below must come from the record.
  gfx_add_light(0xFF000000, 0xFF000000, 0xFF000000, vec3{0, -1, 0});
  stage_env_apply(5, 0, &e[1]);  // the zero direction
  const light_slot *l = gfx_get_light_slot(0);
  ASSERT_NE(l, nullptr);
  uint32_t d = 0, a = 0, s = 0;
  gfx_get_light_colors(0, &d, &a, &s);
  EXPECT_EQ(d, e[1].diffuse);
  EXPECT_EQ(a, e[1].ambient);
  EXPECT_EQ(s, e[1].specular);
  EXPECT_EQ(stage_env_in_force()->direction.x, -1.0f);
  EXPECT_EQ(stage_env_in_force()->direction.z, -1.0f);
  EXPECT_EQ(gfx_get_clear_color(), e[1].clear_color);
  uint32_t fc = 0;
  float fs = 0, fe = 0, fd = 0;
  int32_t mode = 0;
  gfx_get_fog_params(&fc, &fs, &fe, &fd, &mode);
  EXPECT_EQ(fc, e[1].fog_color);
  EXPECT_EQ(fs, e[1].fog_start);
  EXPECT_EQ(fe, e[1].fog_end);
  // The renderer numbers fog modes one higher than the file does: the file's 0 to 2 read back as 1
  // to 3.
  EXPECT_EQ(mode, e[1].fog_mode + 1);
  EXPECT_EQ(gfx_get_fog()->enabled, 1);
  camera c0, c1;
  gfx_get_camera(&c0, camera_of_screen(screen_id{0}));
  gfx_get_camera(&c1, camera_of_screen(screen_id{1}));
  EXPECT_EQ(c0.frustum.far_z, e[1].far_clip);
  // The record holds degrees, the camera radians.
  EXPECT_NEAR(c0.fov, e[1].fov * 3.14159265f / 180, 1e-5);
  // With two or more screens the views shift in opposite directions, -1 and +1; with a single
  // screen both shifts are 0.
  const float two = gfx_get_configured_screens() >= 2 ? 1.0f : 0.0f;
  EXPECT_EQ(c0.frustum.lens_shift, -two);
  EXPECT_EQ(c1.frustum.lens_shift, two);
  const float *st = stage_env_get_state();
  ASSERT_NE(st, nullptr);
  // The filter word travels through the float state as a raw bit pattern, not as a converted
  // number, while the grey byte is scaled to 0..1.
  EXPECT_EQ(st[0], std::bit_cast<float>(e[1].filter_word));
  EXPECT_FLOAT_EQ(st[1], e[1].grey_level / 255.0f);
  // A record with field of view 0 keeps the cameras' one.
  stage_env_apply(5, 0, &e[3]);
  gfx_get_camera(&c0, camera_of_screen(screen_id{0}));
  EXPECT_NEAR(c0.fov, e[1].fov * 3.14159265f / 180, 1e-5);
  // Outside the tables nothing is applied.
  stage_env_apply(20, 0, nullptr);
  // The first index is past the stages, the second past the eight records. The clear colour must
  // still be that of e[3], the last record applied.
  stage_env_apply(0, 8, nullptr);
  EXPECT_EQ(gfx_get_clear_color(), e[3].clear_color);
  EXPECT_EQ(stage_info_get(-1, 0), nullptr);
}

TEST(stage_env, fades_start_from_the_last_finished_value_and_restore) {
  stage_env r = stage_env_default();
  r.fog_color = 0x000000;
  r.clear_color = 0x102030;
  stage_env_apply(0, 0, &r);
  // A 0-frame fade pushes the current value, then the target.
  stage_env_fade_clear_color(0xFFFFFF, 0);
  stage_env_update();
  EXPECT_EQ(gfx_get_clear_color() & 0xFFFFFF, 0x102030u);
  stage_env_update();
  EXPECT_EQ(gfx_get_clear_color() & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(stage_env_fades_active(), 0);

  stage_env_fade_fog_color(0xC8C8C8, 4);
  // A fade of n frames takes n + 1 updates, for counts 0 to n. At count 2 of 4 the low byte is
  // 0xC8 * 2 / 4 = 0x64.
  stage_env_update();
  stage_env_update();
  stage_env_update();  // mid-fade: 0x646464 after counts 0, 1, 2
  EXPECT_EQ(fog_color() & 0xFF, 0x64u);
  stage_env_fade_fog_color(0x000064, 2);  // begins again from 0x000000, not from the fade's value
  stage_env_update();
  EXPECT_EQ(fog_color() & 0xFFFFFF, 0u);
  stage_env_update();
  stage_env_update();
  EXPECT_EQ(fog_color() & 0xFFFFFF, 0x64u);

  // A restore is itself a fade back to the applied record's value: one frame needs two updates,
  // the first still showing 0x64.
  stage_env_restore_fog_color(1);
  stage_env_update();
  stage_env_update();
  EXPECT_EQ(fog_color() & 0xFFFFFF, 0u);
  // This call takes the renderer's numbering, so 1 reads back as 1, whereas the restore goes
  // through the record and adds one.
  stage_env_set_fog_mode(1);
  stage_env_update();
  int32_t mode = 0;
  gfx_get_fog_params(nullptr, nullptr, nullptr, nullptr, &mode);
  EXPECT_EQ(mode, 1);
  stage_env_restore_fog_mode();
  stage_env_update();
  gfx_get_fog_params(nullptr, nullptr, nullptr, nullptr, &mode);
  EXPECT_EQ(mode, r.fog_mode + 1);
  stage_env_fade_fog_range(1, 2, 0.5f, 3);
  // The restore replaces the range fade before it has run a single update. Its 2 frames need three
  // updates to land on the record's start.
  stage_env_restore_fog_range(2);
  for (int i = 0; i < 3; ++i) stage_env_update();
  float fs = 0;
  gfx_get_fog_params(nullptr, &fs, nullptr, nullptr, nullptr);
  EXPECT_EQ(fs, r.fog_start);
}

// The load reports 0, yet the stage's records are filled with defaults, so callers still get a
// usable pointer.
TEST(stage_env, a_missing_file_gives_the_defaults) {
  EXPECT_EQ(stage_info_load(2), 0);
  const stage_env *e = stage_info_get(2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->far_clip, stage_env_default().far_clip);
}

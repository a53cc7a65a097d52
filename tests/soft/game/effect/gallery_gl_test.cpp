// The effects on the GL backend: rows of every family of the core, a shake and a kick; PNGs of
// both screens at chosen frames.
#include "gallery_fixture.h"

namespace {

// Spawns rows of effects, renders a chosen number of frames and checks the pictures that come back
// in the shot vector, one per screen. The first three tests ask whether the picture changed around
// the spawn points; the last one compares whole pictures with a still taken before its effects.
// Frames add up over the render calls of a test, so a later picture shows the earlier effects at a
// greater age.
TEST_F(effect_gl, RowsOfImpactsAndSurfaceHitsPerKind) {
  const std::vector<vec3> impacts = row(20, -24, 0.2f, 1.0f);
  for (int t = 0; t < 20; t++) fx_spawn_impact(impacts[t].x, impacts[t].y, impacts[t].z, t);
  const std::vector<vec3> kinds = row(26, -8, 1.0f, 0.28f);
  for (int k = 0; k < 26; k++) fx_spawn_surface_hit(kinds[k].x, kinds[k].y, kinds[k].z, static_cast<uint32_t>(k) | 0x10000);
  std::vector<std::vector<uint8_t>> shot;
  render(1, &shot, "impacts_surface_hits");
  expect_shown(shot, impacts);
  // The ground splashes of the dust bursts on screen 1 as well as screen 0.
  for (int t : {0, 1, 2, 4, 6, 7}) EXPECT_GT(changed(shot, 1, {impacts[t].x, 0.6f, impacts[t].z}), 0) << t;
  // A hit may show on one screen only, so the changes of both are added and either can satisfy the
  // check.
  for (int k = 0; k < 26; k++) EXPECT_GT(changed(shot, 0, kinds[k], 6) + changed(shot, 1, kinds[k], 6), 0) << k;
  render(4, &shot, "impacts_later");
  // Five frames have run by now (1 + 4), and only types 8 to 19 are still required to show.
  expect_shown(shot, std::vector<vec3>(impacts.begin() + 8, impacts.begin() + 20));
}

TEST_F(effect_gl, DebrisAndPuffsInFlight) {
  const std::vector<vec3> pieces = row(10, -9, 1.5f, 0.8f);
  for (int t = 0; t < 10; t++)
    for (int k = 0; k < 4; k++) {
      const vec3 v{0, 0.01f, 0};
      fx_spawn_debris(pieces[t].x, pieces[t].y, pieces[t].z, &v, t >= 7 || t == 4 ? static_cast<int>(mdl_find_model("GUNS", "ZL_BP01")) : -1, t);
    }
  const std::vector<vec3> puffs = row(28, -14, 3.0f, 0.45f);
  // Bit 0x10000 takes a puff out of the wind, which could otherwise carry it away from the point
  // where it is looked for.
  for (int t = 0; t < 28; t++) fx_spawn_puff(puffs[t].x, puffs[t].y, puffs[t].z, 0, 0, 0, 2.0f, t | 0x10000);
  std::vector<std::vector<uint8_t>> shot;
  render(2, &shot, "debris_puffs");
  expect_shown(shot, puffs);
  int seen = 0;
  for (const vec3 &p : pieces) seen += changed(shot, 0, p, 20) > 0;
  EXPECT_GE(seen, 8);
}

TEST_F(effect_gl, FlashesByDayAndNightCasingsNearAndFarAndGunfire) {
  const vec3 dir{1, 0, 0};
  const std::vector<vec3> day = row(7, -6, 2.6f, 0.8f);
  for (int t = 0; t < 7; t++) fx_spawn_muzzle_flash(&day[t], &dir, t);
  const vec3 near_casing{-1.5f, 1.8f, -4}, far_casing{2, 2, -18};
  fx_spawn_casing(&near_casing, &dir, 0, 2);
  fx_spawn_casing(&far_casing, &dir, 0, 2);
  matrix44 joint{};
  for (int i = 0; i < 4; i++) joint.m[i][i] = 1;
  const std::vector<vec3> guns = row(8, -12, 0.8f, 1.4f);
  for (int t = 0; t < 8; t++) {
    // Row 3 of the matrix holds the translation; the rest stays identity, so the guns differ in
    // place but not in direction.
    joint.m[3][0] = guns[t].x;
    joint.m[3][1] = guns[t].y;
    joint.m[3][2] = guns[t].z;
    fx_spawn_gunfire(&joint, t, t);
  }
  std::vector<std::vector<uint8_t>> shot;
  render(1, &shot, "flashes_day_gunfire");
  expect_shown(shot, day);
  expect_shown(shot, guns);
  EXPECT_GT(changed(shot, 0, near_casing, 6), 0);
  // Night: the scene mode flag makes the flashes grey, larger and cell 28.
  post_set_scene_mode(1, 1);
  const std::vector<vec3> night = row(7, -6, 1.2f, 0.8f);
  for (int t = 0; t < 7; t++) fx_spawn_muzzle_flash(&night[t], &dir, t);
  render(1, &shot, "flashes_night");
  post_set_scene_mode(1, 0);
  expect_shown(shot, night);
}

TEST_F(effect_gl, AShakeTurnsTheViewAndAKickWidensItUnderTheAfterimage) {
  std::vector<std::vector<uint8_t>> still, shaken, kicked;
  render(1, &still);
  fx_shake_screen(nullptr, 3, 3.0f);
  render(2, &shaken, "shake");  // the hook set in one frame turns the next
  int moved = 0;
  // Every fourth pixel each way gives 160 * 120 = 19200 samples, of which more than 50 must
  // differ.
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) moved += !near_rgb(rgb_at(shaken[0], x, y), rgb_at(still[0], x, y), 20);
  EXPECT_GT(moved, 50);
  // Gives the shake time to die down, so that base below is the resting field of view.
  for (int i = 0; i < 60; i++) render(1, nullptr);
  camera cam;
  gfx_get_camera(&cam, camera_id{0});
  const float base = cam.fov;
  fx_spawn_fov_kick(15, 0);
  render(8, &kicked, "kick_afterimage");
  EXPECT_NE(post_get_afterimage_state(), 0);
  moved = 0;
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) moved += !near_rgb(rgb_at(kicked[1], x, y), rgb_at(still[1], x, y), 20);
  EXPECT_GT(moved, 50);
  render(40, &kicked);
  std::vector<std::vector<uint8_t>> after;
  render(2, &after, "kick_over");
  gfx_get_camera(&cam, camera_id{0});
  EXPECT_EQ(cam.fov, base);
  // No sample may differ by more than the small tolerance of 4, so a leftover of the afterimage
  // fails here as well as a view that is still widened.
  for (int s = 0; s < 2; s++) {
    int differ = 0;
    for (int y = 0; y < 480; y += 2)
      for (int x = 0; x < 640; x += 2)
        differ += !near_rgb(rgb_at(after[static_cast<size_t>(s)], x, y), rgb_at(still[static_cast<size_t>(s)], x, y), 4);
    EXPECT_EQ(differ, 0) << s;
  }
}

}  // namespace

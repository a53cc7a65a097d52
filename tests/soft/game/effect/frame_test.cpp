// The effect frame: full and empty pools, removal, refused arguments and the graded sound.
#include "fx_fixture.h"

#include <cmath>
#include <functional>

namespace {

// Drives the effect spawners at their limits and reads the outcome from the recording state g_fx
// and the object counts. The two pool tests run one shared list of valid calls, first with no
// display object left, then with no work block, and look for state that a failed spawn left
// behind. The other tests cover removal, refused arguments, the choice of a graded sound and the
// model draw. The fixture puts the camera at z = -10, and the distances in the sound test rest on
// that.
const vec3 kAt{0, 0, 0}, kDir{0, 0, 1};
matrix44 identity() {
  matrix44 m{};
  for (int i = 0; i < 4; i++) m.m[i][i] = 1;
  return m;
}

// Every spawner of the catalogue built here, once.
const std::vector<std::pair<const char *, std::function<void()>>> &every_spawner() {
  // The lambdas capture nothing, so the matrix whose address they pass has to be static.
  static const matrix44 joint = identity();
  static const std::vector<std::pair<const char *, std::function<void()>>> all = {
      {"impact", [] { fx_spawn_impact(0, 0, 0, 8); }},
      {"surface hit", [] { fx_spawn_surface_hit(0, 0, 0, 6); }},
      {"debris", [] { fx_spawn_debris(0, 0, 0, nullptr, -1, 4); }},
      {"debris plain", [] { fx_spawn_debris_plain(0, 0, 0, 1); }},
      {"puff", [] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, 21); }},
      {"smoke puff", [] { fx_spawn_smoke_puff(&kAt, nullptr, 0, 0); }},
      {"muzzle flash", [] { fx_spawn_muzzle_flash(&kAt, &kDir, 3); }},
      {"casing", [] { fx_spawn_casing(&kAt, &kDir, 0, 0); }},
      {"gunfire", [] { fx_spawn_gunfire(&joint, 0, 7); }},
      {"shake", [] { fx_shake_screen(nullptr, 0, 1); }},
      {"fov kick", [] { fx_spawn_fov_kick(15, 0); }},
  };
  return all;
}

TEST_F(fx_test, WithTheObjectPoolFullEverySpawnerReturnsWithoutTouchingGlobalState) {
  std::vector<display_object *> filler;
  while (display_object *o = dlist_create_object(nullptr, nullptr, nullptr)) filler.push_back(o);
  for (auto &[name, spawn] : every_spawner()) {
    SCOPED_TRACE(name);
    spawn();
    EXPECT_EQ(dlist_free_object_count(), 0);
  }
  // Frames run before the checks, so that anything a failed spawn left for a later update shows up
  // as a sound, a hook or a field of view.
  for (int i = 0; i < 3; i++) frame();
  EXPECT_TRUE(g_fx.sounds.empty());
  EXPECT_TRUE(g_fx.surface_sounds.empty());
  EXPECT_EQ(g_fx.hooks, 0);
  EXPECT_TRUE(g_fx.fovs.empty());
  // A slot claimed before the object was refused would still be in use here.
  EXPECT_EQ(fx_impact_slots_in_use(), 0);
  // The spawn below needs a free object again. The frame_count fake stays at 100 through the
  // frames above, so that spawn still falls in the same frame.
  for (display_object *o : filler) dlist_free_object(o);
  // The throttle was not touched: the same flags in the same frame sound now.
  fx_spawn_surface_hit(0, 0, 0, 6);
  EXPECT_EQ(g_fx.surface_sounds.size(), 1u);
}

TEST_F(fx_test, WithoutAWorkBlockAnEffectIsNotMadeAndMakesNoSound) {
  // Both kinds of work block, 0 and 1, are drained, so a spawner fails whichever kind it asks for.
  std::vector<object_ext *> taken[2];
  for (int k = 0; k < 2; k++)
    while (object_ext *b = dlist_alloc_work(k)) taken[k].push_back(b);
  const int before = live_objects();
  for (auto &[name, spawn] : every_spawner()) {
    SCOPED_TRACE(name);
    spawn();
  }
  // Only the two effects without a work block (gunfire and shake) live.
  EXPECT_EQ(live_objects() - before, 2);
  EXPECT_TRUE(g_fx.sounds.empty());
  EXPECT_TRUE(g_fx.surface_sounds.empty());
  EXPECT_EQ(calls("lens_dust"), 0);
  frame();
  EXPECT_TRUE(g_fx.fovs.empty());
  for (auto &v : taken)
    for (object_ext *b : v) dlist_free_work(b);
}

TEST_F(fx_test, RemovalRunsTheFreeRoutineAndNullIsIgnored) {
  fx_remove(nullptr);
  display_object *impact = spawn([] { fx_spawn_impact(0, 0, 0, 0); });
  display_object *kick = spawn([] { fx_spawn_fov_kick(15, 0); });
  // Read before the removal, because a freed record is cleared and alive() needs the old number to
  // compare with.
  const uint32_t impact_generation = impact->generation, kick_generation = kick->generation;
  frame();
  frame();
  ASSERT_EQ(fx_impact_slots_in_use(), 1);
  // Emptied here so that the two entries checked below can only come from the removals.
  g_fx.fovs.clear();
  fx_remove(impact);
  fx_remove(kick);
  EXPECT_EQ(fx_impact_slots_in_use(), 0);
  EXPECT_FALSE(alive(impact, impact_generation));
  EXPECT_FALSE(alive(kick, kick_generation));
  camera cam;
  gfx_get_camera(&cam, camera_id{0});
  ASSERT_EQ(g_fx.fovs.size(), 2u);
  EXPECT_EQ(g_fx.fovs[0].first, cam.fov);
  EXPECT_EQ(g_fx.fovs[1].second, 1);
}

TEST_F(fx_test, TypesOutsideTheirTablesAndForbiddenNullsDoNothing) {
  static const matrix44 joint = identity();
  const std::vector<std::function<void()>> bad = {
      [] { fx_spawn_impact(0, 0, 0, 23); },          [] { fx_spawn_impact(0, 0, 0, -1); },
      [] { fx_emitter_spray(0, 0, 0, 0, 3); },        [] { fx_spawn_debris(0, 0, 0, nullptr, -1, 10); },
      [] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, 28); }, [] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, 0x100FF); },
      [] { fx_spawn_smoke_puff(nullptr, nullptr, 0, 0); },
      [] { fx_spawn_muzzle_flash(&kAt, &kDir, 7); }, [] { fx_spawn_muzzle_flash(nullptr, &kDir, 0); },
      [] { fx_spawn_casing(&kAt, nullptr, 0, 0); },  [] { fx_spawn_casing(&kAt, &kDir, 0, 4); },
      [] { fx_spawn_gunfire(&joint, 0, 8); },        [] { fx_spawn_gunfire(nullptr, 0, 0); },
      [] { fx_shake_screen(nullptr, 4, 1); },        [] { fx_shake_screen(nullptr, -1, 1); },
      [] { fx_play_graded_sound(&kAt, 11); },        [] { fx_play_graded_sound(nullptr, 0); },
  };
  for (size_t i = 0; i < bad.size(); i++) {
    SCOPED_TRACE(i);
    // In a debug build the call runs in a child process that has to die, so the pools and g_fx of
    // this process stay untouched. With NDEBUG it simply runs here, and the two checks after the
    // loop then show that it did nothing.
    EXPECT_DEBUG_DEATH(bad[i](), "");
  }
  EXPECT_EQ(new_objects(), 0);
  EXPECT_TRUE(g_fx.sounds.empty());
}

TEST_F(fx_test, TheGradedSoundPicksItsColumnByTheSquaredDistance) {
  struct graded_case {
    float d2;
    int cls, sound;
  };
  // The borders are the squares of 7 and 35: class 2 gives 62 below 49, 63 from 49 and 64 from
  // 1225 on.
  const graded_case cases[] = {
      {48.99f, 2, 62}, {49.0f, 2, 63}, {1224.99f, 2, 63}, {1225.0f, 2, 64}, {0, 9, 258}, {2000, 9, 259},
      {0, 0, 58},      {2000, 0, 59},  {10, 8, 77},
  };
  for (const graded_case &c : cases) {
    SCOPED_TRACE(c.d2);
    g_fx.sounds.clear();
    // The camera stands at z = -10, so d2 = 49 gives z = -3. That is exact in float, which puts
    // the border cases right on the border.
    const vec3 p{0, 0, -10 + std::sqrt(c.d2)};
    const float d2 = fx_play_graded_sound(&p, c.cls);
    EXPECT_NEAR(d2, c.d2, 1e-3f * (1 + c.d2));
    ASSERT_EQ(g_fx.sounds.size(), 1u);
    EXPECT_EQ(g_fx.sounds[0], c.sound);
  }
  // Class 10 takes row rand & 3; class 12 only measures.
  const vec3 far{0, 0, 100};
  for (int i = 0; i < 8; i++) {
    g_fx.sounds.clear();
    crt_srand(static_cast<uint32_t>(i));
    // The first draw after seeding predicts the row. Seeding again with the same value lets the
    // function make that same draw.
    const int row = crt_rand() & 3;
    crt_srand(static_cast<uint32_t>(i));
    fx_play_graded_sound(&far, 10);
    // The point is 110 units from the camera, 12100 squared, so the far column applies. Rows 0 and
    // 2 hold the far sounds of classes 0 and 2 above.
    const int far_of_row[4] = {59, 61, 64, 66};
    ASSERT_EQ(g_fx.sounds.size(), 1u);
    EXPECT_EQ(g_fx.sounds[0], far_of_row[row]);
  }
  g_fx.sounds.clear();
  EXPECT_FLOAT_EQ(fx_play_graded_sound(&far, 12), 110.0f * 110.0f);
  EXPECT_TRUE(g_fx.sounds.empty());
}

TEST_F(fx_test, TheModelDrawScalesTheObjectsMatrixAndSkipsTheNoModelHandle) {
  display_object *o = dlist_create_object(nullptr, nullptr, fx_draw_model_object);
  const vec3 p{1, 2, 3}, r{0, 0, 0};
  fx_set_object_pose(o, &p, &r);
  o->scale = {2, 3, 4};
  o->model = 77;
  fx_draw_model_object(o);
  ASSERT_EQ(g_fx.models.size(), 1u);
  EXPECT_EQ(g_fx.models[0], 77u);
  EXPECT_FLOAT_EQ(g_fx.worlds[0].m[0][0], 2);
  EXPECT_FLOAT_EQ(g_fx.worlds[0].m[2][2], 4);
  // Row 3 holds the translation, which must stay at p.y = 2; multiplied by the y scale it would be
  // 6.
  EXPECT_FLOAT_EQ(g_fx.worlds[0].m[3][1], 2);
  o->model = mdl_no_model;
  fx_draw_model_object(o);
  EXPECT_EQ(g_fx.models.size(), 1u);
  dlist_free_object(o);
}

}  // namespace

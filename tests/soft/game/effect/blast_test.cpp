// Explosions and blasts: the scripted explosion's timeline, the wobble filter, the engulfing fire,
// the view blast, the water column and the combined explosion.
#include "fx_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

// Calls of a name made by one update.
struct step_calls {
  // Haze and haze_moving are separate counts, since names are compared whole.
  int glow, wobble, shake, haze, haze_moving, gunfire, flash;
};
// Empties the call record first, so the counts belong to this one update and not to the spawn or
// earlier updates. Must not be mixed with checks on calls made before it, which are lost.
step_calls one_update() {
  fx_all_calls_clear();
  dlist_update();
  auto n = [](const char *name) {
    int c = 0;
    for (int i = 0; i < fx_all_call_count(); i++) c += std::strcmp(fx_all_call_at(i)->name, name) == 0;
    return c;
  };
  return {n("glow"), n("screen_wobble"), n("shake"), n("heat_haze"), n("heat_haze_moving"), n("gunfire"),
          n("muzzle_flash")};
}

TEST_F(fx_test, TheScriptedExplosionRunsItsTimeline) {
  const vec3 p{0, 1, 10}, rot{0, 0.5f, 0};
  display_object *o = spawn([&] { fx_spawn_scripted_explosion(&p, &rot, 0); });
  ASSERT_NE(o, nullptr);
  const uint32_t gen = o->generation;
  step_calls s = one_update();  // state 0
  EXPECT_EQ(g_fx.afterimages, std::vector<uint32_t>{255});
  EXPECT_EQ(s.glow + s.gunfire, 0);
  s = one_update();  // state 1 falling into 2
  // The afterimage list keeps growing from the spawn on, so 144 is searched for anywhere in it
  // rather than expected at a fixed place.
  EXPECT_NE(std::find(g_fx.afterimages.begin(), g_fx.afterimages.end(), 144u), g_fx.afterimages.end());
  EXPECT_EQ(s.wobble, 1);
  EXPECT_EQ(s.glow, 1);
  EXPECT_EQ(s.shake, 1);
  EXPECT_EQ(s.haze, 2);
  EXPECT_EQ(s.haze_moving, 1);
  EXPECT_EQ(s.gunfire, 2);
  // Starts at 1 because the update above already burned its first frame. The loop counts further
  // updates with gunfire and stops at the first without, which gives 107 - 2 + 1 = 106.
  int state2 = 1;
  for (;;) {
    s = one_update();
    if (s.gunfire == 0) break;
    EXPECT_EQ(s.glow + s.wobble, 0);
    EXPECT_EQ(s.haze, 2);
    ++state2;
    // Ends the test if the burning does not stop, instead of looping forever.
    ASSERT_LT(state2, 200);
  }
  EXPECT_EQ(state2, 106) << "frames 2..107 burn";
  // From here s holds the update that broke the loop, the closing burst after the fire.
  EXPECT_EQ(s.glow, 4);
  EXPECT_EQ(s.flash, 4);
  EXPECT_EQ(s.shake, 4);
  // The closing burst leaves the object alive for one more update, which ends it and puts the
  // afterimage back to 255.
  dlist_update();
  EXPECT_FALSE(alive(o, gen));
  EXPECT_EQ(g_fx.afterimages.back(), 255u);
}

TEST_F(fx_test, TheWobbleSignsEachScreenAndPutsTheFilterBackWhenItDecays) {
  display_object *o = spawn([] { fx_spawn_screen_wobble(0.02f, 0.8f, 0); });
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(g_fx.log, std::vector<std::string>{"scene_target 1"});
  g_fx.log.clear();
  frame();
  // One filter call per screen with opposite signs, so the two halves of the picture are pushed in
  // opposite directions.
  EXPECT_EQ(g_fx.log, (std::vector<std::string>{"filter 5 1 1", "filter 5 1 -1"}));
  EXPECT_EQ(g_fx.afterimages, (std::vector<uint32_t>{163, 255}));
  // The frame above has already taken one of the 24 decay steps, which leaves 23 for
  // updates_until_end.
  g_fx.log.clear();
  // 0.02 * 0.8^n falls below 0.0001 at n = 24.
  EXPECT_EQ(updates_until_end(o), 23);
  EXPECT_EQ(g_fx.log, (std::vector<std::string>{"filter 5 0 0", "scene_target 0"}));
  EXPECT_EQ(g_fx.afterimages.back(), 255u);
}

TEST_F(fx_test, EngulfingFireLooksUpOrDownAndItsFreePutsTheSceneBack) {
  g_fx.crusher = {0, 0, 40};
  // A positive pitch takes the looking-up case, black with the fog ending at 40 like the crusher's
  // z; a negative one takes the looking-down case, orange-red with the fog ending at 30 or
  // further. The records are cleared in both passes so that the exact lists below hold for one
  // fire.
  for (float pitch : {0.3f, -0.2f}) {
    const pose cam{{0, 0, 0}, {pitch, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    g_fx.log.clear();
    g_fx.poses.clear();
    g_fx.env.clear();
    display_object *o = fx_spawn_fire_engulf(1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(g_fx.afterimages.back(), 190u);
    fx_all_calls_clear();
    dlist_update();
    EXPECT_EQ(calls("puff"), 1);
    EXPECT_EQ(calls("spark_piece"), 2);
    ASSERT_EQ(g_fx.poses.size(), 2u);
    // With two poses, a sum of 1 means one for screen 0 and one for screen 1, in either order.
    EXPECT_EQ(g_fx.poses[0].second + g_fx.poses[1].second, 1);
    const bool up = pitch > 0;
    EXPECT_EQ(g_fx.clear, up ? 0xFF000000u : 0xFFC03004u);
    EXPECT_EQ(g_fx.fog_color, g_fx.clear);
    if (up) EXPECT_FLOAT_EQ(g_fx.fog_end, 40);
    else EXPECT_GE(g_fx.fog_end, 30);
    for (int i = 0; i < 50; i++) dlist_update();
    EXPECT_TRUE(alive(o, o->generation)) << "lives until removed";
    fx_remove(o);
    EXPECT_EQ(g_fx.afterimages.back(), 255u);
    EXPECT_EQ(g_fx.clear, 0u);
    std::vector<int> ops;
    for (auto &e : g_fx.env) ops.push_back(e.op);
    // The order counts as well as the content: fog colour, fog range, then clear colour, and
    // nothing else recorded during the fire's life.
    EXPECT_EQ(ops, (std::vector<int>{fx_env_restore_fog_color, fx_env_restore_fog_range, fx_env_restore_clear_color}));
  }
}

TEST_F(fx_test, TheViewBlastEndsOnAnAreaChangeInAnyState) {
  // Updates before the area changes: in state 0 (none), state 1 (5), state 2 (60).
  for (int before : {0, 5, 60}) {
    // The pass before left this at 1, which would end the new blast on its first update.
    g_fx.area_changed = 0;
    g_fx.env.clear();
    g_fx.rects.clear();
    display_object *o = spawn([] { fx_spawn_view_blast(0); });
    ASSERT_NE(o, nullptr);
    const uint32_t gen = o->generation;
    for (int i = 0; i < before; i++) dlist_update();
    ASSERT_TRUE(alive(o, gen));
    if (before == 60) {
      EXPECT_FALSE(g_fx.rects.empty()) << "the white flash has started";
    }
    g_fx.area_changed = 1;
    dlist_update();
    EXPECT_FALSE(alive(o, gen)) << before;
    ASSERT_GE(g_fx.env.size(), 2u);
    // Looks at the last two entries because the blast may have recorded other environment changes
    // while it ran.
    EXPECT_EQ(g_fx.env[g_fx.env.size() - 2].op, fx_env_restore_fog_color);
    EXPECT_EQ(g_fx.env.back().op, fx_env_restore_fog_range);
  }
  g_fx.area_changed = 0;
  // The shells are objects of their own that outlive the blast, so they get 30 updates to run out.
  for (int i = 0; i < 30; i++) dlist_update();
  EXPECT_EQ(new_objects(), 0) << "the shells end too";
}

TEST_F(fx_test, TheViewBlastFillsBothScreensWithWhite) {
  display_object *o = spawn([] { fx_spawn_view_blast(0); });
  ASSERT_NE(o, nullptr);
  for (int i = 0; i < 50; i++) dlist_update();
  ASSERT_GE(g_fx.rects.size(), 2u);
  // The last two rectangles are the newest pair, one for each screen; the second starts at x 640,
  // where screen 1 begins.
  const auto &a = g_fx.rects[g_fx.rects.size() - 2], &b = g_fx.rects.back();
  EXPECT_EQ(a.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(a.x1, 0);
  EXPECT_FLOAT_EQ(b.x1, 640);
  EXPECT_EQ(b.layer, 1);
  EXPECT_EQ(b.blend, 6);
  // The blast is still running after 50 updates, so the test removes it.
  fx_remove(o);
}

TEST_F(fx_test, GlowsFieldsScorchesAndWaterLiveTheirFrames) {
  const vec3 p{0, 0, 5};
  EXPECT_EQ(updates_until_end(spawn([&] { fx_spawn_glow(&p, 0); })), 16);
  display_object *field = fx_spawn_fire_field(&p, 0);
  ASSERT_NE(field, nullptr);
  const uint32_t field_gen = field->generation;
  int updates = 0, scorches = 0, dusts = 0;
  // The generation is compared as well as the pointer, since a freed record can be taken by a new
  // object.
  while (alive(field, field_gen)) {
    fx_all_calls_clear();
    dlist_update();
    ++updates;
    scorches += calls("scorch");
    dusts += calls("ground_dust");
  }
  EXPECT_EQ(updates, 301);
  EXPECT_EQ(scorches, 16);
  EXPECT_EQ(dusts, 16);
  fx_all_calls_clear();
  fx_spawn_water_blast(&p, nullptr, 2);
  display_object *water = nullptr;  // the column is the one 1.6 wide (the surface hits come with it)
  for (display_object *o : objects())
    if (o->list_id == fx_list_effects && o->bias == 1.6f) water = o;
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(calls("surface_hit"), 2);
  EXPECT_EQ(calls("ground_decal"), 1);
  int cells = 0, fades = 0;
  const uint32_t gen = water->generation;
  while (alive(water, gen)) {
    g_fx.prims.clear();
    // Draws directly before the update, so the state of the current frame is seen before it
    // advances. Two primitives in one draw are counted as a cross-fade between neighbouring cells.
    water->draw(water);
    for (const fx_prim &q : g_fx.prims) cells = std::max(cells, q.cell);
    fades += g_fx.prims.size() == 2;
    dlist_update();
  }
  EXPECT_EQ(cells, 53) << "the last cross-fade shows cell 53";
  EXPECT_GE(fades, 3) << "even frames cross-fade into the next cell";
  // Gives whatever the water and the field left behind time to end before the object count is
  // checked.
  for (int i = 0; i < 310; i++) dlist_update();
  EXPECT_EQ(new_objects(), 0);
}

TEST_F(fx_test, TheCombinedExplosionBurnsHitsTheGroundKindAndScorchesOverGround) {
  const vec3 p{2, 1, 3};
  for (int type : {0, 1}) {
    for (int found : {1, 0}) {
      fx_all_calls_clear();
      g_fx.ground_found = found;
      // The ground lies at -1, two units below the explosion at y 1, so a scorch placed at the
      // wrong height would show.
      g_fx.ground = -1;
      g_fx.ground_kind = 6;
      fx_spawn_explosion(&p, nullptr, type);
      EXPECT_EQ(calls("glow"), 1);
      const std::vector<fx_call> impacts = calls_of("impact");
      ASSERT_EQ(impacts.size(), 1u);
      EXPECT_EQ(impacts[0].a[3], type == 0 ? 10 : 15);
      const std::vector<fx_call> hits = calls_of("surface_hit");
      ASSERT_EQ(hits.size(), 2u);
      for (const fx_call &h : hits) {
        EXPECT_NEAR(h.a[0], 2, 0.3f);
        EXPECT_NEAR(h.a[2], 3, 0.3f);
        // With ground found the kind is merged into the low bits, 0x10000 + 6 = 0x10006; without
        // it the flag stands alone and the kind set above must not leak in.
        EXPECT_EQ(static_cast<uint32_t>(h.a[3]), found ? 0x10006u : 0x10000u);
      }
      const std::vector<fx_call> scorch = calls_of("scorch");
      ASSERT_EQ(scorch.size(), found ? 1u : 0u);
      if (found) {
        // The scorch takes the ground's height, not the explosion's, and is left out when no
        // ground was found.
        EXPECT_FLOAT_EQ(scorch[0].a[1], -1);
        EXPECT_GE(scorch[0].a[3], 2.5f);
        EXPECT_LE(scorch[0].a[3], 3.6f);
      }
    }
  }
}

}  // namespace

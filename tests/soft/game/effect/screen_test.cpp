// Screen flashes: the alarm flash, the fog white-out, the flare light and the lamp glow.
#include "fx_fixture.h"

#include <climits>

namespace {

// Drives the effects that change the whole picture and checks both what they draw and what they do
// to the scene. Changes of fog, clear colour and light are recorded in order in g_fx.env, and
// ops() reduces them to their operation codes; tint, scene mode and sight calls go to g_fx.log. A
// common thread is cleanup: an effect that changes the scene has to put it back, whether it runs
// out or is removed early.
std::vector<int> ops() {
  std::vector<int> out;
  for (auto &e : g_fx.env) out.push_back(e.op);
  return out;
}

TEST_F(fx_test, TheAlarmPulsesAndARemovalMidPulseRestoresOverFifteenFrames) {
  display_object *o = spawn([] { return fx_spawn_white_flash(100, 0); });
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->list_id, fx_list_flash);
  dlist_update();
  ASSERT_EQ(ops(), (std::vector<int>{fx_env_fade_clear_color, fx_env_fade_fog_color}));
  EXPECT_EQ(g_fx.env[0].color, 0x907A0000u);
  EXPECT_EQ(g_fx.env[0].frames, 15);
  // No new operation may come in updates 2 to 17; the 18th starts the way back.
  for (int i = 0; i < 16; i++) dlist_update();
  EXPECT_EQ(ops().size(), 2u) << "still rising";
  dlist_update();
  EXPECT_EQ(ops().back(), fx_env_restore_clear_color);
  // Draw: the clear colour over the screen drawn, then two additive beams of the model.
  g_fx.clear = 0x907A0000;
  frame();
  ASSERT_EQ(g_fx.rects.size(), 2u);
  EXPECT_FLOAT_EQ(g_fx.rects[1].x1, 640);
  EXPECT_EQ(g_fx.rects[0].color, 0x907A0000u);
  EXPECT_EQ(g_fx.rects[0].blend, 2);
  // Two beams on each of two screens.
  EXPECT_EQ(g_fx.models.size(), 4u);
  EXPECT_EQ(g_fx.models[0], fx_fakes::find_model("CMN", "ZL_FLASH02"));
  // Removed mid-pulse: fog, clear colour, diffuse and ambient come back over 15 frames.
  for (int i = 0; i < 3; i++) dlist_update();
  // Leaves only the operations that the removal itself causes.
  g_fx.env.clear();
  fx_remove(o);
  EXPECT_EQ(ops(), (std::vector<int>{fx_env_restore_fog_color, fx_env_restore_clear_color, fx_env_restore_diffuse,
                                     fx_env_restore_ambient}));
  for (auto &e : g_fx.env) EXPECT_EQ(e.frames, 15);
}

TEST_F(fx_test, TheAlarmEndsAfterItsFrames) {
  for (int frames : {0, 1, 40}) {
    display_object *o = spawn([frames] { return fx_spawn_white_flash(frames, 0); });
    ASSERT_NE(o, nullptr);
    // The end comes one update after the given count: 0 frames end in the first update, 40 in the
    // 41st.
    EXPECT_EQ(updates_until_end(o), frames + 1) << frames;
  }
}

TEST_F(fx_test, TheWhiteOutFadesToWhiteAndBack) {
  display_object *o = spawn([] { fx_spawn_fog_whiteout(0); });
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(updates_until_end(o), 124);
  // Guards the fixed indices below and the four entries read from the end.
  ASSERT_GE(g_fx.env.size(), 10u);
  EXPECT_EQ(g_fx.env[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(g_fx.env[0].frames, 60);
  EXPECT_EQ(g_fx.env[3].op, fx_env_set_fog_mode);
  EXPECT_EQ(g_fx.env[3].frames, 3);
  EXPECT_EQ(g_fx.env[4].color, 0u);
  EXPECT_EQ(g_fx.env[4].frames, 50);
  const std::vector<int> all = ops();
  EXPECT_EQ(std::vector<int>(all.end() - 4, all.end()),
            (std::vector<int>{fx_env_restore_fog_color, fx_env_restore_clear_color, fx_env_restore_fog_range,
                              fx_env_restore_fog_mode}));
}

TEST_F(fx_test, TheFinalCountdownTintsTheSceneOrangeUnderTheAfterimageUntilFreed) {
  display_object *o = spawn([] { fx_final_countdown_start(0); });
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, 0);
  // 0xFF8030 is the same colour as the logged tint: 255, 128, 48.
  EXPECT_EQ(o->color & 0xFFFFFF, 0xFF8030u);
  ASSERT_FALSE(g_fx.log.empty());
  EXPECT_EQ(g_fx.log.back(), "tint 255 128 48 255");
  ASSERT_FALSE(g_fx.afterimages.empty());
  EXPECT_EQ(g_fx.afterimages.back(), 160u);
  // Held every frame (a tinted model draw puts the scene mode's tint back), for as long as it lives.
  for (int i = 0; i < 200; i++) {
    g_fx.log.clear();
    g_fx.afterimages.clear();
    dlist_update();
    ASSERT_EQ(g_fx.log, (std::vector<std::string>{"tint 255 128 48 255"})) << i;
    ASSERT_EQ(g_fx.afterimages, (std::vector<uint32_t>{160})) << i;
  }
  EXPECT_TRUE(alive(o, o->generation));
  fx_remove(o);
  EXPECT_EQ(g_fx.log.back(), "tint_restore");
  EXPECT_EQ(g_fx.afterimages.back(), 255u) << "one more frame, then off";
  // Without a work block nothing is made and nothing changes.
  std::vector<object_ext *> taken;
  while (object_ext *b = dlist_alloc_work(0)) taken.push_back(b);
  g_fx.log.clear();
  g_fx.afterimages.clear();
  fx_final_countdown_start(0);
  EXPECT_EQ(new_objects(), 0);
  EXPECT_TRUE(g_fx.log.empty());
  EXPECT_TRUE(g_fx.afterimages.empty());
  // Gives the blocks back, or the pool would stay empty.
  for (object_ext *b : taken) dlist_free_work(b);
}

// One flare with its scene: the update count is what a full run takes, and it is not used for
// INT_MIN, which does not end within the test.
struct flare_case {
  int frames, mode, night, fog_mode;
  int updates;  // until it ends
};

TEST_F(fx_test, TheFlareLightFlashesHoldsAndFades) {
  // The sign of the frame count does not matter and counts below 3 act as 3; the totals fit that
  // number plus 4, so -10 gives 10 + 4 = 14 and 0 gives 3 + 4 = 7.
  const flare_case cases[] = {
      {0, 0, 0, 3, 7},   {-1, 0, 0, 3, 7},  {2, 0, 0, 3, 7},  {3, 0, 0, 3, 7},
      {10, 0, 0, 3, 14}, {-10, 1, 1, 3, 14}, {10, 0, 1, 0, 14}, {INT_MIN, 0, 0, 3, 0},
  };
  g_fx.stage = 6;
  for (const flare_case &c : cases) {
    g_fx.log.clear();
    g_fx.night = c.night;
    g_fx.fog_mode = c.fog_mode;
    g_fx.fog_end = 80;
    g_fx.fog_density = 0.01f;
    display_object *o = spawn([&] { fx_spawn_flare_light(c.frames, c.mode); });
    ASSERT_NE(o, nullptr);
    const uint32_t gen = o->generation;
    std::vector<int> alphas, blends;
    int n = 0;
    while (alive(o, gen) && n < 50) {
      g_fx.rects.clear();
      draw_screen(1);
      // Odd frames are drawn 8 brighter. The flicker is taken off here, so 184 on an odd frame
      // counts as 176 and the sequences below hold for any length.
      alphas.push_back(static_cast<int>(g_fx.rects.at(0).color >> 24) - ((o->frame & 1) ? 8 : 0));
      blends.push_back(g_fx.rects.at(0).blend);
      EXPECT_FLOAT_EQ(g_fx.rects[0].x1, 640);
      dlist_update();
      ++n;
    }
    if (c.frames == INT_MIN) {
      EXPECT_EQ(n, 50) << "the longest hold does not wrap";
      fx_remove(o);
    } else {
      EXPECT_EQ(n, c.updates) << c.frames;
      EXPECT_EQ(std::vector<int>(alphas.begin(), alphas.begin() + 4), (std::vector<int>{96, 176, 144, 96}));
      // The fade takes 37 off per frame: 144, 107, 70.
      EXPECT_EQ(std::vector<int>(alphas.end() - 3, alphas.end()), (std::vector<int>{144, 107, 70}));
      EXPECT_EQ(blends.front(), 2);
      EXPECT_EQ(blends.back(), 6);
    }
    // A flare that runs out logs sight_block exactly once; the INT_MIN one, removed by hand, does
    // not.
    const bool cleared = std::count(g_fx.log.begin(), g_fx.log.end(), "sight_block") == 1;
    EXPECT_EQ(cleared, c.frames != INT_MIN);
    if (!c.night) {
      for (const std::string &l : g_fx.log) EXPECT_EQ(l, "sight_block") << "a day stage keeps scene and fog";
      continue;
    }
    ASSERT_GE(g_fx.log.size(), 4u);
    EXPECT_EQ(g_fx.log[0], c.mode == 1 ? "scene_mode 6 2" : "scene_mode 6 0");
    // At night the fog closes in: in mode 3 its end is halved from 80 to 40, otherwise the density
    // grows from 0.01 to 0.013.
    EXPECT_EQ(g_fx.log[1], c.fog_mode == 3 ? "fog_end 40" : "fog_density 0.013");
    EXPECT_EQ(g_fx.log.back(), "scene_mode 6 1");
    if (c.fog_mode == 3) EXPECT_FLOAT_EQ(g_fx.fog_end, 80);
    else EXPECT_FLOAT_EQ(g_fx.fog_density, 0.01f);
  }
}

TEST_F(fx_test, ARemovedNightFlareStillPutsTheFogBack) {
  g_fx.night = 1;
  display_object *o = spawn([] { fx_spawn_flare_light(100, 0); });
  ASSERT_NE(o, nullptr);
  dlist_update();
  // Confirms that the fog really was changed, since otherwise the check after the removal would
  // pass without a restore.
  EXPECT_FLOAT_EQ(g_fx.fog_end, 40);
  fx_remove(o);
  EXPECT_FLOAT_EQ(g_fx.fog_end, 80);
}

TEST_F(fx_test, ALampGlowsWithAConeUntilRemoved) {
  display_object *o = fx_spawn_lamp_glow(nullptr, 1, 2, 3, 0);
  ASSERT_NE(o, nullptr);
  // A lamp has no end of its own; 400 updates must leave it alive.
  for (int i = 0; i < 400; i++) dlist_update();
  EXPECT_TRUE(alive(o, o->generation));
  g_fx.prims.clear();
  draw_screen(0);
  ASSERT_EQ(g_fx.prims.size(), 2u);
  EXPECT_EQ(g_fx.prims[0].kind, 'b');
  EXPECT_EQ(g_fx.prims[0].cell, 22);
  EXPECT_EQ(g_fx.prims[1].kind, 'f');
  // The cone starts 0.6 above the lamp's point at height 2.
  EXPECT_FLOAT_EQ(g_fx.prims[1].p.y, 2.6f);
  EXPECT_EQ(g_fx.prims[1].color, g_fx.prims[0].color);
  fx_remove(o);
  EXPECT_EQ(new_objects(), 0);
}

}  // namespace

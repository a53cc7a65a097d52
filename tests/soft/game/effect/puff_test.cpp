// Puffs: lives by row, the end off both screens and at 300 frames, the wind flag, the row-21 trail.
#include "fx_fixture.h"

namespace {

// Spawns single puffs and steps them with dlist_update, reading the object and the work block
// behind it. The low bits of the type pick a row that sets alpha and fade, and the higher bits are
// flags. A puff ends by fading out, by going undrawn on both screens or by passing the frame cap,
// so the tests force one of these at a time.
fx_puff_work *work_of(display_object *o) { return fx_work<fx_puff_work, 0>(o); }

TEST_F(fx_test, EveryPuffRowFadesForTheFramesItsAlphaAndStepAllow) {
  const uint32_t alpha[28] = {0xC0, 0xFF, 0xC0, 0xFA, 0xFA, 0xBE, 0xC0, 0xC0, 0xE6, 0xC8, 0xFA, 0xFA, 0xC8, 0xBE,
                              0xFA, 0xFA, 0xFA, 0xFA, 0xFF, 0xFA, 0xFA, 0xFF, 0xF0, 0xFA, 0xFA, 0xFA, 0xFA, 0xFF};
  for (int row = 0; row < 28; row++) {
    SCOPED_TRACE(row);
    display_object *o = spawn([row] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, row); });
    ASSERT_NE(o, nullptr);
    const fx_puff_work *w = work_of(o);
    EXPECT_EQ(w->a, alpha[row]);
    // It ends in the first update whose alpha is at most fade + 6.
    int expect = 1;
    // With an alpha of 192 and a fade of 9, the first update leaves 183 and the 20th leaves 12,
    // the first value not above 9 + 6 = 15, so 20 updates are expected.
    for (int a = static_cast<int>(alpha[row]) - w->fade; a > w->fade + 6; a -= w->fade) ++expect;
    EXPECT_EQ(updates_until_end(o), expect);
  }
}

TEST_F(fx_test, APuffOffBothScreensEndsInTheNextUpdateAndNoneLivesPastFrame300) {
  display_object *o = spawn([] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, 6); });
  o->flags &= ~(dobj_drawn_s0 | dobj_drawn_s1);
  EXPECT_EQ(updates_until_end(o), 1);
  o = spawn([] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, 6); });
  o->flags = (o->flags & ~dobj_drawn_s0) | dobj_drawn_s1;  // seen on screen 1 only
  work_of(o)->fade = 0;                                   // never fades
  EXPECT_EQ(updates_until_end(o), 301);  // frame 301 is past the cap
}

TEST_F(fx_test, TheWindFlagKeepsAPuffStillAndOtherHighBitsStay) {
  const vec3 base{1, 0, 0};
  fx_set_base_wind(&base);
  fx_wind_step();
  vec3 wind;
  // The stepped wind is read back, since the checks need the value the puffs were given and not
  // the base.
  fx_get_wind(&wind);
  display_object *drifting = spawn([] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, 24); });
  display_object *still = spawn([] { fx_spawn_puff(0, 0, 0, 0, 0, 0, 1, 24 | 0x10000 | 0x400000); });
  // A puff keeps its wind in the rotation field of the object.
  EXPECT_EQ(drifting->rotation.x, wind.x);
  EXPECT_EQ(still->rotation.x, 0.0f);
  EXPECT_EQ(still->type, 24 | 0x10000 | 0x400000);
  // The row comes from the low bits alone, while type keeps the flags.
  EXPECT_EQ(work_of(still)->row, 24);
  dlist_update();
  EXPECT_EQ(still->position.x, 0.0f);  // type 24: no jitter, no rise
  EXPECT_EQ(still->position.y, 0.0f);
  EXPECT_NEAR(drifting->position.x, wind.x, 1e-6f);
  const vec3 none{0, 0, 0};
  fx_set_base_wind(&none);
  fx_wind_step();
}

TEST_F(fx_test, RowTwentyOneStaysAndDrawsATrailByItsSpeedClass) {
  struct trail_case {
    float vx;
    int billboards;
  };
  for (trail_case c : {trail_case{0, 1}, trail_case{0.02f, 2}, trail_case{0.5f, 3}}) {
    SCOPED_TRACE(c.vx);
    display_object *o = spawn([&c] { fx_spawn_puff(1, 2, 3, c.vx, 0, 0, 1, 21 | 0x10000); });
    dlist_update();
    dlist_update();
    // The puff has a velocity but does not move; the speed shows only in the trail.
    EXPECT_EQ(o->position.x, 1.0f);
    g_fx.prims.clear();
    o->draw(o);
    ASSERT_EQ(static_cast<int>(g_fx.prims.size()), c.billboards);
    const fx_puff_work *w = work_of(o);
    // With three billboards the last one stands 2 * 0.3 * 3 = 1.8 times the stored velocity from x
    // 1.
    EXPECT_NEAR(g_fx.prims.back().p.x, 1 + 2 * 0.3f * c.billboards * w->vel.x, 1e-5f);
    fx_remove(o);
  }
}

TEST_F(fx_test, TheSmokePuffMapsItsTypesAndSpawnsBelowThePoint) {
  const vec3 p{0, 1, 0};
  // Types 0 and 2 become 16 and type 1 becomes 4; 7 stands for those passed on unchanged.
  for (auto [type, mapped] : {std::pair{0, 16}, std::pair{1, 4}, std::pair{2, 16}, std::pair{7, 7}}) {
    fx_all_calls_clear();
    fx_spawn_smoke_puff(&p, nullptr, type, 0);
    const auto puffs = calls_of("puff");
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0].a[3], mapped);
    EXPECT_NEAR(puffs[0].a[1], 0.8f, 1e-6f);
  }
}

}  // namespace

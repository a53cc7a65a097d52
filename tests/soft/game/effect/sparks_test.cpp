// Spark bursts, the debris rain and the flame emitter.
#include "fx_fixture.h"

#include <cmath>

namespace {

// Pool size less free slots, so it counts particles of whatever kind, not just chips.
int live_particles() { return dlist_particle_count - dlist_free_particle_count(); }

TEST_F(fx_test, SparkBurstsReleaseTheirGroupsAndTheChipsFade) {
  const int start = live_particles();
  for (int type : {0, 1, 2}) {
    const vec3 p{0, 1, 5};
    display_object *o = fx_spawn_debris_burst(&p, nullptr, type);
    ASSERT_NE(o, nullptr);
    std::vector<int> made;
    // Taken after the spawn, so the difference below holds only the chips released while the burst
    // object updates.
    int before = live_particles();
    EXPECT_EQ(updates_until_end(o, 1) + updates_until_end(o), 5) << "frames 0-4";
    made.push_back(live_particles() - before);
    EXPECT_GT(made.back(), 0) << type;
    // Chips are stepped by their own update and outlive the burst object. 25 steps exceed their
    // 19-frame limit, so the pool must be back at its starting count before the next type runs.
    for (int i = 0; i < 25; i++) dlist_update_particles();
    EXPECT_EQ(live_particles(), start) << "chips live at most 19 frames";
  }
}

std::vector<particle *> g_chips;
// Stands in for the create link: it forwards to the real pool and notes each particle it got. A
// full pool gives null, which is passed on but not noted.
particle *noting_create(const display_object *at, particle_update_fn u, particle_free_fn f) {
  particle *p = dlist_create_particle(at, u, f);
  if (p) g_chips.push_back(p);
  return p;
}

TEST_F(fx_test, AChipTrailsItsGroupAndMovesWithTheBurstsDirection) {
  // The list is global and would otherwise keep pointers from an earlier run.
  g_chips.clear();
  // Starting from the recording links and replacing one entry leaves the other links recording as
  // before.
  fx_links l = fx_recording_links();
  l.create_particle = noting_create;
  fx_set_links(&l);
  const vec3 p{0, 0, 0}, dir{0.5f, 0, 0};
  display_object *o = fx_spawn_debris_burst(&p, &dir, 1);
  ASSERT_NE(o, nullptr);
  // Five object updates release all the groups; the three particle updates then move the chips
  // without the burst.
  for (int i = 0; i < 5; i++) dlist_update();
  for (int i = 0; i < 3; i++) dlist_update_particles();
  // Every chip flies with the burst's direction added: it has gone well to +x.
  int chips = 0, ahead = 0;
  for (const particle *q : g_chips) {
    ++chips;
    ahead += q->position.x > 0.5f;
  }
  EXPECT_GT(chips, 0);
  EXPECT_EQ(ahead, chips);
}

TEST_F(fx_test, TheRainFillsTwoHundredPiecesNeverFallsBelowTheGroundAndKnowsWhenNear) {
  // The ground is set before the pieces are added, since they keep the height found then.
  g_fx.ground = -1.5f;
  fx_spawn_debris_rain();
  const vec3 from{0, 0, 0}, to{0, 0, 0};
  // Two additions of type 1 reach the limit of 200, so the third addition must change nothing.
  fx_debris_rain_add(&from, &to, nullptr, 1);
  fx_debris_rain_add(&from, &to, nullptr, 1);
  EXPECT_EQ(fx_debris_rain_live(), 200);
  fx_debris_rain_add(&from, &to, nullptr, 0);
  EXPECT_EQ(fx_debris_rain_live(), 200) << "full";
  g_fx.ground = 5;  // a later probe does not lift pieces already falling
  // Tracks the lowest first point of the lines over nine updates. It must end between -1.5 and
  // -1.0: pieces come down to the ground but do not pass it.
  float lowest = 0;
  for (int f = 0; f < 9; f++) {
    dlist_update();
    g_fx.lines.clear();
    draw_screen(0);
    for (auto &l : g_fx.lines) lowest = std::min(lowest, l.first.y);
  }
  EXPECT_GE(lowest, -1.5f);
  EXPECT_LT(lowest, -1.0f) << "some pieces reached the ground";
  // Near crusher point 0: ribbons instead of lines.
  EXPECT_EQ(fx_debris_rain_near(), 0);
  g_fx.crusher = {0, 0, -2};
  // The update after the crusher moves is what turns near from 0 to 1; the draw then changes from
  // lines to one ribbon for each live piece.
  dlist_update();
  EXPECT_EQ(fx_debris_rain_near(), 1);
  g_fx.prims.clear();
  g_fx.lines.clear();
  draw_screen(0);
  EXPECT_TRUE(g_fx.lines.empty());
  EXPECT_EQ(prims('r', 23), fx_debris_rain_live());
  // A second rain keeps the one object and clears its pieces.
  const int objects = live_objects();
  fx_spawn_debris_rain();
  EXPECT_EQ(fx_debris_rain_live(), 0);
  EXPECT_EQ(live_objects(), objects);
  // The emptied rain takes new pieces again, and type 2 adds between 8 and 12 of them.
  fx_debris_rain_add(&from, &to, nullptr, 2);
  EXPECT_GE(fx_debris_rain_live(), 8);
  EXPECT_LE(fx_debris_rain_live(), 12);
}

TEST_F(fx_test, TheFlameEmitterByMode) {
  display_object *e = fx_flame_start();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(fx_flame_start(), nullptr) << "one emitter";
  fx_flame_set_pos(0, 1, 0);
  fx_flame_set_dir(0, 0, 1);
  struct mode_case {
    int mode, firing, tongues, smokes;
  };
  // Each case runs ten updates. Mode 0 gives 5 tongues and 5 smokes while firing but 10 smokes and
  // no tongue when not; mode 1 gives one tongue, and mode 2 gives neither.
  for (const mode_case &c : {mode_case{0, 1, 5, 5}, mode_case{0, 0, 0, 10}, mode_case{1, 1, 1, 0},
                             mode_case{2, 1, 0, 0}}) {
    fx_flame_set_mode(c.mode);
    fx_all_calls_clear();
    const int before = live_objects();
    fx_flame_set_firing(c.firing);
    int smokes = 0;
    for (int i = 0; i < 10; i++) {
      // Cleared before each update so that calls returns this update's puffs alone, which are then
      // summed.
      fx_all_calls_clear();
      dlist_update(), smokes += calls("dust_puff");
    }
    (void)before;
    int tongues = 0;
    // Tongues have no handle here, so they are recognised by their list and their bias of 1.3.
    for (display_object *o : objects()) tongues += o->list_id == fx_list_effects && o->bias == 1.3f;
    EXPECT_EQ(smokes, c.smokes) << c.mode << " " << c.firing;
    EXPECT_EQ(tongues, c.tongues) << c.mode << " " << c.firing;
    // The tongues are taken out so that the next case counts from zero, while the emitter itself
    // stays.
    for (display_object *o : objects())
      if (o->bias == 1.3f) fx_remove(o);
  }
  // A tongue off both screens ends at once; drawn, four quads.
  fx_flame_set_mode(1);
  fx_flame_set_firing(1);
  display_object *t = nullptr;
  for (display_object *o : objects())
    if (o->bias == 1.3f) t = o;
  // No update has run since the two set calls, so in mode 1 they make the tongue at once.
  ASSERT_NE(t, nullptr);
  g_fx.prims.clear();
  t->draw(t);
  EXPECT_EQ(prims('b'), 4);
  // The drawn flags are set by hand to play the renderer's part: one screen is enough to keep the
  // tongue, and with both cleared the next update ends it.
  t->flags |= dobj_drawn_s0;
  dlist_update();
  EXPECT_TRUE(alive(t, t->generation));
  t->flags &= ~(dobj_drawn_s0 | dobj_drawn_s1);
  EXPECT_EQ(updates_until_end(t), 1);
  // After the lists are reset the set calls find no emitter, and a new start works.
  dlist_init();
  fx_flame_set_pos(9, 9, 9);
  fx_flame_set_firing(1);
  EXPECT_EQ(live_objects(), 0);
  EXPECT_NE(fx_flame_start(), nullptr);
  fx_flame_stop();
  // Stopping twice in a row must be accepted, the second time with no emitter left.
  fx_flame_stop();
}

}  // namespace

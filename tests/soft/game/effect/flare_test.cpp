// Lens flares and lens dust.
#include "fx_fixture.h"

#include "gfx/load.h"
#include "gfx/object.h"

#include <cmath>

namespace {

// The core's first sprite carries the flare's alpha when the flare sits at the screen centre.
int core_alpha() {
  // Texture 4 picks out the core's sprites among the flare's elements. Returns -1 when none was
  // queued, which differs from a core queued at alpha 0.
  for (const auto &s : g_fx.sprites)
    if (s.texture == 4) return static_cast<int>(s.color >> 24);
  return -1;
}

// One entry per update. The sprites are cleared before the update, so an entry cannot show the
// alpha of an earlier one.
std::vector<int> alphas(int updates) {
  std::vector<int> out;
  for (int i = 0; i < updates; i++) {
    g_fx.sprites.clear();
    dlist_update();
    out.push_back(core_alpha());
  }
  return out;
}

TEST_F(fx_test, AFlareFadesInHidesBehindAnObjectAndComesBack) {
  display_object *f = fx_spawn_flare(0, 5, 100, 0);
  ASSERT_NE(f, nullptr);
  // Nothing on the first update, then steps of 48 from 0 to 192 and a last jump to 255.
  EXPECT_EQ(alphas(8), (std::vector<int>{-1, 0, 48, 96, 144, 192, 255, 255}));
  g_fx.blocked = 1;
  // Two updates stay at full alpha before the fade starts, then 255 falls by 48 to 207, 159, 111
  // and 63; after that nothing is drawn and the object goes inactive.
  EXPECT_EQ(alphas(8), (std::vector<int>{255, 255, 207, 159, 111, 63, -1, -1}));
  EXPECT_FALSE(f->flags & dobj_active) << "hidden";
  g_fx.blocked = 0;
  EXPECT_EQ(alphas(4), (std::vector<int>{-1, 0, 48, 96}));
  // Behind the camera: nothing drawn, the state goes on.
  g_fx.on_screen = 0;
  EXPECT_EQ(alphas(3), (std::vector<int>{-1, -1, -1}));
  g_fx.on_screen = 1;
  // The fade stood at 96 when the flare left the screen and went on unseen through 144 and 192 to
  // 255, so it returns at full alpha.
  EXPECT_EQ(alphas(1), (std::vector<int>{255}));
  fx_remove(f);
}

TEST_F(fx_test, FlareElementsFadeTowardsTheScreenEdgeAndQueueOnLayerTwo) {
  display_object *f = fx_spawn_flare(0, 5, 100, 2);
  ASSERT_NE(f, nullptr);
  // Eight updates bring the flare to full alpha, as in the fade test, so the numbers below start
  // from 255.
  alphas(8);
  // At the centre: elements at alpha 255 / 2 / 2 = 63, side 2 x (size + 63 / 8).
  ASSERT_EQ(g_fx.sprites.size(), 7u + 6u);
  const auto &e = g_fx.sprites[1];  // element 12: 130 pixels, factor 0, disc texture 0
  EXPECT_EQ(e.texture, 0);
  EXPECT_EQ(e.color >> 24, 63u);
  // 63 / 8 is 7 in whole numbers, so the side is 2 x 137 = 274 pixels.
  EXPECT_FLOAT_EQ(e.x2 - e.x1, 2 * (130 + 7));
  EXPECT_FLOAT_EQ((e.x1 + e.x2) / 2, 640);
  for (const auto &s : g_fx.sprites) {
    EXPECT_EQ(s.layer, 2);
    EXPECT_EQ(s.blend, 2);
  }
  // Off the centre by 400 and 600 pixels: everything loses a quarter of the distance.
  struct off_case {
    int sx, elements, element_alpha, core;
  };
  // At x 240 the flare is 400 pixels from the centre at 640 and loses 100: the core has 255 - 100
  // = 155, an element (127 - 100) / 2 = 13. At x 40 it loses 150, more than an element's 127, so
  // no elements are queued and the core keeps 105.
  for (const off_case &c : {off_case{240, 7, 13, 155}, off_case{40, 0, 0, 105}}) {
    g_fx.sx = c.sx;
    g_fx.sprites.clear();
    dlist_update();
    int elements = 0;
    for (const auto &s : g_fx.sprites)
      if (s.texture != 4) {
        ++elements;
        EXPECT_EQ(static_cast<int>(s.color >> 24), c.element_alpha);
      }
    EXPECT_EQ(elements, c.elements) << c.sx;
    EXPECT_EQ(core_alpha(), c.core) << c.sx;
  }
  fx_remove(f);
}

TEST_F(fx_test, TheSunFlareSitsOppositeLightZeroAndItsCastReachesTheCamera) {
  const pose cam{{3, 2, -10}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
  // The flare sits 600 units against the light's direction: 0.6 x 600 = 360 up and 0.8 x 600 = 480
  // in z. The cast runs from there to the camera.
  g_fx.light = {0, -0.6f, -0.8f};
  fx_spawn_lens_flare(3);
  dlist_update();
  ASSERT_FALSE(g_fx.casts.empty());
  const auto &c = g_fx.casts.back();
  EXPECT_NEAR(c.first.y, 360, 1e-3);
  EXPECT_NEAR(c.first.z, 480, 1e-3);
  EXPECT_NEAR(c.second.x, 3, 1e-3);
  EXPECT_NEAR(c.second.y, 2, 1e-3);
  EXPECT_NEAR(c.second.z, -10, 1e-3);
  // The controller follows the light and ends with its flare.
  g_fx.light = {0, -1, 0};
  dlist_update();
  EXPECT_NEAR(g_fx.casts.back().first.y, 600, 1e-3);
  EXPECT_EQ(new_objects(), 2);
  // Finds the flare by its height of 600 and removes it alone; the controller must then notice and
  // end itself on the next update.
  for (display_object *o : objects())
    if (std::fabs(o->position.y - 600) < 1e-3f) fx_remove(o);
  dlist_update();
  EXPECT_EQ(new_objects(), 0);
}

TEST_F(fx_test, LensDustPuffsForTwentyFramesThenFades) {
  display_object *d = spawn([] { fx_spawn_lens_dust(1); });
  ASSERT_NE(d, nullptr);
  int puffs_before_10 = 0, n = 0;
  const uint32_t gen = d->generation;
  // The draw comes before the update, so n is the number of updates already done: draws 0 to 9 are
  // empty, 10 to 29 show quads, and the fade ends the object around update 40. The limit of 100
  // stops a dust that does not end.
  while (alive(d, gen) && n < 100) {
    fx_all_calls_clear();
    g_fx.quads = 0;
    d->draw(d);
    if (n < 10) {
      EXPECT_EQ(g_fx.quads, 0);
    } else if (n < 30) {
      EXPECT_GE(g_fx.quads, 1);
    }
    dlist_update();
    if (n < 10) puffs_before_10 += calls("cloud_puff");
    ++n;
  }
  EXPECT_EQ(puffs_before_10, 0);
  EXPECT_GE(n, 38);
  EXPECT_LE(n, 42);
}

}  // namespace

namespace {

TEST_F(fx_test, TheAfterimageTrailsTwelveCopiesAndEndsWithARecycledSource) {
  display_object *src = dlist_create_object(nullptr, nullptr, nullptr);
  ASSERT_NE(src, nullptr);
  src->model = 77;
  src->scale = {1, 1, 1};
  display_object *a = fx_spawn_afterimage(src);
  ASSERT_NE(a, nullptr);
  // The source stands at x 1, 2 and 3 on the three updates, which gives the trail a known path.
  for (int i = 0; i < 3; i++) {
    src->position.x += 1;
    dlist_update();
  }
  g_fx.tint_alpha.clear();
  g_fx.worlds.clear();
  a->draw(a);
  ASSERT_EQ(g_fx.tint_alpha.size(), 12u);
  // Two ramps of six copies in steps of 6, from 30 to 60 and from 70 to 100, with the newest
  // copies strongest.
  const float want[12] = {30, 36, 42, 48, 54, 60, 70, 76, 82, 88, 94, 100};
  for (int k = 0; k < 12; k++) EXPECT_NEAR(g_fx.tint_alpha[k] * 255, want[k], 1e-3) << k;
  // The copies run from two frames back up to the source's place.
  EXPECT_NEAR(g_fx.worlds.front().m[3][0], 1, 1e-4);
  // Copies a sixth of a step apart run from 1 to 1 + 11/6, which is 2 + 5/6, so the last one stops
  // just short of the source at 3.
  EXPECT_NEAR(g_fx.worlds.back().m[3][0], 2 + 5.0f / 6, 1e-4);
  // The source freed and its record taken by another object: the trail ends.
  const uint32_t gen = a->generation;
  dlist_free_object(src);
  display_object *other = dlist_create_object(nullptr, nullptr, nullptr);
  // The pointer is the same as before, so the trail can tell the new object from its source only
  // by something other than the address, such as the generation.
  EXPECT_EQ(other, src) << "the freed record is reused";
  dlist_update();
  EXPECT_FALSE(alive(a, gen));
  dlist_free_object(other);
}

TEST_F(fx_test, GlintsFadeWithDistanceAndTheirTrailRestartsAfterACut) {
  struct distance_case {
    float z;
    int alpha;
  };
  // Camera at (0, 0, -10): the glint's distance is z + 10.
  for (const distance_case &c : {distance_case{-1, 200}, distance_case{10, 200 - 13 * 11}, distance_case{25, 0}}) {
    display_object *g = fx_spawn_glint(nullptr, nullptr, 0, 0);
    ASSERT_NE(g, nullptr);
    const vec3 base{0, 0, c.z};
    fx_glint_set_pose(g, &base, nullptr);
    dlist_update();
    dlist_update();
    g_fx.bands.clear();
    dlist_update();
    if (c.alpha > 0) {
      ASSERT_FALSE(g_fx.bands.empty()) << c.z;
      EXPECT_EQ(static_cast<int>(g_fx.bands[0].c1 >> 24), c.alpha) << c.z;
    }
    fx_remove(g);
  }
  // A glint moving steadily leaves a trail; a cut of more than 80 pixels collapses it.
  display_object *g = fx_spawn_glint(nullptr, nullptr, 1, 0);
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < 6; i++) {
    g_fx.sx = 300 + 10 * i;
    dlist_update();
  }
  g_fx.bands.clear();
  g_fx.sx = 370;
  dlist_update();
  // Four bands join five points, newest first: 370, 350, 340, 330, 320. The first band therefore
  // starts at 370 and the last ends at 320.
  ASSERT_EQ(g_fx.bands.size(), 4u);
  EXPECT_FLOAT_EQ(g_fx.bands[0].x1, 370);
  EXPECT_FLOAT_EQ(g_fx.bands[3].x2, 320);
  g_fx.bands.clear();
  g_fx.sx = 600;
  dlist_update();
  ASSERT_EQ(g_fx.bands.size(), 4u);
  // The jump from 370 to 600 is 230 pixels, over the limit of 80, so the old points move to 600
  // too and no streak crosses the picture.
  for (const auto &b : g_fx.bands) EXPECT_FLOAT_EQ(b.x2, 600);
  fx_glint_set_visible(g, 0);
  g_fx.prims.clear();
  // Hiding leaves the glint alive; its draw still runs but queues nothing.
  g->draw(g);
  EXPECT_TRUE(g_fx.prims.empty());
  fx_remove(g);
}

TEST_F(fx_test, HeadGlintsOnlyForTheEnemyTenPackAndTheyGoWithTheirModel) {
  mt_level levels[2] = {{"ENEMY9", "B", 0, nullptr}, {"ENEMY10", "B", 0, nullptr}};
  model_type_file file{};
  file.levels = levels;
  model_type type{};
  type.file = &file;
  display_object *owner = dlist_create_object(nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  model_object model{};
  model.type = &type;
  model.owner = owner;
  // The count hides the second entry of the array, so the same data serves both cases: 1 shows no
  // matching pack and gives no controller, 2 adds "ENEMY10".
  file.level_count = 1;  // only "ENEMY9"
  EXPECT_EQ(fx_spawn_head_glints(&model, 1), nullptr);
  file.level_count = 2;
  display_object *c = fx_spawn_head_glints(&model, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(new_objects(), 4) << "the owner, the controller and two glints";
  owner->flags |= dobj_active;
  dlist_update();
  g_fx.prims.clear();
  draw_screen(0);
  EXPECT_EQ(prims('b', 22), 2);
  // Clearing the flag hides the glints without ending them; the controller ends only when the
  // owner itself is freed below.
  owner->flags &= ~dobj_active;
  dlist_update();
  g_fx.prims.clear();
  draw_screen(0);
  EXPECT_EQ(prims('b', 22), 0) << "hidden with their model";
  dlist_free_object(owner);
  dlist_update();
  EXPECT_EQ(new_objects(), 0) << "the controller ended and took its glints";
}

}  // namespace

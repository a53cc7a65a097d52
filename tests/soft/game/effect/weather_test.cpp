// Ambient emitters, the ambient fade controller and the camera particles.
#include "fx_fixture.h"

#include <cmath>

namespace {

TEST_F(fx_test, TwoAmbientEmittersAtMostAndAFreedBlockIsTakenBesideALiveOne) {
  display_object *a = fx_spawn_ambient(0x808080, 0);
  display_object *b = fx_spawn_ambient(0x808080, 2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // With both blocks taken a third emitter is refused with null, and the count stays at 2.
  EXPECT_EQ(fx_spawn_ambient(0x808080, 1), nullptr);
  EXPECT_EQ(fx_ambient_count(), 2);
  fx_remove(a);
  EXPECT_EQ(fx_ambient_count(), 1);
  display_object *c = fx_spawn_ambient(0x404040, 3);
  ASSERT_NE(c, nullptr);
  // The type field holds the block index. a had block 0 and b still has block 1, so an index taken
  // from the live count, 1, would run into b's block.
  EXPECT_EQ(c->type, 0) << "the freed block, not the live one's";
  EXPECT_NE(c->type, b->type);
  fx_remove(b);
  fx_remove(c);
  EXPECT_EQ(fx_ambient_count(), 0);
}

TEST_F(fx_test, TheMFlagHidesAmbientRowsZeroToThreeAndTheFieldButNotRowFour) {
  g_fx.ground = 0;
  const pose cam{{0, 1.5f, 0}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
  display_object *dust = fx_spawn_ambient(0xFFFFFF, 0);
  display_object *cloud = fx_spawn_ambient(0xFFFFFF, 4);
  fx_spawn_camera_particles(100, 0);
  display_object *field = nullptr;
  // The field is found by elimination: it is the one object that is neither of the two emitters.
  for (display_object *o : objects())
    if (o != dust && o != cloud) field = o;
  ASSERT_NE(field, nullptr);
  g_fx.m_flag = 1;
  dlist_update();
  EXPECT_FALSE(dust->flags & dobj_active);
  EXPECT_FALSE(field->flags & dobj_active);
  EXPECT_TRUE(cloud->flags & dobj_active);
  g_fx.m_flag = 0;
  // The flag is looked at in the update, so hiding and showing each need one. The hidden objects
  // must become active again without a new spawn.
  dlist_update();
  EXPECT_TRUE(dust->flags & dobj_active);
  EXPECT_TRUE(field->flags & dobj_active);
}

TEST_F(fx_test, GroundDustShowsOnlyWithinTenUnitsOfTheGround) {
  display_object *dust = fx_spawn_ambient(0xFFFFFF, 1);
  ASSERT_NE(dust, nullptr);
  // Twenty updates let the dust settle in before it is counted.
  for (int i = 0; i < 20; i++) dlist_update();
  for (float height : {3.0f, 9.9f, 10.5f}) {
    const pose cam{{0, height, 0}, {0, 0, 0}};
    gfx_set_camera_pose(&cam, camera_id{0});
    g_fx.prims.clear();
    g_fx.screens = 1;
    // The camera moves without an update in between, so the height test belongs to the draw: 40
    // particles at 3 and 9.9, none at 10.5.
    draw_screen(0);
    EXPECT_EQ(prims('b', 18), height <= 10 ? 40 : 0) << height;
  }
  // Two screens split the particles by their side, each drawn at least once.
  const pose cam{{0, 2, 0}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
  g_fx.screens = 2;
  g_fx.prims.clear();
  frame();
  // The total may exceed 40 because a particle can be drawn on both screens, and neither screen
  // may be left empty.
  EXPECT_GE(prims('b', 18), 40);
  EXPECT_GT(prims('b', 18, 0), 0);
  EXPECT_GT(prims('b', 18, 1), 0);
}

TEST_F(fx_test, TheFadeControllerRaisesTheCloudAndARepeatOnlyRestartsItsHold) {
  fx_spawn_ambient_fade(20, 0x80000000);
  EXPECT_EQ(fx_ambient_fade_active(), 1);
  int n = 0;
  for (; n < 30; n++) {
    dlist_update();
    if (n == 10) fx_spawn_ambient_fade(500, 0xFF000000);  // ignored but for the hold
  }
  EXPECT_EQ(fx_ambient_count(), 1);
  int more = 0;
  // The limit of 200 ends the loop even if the controller does not finish.
  while (fx_ambient_fade_active() && more < 200) {
    dlist_update();
    ++more;
  }
  // Rise 8 frames, hold 20 restarted after 3 of it, fall 14: far below the 500 asked for.
  EXPECT_LT(n + more, 80);
  EXPECT_GT(n + more, 40);
  EXPECT_EQ(fx_ambient_count(), 0);
  EXPECT_EQ(std::count(g_fx.log.begin(), g_fx.log.end(), "effect_flag"), 1);
  EXPECT_EQ(new_objects(), 0);
}

TEST_F(fx_test, WithTwoEmittersLiveTheControllerFadesWithoutOne) {
  display_object *a = fx_spawn_ambient(0x808080, 0), *b = fx_spawn_ambient(0x808080, 1);
  ASSERT_NE(b, nullptr);
  // Both blocks are taken, so the controller gets no cloud of its own. It must still run through
  // its fade, about 8 + 3 + 14 = 25 updates, and leave the two emitters alone.
  fx_spawn_ambient_fade(3, 0xFF000000);
  for (int i = 0; i < 100 && fx_ambient_fade_active(); i++) dlist_update();
  EXPECT_EQ(fx_ambient_fade_active(), 0);
  EXPECT_TRUE(alive(a, a->generation));
  EXPECT_TRUE(alive(b, b->generation));
  EXPECT_EQ(fx_ambient_count(), 2);
  fx_remove(a);
  fx_remove(b);
}

TEST_F(fx_test, CameraParticlesStayInTheirBoxAfterACutAndTheCountIsClamped) {
  for (int row : {0, 1}) {
    // 900 is cut to 500 and, below, -4 is raised to 0. The field stays in use at 0, since 300 is
    // set afterwards without a new spawn.
    fx_spawn_camera_particles(900, row);
    EXPECT_EQ(fx_camera_particle_count(), 500);
    fx_set_camera_particle_count(-4);
    EXPECT_EQ(fx_camera_particle_count(), 0);
    fx_set_camera_particle_count(300);
    EXPECT_EQ(fx_camera_particle_count(), 300);
    dlist_update();
    // A jump of hundreds of units in one frame: a single update must bring all the particles into
    // the box at the new place.
    const pose cut{{400, -30, 250}, {0.4f, 2.0f, 0}};
    gfx_set_camera_pose(&cut, camera_id{0});
    dlist_update();
    g_fx.prims.clear();
    g_fx.lines.clear();
    draw_screen(0);
    // The box centre lies 3 units from the camera along its view, with the yaw turned by
    // 0.37088248. Pitch 0.4 leaves 3 * cos 0.4 = 2.763 for the horizontal part and raises y by 3 *
    // sin 0.4 = 1.168, to -28.832.
    const vec3 centre{cut.pos.x - 3 * std::sin(cut.rot.y + 0.37088248f) * std::cos(cut.rot.x),
                      cut.pos.y + 3 * std::sin(cut.rot.x),
                      cut.pos.z - 3 * std::cos(cut.rot.y + 0.37088248f) * std::cos(cut.rot.x)};
    std::vector<vec3> points;
    // Particles may be drawn as primitives or as lines, so both lists are gathered. 300 points in
    // all means one for each particle.
    for (const fx_prim &p : g_fx.prims) points.push_back(p.p);
    for (auto &l : g_fx.lines) points.push_back(l.second);
    ASSERT_EQ(points.size(), 300u) << row;
    for (const vec3 &p : points) {
      EXPECT_LE(std::fabs(p.x - centre.x), 1.2f + 1e-3f);
      EXPECT_LE(std::fabs(p.y - centre.y), 1.2f + 1e-3f);
      EXPECT_LE(std::fabs(p.z - centre.z), 1.2f + 1e-3f);
    }
    // The camera goes back so that the second row starts from the same place and makes the same
    // jump.
    const pose back{{0, 0, -10}, {0, 0, 0}};
    gfx_set_camera_pose(&back, camera_id{0});
  }
  // The second spawn refilled the one field.
  int fields = 0;
  // The field is told apart by its free function; two spawns must leave just one such object.
  for (display_object *o : objects()) fields += o->free != nullptr;
  EXPECT_EQ(fields, 1);
}

}  // namespace

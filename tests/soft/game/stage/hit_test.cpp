// Collision against a small scene: a floor, a ledge, boxes (one turned), hit shapes.
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "stage/hit.h"
#include "stage/projectile.h"
#include "tools/datakit/hit_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Each test gets a fresh scene of meshes and adds its own shapes. Objects, cameras and shape nodes
// live in shared pools, which SetUp empties.
class hit_scene : public ::testing::Test {
protected:
  // Holds the mesh file for the whole test, since several objects are bound from it and one test
  // binds again later.
  std::vector<uint8_t> file;
  display_object *floor = nullptr, *ledge = nullptr, *box = nullptr, *far_box = nullptr, *turned = nullptr,
                 *target = nullptr;

  void SetUp() override {
    mtx_init_dispatch();
    dlist_init();
    gfx_init_cameras();
    hit_event_pool_reset();
    std::vector<kit_hit_mesh> meshes(5);
    meshes[0].handle = 1, meshes[0].tris = kit_floor_tris(-50, -50, 50, 50, 0), meshes[0].surface_kind = 12;
    meshes[0].hit_class = 0, meshes[0].ground_attribute = 7;
    // The ledge covers x 10 to 20 and z 0 to 10 at height 3. Its points are far from the object's
    // origin, so its centre is given explicitly.
    meshes[1].handle = 2, meshes[1].tris = kit_floor_tris(10, 0, 20, 10, 3), meshes[1].centre = {15, 3, 5};
    meshes[1].ground_attribute = 9;
    meshes[2].handle = 3, meshes[2].tris = kit_box_tris(1, 1, 1), meshes[2].surface_kind = 6;
    // Class 2 makes this box the target that enemy shots and player shots treat differently.
    meshes[3].handle = 4, meshes[3].tris = kit_box_tris(1, 1, 1), meshes[3].hit_class = 2, meshes[3].volume_mode = 1;
    meshes[4].handle = 5, meshes[4].tris = kit_box_tris(1, 1, 1);
    file = kit_hit_data(meshes);
    floor = mesh(1, {0, 0, 0});
    ledge = mesh(2, {0, 0, 0});
    box = mesh(3, {0, 1, -20});
    // Two objects share mesh 3 and differ in position alone, so each must keep its own hit state.
    far_box = mesh(3, {0, 1, -30});
    turned = mesh(5, {5, 1, -20});
    // An eighth of a turn about y, which points an edge of the box at the shooter instead of a
    // face.
    turned->rotation = {0, 0.7853982f, 0};
    target = mesh(4, {-5, 1, -20});
  }
  void TearDown() override { dlist_init(); }

  display_object *mesh(uint32_t handle, vec3 at) {
    display_object *d = dlist_create_object(nullptr, nullptr, nullptr);
    d->position = at;
    EXPECT_EQ(hit_bind_mesh_from(d, file.data(), file.size(), handle), 1);
    return d;
  }
  // An object without a mesh. No bind fills in its hit data, so hittable and the bounding radius
  // are set by hand, and the radius is chosen large enough to enclose the shapes added to it.
  static display_object *shapes(vec3 at, float radius) {
    display_object *d = dlist_create_object(nullptr, nullptr, nullptr);
    d->position = at;
    d->hit.hittable = 1;
    d->hit.bounding_radius = radius;
    return d;
  }
  // The centre is a world position, not an offset from the object; the tests pass the object's own
  // position again. Shapes last until the end of the frame, so an object needs them anew each
  // frame.
  static void sphere(display_object *d, vec3 c, float r, int cls, int joint = 1) {
    const vec3 zero{0, 0, 0};
    hit_event_add(d, &c, &zero, 1, 3, cls, 1, joint, &zero, r);
  }
  static void boxnode(display_object *d, vec3 c, vec3 half, vec3 rot, int cls, int joint = 2) {
    hit_event_add(d, &c, &rot, 0, 4, cls, 1, joint, &half, 0);
  }
  // The step is the whole path of the shot, not a direction: nothing beyond from + step can be
  // hit. Type 1 is a player's shot and type 2 an enemy's.
  static int shoot(vec3 from, vec3 step, vec3 *point, int type = 1, int weapon = 0) {
    uint8_t s = 0, c = 0, v = 0;
    return hit_sweep_test(nullptr, nullptr, &from, &step, weapon, type, 2, point, &s, &c, &v);
  }
};

TEST_F(hit_scene, a_shot_hits_the_nearest_mesh_and_registers_the_hit) {
  vec3 p{};
  const vec3 from{0, 1, 0}, step{0, 0, -40};
  uint8_t s = 0, c = 0, v = 0;
  ASSERT_EQ(hit_sweep_test(nullptr, nullptr, &from, &step, 3, 1, 2, &p, &s, &c, &v), 1);
  // The box is centred at z = -20 with half size 1, so its front face is at -19. The far box lies
  // within the 40 units too, but the nearest hit wins.
  EXPECT_NEAR(p.z, -19.0f, 1e-4);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(box->hit.hit_now, 1);
  EXPECT_EQ(far_box->hit.hit_now, 0);
  const hit_record &r = box->hit.record;
  // The record keeps the point relative to the object: -19 - (-20) = 1.
  EXPECT_NEAR(r.offset.z, 1.0f, 1e-4);
  // A mesh has no joints, so the record carries 255.
  EXPECT_EQ(r.joint, 255);
  EXPECT_EQ(r.shooter, 2);
  EXPECT_EQ(r.weapon, 3);
  EXPECT_EQ(r.shot_type, 1);
  EXPECT_FLOAT_EQ(r.shot.z, -40.0f);
  // Excluding the near box lets the shot reach the far one.
  EXPECT_EQ(hit_sweep_test(box, nullptr, &from, &step, 0, 1, 0, &p, nullptr, nullptr, nullptr), 1);
  EXPECT_NEAR(p.z, -29.0f, 1e-4);
  // Too short a step hits nothing.
  const vec3 short_step{0, 0, -10};
  EXPECT_EQ(shoot(from, short_step, &p), 0);
}

TEST_F(hit_scene, a_turned_box_is_struck_at_its_corner) {
  vec3 p{};
  ASSERT_EQ(shoot({5, 1, 0}, {0, 0, -40}, &p), 1);
  // The edge lies sqrt(2) = 1.4142 in front of the centre, at z = -18.586.
  EXPECT_NEAR(p.z, -20.0f + std::sqrt(2.0f), 1e-3);
  EXPECT_EQ(turned->hit.hit_now, 1);
}

TEST_F(hit_scene, alert_volumes_and_class_rules) {
  display_object *enemy = shapes({0, 1, -10}, 3);
  sphere(enemy, {0, 1, -10}, 2, hit_class_alert);
  vec3 p{};
  // Weapon 2 passes the alert volume without a trace; weapon 0 sets the alert. Both fly on.
  EXPECT_EQ(shoot({0, 1, 0}, {0, 0, -15}, &p, 1, 2), 0);
  EXPECT_EQ(enemy->hit.alert, 0);
  EXPECT_EQ(shoot({0, 1, 0}, {0, 0, -15}, &p, 1, 0), 0);
  EXPECT_EQ(enemy->hit.alert, 1);
  // A class-5 shape stops enemy shots but never the players' or a ray.
  display_object *shield = shapes({0, 1, -5}, 3);
  sphere(shield, {0, 1, -5}, 1, hit_class_no_player_shots);
  EXPECT_EQ(shoot({0, 1, 0}, {0, 0, -8}, &p, 1), 0);
  EXPECT_EQ(shoot({0, 1, 0}, {0, 0, -8}, &p, 2), 1);
  // The point is the centre of the shape, not where the shot enters the sphere at z = -4.
  EXPECT_FLOAT_EQ(p.z, -5.0f);
  const vec3 from{0, 1, 0}, dir{0, 0, -1};
  EXPECT_EQ(hit_ray_cast(&from, &dir, &p), 1);
  EXPECT_FLOAT_EQ(p.z, -10.0f);  // the alert volume's centre, not the shield
}

TEST_F(hit_scene, an_enemy_shot_stops_at_an_enemy_side_target_without_registering) {
  vec3 p{};
  ASSERT_EQ(shoot({-5, 1, 0}, {0, 0, -40}, &p, 2), 1);
  EXPECT_NEAR(p.z, -19.0f, 1e-4);
  // The enemy's shot is stopped and gets its point, but leaves no mark on the target. The same
  // shot as type 1 does.
  EXPECT_EQ(target->hit.hit_now, 0);
  EXPECT_EQ(shoot({-5, 1, 0}, {0, 0, -40}, &p, 1), 1);
  EXPECT_EQ(target->hit.hit_now, 1);
}

TEST_F(hit_scene, a_box_node_reports_its_centre_even_when_entered_at_a_corner) {
  display_object *d = shapes({3, 1, -10}, 3);
  boxnode(d, {3, 1, -10}, {1, 1, 1}, {0, 0, 0}, 0, 7);
  vec3 p{};
  // The node spans x 2 to 4 and y 0 to 2, so (3.9, 1.9) is just inside and 4.1 just outside. The
  // reported x is 3, the centre, not 3.9.
  ASSERT_EQ(shoot({3.9f, 1.9f, 0}, {0, 0, -15}, &p), 1);
  EXPECT_FLOAT_EQ(p.x, 3.0f);
  EXPECT_FLOAT_EQ(p.z, -10.0f);
  EXPECT_EQ(d->hit.record.joint, 7);
  // Just outside the corner: no hit on the node (the shot goes on to nothing).
  EXPECT_EQ(shoot({4.1f, 1.9f, 0}, {0, 0, -15}, &p), 0);
}

TEST_F(hit_scene, ray_results_by_class) {
  vec3 p{};
  const vec3 up{0, 1, 0}, at_box{0, 1, 0}, at_target{-5, 1, 0}, dir{0, 0, -1};
  const vec3 sky{0, 1, 0};
  EXPECT_EQ(hit_ray_cast(&sky, &up, &p), 0);
  EXPECT_EQ(hit_ray_cast(&at_box, &dir, &p), 1);
  // The result tells the class apart: 0 for nothing, 1 for the ordinary box, 2 for the class 2
  // target.
  EXPECT_EQ(hit_ray_cast(&at_target, &dir, &p), 2);
}

TEST_F(hit_scene, the_segment_test_gives_the_surface_normal) {
  // From y = 1 down to -1, so the segment crosses the floor at 0.
  const vec3 from{0, 1, 0}, down{0, -2, 0};
  vec3 n{};
  uint8_t s = 0;
  ASSERT_EQ(hit_segment_test(nullptr, nullptr, &from, &down, &n, &s), 1);
  EXPECT_NEAR(n.y, 1.0f, 1e-5);
  EXPECT_EQ(s, 12);
  // The turned box's face normal comes back turned.
  const vec3 from2{5, 1, 0}, fwd{0, 0, -40};
  ASSERT_EQ(hit_segment_test(floor, nullptr, &from2, &fwd, &n, &s), 1);
  // Two faces meet at the edge that is struck, with x normals of opposite sign, so the absolute
  // value is compared: sqrt(0.5) = 0.7071.
  EXPECT_NEAR(std::fabs(n.x), std::sqrt(0.5f), 1e-3);
  EXPECT_EQ(floor->hit.hit_now + turned->hit.hit_now, 0);  // nothing registered
}

TEST_F(hit_scene, ground_probes_along_the_vertical_line) {
  float h = -1;
  uint8_t attr = 0;
  const vec3 above_floor{2, 0.4f, 2};
  ASSERT_EQ(hit_ground_probe(nullptr, &above_floor, &h, nullptr, nullptr, &attr, nullptr), 1);
  EXPECT_FLOAT_EQ(h, 0.0f);
  EXPECT_EQ(attr, 7);
  EXPECT_EQ(floor->hit.stood_now, 1);
  // The probe also looks a little above the point, so that a small step up still counts as ground.
  // 0.6 is too far and gives the floor at 0; the 0.4 of the next probe gives the ledge at 3.
  const vec3 under_ledge{15, 2.4f, 5};  // 0.6 below the ledge
  ASSERT_EQ(hit_ground_probe(nullptr, &under_ledge, &h, nullptr, nullptr, &attr, nullptr), 1);
  EXPECT_FLOAT_EQ(h, 0.0f);
  const vec3 near_ledge{15, 2.6f, 5};  // 0.4 below: within reach
  ASSERT_EQ(hit_ground_probe(nullptr, &near_ledge, &h, nullptr, nullptr, &attr, nullptr), 1);
  EXPECT_FLOAT_EQ(h, 3.0f);
  EXPECT_EQ(attr, 9);
  const vec3 deep{15, -5, 5};
  float pitch = 1, roll = 1;
  // Starts below both surfaces and still gets 3: the top probe returns the highest surface on the
  // line. Pitch and roll begin at 1 so that the zeros prove they were written.
  ASSERT_EQ(hit_top_probe(nullptr, &deep, &h, &pitch, &roll, nullptr, nullptr), 1);
  EXPECT_FLOAT_EQ(h, 3.0f);
  EXPECT_NEAR(pitch, 0.0f, 1e-5);
  EXPECT_NEAR(roll, 0.0f, 1e-5);
  // The smallest height on the whole line, also above the point and on a not-hittable mesh.
  const vec3 low{15, -1, 5};
  ledge->hit.hittable = 0;
  ASSERT_EQ(hit_ground_height(floor, &low, &h), 1);
  EXPECT_FLOAT_EQ(h, 3.0f);
  EXPECT_EQ(hit_ground_probe(floor, &near_ledge, &h, nullptr, nullptr, nullptr, nullptr), 0);
  // A failed probe sets the height to 0 and does not leave the 3 from the call before, so the
  // return value has to be checked.
  EXPECT_FLOAT_EQ(h, 0.0f);
}

TEST_F(hit_scene, line_of_sight_by_mode) {
  const pose cam{{0, 1, 0}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
  const vec3 behind_box{0, 1, -25}, clear{10, 1, -25};
  // Mode 0 ignores what is in between, mode 1 tests meshes, and mode 2 tests shapes as well.
  EXPECT_EQ(hit_line_of_sight(nullptr, &behind_box, 0, 0), 1);
  EXPECT_EQ(hit_line_of_sight(nullptr, &behind_box, 0, 1), 0);
  EXPECT_EQ(hit_line_of_sight(nullptr, &clear, 0, 1), 1);
  display_object *boss = shapes({10, 1, -24}, 3);
  // The line to the point passes 0.37 from this centre, inside the radius of 0.5, and clear of the
  // turned box.
  sphere(boss, {10, 1, -24}, 0.5f, 0, 4);
  EXPECT_EQ(hit_line_of_sight(boss, &clear, 3, 2), 0);  // its own shape of another joint
  EXPECT_EQ(hit_line_of_sight(boss, &clear, 4, 2), 1);  // the joint itself
  EXPECT_EQ(hit_line_of_sight(boss, &clear, 3, 1), 1);  // meshes only
}

TEST_F(hit_scene, flags_roll_over_and_shapes_last_one_frame) {
  display_object *d = shapes({0, 1, -10}, 3);
  sphere(d, {0, 1, -10}, 1, 0);
  vec3 p{};
  ASSERT_EQ(shoot({0, 1, 0}, {0, 0, -15}, &p), 1);
  EXPECT_FLOAT_EQ(p.z, -10.0f);
  hit_frame_end();
  // A hit is seen through hit_prev for exactly one frame after it was registered; the second
  // hit_frame_end clears it.
  EXPECT_EQ(d->hit.hit_prev, 1);
  EXPECT_EQ(d->hit.hit_now, 0);
  EXPECT_EQ(d->hit.hit_mode, 0);
  EXPECT_EQ(d->hit.events, nullptr);
  // The nodes return to the pool by themselves at the end of the frame, so nobody has to free
  // them.
  EXPECT_EQ(hit_event_free_count(), hit_event_count);
  hit_frame_end();
  EXPECT_EQ(d->hit.hit_prev, 0);
}

TEST_F(hit_scene, the_event_pool_runs_out_quietly) {
  display_object *d = shapes({0, 1, -10}, 3);
  for (int i = 0; i < hit_event_count; ++i) sphere(d, {0, 1, -10}, 1, 0);
  EXPECT_EQ(hit_event_free_count(), 0);
  display_object *late = shapes({0, 5, -10}, 3);
  sphere(late, {0, 5, -10}, 1, 0);
  // Without a free node the object stays in mode 0 with no list: the shape is missing for this
  // frame, and nothing reports it.
  EXPECT_EQ(late->hit.hit_mode, 0);
  EXPECT_EQ(late->hit.events, nullptr);
  // Freed nodes are taken again from the front of the array.
  hit_event_list_free(d);
  EXPECT_EQ(hit_event_free_count(), hit_event_count);
  hit_event *e = hit_event_alloc();
  EXPECT_EQ(e->in_use, 1);
}

TEST_F(hit_scene, an_unknown_model_leaves_the_object_unhittable) {
  display_object *d = dlist_create_object(nullptr, nullptr, nullptr);
  d->hit.hittable = 1;
  EXPECT_EQ(hit_bind_mesh_from(d, file.data(), file.size(), 99), 0);
  EXPECT_EQ(d->hit.hit_mode, 0);
  // The flag was 1 before the call. A failed bind clears it, so the object cannot be tested with
  // no shape behind it.
  EXPECT_EQ(d->hit.hittable, 0);
  EXPECT_EQ(hit_bind_mesh(d, 0x05000001u), 0);  // no pack loaded
}

TEST_F(hit_scene, non_finite_triangles_never_hit) {
  std::vector<kit_hit_mesh> bad(1);
  bad[0].handle = 9;
  bad[0].tris = {kit_tri{NAN, 0, 0, 1, NAN, 0, 0, 1, NAN}};
  // The large radius here and on the object below keeps a distance check from rejecting the mesh
  // early, so the triangles themselves are tested.
  bad[0].radius = 100;
  const std::vector<uint8_t> f = kit_hit_data(bad);
  display_object *d = dlist_create_object(nullptr, nullptr, nullptr);
  d->position = {0, 1, -3};
  ASSERT_EQ(hit_bind_mesh_from(d, f.data(), f.size(), 9), 1);
  d->hit.bounding_radius = 100;
  vec3 p{};
  const vec3 from{0, 1, 0}, step{0, 0, -10};
  EXPECT_EQ(hit_sweep_test(box, far_box, &from, &step, 0, 1, 0, &p, nullptr, nullptr, nullptr), 0);
  float h = 0;
  const vec3 at{0, 5, -3};
  // With the floor excluded, the broken mesh is what remains on this line. A NaN that got through
  // a comparison would show up as a hit.
  EXPECT_EQ(hit_ground_probe(floor, &at, &h, nullptr, nullptr, nullptr, nullptr), 0);
}

// Projectiles ------------------------------------------------------------------------------------

TEST(projectiles, the_pool_holds_512_and_ignores_bad_releases) {
  // The pool is shared by the tests and starts from slot 0 after a reset, which the next checks
  // depend on.
  proj_pool_reset();
  const vec3 p{1, 2, 3}, v{0, 0, -1};
  projectile *first = proj_alloc(1, 0, 4, &p, &v);
  EXPECT_EQ(first, &proj_pool()[0]);
  EXPECT_EQ(first->weapon, 4);
  EXPECT_FLOAT_EQ(first->position.y, 2.0f);
  std::vector<projectile *> taken{first};
  for (int i = 1; i < proj_count; ++i) taken.push_back(proj_alloc(1, 0, 0, &p, &v));
  EXPECT_EQ(proj_count_used(), proj_count);
  EXPECT_EQ(proj_alloc(1, 0, 0, &p, &v), nullptr);  // the 513th flies without a record
  proj_free(nullptr);
  proj_free(taken[5]);
  proj_free(taken[5]);  // twice: nothing more
  // Down by one and not by two: the second release of the same record is ignored.
  EXPECT_EQ(proj_count_used(), proj_count - 1);
  // The one free record is the one just released, so it must be the one handed out.
  EXPECT_EQ(proj_alloc(2, 1, 0, &p, &v), taken[5]);
  // The used list holds every record once.
  int n = 0;
  // A record linked twice by the double release would make this walk miscount or never end.
  for (const projectile *q = proj_used_first(); q; q = q->next) ++n;
  EXPECT_EQ(n, proj_count);
  proj_pool_reset();
  EXPECT_EQ(proj_count_used(), 0);
  EXPECT_EQ(proj_alloc(1, 0, 0, &p, &v), &proj_pool()[0]);
}

TEST(projectiles, impact_sounds_by_surface_kind) {
  struct row {
    // r is the random number that chooses among variants of a kind: kind 13 gives 93 and 94 for 1,
    // but 91 and 92 for 2. The single sound of a kind takes no such number.
    int kind, sound, r, near_sound, far_sound;
  };
  const row rows[] = {
      {6, 130, 0, 130, 131}, {9, 121, 2, 123, 127}, {24, 0, 3, 124, 128}, {10, 113, 1, 114, 118},
      {11, 107, 3, 107, 110}, {13, 91, 1, 93, 94},  {13, 91, 2, 91, 92},   {16, 99, 2, 103, 104},
      {3, 0, 1, 101, 102},   {17, 160, 0, 160, 161}, {18, 87, 0, 87, 88},  {23, 0, 0, 252, 253},
      {0, 0, 0, 0, 0},       {20, 0, 0, 0, 0},       {26, 0, 0, 0, 0},     {-1, 0, 0, 0, 0},
  };
  for (const row &r : rows) {
    EXPECT_EQ(hit_surface_sound_id(r.kind), r.sound) << r.kind;
    // Starts at -1 so that the 0 expected for kinds without a sound, -1 and 26 among them, proves
    // it was written.
    int far_sound = -1;
    EXPECT_EQ(hit_surface_sound_pair(r.kind, r.r, &far_sound), r.near_sound) << r.kind;
    EXPECT_EQ(far_sound, r.far_sound) << r.kind;
  }
}

}  // namespace

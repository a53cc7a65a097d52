// Enemy-set files: the loader against hand-made bytes and the kit's broken files; group spawn and
// cull following a scripted camera.
#include "actor_fixture.h"

#include "gfx/camera.h"
#include "platform/crt/rand.h"
#include "stage/enemy_set.h"
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/eset_kit.h"

#include <cstring>

namespace {

// Little-endian writers for the hand-made file.
struct bytes {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  // Writes the low byte first by shifting, so the file bytes do not depend on the byte order of
  // the machine running the test.
  void u16(uint16_t v) { u8(static_cast<uint8_t>(v)), u8(static_cast<uint8_t>(v >> 8)); }
  void u32(uint32_t v) { u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v >> 16)); }
  void f32(float f) {
    // The float's bit pattern is copied into an integer and then written like the other 32-bit
    // values, with no numeric conversion.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
};

TEST(enemy_set_file, hand_made_bytes_match_the_kit_and_decode_field_by_field) {
  // One path, one group of one placement, two path points, one path set.
  bytes h;
  h.u32(0x4D4E45), h.u32(1);
  // Each offset follows from the sizes before it: the header is 6 * 4 = 0x18 bytes, the group
  // table 12 more to 0x24, the placement 32 to 0x44, and two points of 24 bytes each end at 0x74.
  h.u32(0x74), h.u32(0x44), h.u32(0x24);  // path sets, points, placements
  h.u32(0x18);                             // group table of path 0
  h.u32(1), h.u16(0), h.u16(1), h.u32(0);  // group table: one record (count 1, first 0)
  // A wrong size here would shift each later section away from its offset in the header, so the
  // test stops at once.
  ASSERT_EQ(h.b.size(), 0x24u);
  // Two-byte fields are stored low byte first: 0x34, 0x12 is the wait value 0x1234, and 0x10, 0x00
  // is the duration 16.
  const uint8_t place[32] = {7, 21, 2, 0, 3, 5, 1, 0, 0x21, 0x04, 0x34, 0x12, 4, 0, 0, 1,
                             9, 1,  0, 1, 1, 9, 0, 0, 0x10, 0x00, 2,    0,    0, 0, 0, 0};
  h.b.insert(h.b.end(), place, place + 32);
  for (int i = 0; i < 2; ++i) {
    // Six zero bytes lead each point, then three 16-bit angles and three floats: 6 + 6 + 12 = 24
    // bytes.
    for (int k = 0; k < 6; ++k) h.u8(0);
    h.u16(static_cast<uint16_t>(2048 + 512 * i)), h.u16(0), h.u16(4094);
    h.f32(1.5f), h.f32(0), h.f32(-3.0f - static_cast<float>(i));
  }
  ASSERT_EQ(h.b.size(), 0x74u);
  h.u32(1), h.u32(8);
  h.u32(0);
  for (float f : {4.0f, 0.0f, -20.0f, 0.0f, 90.0f, 0.0f}) h.f32(f);

  // The same content is now described through the kit. Comparing its output with the hand-made
  // bytes checks the kit's writer, so the other tests can rely on it for their files.
  kit_enm e;
  kit_placement p;
  p.identity = 7, p.id = 21, p.model_entry = 2, p.category = kc_er, p.move = 3, p.act_no = 5, p.gp = 1;
  p.dir_flags = 0x21, p.dir_flags_e = 0x04, p.wait_value = 0x1234, p.delete_cond = 4, p.visible_waiting = 1;
  p.wait_type = 9, p.keep_angles = 1, p.sure_shot = 1, p.ground_flag = 1, p.buka = 9, p.duration = 16;
  p.path_count = 2;
  e.points = {{2048, 0, 4094, 1.5f, 0, -3.0f}, {2560, 0, 4094, 1.5f, 0, -4.0f}};
  kit_enm_add_group(e, 0, {p});
  e.path_sets = {{4, 0, -20, 0, 90, 0}};
  EXPECT_EQ(kit_enm_file(e), h.b);

  // The last argument is the number of entries in the model list. The placement's model entry 2
  // lies inside the 6 given here.
  ASSERT_EQ(enm_load_bytes_items("hand.enm", h.b.data(), h.b.size(), 6), 1);
  EXPECT_STREQ(enm_last_error(), "");
  EXPECT_EQ(enm_path_count(), 1);
  EXPECT_EQ(enm_group_count(0), 1);
  EXPECT_EQ(enm_placement_count(), 1u);
  EXPECT_EQ(enm_path_point_count(), 2u);
  EXPECT_EQ(enm_path_set_count(), 1);
  const enemy_placement *d = enm_group_entry(enm_group(0, 0), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->identity, 7);
  EXPECT_EQ(d->id, 21);
  EXPECT_EQ(d->model_entry, 2);
  EXPECT_EQ(d->act_no, 5);
  EXPECT_EQ(d->dir_flags, 0x21);
  EXPECT_EQ(d->dir_flags_e, 0x04);
  EXPECT_EQ(d->wait_value, 0x1234);
  EXPECT_EQ(d->delete_cond, 4);
  EXPECT_EQ(d->wait_type, 9);
  EXPECT_EQ(d->buka, 9);
  EXPECT_EQ(d->duration, 16);
  EXPECT_EQ(d->path_count, 2);
  const path_point *pt = enm_path_point(1);
  ASSERT_NE(pt, nullptr);
  // The second point: 2048 + 512 = 2560 for the first angle, and -3.0 - 1 = -4.0 for z.
  EXPECT_EQ(pt->ax, 2560);
  EXPECT_EQ(pt->az, 4094);
  EXPECT_FLOAT_EQ(pt->z, -4.0f);
  ASSERT_NE(enm_path_set(0), nullptr);
  EXPECT_FLOAT_EQ(enm_path_set(0)[4], 90.0f);
  // One past the end gives null at each level: the second path set, the second group of path 0,
  // and the second path.
  EXPECT_EQ(enm_path_set(1), nullptr);
  EXPECT_EQ(enm_group(0, 1), nullptr);
  EXPECT_EQ(enm_group(1, 0), nullptr);
}

// Entries of the kit's model list of an enemy-set file.
int kit_items_of(const std::string &file) {
  // The kit lists its sets without the extension, so it is added for the comparison. An unknown
  // file gives 0 entries, not an error.
  for (const auto &[name, items] : kit_default_esets())
    if (name + ".enm" == file) return static_cast<int>(items.size());
  return 0;
}

TEST(enemy_set_file, every_broken_variant_is_refused_and_named) {
  for (const kit_enm_variant &v : kit_broken_enm_variants()) {
    const std::vector<uint8_t> b = kit_broken_enm(v.name);
    const int ok = enm_load_bytes_items("broken.enm", b.data(), b.size(), kit_items_of("S3_enemy.enm"));
    // A variant with an empty field name is expected to load; otherwise the load must fail and the
    // error must be exactly that name.
    EXPECT_EQ(ok, v.field[0] == 0 ? 1 : 0) << v.name;
    EXPECT_STREQ(enm_last_error(), v.field) << v.name;
    if (!ok) {
      // After a refusal no data may remain reachable, so a caller cannot go on with half a file.
      EXPECT_EQ(enm_data_get(), nullptr) << v.name;
    }
  }
}

TEST(enemy_set_file, every_kit_file_loads) {
  for (const std::string &name : kit_enm_names()) {
    const std::vector<uint8_t> b = kit_enm_file(kit_stage_enm(name));
    EXPECT_EQ(enm_load_bytes_items(name.c_str(), b.data(), b.size(), kit_items_of(name)), 1)
        << name << ": " << enm_last_error();
    EXPECT_GE(enm_path_count(), 8) << name;
    // Each of the first eight paths needs at least one group, since the camera's marker 0 looks it
    // up.
    for (int p = 0; p < 8; ++p) EXPECT_NE(enm_group(p, 0), nullptr) << name << " path " << p;
  }
}

// A test fills e with placements, load() turns it into file bytes and loads them, and camera_at()
// then plays single frames of the camera. Groups must be added before load(), because later
// changes to e do not reach the loaded data.
class enemy_spawn : public actor_test {
protected:
  kit_enm e;
  // A member, so that the bytes outlive load() and last as long as the test.
  std::vector<uint8_t> file;

  void SetUp() override {
    actor_test::SetUp();
    gfx_init_cameras();
    const pose cam{};
    gfx_set_camera_pose(&cam, camera_id{0});  // looking down -z
    // A fixed seed makes the random choices during a spawn the same in each run.
    crt_srand(7);
  }
  // Leaves the area as if no camera had been seen yet. The ASSERT returns from this function
  // alone, so after a failed load the test body still goes on.
  void load() {
    file = kit_enm_file(e);
    ASSERT_EQ(enm_load_bytes_items("test.enm", file.data(), file.size(), 6), 1) << enm_last_error();
    // The load has stored its data pointer in the area block; it is saved here because clearing
    // the block would lose it.
    const uint8_t *data = actor_area()->data;
    *actor_area() = area_block{};
    actor_area()->data = data;
    // With -1 the first camera_at(0, 0) differs in both path and marker and so counts as a change.
    // Left at 0 it would look like no movement, and no group would spawn.
    actor_area()->path_id = actor_area()->marker_index = -1;
    actor_area()->distance = -1;
  }
  // A plain placement of an effect slot without behaviour at z (in front of the camera for z < 0).
  kit_placement plain(uint8_t id, float z, int category = kc_ef, int row = 1) {
    kit_placement p;
    // Identity and id are set alike; by_id() searches by the id, so each placement in a test needs
    // its own.
    p.identity = p.id = id;
    p.category = static_cast<uint8_t>(category);
    p.act_no = static_cast<uint8_t>(row);
    // The loader accepts 0xFF although the model list has just 6 entries.
    p.model_entry = 0xFF;
    // Appends one point to e and keeps its index, so plain() must be called for the same e that is
    // written later.
    p.first_point = kit_enm_add_points(e, 1, 0, 0, z, 0);
    return p;
  }
  // Plays one frame: it writes the script's camera state and syncs the area once, and spawning and
  // culling happen in that sync. Repeating a call with the same values is one more frame, not a
  // no-op. Distance 0 means that the marker is reached.
  static void camera_at(int path, int marker, float distance = 10.0f) {
    campath_state *s = campath_script_state();
    s->path_id = static_cast<int16_t>(path);
    s->marker_index = static_cast<int16_t>(marker);
    s->distance = distance;
    actor_area_sync();
  }
  // Looks at used slots only, so null means never spawned or already released. An actor pointer
  // taken earlier is not cleared by a release.
  static actor *by_id(int id) {
    for (int i = 0; i < actor_count; ++i)
      if (actor_get(i)->used && actor_get(i)->placement.id == id) return actor_get(i);
    return nullptr;
  }
};

TEST_F(enemy_spawn, player_count_groups) {
  std::vector<kit_placement> g;
  for (uint8_t i = 0; i < 3; ++i) {
    kit_placement p = plain(static_cast<uint8_t>(1 + i), -10);
    // A group of 3 stays away with three players and comes with four, while the fourth placement,
    // left at the default, comes in both cases.
    p.gp = 3;
    g.push_back(p);
  }
  kit_placement any = plain(9, -10);
  g.push_back(any);
  kit_enm_add_group(e, 0, g);
  load();
  player_set_count_playing(3);
  camera_at(0, 0);
  EXPECT_EQ(actor_used_count(), 1);
  actor_reset_all();
  // Loading again resets the area as well. Without that the same path and marker would not count
  // as a change, and nothing would spawn.
  load();
  player_set_count_playing(4);
  camera_at(0, 0);
  EXPECT_EQ(actor_used_count(), 4);
  const actor *a = by_id(1);
  ASSERT_NE(a, nullptr);
  // The spawn leaves an actor of this kind in its init state: its behaviour has not run yet.
  EXPECT_EQ(a->state, st_init);
  EXPECT_EQ(a->spawn_path_id, 0);
  EXPECT_EQ(a->work_size, 256);
  EXPECT_EQ(a->category_slot, -1);
  EXPECT_FLOAT_EQ(a->base.pos.z, -10.0f);
}

TEST_F(enemy_spawn, a_marker_change_alone_spawns_the_next_group_and_the_arrival_is_flagged) {
  kit_enm_add_group(e, 0, {plain(1, -10)});
  kit_enm_add_group(e, 0, {plain(2, -10), plain(3, -10)});
  load();
  camera_at(0, 0);
  EXPECT_EQ(actor_area()->path_changed, 1);
  EXPECT_EQ(actor_used_count(), 1);
  camera_at(0, 0, 0.0f);
  EXPECT_EQ(actor_area()->arrived, 1);
  camera_at(0, 0, 0.0f);
  // The arrival is an edge and lasts one frame; staying at distance 0 does not raise it again.
  EXPECT_EQ(actor_area()->arrived, 0);
  // Two syncs have passed since the spawn frame; both arrived at marker 0 without changing it.
  EXPECT_EQ(actor_area()->frames_since_change, 2);
  camera_at(0, 1);
  EXPECT_EQ(actor_area()->marker_changed, 1);
  EXPECT_EQ(actor_area()->path_changed, 0);
  EXPECT_EQ(actor_area()->frames_since_change, 0);
  // The first sight of the camera counts as a change too, so the move to marker 1 is the second.
  EXPECT_EQ(actor_area()->change_count, 2);
  EXPECT_NE(by_id(2), nullptr);
  EXPECT_NE(by_id(3), nullptr);
}

TEST_F(enemy_spawn, delete_conditions) {
  struct row {
    uint8_t cond;
    float z;        // base position: behind the camera for z > 0
    bool released;  // after the camera moved on with distance 0
  };
  const row rows[] = {
      {del_normal, -10, false}, {del_normal, 10, true}, {del_next, -10, true},   {del_notdel, 10, false},
      {del_next_arr, 10, true}, {del_move_last, 10, true}, {9, 10, false},
  };
  std::vector<kit_placement> g;
  // Ids run from 1 in row order: row index 4, del_next_arr, is id 5 below.
  uint8_t id = 1;
  for (const row &r : rows) {
    kit_placement p = plain(id++, r.z);
    p.delete_cond = r.cond;
    g.push_back(p);
  }
  kit_enm_add_group(e, 0, g);
  // The empty group gives marker 1 something to find, and spawns nothing that could blur the
  // count.
  kit_enm_add_group(e, 0, {});
  load();
  camera_at(0, 0);
  ASSERT_EQ(actor_used_count(), static_cast<int>(std::size(rows)));
  camera_at(0, 1, 5.0f);  // moved on, the next marker not yet reached
  EXPECT_NE(by_id(5), nullptr);  // NEXT_ARR keeps while the distance is not 0
  // The distance drops to 0 without a marker change; this frame releases what waited for the
  // arrival. Condition 9 is unknown and keeps its actor, even behind the camera.
  camera_at(0, 1, 0.0f);
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(by_id(static_cast<int>(i + 1)) == nullptr, rows[i].released) << "row " << i;
}

TEST_F(enemy_spawn, condition_six_ends_at_the_last_path_point) {
  kit_placement p = plain(1, -10);
  p.delete_cond = del_path_end;
  p.path_count = 3;
  p.first_point = kit_enm_add_points(e, 3, 0, 0, -10, -1);
  kit_enm_add_group(e, 0, {p});
  load();
  camera_at(0, 0);
  actor *a = by_id(1);
  ASSERT_NE(a, nullptr);
  // Of three points the last has index 2. Index 1 must keep the actor and 2 must release it, with
  // the camera standing still.
  a->path_index = 1;
  camera_at(0, 0);
  EXPECT_NE(by_id(1), nullptr);
  a->path_index = 2;
  camera_at(0, 0);
  EXPECT_EQ(by_id(1), nullptr);
}

TEST_F(enemy_spawn, a_now_soldier_on_screen_leaves_61_frames_after_the_camera_moved_on) {
  kit_placement p = plain(1, -10, kc_er, 0);
  p.delete_cond = del_now;
  kit_placement last = plain(2, -10, kc_er, 0);
  last.delete_cond = del_move_last;  // path mode 0, "er", one point: culled as NORMAL
  kit_enm_add_group(e, 0, {p, last});
  kit_enm_add_group(e, 0, {});
  load();
  camera_at(0, 0);
  ASSERT_NE(by_id(1), nullptr);
  // The condition is rewritten in the actor's copy of the placement while spawning, so what is
  // read here can differ from the file.
  EXPECT_EQ(by_id(2)->placement.delete_cond, del_normal);
  // Counted from the frame the camera moved on: kept for 60 frames, released in the 61st.
  for (int f = 1; f <= 61; ++f) {
    camera_at(0, 1);
    ASSERT_EQ(by_id(1) != nullptr, f < 61) << f;
  }
  EXPECT_NE(by_id(2), nullptr);  // in front of the camera
}

TEST_F(enemy_spawn, an_ep_placement_is_always_now_and_waiting_rules_release_early) {
  kit_placement ep = plain(1, -10, kc_ep, 1);
  ep.delete_cond = del_notdel;
  kit_placement w11 = plain(2, -10);
  w11.delete_cond = del_notdel;
  w11.wait_type = 11;
  kit_placement eo18 = plain(3, -10, kc_eo, 18);
  eo18.delete_cond = del_notdel;
  kit_enm_add_group(e, 0, {ep, w11, eo18});
  kit_enm_add_group(e, 0, {});
  load();
  camera_at(0, 0);
  ASSERT_NE(by_id(1), nullptr);
  // The file says del_notdel, but this category gets del_now at the spawn. Unlike the soldier of
  // the test above, it goes in the very frame the camera moves on, though it is in front of the
  // camera.
  EXPECT_EQ(by_id(1)->placement.delete_cond, del_now);
  camera_at(0, 1);
  EXPECT_EQ(by_id(1), nullptr);
  // Wait type 11 and row 18 of this category override del_notdel in the same way.
  EXPECT_EQ(by_id(2), nullptr);
  EXPECT_EQ(by_id(3), nullptr);
}

TEST_F(enemy_spawn, a_full_pool_stops_the_group) {
  // Takes all slots but two. Each is marked used by hand, so the next actor_alloc call moves on to
  // another one.
  for (int i = 0; i < actor_count - 2; ++i) actor_alloc()->used = 1;
  kit_enm_add_group(e, 0, {plain(1, -10), plain(2, -10), plain(3, -10)});
  load();
  camera_at(0, 0);
  EXPECT_EQ(actor_used_count(), actor_count);
  EXPECT_NE(by_id(1), nullptr);
  EXPECT_NE(by_id(2), nullptr);
  // The third placement is dropped without an error, and the two before it stay.
  EXPECT_EQ(by_id(3), nullptr);
}

TEST_F(enemy_spawn, a_missing_path_set_gives_the_zero_pose) {
  e.path_sets = {{4, 0, -20, 0, 90, 0}};
  kit_placement a = plain(1, -10);
  a.path_mode = 2;
  // In path mode 2 the count is an index into the path sets. 0 picks the one set there is, so z is
  // its -20 and not the -10 of the point plain() added; 1 is past the end, which leaves a zero
  // position and a null entry.
  a.path_count = 0;
  kit_placement b = plain(2, -10);
  b.path_mode = 2;
  b.path_count = 1;  // the count itself
  kit_enm_add_group(e, 0, {a, b});
  load();
  camera_at(0, 0);
  ASSERT_NE(by_id(1), nullptr);
  EXPECT_FLOAT_EQ(by_id(1)->base.pos.z, -20.0f);
  EXPECT_FLOAT_EQ(by_id(1)->base.rot.y, 90.0f);
  EXPECT_NE(by_id(1)->path_set_entry, nullptr);
  ASSERT_NE(by_id(2), nullptr);
  EXPECT_FLOAT_EQ(by_id(2)->base.pos.z, 0.0f);
  EXPECT_EQ(by_id(2)->path_set_entry, nullptr);
}

TEST_F(enemy_spawn, objects_by_category) {
  kit_placement eo = plain(1, -10, kc_eo, 7);
  eo.model_entry = ke_target01;
  kit_enm_add_group(e, 0, {plain(2, -10, kc_er, 0), eo, plain(3, -10, kc_ap, 0), plain(4, -10, 20, 0)});
  load();
  camera_at(0, 0);
  const actor *er = by_id(2);
  ASSERT_NE(er, nullptr);
  ASSERT_NE(er->display, nullptr);
  EXPECT_FLOAT_EQ(er->display->bias, 1.5f);
  EXPECT_EQ(er->display->list_id, dlist_id_no_fog);
  ASSERT_NE(er->shadow, nullptr);
  EXPECT_EQ(er->shadow->list_id, dlist_id_effects);
  EXPECT_FLOAT_EQ(er->shadow->bias, 10.0f);
  const actor *o = by_id(1);
  ASSERT_NE(o, nullptr);
  EXPECT_FLOAT_EQ(o->display->bias, 15.0f);
  // Category 20 has no display object; the gate ran its INIT in the spawn (it deletes itself).
  const actor *none = by_id(4);
  ASSERT_NE(none, nullptr);
  // An unknown category still takes an actor slot, so code that walks the actors has to expect a
  // null display.
  EXPECT_EQ(none->display, nullptr);
  const actor *gate = by_id(3);
  // Both outcomes are accepted: the actor is gone already, or it has left its init state.
  EXPECT_TRUE(gate == nullptr || gate->state != st_init);
}

TEST_F(enemy_spawn, direction_picks_stay_inside_their_groups) {
  actor *a = spawn(cat_er, 0);
  // 0x0A is 2 | 8, two plain directions to choose from; 0x40 is a single choice in the next group
  // of four bits.
  a->placement.dir_flags = 0x0A | 0x40;  // D, R; FL
  a->placement.dir_flags_e = 0;
  int seen_plain = 0;
  for (int i = 0; i < 64; ++i) {
    const int d = actor_pick_down_dirs(a);
    // Exactly one plain bit comes back, never both, while the group of 0x40 keeps its place in the
    // result. The third group stays 0 because dir_flags_e allows nothing.
    EXPECT_TRUE((d & 15) == 2 || (d & 15) == 8) << d;
    EXPECT_EQ(d & 0xF0, 0x40);
    EXPECT_EQ(d & 0xF00, 0);
    // Collects the picks by OR: 10 at the end means that 2 and 8 both came up in the 64 tries.
    seen_plain |= d & 15;
  }
  EXPECT_EQ(seen_plain, 10);  // both allowed plain directions come up
  const int down_e = actor_pick_down_e(a);
  EXPECT_TRUE(down_e == 2 || down_e == 8);
  EXPECT_EQ(actor_pick_down_f(a), 0x40);
  a->placement.dir_flags = 0;
  // With nothing allowed the result is -1 and not 0, so it must be tested before it is used as a
  // bit mask.
  EXPECT_EQ(actor_pick_down_e(a), -1);
  EXPECT_EQ(actor_pick_down_f(a), -1);
}

}  // namespace

// Boss parts on a hand-built joint chain, the life gauge, and the difficulty model.
#include "actor_fixture.h"

#include "core/settings.h"
#include "gfx/camera.h"
#include "gfx/load.h"
#include "gfx/object.h"
#include "gfx/prim2d.h"
#include "platform/crt/rand.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/hit.h"
#include "tests/soft/game/game/flow_setters.h"
#include "tools/datakit/hit_kit.h"

#include <cmath>
#include <cstring>

namespace {

// A model object of named joints (no type: broken models are not swapped).
struct joint_chain {
  // The members point at each other (object to joints, joint to def, def to entry), so a copy of
  // the struct would still refer to the source's arrays. Build it in place and leave it there.
  model_object object{};
  model_joint joints[4]{};
  joint_def defs[4]{};
  mt_joint_entry entries[4]{};
  // Holds at most four names, the size of the arrays; the loop has no bound check of its own. The
  // name pointers are stored as they come, so pass string literals or text that outlives the
  // chain.
  explicit joint_chain(std::initializer_list<const char *> names) {
    int i = 0;
    for (const char *n : names) {
      entries[i].model_name = n;
      defs[i].entry = &entries[i];
      joints[i].def = &defs[i];
      // A joint carries its own index in the upper bits of flags, and the place in the name list
      // decides it. Hit records name joints by that index.
      joints[i].flags = static_cast<uint32_t>(i) << joint_index_shift;
      joints[i].scale = 1.0f;
      // Each joint is linked from the one before it. The last one keeps the null next from its
      // initialiser, which ends the list.
      if (i > 0) joints[i - 1].next = &joints[i];
      ++i;
    }
    object.first_joint = &joints[0];
    // After the loop i is the number of names, 4 for the boss chain. A recorded joint index of 4
    // or more therefore lies past the model.
    object.flags = static_cast<uint32_t>(i) << obj_joint_count_shift;
  }
};

class boss_parts : public actor_test {
protected:
  // The order fixes the joint indices that hit() takes: N_rhand 0, N_maingun 1, N_trunkB 2, N_lleg
  // 3.
  joint_chain chain{"N_rhand", "N_maingun", "N_trunkB", "N_lleg"};
  actor *boss = nullptr;
  void SetUp() override {
    actor_test::SetUp();
    boss = spawn(cat_eo, 7);
    boss->model = &chain.object;
  }
  void TearDown() override {
    // The model is a member of this fixture, not something the actor owns, so it is detached
    // before the base class tears the actors down.
    boss->model = nullptr;
    actor_test::TearDown();
  }
  // Forges what the collision pass leaves behind for the next frame: hit_prev and the record, with
  // hit_now untouched. The hit stays in place until it is overwritten, so two parts_apply_hit
  // calls in a row both see it. The casts keep 255 intact, the joint value a hit on a mesh
  // carries.
  void hit(int joint, int weapon) {
    boss->display->hit.hit_prev = 1;
    boss->display->hit.record.joint = static_cast<uint8_t>(joint);
    boss->display->hit.record.weapon = static_cast<uint8_t>(weapon);
  }
};

TEST_F(boss_parts, the_sets_and_their_damages) {
  EXPECT_EQ(parts_get_base_hp(0), 10);
  EXPECT_EQ(parts_get_base_hp(19), 100);
  EXPECT_EQ(parts_get_base_hp(11), 3);
  EXPECT_EQ(parts_get_base_hp(21), 0);  // outside the table: an empty set
  const part_set *s4 = parts_set_get(4);
  // Damage depends on the set as well as the weapon: here set 4 takes 1 point from weapon 0 and 10
  // from weapon 13, and below set 0 takes 5 from weapon 14 and 10 from weapon 15.
  EXPECT_EQ(parts_hit_damage(s4, 0), 1);
  EXPECT_EQ(parts_hit_damage(s4, 13), 10);
  EXPECT_EQ(parts_hit_damage(parts_set_get(0), 14), 5);
  EXPECT_EQ(parts_hit_damage(parts_set_get(0), 15), 10);
  part_table *t = parts_table_build(0);
  EXPECT_EQ(t->count, 3);
  EXPECT_EQ(t->total_hp, 10);
  EXPECT_EQ(parts_body_hp_max(t), 10);
  EXPECT_EQ(parts_group_destroyed(t, 0), 0);
  // Group 7 reads as destroyed on a table that has just been built and has taken no hit, so a 1
  // from this call does not prove that something was broken.
  EXPECT_EQ(parts_group_destroyed(t, 7), 1);
  t = parts_table_build(10);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(parts_body_hp(t), 3);
}

TEST_F(boss_parts, a_blast_on_a_joint_of_no_part_takes_one_point_from_the_first_body_part) {
  part_table *t = parts_table_build(0);
  hit(3, 9);  // N_lleg, blast class
  model_joint *j = nullptr;
  int index = -1;
  vec3 p{};
  // The return value is 1 when the body lost points. The joint, its index and the position come
  // back through the pointers, which the later tests pass as null when they don't need them.
  EXPECT_EQ(parts_apply_hit(t, boss, &j, &index, &p), 1);
  EXPECT_EQ(j, &chain.joints[3]);
  EXPECT_EQ(index, 3);
  // The single point comes off both counters: body 10 to 9 and total 10 to 9.
  EXPECT_EQ(parts_body_hp(t), 9);
  EXPECT_EQ(t->total_hp, 9);
  EXPECT_EQ(boss->hit_cooldown, 2);  // one player
  hit(3, 0);  // an ordinary weapon there does nothing
  EXPECT_EQ(parts_apply_hit(t, boss, &j, &index, &p), 0);
  EXPECT_EQ(parts_body_hp(t), 9);
}

TEST_F(boss_parts, a_five_point_part_broken_by_ten_ends_at_zero) {
  part_table *t = parts_table_build(0);
  hit(0, 10);  // N_rhand with a blast: 10 points
  // Breaking a breakable part returns 0, the same value as a hit that did nothing. A caller that
  // must tell them apart has to look at the part's state.
  EXPECT_EQ(parts_apply_hit(t, boss, nullptr, nullptr, nullptr), 0);  // breakable
  // Ten points of damage exceed what the part has left; the counter stops at 0 instead of going
  // negative.
  EXPECT_EQ(t->state[0].hit_points, 0);
  EXPECT_EQ(t->state[0].destroyed, 1);
  EXPECT_EQ(parts_group_destroyed(t, 0), 1);
  EXPECT_EQ(parts_group_destroyed(t, 1), 0);
  // A destroyed part takes no more hits: the blast moves on to the body.
  EXPECT_EQ(parts_apply_hit(t, boss, nullptr, nullptr, nullptr), 1);
  // The forged hit from above is applied a second time. Joint 0 no longer has a living part, so
  // the blast counts as one on no part and costs the body 1 point, not 10.
  EXPECT_EQ(parts_body_hp(t), 9);
}

TEST_F(boss_parts, the_core_zeroes_the_body) {
  // Static storage keeps the rows valid after the test body ends, because the table holds on to
  // the pointer. The row with the null name closes the list and is not part of the count of 2 set
  // below.
  static const part_def defs[] = {
      {1, 0, part_core, 1.0f, "N_maingun", 0, 0, 0, 1.0f, 1, 0, 1, -1},
      {10, 0, part_body, 1.0f, "N_trunkB", 0, 0, 0, 1.0f, 1, 0, 1, -1},
      {0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  // A regular table is built first so that the fields not set here hold valid values; then parts,
  // count and state are replaced together. State entry i belongs to definition i, so the order
  // core, body must match in both.
  part_table *t = parts_table_build(0);
  t->parts = defs;
  t->count = 2;
  t->state[0] = {1, 1, 0, 0, part_core, 0, nullptr};
  t->state[1] = {10, 10, 0, 0, part_body, 0, nullptr};
  hit(1, 0);
  // Weapon 0 takes 1 point, which is all the core has. Its fall takes the body from 10 to 0 in the
  // same call, and the result is 1 as for a body hit.
  EXPECT_EQ(parts_apply_hit(t, boss, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(parts_core_destroyed(t), 1);
  EXPECT_EQ(parts_body_hp(t), 0);
}

TEST_F(boss_parts, a_joint_index_past_the_model_is_no_joint) {
  part_table *t = parts_table_build(0);
  hit(255, 0);
  // Starts as a valid joint so that the null expected below proves the call wrote it.
  model_joint *j = &chain.joints[0];
  int damage = 0;
  // parts_hit_info reports a hit even without a joint: it returns 1, a null joint and the weapon's
  // damage. parts_hit_info_any refuses the same hit, and parts_apply_hit takes nothing for it.
  EXPECT_EQ(parts_hit_info(boss, parts_set_get(0), &j, nullptr, &damage, nullptr), 1);
  EXPECT_EQ(j, nullptr);
  EXPECT_EQ(damage, 1);
  EXPECT_EQ(parts_hit_info_any(boss, parts_set_get(0), &j, nullptr, &damage, nullptr), 0);
  EXPECT_EQ(parts_apply_hit(t, boss, &j, nullptr, nullptr), 0);
  hit(1, 0);
  EXPECT_EQ(parts_hit_info_any(boss, parts_set_get(0), &j, nullptr, &damage, nullptr), 1);
  EXPECT_EQ(j, &chain.joints[1]);
  // With hit_prev cleared the record still names joint 1, yet there is no hit: the flag decides,
  // not the record.
  boss->display->hit.hit_prev = 0;
  EXPECT_EQ(parts_hit_info(boss, parts_set_get(0), &j, nullptr, &damage, nullptr), 0);
}

TEST_F(boss_parts, cooldown_and_marker_scale_by_player_count) {
  // Indexed by the number of players: none gives 0 frames, otherwise it is one more than the
  // count, so 4 players give 5.
  const uint8_t frames[5] = {0, 2, 3, 4, 5};
  for (int n = 0; n <= 4; ++n) {
    player_set_count_playing(n);
    parts_hit_cooldown_start(boss);
    EXPECT_EQ(boss->hit_cooldown, frames[n]);
  }
  // The marker finds its joint by name when it is created, here index 2 of the chain. A name the
  // model lacks gives null and no object.
  display_object *m = parts_marker_create("N_trunkB", boss, 0, 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(parts_marker_create("N_none", boss, 0, 0, 0), nullptr);
  parts_marker_set_size(m, 2.0f);
  player_set_count_playing(4);
  m->update(m);
  // Four players shrink the marker to 0.8 of its size: 2.0 becomes 1.6. Each update writes the
  // joint's scale afresh from the size, so going back to one player gives 2.0 again and nothing
  // accumulates.
  EXPECT_FLOAT_EQ(chain.joints[2].scale, 1.6f);
  player_set_count_playing(1);
  m->update(m);
  EXPECT_FLOAT_EQ(chain.joints[2].scale, 2.0f);
  // The actor record reused for another placement ends the marker.
  boss->placement.identity = 99;
  // A result of 1 from update tells that the marker has ended. Identity is compared because the
  // actor pointer itself stays valid when the record is reused.
  EXPECT_EQ(m->update(m), 1);
}

TEST_F(boss_parts, marker_sprites_by_quadrant_with_the_point_kept_on_screen) {
  // With -1 the position decides, and the suffix points away from the corner: small x and y give
  // DR, large x and y give UL. The middle of the lower area has no suffix.
  EXPECT_STREQ(parts_marker_sprite(-1, 10, 10), "ZL_WEEKPOINTDR");
  EXPECT_STREQ(parts_marker_sprite(-1, 330, 10), "ZL_WEEKPOINTDL");
  EXPECT_STREQ(parts_marker_sprite(-1, 10, 300), "ZL_WEEKPOINT");
  EXPECT_STREQ(parts_marker_sprite(-1, 650, 300), "ZL_WEEKPOINT");
  EXPECT_STREQ(parts_marker_sprite(-1, 970, 470), "ZL_WEEKPOINTUL");
  EXPECT_STREQ(parts_marker_sprite(-1, -50, 300), "ZL_WEEKPOINT");  // clamped, not a negative index
  // Both coordinates are clamped first: 5000 falls in the right column and -9 in the top row,
  // which gives DL as at (330, 10).
  EXPECT_STREQ(parts_marker_sprite(-1, 5000, -9), "ZL_WEEKPOINTDL");
  EXPECT_STREQ(parts_marker_sprite(2, 10, 10), "ZL_WEEKPOINTDR");
  // Index 4 is past the fixed choices and gives null, so the result must be checked before it is
  // drawn.
  EXPECT_EQ(parts_marker_sprite(4, 10, 10), nullptr);
}

TEST_F(boss_parts, the_gauge_stays_below_y_60_and_draws_while_shown) {
  gfx_init_cameras();
  const pose cam{};
  gfx_set_camera_pose(&cam, camera_id{0});
  // The camera sits at the origin looking down -z, so 30 up at a depth of 10 projects well past
  // the top edge, and the gauge has to be held at y 60.
  boss->base.pos = {0, 30, -10};  // far above the view
  boss->hit_points = 40;
  display_object *g = parts_gauge_create(boss, nullptr, 0, 0, 0, 80, "BOSS");
  ASSERT_NE(g, nullptr);
  // The queue is not emptied between the updates below, so each check compares with this starting
  // count and not with zero.
  const int before = prim2d_get_queue()->vertex_count;
  g->update(g);
  int x = 0, y = 0;
  // The first update places the gauge even though it draws nothing, so its screen position is
  // available before the first hit.
  ASSERT_EQ(parts_gauge_screen(g, &x, &y), 1);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(prim2d_get_queue()->vertex_count, before);  // not shown before a hit
  parts_gauge_hit(g);
  g->update(g);
  EXPECT_EQ(prim2d_get_queue()->vertex_count, before + 12);  // background and bar
  parts_gauge_disable(g);
  parts_gauge_hit(g);
  g->update(g);
  // Still 12 in total, so the third update added nothing: once disabled, a later hit no longer
  // brings the gauge back.
  EXPECT_EQ(prim2d_get_queue()->vertex_count, before + 12);
}

// Difficulty ---------------------------------------------------------------------------------

class difficulty : public actor_test {
protected:
  // Pressure, player flags and lives live outside the fixture and would carry over from one test
  // to the next, so each test starts from the same values: difficulty 3, nobody continuing or
  // injured, each gun on screen, no arrival.
  void SetUp() override {
    actor_test::SetUp();
    cfg_get_game_options()[kOptDifficulty] = 3;
    diff_reset();
    player_set_continuing(0);
    for (int i = 0; i < 4; ++i) {
      player_set_gun_offscreen(i, 0);
      hud_set_injury_active(i, 0);
      player_get_slot(i)->lives = 3;  // past the first-stage grace of a last life
    }
    actor_area()->arrived = 0;
  }
};

TEST_F(difficulty, the_pressure_stays_within_the_stage_cap) {
  // Stage id 0 has cap 1.0.
  for (int i = 0; i < 5; ++i) {
    // The flag is raised before each update, so five arrivals are counted. Even at 0.8 apiece they
    // would sum to 4.0; the cap holds the pressure at 1.0.
    actor_area()->arrived = 1;
    diff_pressure_update();
  }
  EXPECT_FLOAT_EQ(diff_pressure(), 1.0f);
  float speed = 0, level = 0, boss = 0;
  diff_bullet_speed(&speed);
  diff_base_level(&level);
  diff_boss_value(&boss);
  // An upper bound, not an equality. The second term is 1.0 * 130 * 0.01 * 0.9 = 1.17, and 1e-5
  // leaves room for float rounding.
  EXPECT_LE(speed, (diff_table_value(diff_level_up, 3) + 10) * 0.01f * 1.0f + 1.0f * (120 + 10) * 0.01f * 0.9f + 1e-5f);
  // Worked out: 165 * 0.45 = 74.25, plus 10 is 84.25, times 0.01 and 2.0 gives 1.685.
  EXPECT_FLOAT_EQ(level, (165 * 0.45f + 10) * 0.01f * 2.0f);
  EXPECT_FLOAT_EQ(boss, 1.0f);
  EXPECT_EQ(diff_boss_level_index(), 4);
  EXPECT_FLOAT_EQ(diff_stage_cap(1), 32.0f);
  EXPECT_FLOAT_EQ(diff_stage_cap(20), 1.0f);  // the 21st cap reads 1, not 0
  // A negative stage also reads 1.0 instead of indexing before the table.
  EXPECT_FLOAT_EQ(diff_stage_cap(-3), 1.0f);
}

TEST_F(difficulty, arrivals_add_by_player_count) {
  // Indexed by player count; entry 0 is not read, as the loop starts at 1.
  const float add[5] = {1.0f, 0.8f, 1.0f, 1.0f, 1.2f};
  for (int n = 1; n <= 4; ++n) {
    player_set_count_playing(n);
    diff_set_pressure(0.0f);
    actor_area()->arrived = 1;
    diff_pressure_update();
    // The cap of 1.0 hides the 1.2 of four players, hence the fmin. One player's 0.8 is the sole
    // step seen below the cap.
    EXPECT_FLOAT_EQ(diff_pressure(), std::fmin(add[n], 1.0f)) << n;
  }
}

TEST_F(difficulty, a_continue_drops_the_pressure_once) {
  diff_set_pressure(1.0f);
  player_set_continuing(1);
  diff_pressure_update();
  EXPECT_FLOAT_EQ(diff_pressure(), 0.05f);
  diff_pressure_update();
  EXPECT_FLOAT_EQ(diff_pressure(), 0.05f);
  player_set_continuing(0);
  // This update with the flag down re-arms the drop. Without it the second continue would count as
  // the first one still going on.
  diff_pressure_update();
  player_set_count_playing(2);
  player_set_continuing(1);
  diff_set_pressure(1.0f);
  diff_pressure_update();
  // The drop depends on the player count: from the same 1.0, two players are left with 0.2 where
  // the first part ended at 0.05.
  EXPECT_FLOAT_EQ(diff_pressure(), 0.2f);
}

TEST_F(difficulty, an_injury_halves_the_pressure_once_from_one_on) {
  player_set_count_playing(2);
  diff_set_pressure(0.8f);
  hud_set_injury_active(1, 1);
  diff_pressure_update();
  // An injury at 0.8 changes nothing and does not use up the latch either: the next update, at
  // 1.0, still halves to 0.5.
  EXPECT_FLOAT_EQ(diff_pressure(), 0.8f);  // below 1.0
  diff_set_pressure(1.0f);
  diff_pressure_update();
  EXPECT_FLOAT_EQ(diff_pressure(), 0.5f);
  diff_set_pressure(1.0f);
  diff_pressure_update();
  EXPECT_FLOAT_EQ(diff_pressure(), 1.0f);  // latched
}

TEST_F(difficulty, a_gun_off_screen_for_ten_frames_is_the_likely_target) {
  player_set_count_playing(2);
  rnd_seed(99);
  int picked[2] = {0, 0};
  for (int trial = 0; trial < 300; ++trial) {
    // Starts each trial afresh. After 300 trials of ten calls the counter below reads 10, not
    // 3000.
    diff_pressure_stage_reset();
    player_set_gun_offscreen(1, 1);
    int who = -1;
    // Each call both advances the off-screen counter and picks a target; the pick of the tenth
    // call is the one that counts.
    for (int f = 0; f < 10; ++f) who = diff_target_by_score();
    ASSERT_TRUE(who == 0 || who == 1);
    ++picked[who];
  }
  EXPECT_EQ(diff_gun_off_counter(1), 10);
  // Out of 300 trials player 1 needs at least 201: 201 > 2 * 99 holds, 200 > 2 * 100 does not.
  EXPECT_GT(picked[1], 2 * picked[0]);
  player_set_count_playing(0);
  // Without players the result is -1, so it must be checked before it is used as an index.
  EXPECT_EQ(diff_target_by_score(), -1);
}

TEST_F(difficulty, four_players_at_difficulty_7_scale_the_hit_chance_by_1_1_twice) {
  cfg_get_game_options()[kOptDifficulty] = 7;
  player_set_count_playing(4);
  diff_set_pressure(0.0f);
  // The value is a scale that can exceed 1: 1.75 * 1.1 * 1.1 = 2.1175 for four players, and 1.75 *
  // 0.95 * 0.9 = 1.49625 for one.
  EXPECT_NEAR(diff_hit_chance(), 1.0f * (165 + 10) * 0.01f * 1.1f * 1.1f, 1e-4);
  player_set_count_playing(1);
  EXPECT_NEAR(diff_hit_chance(), 1.0f * (165 + 10) * 0.01f * 0.95f * 0.9f, 1e-4);
}

TEST_F(difficulty, stage_reset_scales_the_pressure) {
  diff_set_pressure(1.0f);
  diff_pressure_stage_reset();
  EXPECT_FLOAT_EQ(diff_pressure(), 0.2f);
}

TEST_F(difficulty, weights_and_records_follow_the_players) {
  player_set_count_playing(2);
  diff_player_join(0);
  diff_player_join(1);
  // Both players are counted for the same 30 frames, so each has 30 of 60, a time share of 0.5.
  for (int f = 0; f < 30; ++f) diff_player_frame();
  actor *a = spawn(cat_er, 0);
  a->last_hitter = 1;
  for (int k = 0; k < 3; ++k) diff_count_kill(a);
  // The shares and weights are read after this call, once the frames and kills are in.
  diff_area_changed();
  // The pointers refer to the live records: the checks after the continue read the new values
  // through them.
  const diff_target_record *r0 = diff_record(0), *r1 = diff_record(1), *r2 = diff_record(2);
  EXPECT_EQ(r1->kills[2], 3);
  EXPECT_FLOAT_EQ(r0->time_share, 0.5f);
  EXPECT_FLOAT_EQ(r1->kill_share, 1.0f);
  // Time share counts for 0.2 and kill share for 0.8: 0.5 * 0.2 + 1.0 * 0.8 = 0.9.
  EXPECT_FLOAT_EQ(r1->weight, 0.5f * 0.2f + 0.8f);
  EXPECT_FLOAT_EQ(r2->kill_share, 0.5f);  // not playing with two players
  diff_player_continue(1);
  EXPECT_EQ(r1->continues, 1);
  EXPECT_EQ(r1->kills[2], 0);
  diff_player_frame();
  // One frame has passed since the continue. The limit is exclusive: 1 is within 2 but not within
  // 1. Player 0 never continued, so even 100 frames give 0.
  EXPECT_EQ(diff_continued_within(1, 2), 1);
  EXPECT_EQ(diff_continued_within(1, 1), 0);
  EXPECT_EQ(diff_continued_within(0, 100), 0);
}

TEST_F(difficulty, a_living_soldier_of_row_15_withdraws_every_hit) {
  player_set_count_playing(1);
  diff_set_pressure(1.0f);
  actor *shooter = spawn(cat_er, 0);
  shooter->world_pos = {100, 0, 100};  // far from the camera
  int hits = 0;
  for (int i = 0; i < 200; ++i) {
    int p = -1, h = 0;
    diff_pick_target_hit(shooter, &p, &h);
    EXPECT_EQ(p, 0);
    hits += h;
  }
  // The control for the second half: the same shooter does land hits before the guard appears, so
  // the zero below is the guard's doing.
  EXPECT_GT(hits, 0);
  actor *guard = spawn(cat_er, 15);
  // The guard is put into its main state by hand; spawning alone does not run it there.
  guard->state = st_main;
  hits = 0;
  for (int i = 0; i < 200; ++i) {
    int p = -1, h = 0;
    diff_pick_target_hit(shooter, &p, &h);
    hits += h;
  }
  EXPECT_EQ(hits, 0);
}

}  // namespace

namespace {

// The actor pass on a collision mesh: a ground-following actor stands on a ramp.
TEST_F(difficulty, a_ground_following_actor_stands_on_a_ramp_mesh) {
  std::vector<kit_hit_mesh> meshes(1);
  meshes[0].handle = 1;
  // Two triangles of the plane y = z / 2, from -5 at z = -10 to 5 at z = 10. At z = 2 the ground
  // is 1.0, and the slope is atan(0.5).
  meshes[0].tris = {kit_tri{-10, -5, -10, -10, 5, 10, 10, 5, 10}, kit_tri{-10, -5, -10, 10, 5, 10, 10, -5, -10}};
  meshes[0].surface_kind = 14;
  const std::vector<uint8_t> file = kit_hit_data(meshes);
  display_object *ramp = dlist_create_object(nullptr, nullptr, nullptr);
  ASSERT_EQ(hit_bind_mesh_from(ramp, file.data(), file.size(), 1), 1);
  actor *a = spawn(cat_er, 0);
  a->placement.ground_flag = 1;
  a->base.pos = {0, 3, 2};
  actor_pose_update(a);
  EXPECT_NEAR(a->world_pos.y, 1.0f, 1e-4);
  // The absolute value leaves the sign convention of the pitch open; the roll must be 0 because
  // the ramp does not change along x.
  EXPECT_NEAR(std::fabs(a->slope[0]), std::atan(0.5f), 1e-4);
  EXPECT_NEAR(a->slope[1], 0.0f, 1e-4);
  EXPECT_EQ(a->ground_material, 14);
  EXPECT_EQ(ramp->hit.stood_now, 1);
  // Its own display object is never its ground.
  a->base.pos = {0, 3, 2};
  ramp->hit.stood_now = 0;
  a->display = ramp;
  actor_pose_update(a);
  EXPECT_FLOAT_EQ(a->world_pos.y, 3.0f);
  // The ramp was lent to the actor for this check, so it is taken back before the fixture tears
  // down.
  a->display = nullptr;
}

}  // namespace

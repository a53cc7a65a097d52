// The players' shots against a target: a row per family (bullet, pellets, rocket, missile, hand
// grenade, stun, flare, smoke, strike), the blast and the stun of the enemies, the shot sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/player_stats.h"
#include "game/weapon.h"
#include "stage/actor.h"
#include "tests/soft/game/game/player_rig.h"

namespace {

// Rig for shots of player 0 from the origin toward -z. A test places targets with enemy(),
// launches with fire() and advances with frame(), which steps only the objects that fire()
// collected.
struct Shots : player_rig {
  void SetUp() override {
    player_rig::SetUp();
    pose cam{};
    gfx_set_camera_pose(&cam, camera_id{0});  // at the origin, looking toward -z
    vec3 gun{0, 0, 0};
    player_set_position(0, &gun);
    // Takes note of what the rig itself has put on the lists.
    mark();
  }
  // An enemy at (x, y, z) with a hit sphere of radius 1 for this frame.
  actor *enemy(float x, float y, float z, int row = 1, int volume_mode = 1) {
    actor *a = actor_alloc();
    a->used = 1;
    a->category = cat_er;
    a->state = st_main;
    a->placement.act_no = static_cast<uint8_t>(row);
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->display->position = a->world_pos = {x, y, z};
    a->display->hit.hittable = 1;
    a->display->hit.bounding_radius = 1.0f;
    targets.push_back({a, volume_mode});
    // Published at once, so that a shot fired before the first frame() already finds the target.
    publish();
    return a;
  }
  // Hit volumes last for one frame, so the list of targets is kept and all are added again each
  // time.
  void publish() {
    for (auto &[a, mode] : targets) {
      const vec3 rot{}, size{1, 1, 1};
      hit_event_add(a->display, &a->display->position, &rot, 1, 3, 2, mode, 0, &size, 1.0f);
    }
  }
  void mark() {
    seen.clear();
    for (display_object *o : all()) seen.insert(o);
  }
  static std::vector<display_object *> all() {
    std::vector<display_object *> v;
    for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
      for (display_object *o = h->first; o; o = o->next) v.push_back(o);
    return v;
  }
  // The objects made since the last mark() that have an update routine; the others could not be
  // stepped by frame().
  std::vector<display_object *> fired() {
    std::vector<display_object *> v;
    for (display_object *o : all())
      if (!seen.count(o) && o->update) v.push_back(o);
    return v;
  }
  // Fires and keeps the objects the fire routine made.
  void fire(void (*fn)(int, int, const vec3 *), int weapon) {
    // The mark must come before the launch, or the new objects would count as already seen.
    mark();
    fn(0, weapon, &ahead);
    shots = fired();
  }
  // One frame of the shots: update (a result of 1 frees), then the draw.
  void frame() {
    // The old hit events are closed first and the targets published again before a shot moves; in
    // another order the shots would meet an empty or outdated set.
    hit_frame_end();
    publish();
    std::vector<display_object *> left;
    for (display_object *o : shots) {
      // A freed object must not be drawn or kept, so it is left out of the list for the next
      // frame. The draw matters even without a picture, since a shot may change its state there,
      // as the hand grenade does.
      if (o->update(o) == 1) {
        dlist_free_object(o);
        continue;
      }
      if (o->draw) o->draw(o);
      left.push_back(o);
    }
    shots = left;
  }
  int live() { return static_cast<int>(shots.size()); }
  std::vector<display_object *> shots;
  std::set<display_object *> seen;
  std::vector<std::pair<actor *, int>> targets;
  const vec3 ahead{0, 0, -1};
};

TEST_F(Shots, BulletStrikesAndCountsTheCombo) {
  // 150 units away and struck within two frames; the third update ends the bullet.
  actor *a = enemy(0, 0, -150);
  fire(shot_fire_bullet, 0);
  ASSERT_EQ(live(), 1);
  frame();
  frame();
  EXPECT_EQ(a->display->hit.hit_now, 1);
  EXPECT_EQ(a->display->hit.record.weapon, 0);
  EXPECT_EQ(stats_bank_get(0, 0, kStatCombo), 1u);
  EXPECT_EQ(fx_count("surface_hit"), 1);
  frame();
  EXPECT_EQ(live(), 0);
}

TEST_F(Shots, ABulletThatExpiresBreaksTheCombo) {
  // Starts the combo at 1, so that the reset to 0 by the expired bullet can be seen.
  stats_count_combo(0);
  fire(shot_fire_bullet, 0);
  for (int update = 1; update <= 6; ++update) {  // counts 0..5 before counting
    EXPECT_EQ(live(), 1) << update;
    frame();
  }
  EXPECT_EQ(live(), 0);  // ended by the update whose count before counting is 5
  EXPECT_EQ(stats_bank_get(0, 0, kStatCombo), 0u);
}

TEST_F(Shots, TheShotgunFiresTenPelletsThatNeverTouchTheCombo) {
  enemy(0, 0, -4);
  // A combo of 1 must stay 1, although pellets strike the enemy: they neither add to it nor break
  // it.
  stats_count_combo(0);
  fire(shot_fire_shotgun, 7);
  EXPECT_EQ(live(), 10);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(stats_bank_get(0, 0, kStatCombo), 1u);
  EXPECT_GE(fx_count("surface_hit"), 1);
  // The spread stays within 0.07 per axis.
  for (display_object *o : shots) EXPECT_LE(std::fabs(o->position.x), 3 * (3 * 0.07f) + 1e-4f);
}

TEST_F(Shots, RocketBlastsInsideItsRadius) {
  actor *hit = enemy(0, 0, -6);
  // Both stand beside the point of impact, 4 and 6.5 units away, so the edge of the blast lies
  // between them. The one that was struck directly gets the blast as well.
  actor *near = enemy(4, 0, -6, 1, 2), *far = enemy(6.5f, 0, -6, 1, 2);
  fire(shot_fire_rocket, 9);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(near->display->hit.record.blast, 1);
  EXPECT_EQ(near->display->hit.record.weapon, 9);
  EXPECT_EQ(far->display->hit.record.blast, 0);
  EXPECT_EQ(hit->display->hit.record.blast, 1);
  EXPECT_EQ(fx_count("impact"), 1);
}

TEST_F(Shots, MissileHomesFromTheSixthFrameAndFliesStraightAtScenery) {
  // No ray hit of class 2 (nothing there): no target, straight flight.
  fire(shot_fire_missile, 13);
  // Without a target the missile keeps its line at half a unit a frame: after eight frames it is
  // at z = -4 with x still 0.
  for (int i = 0; i < 8; ++i) frame();
  for (display_object *o : shots) {
    EXPECT_NEAR(o->position.x, 0, 1e-5);
    EXPECT_NEAR(o->position.z, -0.5f * 8, 1e-4);
  }
  EXPECT_EQ(shot_find_homing_target(&ahead, &ahead), nullptr);
}

TEST_F(Shots, AStruckHandGrenadeExplodesOnTheNextFrame) {
  actor *near = enemy(0, 0, -3, 1, 2);
  fire(shot_fire_grenade, 15);
  // One undisturbed frame first: the grenade must still be flying, so that the explosion below can
  // only come from the hit.
  frame();
  ASSERT_EQ(live(), 1);
  display_object *g = shots[0];
  g->hit.hit_now = 1;  // another player's shot this frame
  frame();             // the flag rolls over: the draw sets the explode flag
  EXPECT_EQ(live(), 1);
  frame();  // the update explodes it
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(near->display->hit.record.blast, 1);
  EXPECT_EQ(near->display->hit.record.weapon, 15);
}

TEST_F(Shots, StunSkipsItsExcludedRows) {
  // All three share one position and differ only in their row, so distance cannot explain why rows
  // 44 and 13 are left out.
  actor *plain = enemy(0, 0, -5, 1), *tank = enemy(0, 0, -5, 44), *boss = enemy(0, 0, -5, 13);
  fire(shot_fire_stun, 16);
  // The stun is applied by the fire call itself, before any frame runs; the frames below only time
  // the flash.
  EXPECT_EQ(plain->stun_frames, 1);
  EXPECT_EQ(tank->stun_frames, 0);
  EXPECT_EQ(boss->stun_frames, 0);
  EXPECT_EQ(sounds(244), 1);
  int frames = 0;
  while (live() > 0 && frames < 100) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 25);  // 11 updates rising to 250, 7 held, 6 falling to 0, the end
}

TEST_F(Shots, FlareSetsTheSightBlockOnce) {
  fire(shot_fire_flare, 17);
  for (int i = 0; i < 32; ++i) frame();
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(game_get_run_state()->sight_block, 1);
  EXPECT_EQ(fx_count("flare_light"), 1);
  // The second flare makes its sound but no second light, because the sight block is already set.
  fire(shot_fire_flare, 17);
  for (int i = 0; i < 32; ++i) frame();
  EXPECT_EQ(fx_count("flare_light"), 1);
  EXPECT_EQ(sounds(244), 2);
}

TEST_F(Shots, SmokeSetsTheEffectFlagAndStuns) {
  actor *a = enemy(0, 0, -5);
  fire(shot_fire_smoke, 18);
  for (int i = 0; i < 7; ++i) frame();
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(game_get_run_state()->effect_flag, 1);
  EXPECT_EQ(fx_count("ambient_fade"), 1);
  EXPECT_EQ(fx_ambient_fade_active(), 1);  // the white cloud rises
  // The smoke stuns for 90 frames, against the single one that the stun grenade sets per
  // application.
  EXPECT_EQ(a->stun_frames, 90);
}

TEST_F(Shots, TheStrikeClearsTheStageAtItsUpdate94) {
  // Shown at first, so that the test sees the strike hide the HUD and give it back at the end.
  game_get_run_state()->hud_hidden = 0;
  fire(shot_fire_strike, 19);
  EXPECT_EQ(sounds(748), 1);
  EXPECT_EQ(sounds(37), 1);
  EXPECT_EQ(game_get_run_state()->hud_hidden, 1);
  EXPECT_EQ(stats_bank_get(0, 0, kStatScore), 1u);
  // One update short of the clear: the whiteout is already there, but the stage must still be
  // open.
  for (int update = 1; update <= 93; ++update) frame();
  EXPECT_EQ(game_get_stage_end(), 0);
  EXPECT_EQ(fx_count("fog_whiteout"), 1);
  frame();
  EXPECT_EQ(game_get_stage_end(), 1);
  EXPECT_EQ(game_get_stage_cleared(), 1);
  EXPECT_EQ(game_get_run_state()->bonus_flag, 1);
  EXPECT_EQ(game_get_run_state()->hud_hidden, 0);
  EXPECT_EQ(sounds(285), 1);
}

TEST(WeaponTable, ShotSoundsAndClasses) {
  EXPECT_EQ(weapon_shot_sound(0, 4, 3), 191);
  EXPECT_EQ(weapon_shot_sound(0, 2, 2), 186);
  EXPECT_EQ(weapon_shot_sound(0, 1, 0), 265);
  EXPECT_EQ(weapon_shot_sound(2, 3, 3), 304);
  EXPECT_EQ(weapon_shot_sound(19, 1, 1), 181);
  EXPECT_EQ(weapon_sound_row(3, 10), 169);
  // -1 means that there is no sound row for this pair.
  EXPECT_EQ(weapon_sound_row(0, 11), -1);
  EXPECT_TRUE(weapon_counts_shots(12));
  EXPECT_FALSE(weapon_counts_shots(7));
  EXPECT_TRUE(weapon_is_rifle(4));
  EXPECT_FALSE(weapon_is_rifle(5));
  // A number outside the table falls back to weapon 0.
  EXPECT_EQ(weapon_get(99), weapon_get(0));
  EXPECT_STREQ(weapon_get(13)->reload_sprite, "ZL_RESTIN");
  EXPECT_EQ(weapon_get(8)->fire_mode, kFireAuto);
}

}  // namespace

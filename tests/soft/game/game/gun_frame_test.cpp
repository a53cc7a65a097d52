// The gun frame: aim delay, weapon toggle and cycling, reload by kind, firing and its modes, the
// drop of an emptied weapon; the gun read off the screen; auto-aim and its tuning; the hits.
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings.h"
#include "game/play_links.h"
#include "game/player.h"
#include "game/player_control.h"
#include "game/weapon.h"
#include "gfx/display.h"
#include "gfx/prim2d.h"
#include "tests/soft/game/game/player_rig.h"

namespace {

struct GunFrame : player_rig {
  void SetUp() override {
    player_rig::SetUp();
    game_get_run_state()->hud_hidden = 0;
    s = player_get_slot(0);
    s->prev_state = kSlotPlaying;
    s->sight_x = 320;
    s->sight_y = 240;
    s->gun_offscreen = 0;
    for (int w = 0; w < kWeaponRows; ++w) s->weapons[w].since_shot = 200;
  }
  void give(int w, int rounds) {
    s->weapons[w].owned = 1;
    s->weapons[w].rounds = static_cast<uint8_t>(rounds);
  }
  // One gun frame with the given switches (pressed means went down in this frame).
  void gun(bool trigger_pressed, bool trigger_held, bool option_pressed = false, bool option_held = false) {
    s->trigger_pressed = trigger_pressed;
    s->trigger_held = trigger_held;
    s->option_pressed = option_pressed;
    s->option_held = option_held;
    player_gun_frame(0);
  }
  player_slot *s = nullptr;
};

TEST_F(GunFrame, AimDelayForHeavyWeaponsAndTheScope) {
  for (int i = 0; i < 5; ++i) {
    s->sight_x = static_cast<int16_t>(100 + i);
    player_push_aim_history(0);
  }
  // record 0 = 104 .. record 4 = 100
  s->weapon = 0;
  gun(false, false);
  EXPECT_EQ(s->sight_x, 104);
  s->weapon = 5;
  gun(false, false);
  EXPECT_EQ(s->sight_x, 100);
  s->weapon = 0;
  s->shoulder_held = s->gundata_held = 1;  // the scope view
  gun(false, false);
  EXPECT_EQ(s->sight_x, 100);
}

TEST_F(GunFrame, QuickToggleOnlyAfterAFramePlayed) {
  give(9, 1);
  s->prev_state = kSlotTransit;
  gun(false, false, true, true);
  EXPECT_EQ(s->weapon, 0);
  s->prev_state = kSlotPlaying;
  gun(false, false, true, true);
  EXPECT_EQ(s->weapon, 9);
  EXPECT_EQ(s->special_on, 1);
  EXPECT_EQ(sounds(26), 1);  // sound row 5 of player 0
  gun(false, false, true, true);
  EXPECT_EQ(s->weapon, 0);
}

TEST_F(GunFrame, CyclingAfterElevenHeldFramesWraps) {
  give(7, 7);
  give(11, 12);
  give(15, 3);
  for (int f = 1; f <= 10; ++f) {
    gun(false, false, false, true);
    EXPECT_EQ(s->cycling, 0) << f;
  }
  gun(false, false, false, true);
  EXPECT_EQ(s->cycling, 1);
  EXPECT_EQ(s->weapon, 7);
  const int expect[] = {11, 15, 7, 11};
  for (int w : expect) {
    gun(true, true, false, true);  // the press moves on; the next frame takes the weapon
    gun(false, false, false, true);
    EXPECT_EQ(s->weapon, w);
  }
  gun(false, false, false, false);
  EXPECT_EQ(s->cycling, 0);
  EXPECT_EQ(s->cycle_hold, 0);
}

struct reload_case {
  int weapon, rounds, frames, rounds_after;
  long round_sound;  // the sound of each round loaded (player 0), 0: none
};
TEST_F(GunFrame, ReloadByKind) {
  const reload_case cases[] = {
      {0, 0, 5, 4, 38},     // one round a frame after the first, row 3
      {7, 0, 12, 2, 24},    // kind 5, row 2 for weapon 7
      {8, 0, 12, 2, 38},    // kind 5, row 3 for weapon 8
      {1, 3, 1, 32, 0},     // whole magazine at once, row 4
      {9, 0, 10, 0, 0},     // never reloaded
  };
  for (const reload_case &c : cases) {
    SetUp();
    give(c.weapon, c.rounds);
    s->weapon = static_cast<uint8_t>(c.weapon);
    s->gun_offscreen = 1;
    for (int f = 0; f < c.frames; ++f) gun(false, false);
    EXPECT_EQ(s->weapons[c.weapon].rounds, c.rounds_after) << c.weapon;
    if (c.round_sound) {
      EXPECT_EQ(sounds(c.round_sound) - (c.round_sound == 24 ? 1 : 0), c.rounds_after) << c.weapon;
    }
    if (c.weapon == 1) {
      EXPECT_EQ(sounds(25), 1);
    }
  }
  // On the screen the timer stops.
  SetUp();
  give(0, 0);
  s->gun_offscreen = 1;
  gun(false, false);
  s->gun_offscreen = 0;
  gun(false, false);
  EXPECT_EQ(s->reload_timer, 0);
}

TEST_F(GunFrame, FiresByModeAndSpendsRounds) {
  give(0, 24);
  gun(true, true);
  EXPECT_EQ(s->weapons[0].rounds, 23);
  gun(false, true);  // single shot: holding does not fire again
  EXPECT_EQ(s->weapons[0].rounds, 23);
  EXPECT_EQ(sounds(265), 1);  // weapon 0's sound for player 0 of one
  // Bursts of three per hold.
  give(3, 36);
  s->weapon = 3;
  for (int f = 0; f < 20; ++f) gun(f == 0, true);
  EXPECT_EQ(s->weapons[3].rounds, 33);
  gun(false, false);
  for (int f = 0; f < 20; ++f) gun(f == 0, true);
  EXPECT_EQ(s->weapons[3].rounds, 30);
  // Automatic: every fire interval while held.
  give(4, 24);
  s->weapon = 4;
  for (int f = 0; f < 10; ++f) gun(f == 0, true);
  EXPECT_EQ(s->weapons[4].rounds, 24 - 5);
}

TEST_F(GunFrame, SightMarkersAndTheMuzzleFlash) {
  auto queued = [] {
    int n = 0, dropped = 0;
    const prim2d_model_entry *q = prim2d_get_model_queue(&n, &dropped);
    return std::vector<prim2d_model_entry>(q, q + n);
  };
  s->colour = 0xff0284c1u;
  s->sight_x = 600;
  s->sight_y = 100;
  for (int i = 0; i < 5; ++i) player_push_aim_history(0);
  struct sight_case {
    int weapon;
    bool ready;
    int entries;
    float alpha;
  };
  const sight_case cases[] = {{0, true, 0, 0}, {5, true, 1, 1}, {11, true, 1, 1}, {7, true, 1, 1}, {7, false, 1, 128 / 255.0f}};
  for (const sight_case &c : cases) {
    s->weapon = static_cast<uint8_t>(c.weapon);
    s->weapons[c.weapon].since_shot = c.ready ? 200 : 0;
    const size_t before = queued().size();
    gun(false, false);
    const std::vector<prim2d_model_entry> q = queued();
    ASSERT_EQ(q.size() - before, static_cast<size_t>(c.entries)) << c.weapon;
    if (c.entries) {
      EXPECT_FLOAT_EQ(q.back().x, 600);
      EXPECT_FLOAT_EQ(q.back().y, 480 - 100);
      EXPECT_NEAR(q.back().a, c.alpha, 1e-6) << c.weapon;
    }
  }
  // With the screen gap the sight moves: trunc(600 * 632 / 640) - 8.
  gfx_set_screen_x_offset(0, -8);
  s->weapon = 5;
  gun(false, false);
  EXPECT_FLOAT_EQ(queued().back().x, 592 - 8);
  gfx_set_screen_x_offset(0, 0);
  // A shot: the flash in black at 3.2, then in the player's colour at 3.0.
  give(0, 24);
  s->weapon = 0;
  const size_t before = queued().size();
  gun(true, true);
  const std::vector<prim2d_model_entry> q = queued();
  ASSERT_EQ(q.size() - before, 2u);
  EXPECT_FLOAT_EQ(q[before].scale[0], 3.2f);
  EXPECT_FLOAT_EQ(q[before].r + q[before].g + q[before].b, 0);
  EXPECT_FLOAT_EQ(q[before + 1].scale[0], 3.0f);
  EXPECT_NEAR(q[before + 1].b, 0xc1 / 255.0f, 1e-6);
}

TEST_F(GunFrame, NoFireHiddenOffScreenOrEmpty) {
  give(0, 24);
  const int free_before = dlist_free_object_count();
  game_get_run_state()->hud_hidden = 1;
  gun(true, true);
  game_get_run_state()->hud_hidden = 0;
  s->gun_offscreen = 1;
  gun(true, true);
  s->gun_offscreen = 0;
  s->weapons[0].rounds = 0;
  gun(true, true);
  EXPECT_EQ(s->weapons[0].rounds, 0);
  EXPECT_EQ(dlist_free_object_count(), free_before);
}

TEST_F(GunFrame, TheLastRoundOfAWeaponWithoutReloadDropsIt) {
  give(9, 1);
  s->weapon = 9;
  s->special_on = 1;
  gun(true, true);
  EXPECT_EQ(s->weapons[9].owned, 0);
  EXPECT_EQ(s->weapon, 0);
  EXPECT_EQ(s->special_on, 0);
}

TEST_F(GunFrame, AFullPoolFiresNothingButSpendsTheRound) {
  give(0, 24);
  while (dlist_create_object(nullptr, nullptr, nullptr)) {
  }
  gun(true, true);
  EXPECT_EQ(s->weapons[0].rounds, 23);
}

// ---- hits ----------------------------------------------------------------------------------------
struct hit_case {
  const char *name;
  int kind;
  bool invulnerable, cover, event_mode;
  int lives_lost;
  bool shakes;
};
TEST_F(GunFrame, HitsCostLivesUnlessCoveredOrInvulnerable) {
  const hit_case cases[] = {
      {"enemy fire", 0, false, false, false, 1, false}, {"kind 1", 1, false, false, false, 1, true},
      {"kind 2", 2, false, false, false, 1, true},      {"kind 4", 4, false, false, false, 1, true},
      {"train", 3, false, false, false, 1, false},      {"covered", 2, false, true, false, 0, false},
      {"hostage covered", 8, false, true, false, 0, false}, {"invulnerable", 2, true, false, false, 0, false},
      {"hostage invulnerable", 8, true, false, false, 1, false}, {"event mode", 2, false, false, true, 0, true},
  };
  for (const hit_case &c : cases) {
    SetUp();
    s->lives = 3;
    s->shield = 10;
    s->gun_offscreen = c.cover;
    s->invulnerable = c.invulnerable;
    s->invuln_frames = c.invulnerable ? 5 : 0;
    s->weapons[0].rounds = 0;
    cfg_get_game_options()[kOptEventMode] = c.event_mode ? 1 : 0;
    // As in a game frame: the hit lands after the players' update, the next frame starts by
    // rolling the hit flags over.
    player_take_hit(0, c.kind);
    hit_frame_end();
    player_update_hits(0);  // copies the hit
    hit_frame_end();
    player_update_hits(0);  // acts on the copy
    EXPECT_EQ(s->lives, 3 - c.lives_lost) << c.name;
    EXPECT_EQ(fx_count("shake") > 0, c.shakes) << c.name;
    if (!c.cover && (!c.invulnerable || c.kind == 8)) {
      EXPECT_EQ(s->weapons[0].rounds, 24) << c.name;
    }
  }
  cfg_get_game_options()[kOptEventMode] = 0;
}

// Fire from far ahead along the line through the middle of a player's part of the screen meets
// that player's hit slab, in front of the eye.
TEST_F(GunFrame, EachPlayersSlabCoversItsPartOfTheScreenInFrontOfTheCamera) {
  constexpr float kDeg = 57.29578f;
  const pose cam{{3, 1.5f, 10}, {0, 0.5f, 0}};  // radians
  gfx_set_camera_pose(&cam, camera_id{0});
  player_set_count_playing(kPlayers);
  hit_event_pool_reset();
  for (int i = 0; i < kPlayers; ++i) player_update_hits(i);
  camera_frustum span{};
  gfx_get_span_projection(&span);
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, 0, 0, 0, cam.rot.y * kDeg, cam.rot.x * kDeg, cam.rot.z * kDeg);
  const float w = (span.right - span.left) / kPlayers;
  for (int i = 0; i < kPlayers; ++i) {
    const display_object *slab = player_get_slot(i)->hit_object;
    const vec3 d{slab->position.x - cam.pos.x, slab->position.y - cam.pos.y, slab->position.z - cam.pos.z};
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 2 * span.near_z) << i;
    for (const float at : {0.1f, 0.5f, 0.9f}) {
      vec3 dir{span.left + (static_cast<float>(i) + at) * w, 0.3f * span.top, -span.near_z};
      mtx_transform_vec(&m, &dir);
      const vec3 start{cam.pos.x + dir.x * 200, cam.pos.y + dir.y * 200, cam.pos.z + dir.z * 200};
      const vec3 step{dir.x * -199, dir.y * -199, dir.z * -199};
      vec3 point{};
      ASSERT_EQ(hit_sweep_test(nullptr, nullptr, &start, &step, 0, shot_type_enemy, 255, &point, nullptr, nullptr, nullptr), 1)
          << i << " " << at;
      EXPECT_EQ(slab->hit.hit_now, 1) << i << " " << at;
      for (int j = 0; j < kPlayers; ++j) player_get_slot(j)->hit_object->hit.hit_now = 0;
    }
  }
}

// ---- auto-aim --------------------------------------------------------------------------------------
TEST_F(GunFrame, AutoAimRadiusZeroLeavesThePoint) {
  player_set_auto_aim(0, 1.0f);
  int x = 0, y = 0;
  EXPECT_EQ(player_apply_auto_aim(100, 200, &x, &y), 0);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
}

TEST(AutoAim, NearestPointWithin80PixelsAndTheRadius) {
  const aim_point points[] = {{100, 100}, {160, 100}, {40, 100}, {100, 181}};
  struct pull_case {
    int x, y, radius;
    float pull;
    int moved, out_x, out_y;
  };
  const pull_case cases[] = {
      {100, 100, 0, 1.0f, 0, 100, 100},   // radius 0: never
      {130, 100, 200, 1.0f, 1, 100, 100},  // a tie keeps the earlier point
      {130, 100, 200, 0.5f, 1, 115, 100},  // trunc((100 - 130) * 0.5)
      {100, 260, 500, 1.0f, 1, 100, 181},  // 79 away
      {100, 262, 500, 1.0f, 0, 100, 262},  // 81 away: outside 80 whatever the radius
      {100, 50, 20, 1.0f, 0, 100, 50},     // 50 away: beyond the radius
      {100, 50, 50, 1.0f, 1, 100, 100},    // at the radius
  };
  for (const pull_case &c : cases) {
    int x = -1, y = -1;
    EXPECT_EQ(player_pull_toward(c.x, c.y, points, 4, c.radius, c.pull, &x, &y), c.moved) << c.x << "," << c.y;
    EXPECT_EQ(x, c.out_x) << c.x << "," << c.y;
    EXPECT_EQ(y, c.out_y) << c.x << "," << c.y;
  }
}

struct tune_case {
  int stage, weapon, route_pos, stage_frames, develop;
  int radius;
  float pull;
};
TEST_F(GunFrame, AutoAimTuningByStageAndRoutePosition) {
  // develop value 100: t = 0, c = 256; 50: t = -0.5, c = 156.
  const tune_case cases[] = {
      {5, 0, 0, 0, 100, 24, 0.6f},          {5, 7, 0, 0, 100, 16, 0.5f},
      {2, 0, 0, 0, 100, 256, 0.8f},         {2, 0, 0, 2700, 100, 128, 0.8f},
      {9, 0, 0, 5400, 100, 16, 0.8f},       {2, 0, 0, 0, 50, 156, 0.6f},
      {3, 0, 0, 0, 100, 76, 0.25f},         // f = 1: trunc(256 * 0.3)
      {3, 0, 6, 0, 100, 38, 0.25f},         // f = 1 - 6/12 = 0.5 as a float
      {3, 0, 9, 0, 100, 7, 0.25f},          // f = 0.25 < 0.33 becomes 0.1
      {3, 5, 3, 0, 100, 16, 0.5f},          // not a rifle
      {13, 7, 0, 0, 100, 16 + 24, 0.8f},    // aim help 1
  };
  for (const tune_case &c : cases) {
    SetUp();
    game_get_flow()->stage_id = static_cast<int8_t>(c.stage);
    game_get_flow()->route_pos = static_cast<int8_t>(c.route_pos);
    game_get_run_state()->stage_frames = c.stage_frames;
    cfg_get_game_options()[kOptDevelopValues + 8] = static_cast<uint8_t>(c.develop);
    s->weapon = static_cast<uint8_t>(c.weapon);
    player_tune_auto_aim();
    EXPECT_EQ(s->aim_radius, c.radius) << c.stage << " " << c.route_pos;
    EXPECT_NEAR(s->aim_pull, c.pull, 1e-4) << c.stage << " " << c.route_pos;
  }
}

}  // namespace

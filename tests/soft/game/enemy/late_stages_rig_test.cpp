// Stages 4, 6, 7 and 8 played whole on the game-flow rig, on the kit's data set: four players
// join, and each frame the test aims their guns (through the board simulator's gun sensors) at
// what the case shoots, pulling the triggers, until the stage ends. The stage trace's SCRIPT and
// BOSS lines are checked against the stage's order of events, and at the next stage start every
// pool (actors, objects, work blocks, hit events, shots, effects, missiles) is back where it was
// at this stage's start. Driven by frame numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/coin.h"
#include "core/run_trace.h"
#include "core/settings.h"
#include "enemy/enemy.h"
#include "enemy/missile.h"
#include "enemy/stage4_local.h"
#include "enemy/stage7_local.h"
#include "enemy/stage8_local.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/screens.h"
#include "game/weapon.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "stage/hit.h"
#include "stage/projectile.h"
#include "stage/stage_table.h"
#include "tests/soft/game/game/flow_rig.h"
#include "tests/soft/game/enemy/late_rig.h"
#include "tools/datakit/campath_kit.h"

namespace {

// Stage 8 (EVENT MODE 11): every incoming missile shot down, the camera leaves by path 2 and
// the stage ends cleared; nobody shooting, the first missile to get through sends it by path 3.
TEST(LateStagesRig, Stage8LeavesByPath2WhenEveryMissileIsShotAndByPath3WhenOneGetsThrough) {
  struct exit_case {
    bool shoot;
    int exit, cleared;
  } cases[] = {{true, 2, 1}, {false, 3, 0}};
  for (const exit_case &c : cases) {
    SCOPED_TRACE(c.exit);
    late_rig r(11, 8);
    ASSERT_TRUE(r.join_and_start());
    ASSERT_EQ(game_get_stage_id(), 8);
    ASSERT_EQ(r.playing, 4);
    int cleared = -1, flown = 0;  // frames the first missile flew before one got through
    ASSERT_TRUE(r.play_to_end(
        [&](int p, vec3 *at) { return c.shoot && aim_at_row(27, p, at); }, 6000,
        [&] {
          if (!stage8_get()->got_through && !actors_of_row(27).empty() && actors_of_row(27)[0]->state == st_main) ++flown;
          if (game_get_stage_end()) cleared = game_get_stage_cleared();
        }));
    EXPECT_EQ(cleared, c.cleared);
    EXPECT_EQ(stage8_get()->exit_path, c.exit);
    r.expect_pools_back_at_next_start(true);
    const std::vector<std::string> phases = r.with("SCRIPT 8 path");
    ASSERT_EQ(phases.size(), 3u);
    EXPECT_NE(phases[0].find("path 1 area 1 phase 1 exit 0"), std::string::npos) << phases[0];
    EXPECT_NE(phases[1].find("phase 2 exit " + std::to_string(c.exit)), std::string::npos) << phases[1];
    EXPECT_NE(phases[2].find("path " + std::to_string(c.exit)), std::string::npos) << phases[2];
    EXPECT_EQ(r.with("missile through").size(), c.shoot ? 0u : 1u) << r.text();
    // Unshot, the first missile flies its whole path (60 points, two a frame) on the screen
    // before it gets through at the path's end.
    if (!c.shoot) {
      EXPECT_GE(flown, 29);
    }
  }
}

}  // namespace

namespace {

// Stage 7 from route position 11 of the play order, outside event mode, no stage failed: after
// the first form falls the final phase is timed. Its second form shot, the camera leaves by 21,
// 22 and 25 cleared; left alone until the countdown runs out, by 22, 26 and area 52.
void stage7_from_route_position_11(bool shoot_second) {
  late_rig r(0, 7);
  ASSERT_TRUE(r.join_and_start(flow_rig_route_seam(11)));
  ASSERT_EQ(game_get_route_pos(), 11);
  ASSERT_EQ(game_get_stage_id(), 7);
  ASSERT_EQ(r.playing, 4);
  EXPECT_EQ(game_any_stage_failed(11), 0);
  path_log log;
  int regime = -1, timeout = 0, cleared = -1;
  ASSERT_TRUE(r.play_to_end(
      [&](int p, vec3 *at) {
        stage7_state *s = stage7_get();
        if (s->final_state >= 2 && !shoot_second) return false;
        return aim_at_parts(s->last_boss, s->boss_parts, part_body, p, at);
      },
      8000,
      [&] {
        log.note();
        if (stage7_get()->final_state == 2) regime = boss_last_stage_mode();
        if (game_get_stage_end()) timeout = game_get_timeout_end(), cleared = game_get_stage_cleared();
      }))
      << text_of(log.paths);
  EXPECT_EQ(regime, 2);
  if (shoot_second) {
    EXPECT_TRUE(log.has_in_order({19, 20, 21, 22, 25})) << text_of(log.paths);
    EXPECT_EQ(timeout, 0);
    EXPECT_NE(r.text().find("phase 3"), std::string::npos) << r.text();
  } else {
    EXPECT_TRUE(log.has_in_order({19, 20, 22, 26, 27})) << text_of(log.paths);
    EXPECT_EQ(timeout, 1);
    EXPECT_EQ(stage7_get()->final_state, 2);
  }
  EXPECT_EQ(cleared, 1);
}

TEST(LateStagesRig, Stage7FromRoutePosition11TheSecondFormShot) { stage7_from_route_position_11(true); }
TEST(LateStagesRig, Stage7FromRoutePosition11TheCountdownRunsOut) { stage7_from_route_position_11(false); }

}  // namespace

namespace {

// Stage 6 (EVENT MODE 10): the ride's walkers shot on their joints; the ride ends on path 9.
TEST(LateStagesRig, Stage6RidesToPath9ShootingTheWalkers) {
  late_rig r(10, 6);
  ASSERT_TRUE(r.join_and_start());
  ASSERT_EQ(game_get_stage_id(), 6);
  ASSERT_EQ(r.playing, 4);
  path_log log;
  ASSERT_TRUE(r.play_to_end([](int p, vec3 *at) { return aim_at_set_joints({21, 23}, 15, p, at); }, 8000,
                            [&] { log.note(); }))
      << text_of(log.paths);
  EXPECT_TRUE(log.has_in_order({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << text_of(log.paths);
  EXPECT_FALSE(r.with("BOSS row 21").empty());
  EXPECT_FALSE(r.with("BOSS row 23").empty());
  r.expect_pools_back_at_next_start(true);
}

// START skips only the opening demo (path 0): pressed again and again during the ride, as
// joining players do, it never restarts path 1 nor deletes its walkers.
TEST(LateStagesRig, Stage6RideGoesOnWhilePlayersPressStart) {
  late_rig r(10, 6);
  ASSERT_TRUE(r.join_and_start());
  ASSERT_EQ(game_get_stage_id(), 6);
  path_log log;
  ASSERT_TRUE(r.play_to_end([](int p, vec3 *at) { return aim_at_set_joints({21, 23}, 15, p, at); }, 8000,
                            [&] {
                              log.note();
                              if (r.rig->frame % 10 == 0) r.rig->at_frame(r.rig->frame, "press start0");
                              if (r.rig->frame % 10 == 3) r.rig->at_frame(r.rig->frame, "release start0");
                            }))
      << text_of(log.paths);
  EXPECT_TRUE(log.has_in_order({1, 2, 3, 4, 5, 6, 7, 8, 9})) << text_of(log.paths);
}

}  // namespace

namespace {

// Stage 4 (EVENT MODE 7): the maze chase ends once the boss falls to the players' body shots.
TEST(LateStagesRig, Stage4EndsWhenTheBossFallsToBodyShots) {
  late_rig r(7, 4);
  ASSERT_TRUE(r.join_and_start());
  ASSERT_EQ(game_get_stage_id(), 4);
  ASSERT_EQ(r.playing, 4);
  ASSERT_TRUE(r.play_to_end(
      [](int p, vec3 *at) {
        const std::vector<actor *> boss = actors_of_row(8);
        return !boss.empty() && aim_at_parts(boss[0], stage4_get()->common.boss_parts, part_body, p, at);
      },
      6000));
  EXPECT_EQ(stage4_get()->rider_kill, 0);
  EXPECT_EQ(stage4_get()->common.end_phase, 2);
  EXPECT_FALSE(r.with("BOSS row 8").empty());
  // The boss walks far enough ahead for its body's marker to stay on the screen (a player
  // aiming at the marker hits it): nearly every "BOSS part 1" line ends "seen 1".
  const std::vector<std::string> body = r.with("BOSS part 1 ");
  const auto on_screen = std::count_if(body.begin(), body.end(), [](const std::string &l) {
    return l.size() > 2 && l.compare(l.size() - 2, 2, " 1") == 0;
  });
  EXPECT_GE(on_screen * 4, static_cast<long>(body.size()) * 3) << on_screen << " of " << body.size();
  r.expect_pools_back_at_next_start(true);
}

}  // namespace

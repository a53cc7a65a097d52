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
#include "tools/datakit/campath_kit.h"

namespace {

// Every pool a stage takes from: the program's pool trace, and the hit events, missiles, salvo,
// joints, motion tasks and processes.
struct stage_pools {
  pool_counts core;
  int hits, missiles, salvo, joints, tasks, processes;
};
stage_pools pools_now() {
  return {trace_read_pools(), hit_event_free_count(), missile_count(), salvo_count(), joint_free_count(),
          motion_task_free_count(), process_free_count()};
}
std::string describe(const stage_pools &p) {
  char core[384], b[512];
  pool_counts c = p.core;
  c.files = c.threads = c.semas = c.string_textures = 0;  // not the stage's
  c.arena = 0;
  c.heap = 0;
  trace_format_pools(c, core, sizeof core);
  std::snprintf(b, sizeof b, "%s hits=%d missiles=%d salvo=%d joints=%d tasks=%d processes=%d", core, p.hits,
                p.missiles, p.salvo, p.joints, p.tasks, p.processes);
  return b;
}

// Event mode (or the default order with `event` 0) on the kit's data set with the stage's play
// path in place; four players.
struct late_rig {
  explicit late_rig(int event, int stage) {
    const std::string kit = std::string("'") + DATAKIT_BIN + "' --out .. > /dev/null";
    EXPECT_EQ(std::system(kit.c_str()), 0);
    rig = std::make_unique<flow_rig>("NR_SCREEN 2\n", [event] { cfg_get_game_options()[5] = static_cast<uint8_t>(event); });
    rig->render = false;
    EXPECT_TRUE(rig->boot_load());
    kit_campath c;
    EXPECT_TRUE(kit_late_stage_campath(stage, &c));
    const std::vector<uint8_t> pat = kit_campath_file(c);
    std::ofstream(std::string("../data/path/") + stage_get_record(stage)->path_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(pat.data()), static_cast<std::streamsize>(pat.size()));
    testing::internal::CaptureStdout();
  }
  // The capture holds gtest's own messages too: a failure while it ran shows with the trace's end.
  ~late_rig() {
    lines();
    const size_t keep = getenv("LATE_RIG_DUMP") ? trace.size() : 40;
    if (testing::Test::HasFailure())
      for (size_t i = trace.size() > keep ? trace.size() - keep : 0; i < trace.size(); ++i)
        std::fprintf(stderr, "%s\n", trace[i].c_str());
  }

  bool until(const std::function<bool()> &pred, int limit) { return rig->run_until(pred, limit); }

  // Coins and START for the four players in the attract; `seam` runs each frame before the stage
  // plays. True once the stage plays, with the pools as the stage found them.
  bool join_and_start(const std::function<void()> &seam = {}) {
    if (!until([] { return game_in_attract() != 0; }, 3000)) return false;
    playing = 0;
    rig->at_frame(rig->frame, "coin 8");
    if (!until([] { return coin_get_credits(0) >= 8; }, 600)) return false;
    for (int p = 0; p < 4; ++p) {
      rig->at_frame(rig->frame + 1 + 4 * p, "press start" + std::to_string(p));
      rig->at_frame(rig->frame + 3 + 4 * p, "release start" + std::to_string(p));
    }
    const bool ok = until(
        [&] {
          if (seam) seam();
          return game_get_flow()->sub_state == kPlayStage && game_get_flow()->top_state == kTopGame;
        },
        4000);
    start_pools = pools_now();
    playing = player_count_playing();
    return ok;
  }

  // One frame with each player's gun on the world point its aim gives (none: off the screen,
  // which also reloads), the trigger pulled every other frame.
  using aim_fn = std::function<bool(int player, vec3 *at)>;
  void shoot_frame(const aim_fn &aim) {
    for (int p = 0; p < 4; ++p) {
      const std::string g = std::to_string(p);
      vec3 at{};
      int x = 0, y = 0;
      const player_slot *s = player_get_slot(p);
      const bool empty = s->weapons[s->weapon < kWeaponRows ? s->weapon : 0].rounds == 0;
      if (!empty && aim && aim(p, &at) && gfx_world_to_screen(0, &at, &x, &y) == 1) {
        rig->at_frame(rig->frame, "gun_offscreen " + g + " 0");
        rig->at_frame(rig->frame, "gunpos " + g + " " + std::to_string((x * 255 + 640) / 1280) + " " +
                                      std::to_string((y * 255 + 240) / 480));
        rig->at_frame(rig->frame, std::string(rig->frame % 2 ? "release" : "press") + " trigger" + g);
      } else {
        rig->at_frame(rig->frame, "gun_offscreen " + g + " 1");
        rig->at_frame(rig->frame, "release trigger" + g);
      }
    }
    rig->step();
  }
  // Shoots until the stage ends (true) or the limit.
  // The player's bullets strike in their draw callbacks: the renderer runs while the stage plays.
  bool play_to_end(const aim_fn &aim, int limit, const std::function<void()> &each = {}) {
    rig->render = true;
    struct restore {
      flow_rig &r;
      ~restore() { r.render = false; }
    } back{*rig};
    bool ended = false;
    int no_ground = 0;
    vec3 first_gap{};
    for (int f = 0; f < limit && !ended; ++f) {
      shoot_frame(aim);
      if (each) each();
      ended = game_get_flow()->sub_state == kPlayStageResult || !game_in_play();
      // The scenery's ground lies under the camera wherever its route goes.
      pose eye;
      gfx_get_camera_pose(&eye, camera_id{0});
      float h = 0;
      if (!ended && !hit_ground_probe(nullptr, &eye.pos, &h, nullptr, nullptr, nullptr, nullptr) && no_ground++ == 0)
        first_gap = eye.pos;
    }
    lines();  // the stage's trace; gtest's messages show again
    EXPECT_EQ(no_ground, 0) << "no ground under " << first_gap.x << " " << first_gap.y << " " << first_gap.z;
    return ended;
  }

  // From the stage's end to the next stage start: in event mode through the game over and a new
  // game. The pools there are those this stage started with.
  void expect_pools_back_at_next_start(bool new_game) {
    if (new_game) {
      ASSERT_TRUE(until([] { return game_in_attract() != 0; }, 6000));
      ASSERT_TRUE(join_and_start());
    } else {
      const stage_pools before = start_pools;
      ASSERT_TRUE(until([] { return game_get_flow()->sub_state == kPlayStage; }, 6000));
      start_pools = before;
    }
    const stage_pools now = pools_now();
    EXPECT_EQ(describe(now), describe(start_pools));
  }

  // The stage trace lines so far, without their prefix.
  std::vector<std::string> &lines() {
    if (!log_taken) {
      log_taken = true;
      std::istringstream in(testing::internal::GetCapturedStdout());
      for (std::string l; std::getline(in, l);) {
        if (l.rfind("stage: ", 0) == 0) trace.push_back(l.substr(7));
        else if (l.find("Failure") != std::string::npos || l.find("Expected") != std::string::npos)
          std::fprintf(stderr, "%s\n", l.c_str());
      }
    }
    return trace;
  }
  // The trace as one text, for failure messages.
  std::string text() {
    std::string t;
    for (const std::string &l : lines()) t += l + "\n";
    return t;
  }
  std::vector<std::string> with(const std::string &what) {
    std::vector<std::string> out;
    for (const std::string &l : lines())
      if (l.find(what) != std::string::npos) out.push_back(l);
    return out;
  }

  std::unique_ptr<flow_rig> rig;
  stage_pools start_pools{};
  int playing = 0;  // players in the stage
  bool log_taken = false;
  std::vector<std::string> trace;
};

// Living actors of a placement row.
std::vector<actor *> actors_of_row(int row) {
  std::vector<actor *> out;
  for (int i = 0; i < 128; ++i) {
    actor *a = actor_get(i);
    if (a && a->used && !a->deleted && a->placement.act_no == row && a->state != st_dead && a->state != st_delete)
      out.push_back(a);
  }
  return out;
}

// Aims player p at the p-th (wrapping) of the row's actors that show on the screen.
bool aim_at_row(int row, int p, vec3 *at) {
  std::vector<actor *> shown;
  for (actor *a : actors_of_row(row)) {
    int x = 0, y = 0;
    if (a->display && gfx_world_to_screen(0, &a->base.pos, &x, &y) == 1) shown.push_back(a);
  }
  if (shown.empty()) return false;
  *at = shown[static_cast<size_t>(p) % shown.size()]->base.pos;
  return true;
}

// The world position of an actor's joint; false when it has no model or no such joint.
bool joint_at(actor *a, const char *joint, vec3 *at) {
  matrix44 m;
  if (!a || !a->model || !actor_joint_matrix(a->model, joint, &m)) return false;
  *at = {m.m[3][0], m.m[3][1], m.m[3][2]};
  return true;
}
// Player p's joint of the part table: the p-th (wrapping) of its standing parts of `kind` that
// show on the screen.
bool aim_at_parts(actor *a, const part_table *t, int kind, int p, vec3 *at) {
  if (!t) return false;
  std::vector<vec3> shown;
  for (int i = 0; i < t->count; ++i) {
    vec3 j{};
    int x = 0, y = 0;
    if (t->parts[i].kind == kind && !t->state[i].destroyed && joint_at(a, t->parts[i].joint_name, &j) &&
        gfx_world_to_screen(0, &j, &x, &y) == 1)
      shown.push_back(j);
  }
  if (shown.empty()) return false;
  *at = shown[static_cast<size_t>(p) % shown.size()];
  return true;
}

// Player p's joint among the living actors of the rows: the joints of the part set each names,
// the p-th (wrapping) of those on the screen.
bool aim_at_set_joints(const std::vector<int> &rows, int set, int p, vec3 *at) {
  std::vector<vec3> shown;
  for (int row : rows)
    for (actor *a : actors_of_row(row))
      for (const part_def *d = parts_set_get(set)->parts; d && d->joint_name; ++d) {
        vec3 j{};
        int x = 0, y = 0;
        if (joint_at(a, d->joint_name, &j) && gfx_world_to_screen(0, &j, &x, &y) == 1) shown.push_back(j);
      }
  if (shown.empty()) return false;
  *at = shown[static_cast<size_t>(p) % shown.size()];
  return true;
}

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

// The camera's paths while the stage plays, without repeats.
struct path_log {
  std::vector<int> paths;
  void note() {
    const int p = campath_player(0)->path;
    if (paths.empty() || paths.back() != p) paths.push_back(p);
  }
  bool has_in_order(const std::vector<int> &want) const {
    size_t at = 0;
    for (int p : paths)
      if (at < want.size() && p == want[at]) ++at;
    return at == want.size();
  }
};
std::string text_of(const std::vector<int> &v) {
  std::string t;
  for (int x : v) t += std::to_string(x) + " ";
  return t;
}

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
  r.expect_pools_back_at_next_start(true);
}

}  // namespace

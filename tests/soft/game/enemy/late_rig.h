// The late stages played whole on the game-flow rig, on the kit's data set: event mode (or the
// default order) with four players joining; each frame the test aims their guns through the board
// simulator's gun sensors at what the case shoots, pulling the triggers, until the stage ends.
// The stage trace is captured, the pools read at the stage's start and at the next one.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/coin.h"
#include "core/run_trace.h"
#include "core/settings.h"
#include "enemy/missile.h"
#include "enemy/stage8_local.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/weapon.h"
#include "gfx/camera.h"
#include "gfx/math.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/hit.h"
#include "stage/projectile.h"
#include "stage/stage_table.h"
#include "tests/soft/game/game/flow_rig.h"
#include "tools/datakit/anime_kit.h"
#include "tools/datakit/campath_kit.h"

// Every pool a stage takes from: the program's pool trace, and the hit events, missiles, salvo,
// joints, motion tasks and processes.
struct stage_pools {
  pool_counts core;
  int hits, missiles, salvo, joints, tasks, processes;
};
inline stage_pools pools_now() {
  return {trace_read_pools(), hit_event_free_count(), missile_count(), salvo_count(), joint_free_count(),
          motion_task_free_count(), process_free_count()};
}
inline std::string describe(const stage_pools &p) {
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
  // all_motions: the human type carries every soldier program's motion (the figures' steps).
  late_rig(int event, int stage, bool all_motions = false) {
    const std::string kit = std::string("'") + DATAKIT_BIN + "' --out .. > /dev/null";
    EXPECT_EQ(std::system(kit.c_str()), 0);
    if (all_motions) {
      const std::vector<uint8_t> m = kit_motion_file(kit_soldier_motions_all());
      std::ofstream("../data/anime/adata_type_HUMAN.bin", std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char *>(m.data()), static_cast<std::streamsize>(m.size()));
    }
    rig = std::make_unique<flow_rig>("NR_SCREEN 2\n", [event] { cfg_get_game_options()[5] = static_cast<uint8_t>(event); });
    rig->render = false;
    EXPECT_TRUE(rig->boot_load());
    // The stage's play path as the kit writes it, in place of the rig's plain one.
    kit_campath c;
    if (!kit_late_stage_campath(stage, &c) && !kit_last_boss_campath(stage, &c)) c = kit_stage_campath(stage, false);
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
inline std::vector<actor *> actors_of_row(int row) {
  std::vector<actor *> out;
  for (int i = 0; i < 128; ++i) {
    actor *a = actor_get(i);
    if (a && a->used && !a->deleted && a->placement.act_no == row && a->state != st_dead && a->state != st_delete)
      out.push_back(a);
  }
  return out;
}

// Aims player p at the p-th (wrapping) of the row's actors that show on the screen.
inline bool aim_at_row(int row, int p, vec3 *at) {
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
inline bool joint_at(actor *a, const char *joint, vec3 *at) {
  matrix44 m;
  if (!a || !a->model || !actor_joint_matrix(a->model, joint, &m)) return false;
  *at = {m.m[3][0], m.m[3][1], m.m[3][2]};
  return true;
}
// Player p's joint of the part table: the p-th (wrapping) of its standing parts of `kind` that
// show on the screen.
inline bool aim_at_parts(actor *a, const part_table *t, int kind, int p, vec3 *at) {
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
inline bool aim_at_set_joints(const std::vector<int> &rows, int set, int p, vec3 *at) {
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
inline std::string text_of(const std::vector<int> &v) {
  std::string t;
  for (int x : v) t += std::to_string(x) + " ";
  return t;
}


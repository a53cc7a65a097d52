// Stage 1 in a whole game on the game-flow rig (EVENT MODE 2) on the kit's stage set and paths:
// the stage trace follows the approach's timeline, the boss's entrance on path 1 and the arena
// network, the script's branch choices and the boss's pattern on each path as the route table
// gives them, one boss at a time. Driven by frame numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "enemy/stage1.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "gfx/math.h"
#include "gfx/model_table.h"
#include "stage/enemy_set.h"
#include "tests/soft/game/game/flow_rig.h"
#include "tools/datakit/campath_kit.h"

namespace {

const stage1_route_row *row_of(int path) {
  for (const stage1_route_row *r = stage1_route_table(); r->pattern[0] >= 0; ++r)
    if (r->path == path) return r;
  return nullptr;
}

TEST(BossStageRig, Stage1RunsTheApproachTheEntranceAndTheArenaNetworkByTheRouteTable) {
  const std::string kit = std::string("'") + DATAKIT_BIN + "' --out .. > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
  flow_rig rig("NR_SCREEN 2\n", [] { cfg_get_game_options()[5] = 2; });
  rig.render = false;
  ASSERT_TRUE(rig.boot_load());
  flow_rig::use_kit_path(1, "S2A_path.pat");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(rig.run_until([] { return game_in_attract(); }, 3000));
  rig.at_frame(rig.frame, "coin 2");
  rig.at_frame(rig.frame + 4, "press start0");
  rig.at_frame(rig.frame + 7, "release start0");
  ASSERT_TRUE(rig.run_until([] { return game_in_play(); }, 3000));
  EXPECT_EQ(game_get_flow()->stage_id, 1);
  // Until the camera has moved on four times in the arena (paths 2..11).
  int arena_paths = 0, last = -1;
  rig.run_until(
      [&] {
        const int p = actor_stage_progress().cur_path;
        if (p != last && p >= 2) ++arena_paths;
        last = p;
        return arena_paths >= 5;
      },
      6000);
  const std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());

  // The approach: the script starts, its timeline rows 0..3 fire in order, then the entrance.
  size_t at = find_trace_line(lines, "script 1 init");
  ASSERT_LT(at, lines.size());
  for (int row = 0; row < 4; ++row) {
    at = find_trace_line(lines, "script row " + std::to_string(row) + " fired", at);
    ASSERT_LT(at, lines.size()) << row;
  }
  const size_t entrance = find_trace_line(lines, "area path 1 marker 0 area 16", at);
  ASSERT_LT(entrance, lines.size());
  EXPECT_LT(find_trace_line(lines, "boss1 init path 1 pattern 0", entrance), lines.size());

  // The arena: each branch the script takes is the route table's, each boss's pattern is one of
  // its path's row, and the previous boss is gone before the next one starts.
  int branches = 0, bosses = 0;
  bool boss_alive = false;
  for (const std::string &l : lines) {
    int path = 0, index = 0, to = 0, pattern = 0;
    unsigned flags = 0;
    if (std::sscanf(l.c_str(), "script 1 branch path %d index %d to %d", &path, &index, &to) == 3) {
      const stage1_route_row *r = row_of(path);
      ASSERT_NE(r, nullptr) << l;
      ASSERT_LT(index, r->branch_count) << l;
      EXPECT_EQ(to, r->branch[index]) << l;
      ++branches;
    } else if (std::sscanf(l.c_str(), "boss1 init path %d pattern %d flags %x", &path, &pattern, &flags) == 3) {
      const stage1_route_row *r = row_of(path);
      ASSERT_NE(r, nullptr) << l;
      EXPECT_TRUE(pattern == r->pattern[0] || pattern == r->pattern[1] || pattern == r->pattern[2]) << l;
      EXPECT_FALSE(boss_alive) << "a second boss: " << l;
      boss_alive = true;
      ++bosses;
    } else if (l.find("cull slot") != std::string::npos || l.find("delete slot") != std::string::npos) {
      boss_alive = false;
    }
  }
  EXPECT_GE(branches, 3);
  // The camera rides the branch the script chose.
  for (size_t i = entrance; i < lines.size(); ++i) {
    int path = 0, index = 0, to = 0;
    if (std::sscanf(lines[i].c_str(), "script 1 branch path %d index %d to %d", &path, &index, &to) != 3) continue;
    const size_t next = find_trace_line(lines, "area path ", i);
    if (next == lines.size()) break;
    EXPECT_EQ(lines[next].rfind("area path " + std::to_string(to) + " ", 0), 0u) << lines[i] << " then " << lines[next];
  }
  EXPECT_GE(bosses, 4);
}
}  // namespace

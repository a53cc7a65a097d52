// The walking robots of stages 1, 5 and 6 on the game-flow rig, on the kit's sets, models and
// paths (EVENT MODE 2, 12 and 10), nobody shooting: from the stage trace, every robot of the set
// starts, walks its route (stopping to turn at its bends), fights or falls as its MOVE says, and
// the falls pick a side.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "stage/actor.h"
#include "tests/soft/game/game/flow_rig.h"
#include "tools/datakit/campath_kit.h"

namespace {

// What the trace tells of one robot (by its actor slot while it lives).
struct robot_story {
  int row = -1, move = -1;
  int last_point = 0, turns = 0, fires = 0, fall_side = -1;
  int tracers = 0;  // of the fires: tracers at a fighter (allies), else shots at a player
};

// The robots' lines of a stage trace, one story per robot init.
std::vector<robot_story> robot_stories(const std::vector<std::string> &lines) {
  std::vector<robot_story> out;
  std::map<int, size_t> by_slot;  // the slot's current robot
  for (const std::string &l : lines) {
    int slot = 0, a = 0, b = 0, c = 0;
    char word[16] = {};
    if (std::sscanf(l.c_str(), "robot %d init row %d move %d gait %d", &slot, &a, &b, &c) == 4) {
      by_slot[slot] = out.size();
      out.push_back({});
      out.back().row = a, out.back().move = b;
      continue;
    }
    if (std::sscanf(l.c_str(), "robot %d %15s", &slot, word) != 2 || !by_slot.count(slot)) continue;
    robot_story &s = out[by_slot[slot]];
    const std::string w = word;
    if (w == "at" && std::sscanf(l.c_str(), "robot %*d at point %d", &a) == 1) s.last_point = a;
    else if (w == "turns") ++s.turns;
    else if (w == "fires") ++s.fires, s.tracers += l.find(" tracer") != std::string::npos;
    else if (w == "falls" && std::sscanf(l.c_str(), "robot %*d falls to side %d", &a) == 1) s.fall_side = a;
  }
  return out;
}

std::string tail(const std::vector<std::string> &lines, size_t n = 40) {
  std::string t;
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) t += lines[i] + "\n";
  return t;
}

// The kit in the rig's data folder, the game of EVENT MODE `event` with player 0 in play, then
// `frames` frames of the stage (or until it ends); the stage trace of the stage, and a last line
// with the frames played.
std::vector<std::string> play_stage(int event, int stage, const char *path_file, int frames) {
  const std::string kit = std::string("'") + DATAKIT_BIN + "' --out .. > /dev/null";
  EXPECT_EQ(std::system(kit.c_str()), 0);
  flow_rig rig("NR_SCREEN 2\n", [event] { cfg_get_game_options()[5] = static_cast<uint8_t>(event); });
  rig.render = false;
  EXPECT_TRUE(rig.boot_load());
  kit_campath late;
  if (kit_late_stage_campath(stage, &late)) {
    const std::vector<uint8_t> pat = kit_campath_file(late);
    std::ofstream(std::string("../data/path/") + path_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(pat.data()), static_cast<std::streamsize>(pat.size()));
  } else {
    flow_rig::use_kit_path(stage, path_file);
  }
  EXPECT_TRUE(rig.run_until([] { return game_in_attract() != 0; }, 3000));
  rig.at_frame(rig.frame, "coin 2");
  rig.at_frame(rig.frame + 4, "press start0");
  rig.at_frame(rig.frame + 7, "release start0");
  EXPECT_TRUE(rig.run_until([] { return game_in_play() != 0; }, 3000));
  EXPECT_EQ(game_get_flow()->stage_id, stage);
  testing::internal::CaptureStdout();
  const int from = rig.frame;
  rig.run_until([] { return !game_in_play() || game_get_stage_end(); }, frames);
  std::vector<std::string> lines = stage_trace_lines(testing::internal::GetCapturedStdout());
  lines.push_back("played " + std::to_string(rig.frame - from) + " frames, in play " + std::to_string(game_in_play()));
  if (getenv("ROBOT_RIG_DUMP"))  // the robots' lines, to look at a run
    for (const std::string &l : lines)
      if (l.rfind("robot", 0) == 0 || l.rfind("played", 0) == 0) std::fprintf(stderr, "%s\n", l.c_str());
  return lines;
}

// Stage 1 ("S2A"): the allies beside the approach walk their routes; the walkers stop and turn at
// the bend and fall at their ends, the one on a one-point route stays and fights.
TEST(RobotStageRig, Stage1AlliesWalkTurnFallAndFight) {
  const std::vector<std::string> lines = play_stage(2, 1, "S2A_path.pat", 1500);
  const std::vector<robot_story> robots = robot_stories(lines);
  ASSERT_EQ(robots.size(), 4u) << tail(lines);
  for (const robot_story &r : robots) {
    SCOPED_TRACE(testing::Message() << "row " << r.row << " move " << r.move);
    EXPECT_EQ(r.tracers, r.fires);  // allies fire at fighters, never at the players
    if (r.move == 1) {
      EXPECT_GT(r.fires, 0);  // one point: it attacks at once
      EXPECT_EQ(r.fall_side, -1);
      continue;
    }
    EXPECT_GE(r.fall_side, 0);  // MOVE 3, 5, 9: walked to the end and fell
    EXPECT_EQ(r.last_point, r.move == 5 ? 1 : 2);
  }
  // MOVE 3 stops to turn at its bend; MOVE 9 walks through it without stopping.
  for (const robot_story &r : robots) {
    if (r.move == 3) {
      EXPECT_GT(r.turns, 0);
    }
    if (r.move == 9) {
      EXPECT_EQ(r.turns, 0);
    }
  }
}

// Stage 5 ("S6A"): the enemy robots walk to the defence line in front of the camera, where the
// first to arrive breaks through.
TEST(RobotStageRig, Stage5EnemyRobotsWalkToTheDefenceLine) {
  const std::vector<std::string> lines = play_stage(12, 5, "S6A_path.pat", 3000);
  const std::vector<robot_story> robots = robot_stories(lines);
  ASSERT_EQ(robots.size(), 2u) << tail(lines);
  int at_line = 0;
  for (const robot_story &r : robots) {
    EXPECT_GE(r.last_point, 1) << "row " << r.row;
    EXPECT_GT(r.turns, 0) << "row " << r.row;
    at_line += r.last_point == 3;
  }
  EXPECT_TRUE(at_line > 0 || find_trace_line(lines, "breakthrough") < lines.size()) << tail(lines);
}

// Stage 6 ("S7A"): every MOVE 0..12 over both gaits, as allies beside the ride.
TEST(RobotStageRig, Stage6RobotsOfEveryMoveWalkFightAndFall) {
  const std::vector<std::string> lines = play_stage(10, 6, "S7A_path.pat", 4000);
  const std::vector<robot_story> robots = robot_stories(lines);
  std::set<int> moves, rows;
  int turned = 0, fired = 0, fell = 0;
  for (const robot_story &r : robots) {
    moves.insert(r.move);
    rows.insert(r.row);
    turned += r.turns > 0;
    fired += r.fires > 0;
    fell += r.fall_side >= 0;
    SCOPED_TRACE(testing::Message() << "row " << r.row << " move " << r.move);
    EXPECT_EQ(r.tracers, r.fires);
    if (r.move == 3 || r.move == 5 || r.move == 9) {
      EXPECT_GE(r.fall_side, 0);
    }
  }
  EXPECT_GE(moves.size(), 8u) << tail(lines);
  EXPECT_EQ(rows, (std::set<int>{11, 14, 15, 16}));
  EXPECT_GT(turned, 0);
  EXPECT_GT(fired, 0);
  EXPECT_GT(fell, 0);
}

}  // namespace

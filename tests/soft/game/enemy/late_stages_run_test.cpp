// The whole program, headless, against the board simulator on the generated data set, in event
// mode so that one game plays one of the late stages: the stage-4 maze with its boss, the stage-6
// ride with its walkers, the last stage's boss, and stage 8's salvo and incoming missiles. The
// steps go to the simulator as the log shows them (coins once the boot load ends, START until the
// stage's script starts, then the trigger at the middle of the screen); the run closes once the
// stage trace shows what the case waits for. The script and boss lines of the stage trace are
// checked against the stage's order of events, and the screens captured while the stage plays
// show its scene (the figures by their colours: the stages' GL test).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/enemy/stage_run_harness.h"
#include "tools/datakit/campath_kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 4000;
constexpr int kCaptureEvery = 20;

// Event modes by stage: 7 plays stage 4, 10 stage 6, 8 stage 7, 11 stage 8.
int game_stage_of(int event) { return event == 7 ? 4 : event == 10 ? 6 : event == 8 ? 7 : 8; }

std::vector<int> stage_captures(const std::string &log);

// Runs event mode `event` until `done(log)` holds or the frames run out. `shoot`: the trigger
// is pulled again and again once the script runs.
stage_run_result run_stage(const std::string &name, int event, bool shoot, const std::function<bool(const std::string &)> &done) {
  stage_run_options o;
  o.folder = "late_run_" + name;
  o.event = event;
  o.frames = kFrames;
  for (int f = kCaptureEvery; f < kFrames; f += kCaptureEvery)
    o.capture_at += (o.capture_at.empty() ? "" : ",") + std::to_string(f);
  stage_run_entry entry(game_stage_of(event));
  return stage_run_play(o, [&](const std::string &log, const stage_run_send &send) {
    // START through the intros until the stage plays; then the trigger, when asked for.
    entry.step(log, send, shoot);
    // Once it has happened, a few more captures of the stage (unless the stage is over).
    const size_t start = stage_run_area_start(log);
    const bool over = start != std::string::npos && log.find(" sub=5 ", start) != std::string::npos;
    return done(log) && (over || stage_captures(log).size() >= 8);
  });
}

// The frames of the screen-0 captures written while the stage played (from its first area line
// to the stage result), in order.
std::vector<int> stage_captures(const std::string &log) {
  const size_t from = stage_run_area_start(log);
  if (from == std::string::npos) return {};
  return stage_run_captures_between(log.substr(from), "stage: area path", " sub=5 ");
}
// Pixels other than black in a capture.
int drawn(const fs::path &dir, int frame, int screen) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  const fs::path png = dir / ("frame" + std::to_string(frame) + "_screen" + std::to_string(screen) + ".png");
  if (cap_read_png(png.c_str(), &rgba, &w, &h) != 0) return 0;
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
  return n;
}
// The stage's captures show its scene on both screens; the middle one is kept to look at.
void check_and_keep_captures(const stage_run_result &r) {
  const std::vector<int> frames = stage_captures(r.log);
  ASSERT_GE(frames.size(), 2u) << r.log;
  for (int f : frames) {
    EXPECT_GT(drawn(r.captures, f, 0), 20000) << "frame " << f;
    EXPECT_GT(drawn(r.captures, f, 1), 20000) << "frame " << f;
  }
  stage_run_keep_only(r.captures, {frames[frames.size() / 2]});
}


TEST(LateStagesRun, StageFourChasesTheBossThroughTheMaze) {
  // Until the boss has run its script on three maze paths after the first.
  const stage_run_result r = run_stage("stage4", 7, true, [](const std::string &log) {
    return stage_run_lines_with(log, "BOSS row 8 slot").size() > 0 && stage_run_lines_with(log, " script ").size() >= 4 &&
           stage_run_lines_with(log, "SCRIPT 4 path").size() >= 3;
  });
  ASSERT_NE(r.log.find("SCRIPT 4 init crew"), std::string::npos) << r.log;
  // Each maze path's branch is one of its row's: a path the camera then rides.
  static const std::regex branch("SCRIPT 4 path ([0-9]+) area [0-9]+ phase 0 branch ([0-9]) visited");
  std::vector<std::pair<int, int>> choices;
  for (const std::string &l : stage_run_lines_with(r.log, "SCRIPT 4 path")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, branch)) << l;
    choices.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
  }
  ASSERT_GE(choices.size(), 3u) << r.log;
  EXPECT_EQ(choices[0].first, 10);
  kit_campath maze;
  ASSERT_TRUE(kit_late_stage_campath(4, &maze));
  for (size_t i = 0; i + 1 < choices.size(); ++i)
    EXPECT_EQ(static_cast<uint32_t>(choices[i + 1].first), maze.paths[choices[i].first].branches[0][choices[i].second])
        << "path " << choices[i].first << " branch " << choices[i].second;
  // The boss starts each path's script named by the route table: A on path 10, B on 11.
  EXPECT_NE(r.log.find("path 10 script A"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("path 11 script B"), std::string::npos) << r.log;
  EXPECT_FALSE(stage_run_lines_with(r.log, "BOSS row 8 slot").empty());
  EXPECT_FALSE(stage_run_lines_with(r.log, "point").empty());
  check_and_keep_captures(r);
}

TEST(LateStagesRun, StageSixRidesItsPathModesAgainstTheWalkers) {
  const stage_run_result r = run_stage("stage6", 10, false, [](const std::string &log) {
    return stage_run_lines_with(log, "SCRIPT 6 path").size() >= 4;
  });
  const std::vector<std::string> modes = stage_run_lines_with(r.log, "SCRIPT 6 path");
  ASSERT_GE(modes.size(), 2u) << r.log;
  // Path 0's marker sets its mode 3 (ends switching at the marker), then path 1's mode 0.
  EXPECT_NE(modes[0].find("SCRIPT 6 path 0 mode 3"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("SCRIPT 6 path 0 ends mode 3 switch 1 smooth 0"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("SCRIPT 6 path 1 mode 0"), std::string::npos) << r.log;
  EXPECT_FALSE(stage_run_lines_with(r.log, "BOSS row 21").empty()) << r.log;
  check_and_keep_captures(r);
}

TEST(LateStagesRun, StageSevenSetsUpTheLastBossForThePlayers) {
  const stage_run_result r = run_stage("stage7", 8, true, [](const std::string &log) {
    return stage_run_lines_with(log, "BOSS row 24").size() >= 3;
  });
  // The part set by one player playing, then the boss in the first fight area.
  EXPECT_NE(r.log.find("SCRIPT 7 part set 14"), std::string::npos) << r.log;
  EXPECT_FALSE(stage_run_lines_with(r.log, "BOSS row 24").empty()) << r.log;
  check_and_keep_captures(r);
}

TEST(LateStagesRun, StageEightLeavesByPathThreeWhenAMissileGetsThrough) {
  // Nobody shoots: the salvo flies, a missile reaches the camera and the stage leaves by path 3.
  const stage_run_result r = run_stage("stage8", 11, false, [](const std::string &log) {
    return log.find("SCRIPT 8 path 3") != std::string::npos && log.find("phase 3") != std::string::npos;
  });
  ASSERT_NE(r.log.find("SALVO created on slot"), std::string::npos) << r.log;
  // How many of the salvo leave their pods depends on how long area 0 lasts on this machine (a
  // slow frame moves the camera further): the launch frames are the unit tests'.
  EXPECT_LE(stage_run_lines_with(r.log, "SALVO row").size(), 20u) << r.log;
  const size_t through = r.log.find("SCRIPT 8 missile through");
  ASSERT_NE(through, std::string::npos) << r.log;
  EXPECT_NE(r.log.find("exit 3 through 1", through), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("exit 2"), std::string::npos) << r.log;
  check_and_keep_captures(r);
}

}  // namespace

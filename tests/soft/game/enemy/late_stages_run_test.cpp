// The whole program, headless, against the board simulator on the generated data set, in event
// mode so that one game plays one of the late stages: the stage-4 maze with its boss, the stage-6
// ride with its walkers, the last stage's boss, and stage 8's salvo and incoming missiles. The
// steps go to the simulator as the log shows them (coins once the boot load ends, START until the
// stage's script starts, then the trigger at the middle of the screen); the run closes once the
// stage trace shows what the case waits for. The script and boss lines of the stage trace are
// checked against the stage's order of events, and the screens captured while the stage plays
// show its scene (the figures by their colours: the stages' GL test).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/campath_kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 4000;
constexpr int kCaptureEvery = 20;

// Event modes by stage: 7 plays stage 4, 10 stage 6, 8 stage 7, 11 stage 8.
int game_stage_of(int event) { return event == 7 ? 4 : event == 10 ? 6 : event == 8 ? 7 : 8; }

std::vector<int> stage_captures(const std::string &log);
size_t stage_area_start(const std::string &log);

struct late_run {
  std::string log;
  fs::path captures;
};

// Runs event mode `event` until `done(log)` holds or the frames run out. `shoot`: the trigger
// is pulled again and again once the script runs.
late_run run_stage(const std::string &name, int event, bool shoot, const std::function<bool(const std::string &)> &done) {
  const fs::path root = fs::current_path() / ("late_run_" + name);
  fs::remove_all(root);
  int status = 0;
  const std::string kit = run_shell("DATAKIT_SETTINGS=event-" + std::to_string(event) + " HB_STATE_DIR='" +
                                        (root / "state").string() + "' '" + DATAKIT_BIN + "' --out '" + root.string() + "'",
                                    &status);
  EXPECT_EQ(status, 0) << kit;
  std::string ini = slurp(root / "HALBERN.INI");
  ini = std::regex_replace(ini, std::regex("NOT_USE_IOB [0-9]+"), "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;

  const fs::path sim_dir = root / "sim", commands = sim_dir / "commands.txt";
  fs::create_directories(sim_dir);
  std::ofstream(commands).close();
  const fs::path bus = sim_dir / "bus.link", sensor = sim_dir / "sensor.link";
  const pid_t sim = spawn_headless(sim_dir, sim_dir / "sim.txt",
                                   {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                                    commands.string(), "--seconds", "600"},
                                   {});
  for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(bus)) << slurp(sim_dir / "sim.txt");

  late_run r;
  r.captures = root / "cap";
  fs::create_directories(r.captures);
  std::string at;
  for (int f = kCaptureEvery; f < kFrames; f += kCaptureEvery) at += (at.empty() ? "" : ",") + std::to_string(f);
  const fs::path log_file = root / "bin" / "LOG" / "GAMELOG.txt";
  const pid_t game = spawn_headless(root / "bin", root / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                                    {"HB_STATE_DIR=" + (root / "state").string(), "HB_FRAMES=" + std::to_string(kFrames),
                                     "HB_TRACE_STAGE=1", "HB_TRACE_FLOW=1", "HB_CAPTURE=" + r.captures.string(),
                                     "HB_CAPTURE_AT=" + at, "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string()});
  auto send = [&commands](const std::string &c) { std::ofstream(commands, std::ios::app) << c << "\n"; };
  send("gunpos 0 128 128");
  bool coined = false, closed = false, pressed = false;
  int status_game = 0;
  while (waitpid(game, &status_game, WNOHANG) != game) {
    const std::string log = slurp(root / "game.txt") + slurp(log_file);
    if (!coined && log.find("arena bytes") != std::string::npos) coined = true, send("coin 2");
    const bool playing = log.find("script " + std::to_string(game_stage_of(event)) + " init") != std::string::npos;
    // START through the intros until the stage plays; then the trigger, when asked for.
    if (coined && (!playing || shoot)) send(std::string(pressed ? "release " : "press ") + (playing ? "trigger0" : "start0"));
    pressed = !pressed;
    // Once it has happened, a few more captures of the stage (unless the stage is over).
    const size_t start = stage_area_start(log);
    const bool over = start != std::string::npos && log.find(" sub=5 ", start) != std::string::npos;
    if (!closed && done(log) && (over || stage_captures(log).size() >= 8)) closed = kill(game, SIGTERM) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  kill(sim, SIGTERM);
  wait_exit(sim);
  r.log = slurp(root / "game.txt") + slurp(log_file);
  EXPECT_TRUE(WIFEXITED(status_game) && WEXITSTATUS(status_game) == 0) << r.log;
  EXPECT_EQ(r.log.find("5-1020-0004"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("enemy set: invalid file"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("camera path: invalid"), std::string::npos) << r.log;
  return r;
}

// The stage's first area line: after its script starts (the intro's demonstration rides a demo
// path of its own first).
size_t stage_area_start(const std::string &log) {
  const size_t script = log.find("stage: script ");
  return log.find("stage: area path", script == std::string::npos ? 0 : script);
}

// Lines of the log holding `what`, in order.
std::vector<std::string> lines_with(const std::string &log, const std::string &what) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.find(what) != std::string::npos) out.push_back(l);
  return out;
}

// The frames of the screen-0 captures written while the stage played (from its first area line
// to the stage result), in order.
std::vector<int> stage_captures(const std::string &log) {
  std::vector<int> frames;
  const size_t from = stage_area_start(log);
  if (from == std::string::npos) return frames;
  const size_t to = log.find(" sub=5 ", from);
  static const std::regex shot("frame([0-9]+)_screen0\\.png");
  const std::string part = log.substr(from, to == std::string::npos ? std::string::npos : to - from);
  for (std::sregex_iterator it(part.begin(), part.end(), shot), end; it != end; ++it) frames.push_back(std::stoi((*it)[1]));
  return frames;
}
// Keeps the named capture (both screens) and removes the others.
void keep_only(const fs::path &dir, int frame) {
  const std::string keep = "frame" + std::to_string(frame) + "_screen";
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(keep, 0) != 0) fs::remove(e.path());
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
void check_and_keep_captures(const late_run &r) {
  const std::vector<int> frames = stage_captures(r.log);
  ASSERT_GE(frames.size(), 2u) << r.log;
  for (int f : frames) {
    EXPECT_GT(drawn(r.captures, f, 0), 20000) << "frame " << f;
    EXPECT_GT(drawn(r.captures, f, 1), 20000) << "frame " << f;
  }
  keep_only(r.captures, frames[frames.size() / 2]);
}


TEST(LateStagesRun, StageFourChasesTheBossThroughTheMaze) {
  // Until the boss has run its script on three maze paths after the first.
  const late_run r = run_stage("stage4", 7, true, [](const std::string &log) {
    return lines_with(log, "BOSS row 8 slot").size() > 0 && lines_with(log, " script ").size() >= 4 &&
           lines_with(log, "SCRIPT 4 path").size() >= 3;
  });
  ASSERT_NE(r.log.find("SCRIPT 4 init crew"), std::string::npos) << r.log;
  // Each maze path's branch is one of its row's: a path the camera then rides.
  static const std::regex branch("SCRIPT 4 path ([0-9]+) area [0-9]+ phase 0 branch ([0-9]) visited");
  std::vector<std::pair<int, int>> choices;
  for (const std::string &l : lines_with(r.log, "SCRIPT 4 path")) {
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
  EXPECT_FALSE(lines_with(r.log, "BOSS row 8 slot").empty());
  EXPECT_FALSE(lines_with(r.log, "point").empty());
  check_and_keep_captures(r);
}

TEST(LateStagesRun, StageSixRidesItsPathModesAgainstTheWalkers) {
  const late_run r = run_stage("stage6", 10, false, [](const std::string &log) {
    return lines_with(log, "SCRIPT 6 path").size() >= 4;
  });
  const std::vector<std::string> modes = lines_with(r.log, "SCRIPT 6 path");
  ASSERT_GE(modes.size(), 2u) << r.log;
  // Path 0's marker sets its mode 3 (ends switching at the marker), then path 1's mode 0.
  EXPECT_NE(modes[0].find("SCRIPT 6 path 0 mode 3"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("SCRIPT 6 path 0 ends mode 3 switch 1 smooth 0"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("SCRIPT 6 path 1 mode 0"), std::string::npos) << r.log;
  EXPECT_FALSE(lines_with(r.log, "BOSS row 21").empty()) << r.log;
  check_and_keep_captures(r);
}

TEST(LateStagesRun, StageSevenSetsUpTheLastBossForThePlayers) {
  const late_run r = run_stage("stage7", 8, true, [](const std::string &log) {
    return lines_with(log, "BOSS row 24").size() >= 3;
  });
  // The part set by one player playing, then the boss in the first fight area.
  EXPECT_NE(r.log.find("SCRIPT 7 part set 14"), std::string::npos) << r.log;
  EXPECT_FALSE(lines_with(r.log, "BOSS row 24").empty()) << r.log;
  check_and_keep_captures(r);
}

TEST(LateStagesRun, StageEightLeavesByPathThreeWhenAMissileGetsThrough) {
  // Nobody shoots: the salvo flies, a missile reaches the camera and the stage leaves by path 3.
  const late_run r = run_stage("stage8", 11, false, [](const std::string &log) {
    return log.find("SCRIPT 8 path 3") != std::string::npos && log.find("phase 3") != std::string::npos;
  });
  ASSERT_NE(r.log.find("SALVO created on slot"), std::string::npos) << r.log;
  // How many of the salvo leave their pods depends on how long area 0 lasts on this machine (a
  // slow frame moves the camera further): the launch frames are the unit tests'.
  EXPECT_LE(lines_with(r.log, "SALVO row").size(), 20u) << r.log;
  const size_t through = r.log.find("SCRIPT 8 missile through");
  ASSERT_NE(through, std::string::npos) << r.log;
  EXPECT_NE(r.log.find("exit 3 through 1", through), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("exit 2"), std::string::npos) << r.log;
  check_and_keep_captures(r);
}

}  // namespace

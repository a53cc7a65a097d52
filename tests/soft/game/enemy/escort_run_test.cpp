// The whole program, headless, against the board simulator on the generated data set: an event
// game of stage 9 (the tank escort through both result areas, the robots of area 26, on to the
// mission target's paths) and of stage 13 (the trains of the run-in, on to the target figure's
// first path). Steps go to the simulator as the log shows them: coins once the boot load ends,
// START until the stage's script starts. The stage trace's lines are checked against the stage's
// order of events, and the screens captured while the machines are out show them by colour.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tools/datakit/anime_kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 9000;
constexpr int kCaptureEvery = 60;

struct stage_run {
  std::string log;
  fs::path captures;
};

using log_test = std::function<bool(const std::string &)>;

// Plays event mode `event` (stage `stage`) until `done` holds (or the frames run out); the trigger
// is pulled by turns while `shoot` holds.
stage_run play(const std::string &name, int event, int stage, const log_test &shoot, const log_test &done) {
  const fs::path root = fs::current_path() / ("escort_run_" + name);
  fs::remove_all(root);
  int status = 0;
  const std::string kit = run_shell("DATAKIT_SETTINGS=event-" + std::to_string(event) + " HB_STATE_DIR='" +
                                        (root / "state").string() + "' '" + DATAKIT_BIN + "' --out '" + root.string() + "'",
                                    &status);
  EXPECT_EQ(status, 0) << kit;
  // The figures' program motions on the human type.
  const std::vector<uint8_t> motions = kit_motion_file(kit_soldier_motions_all());
  std::ofstream(root / "data" / "anime" / "adata_type_HUMAN.bin", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char *>(motions.data()), motions.size());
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

  stage_run r;
  r.captures = root / "cap";
  fs::create_directories(r.captures);
  std::string at;
  for (int f = kCaptureEvery; f < kFrames; f += kCaptureEvery) at += (at.empty() ? "" : ",") + std::to_string(f);
  const fs::path log_file = root / "bin" / "LOG" / "GAMELOG.txt";
  const pid_t game = spawn_headless(root / "bin", root / "game.txt", {program_in(root / "bin", HALBERN_BIN)},
                                    {"HB_STATE_DIR=" + (root / "state").string(), "HB_FRAMES=" + std::to_string(kFrames),
                                     "HB_TRACE_STAGE=1", "HB_TRACE_FLOW=1", "HB_SEED=5", "HB_CAPTURE=" + r.captures.string(),
                                     "HB_CAPTURE_AT=" + at, "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string()});
  auto send = [&commands](const std::string &c) { std::ofstream(commands, std::ios::app) << c << "\n"; };
  send("gunpos 0 128 128");
  bool coined = false, closed = false, pressed = false;
  int status_game = 0, shots = 0;
  const std::string init = "script " + std::to_string(stage) + " init";
  while (waitpid(game, &status_game, WNOHANG) != game) {
    const std::string log = slurp(root / "game.txt") + slurp(log_file);
    if (!coined && log.find("arena bytes") != std::string::npos) coined = true, send("coin 2");
    const bool playing = log.find(init) != std::string::npos;
    const bool firing = playing && shoot(log);
    if (coined && (!playing || pressed || firing))
      send(std::string(pressed ? "release " : "press ") + (playing ? "trigger0" : "start0"));
    pressed = !pressed;
    // A flick off the screen now and then reloads.
    if (firing && ++shots % 40 == 0) send("gun_offscreen 0 1");
    if (firing && shots % 40 == 6) send("gun_offscreen 0 0");
    if (!closed && done(log)) closed = kill(game, SIGTERM) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  kill(sim, SIGTERM);
  wait_exit(sim);
  r.log = slurp(root / "game.txt") + slurp(log_file);
  EXPECT_TRUE(WIFEXITED(status_game) && WEXITSTATUS(status_game) == 0) << r.log;
  EXPECT_TRUE(closed) << r.log;
  EXPECT_EQ(r.log.find("enemy set: invalid file"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("camera path: invalid"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("invalid file"), std::string::npos) << r.log;
  return r;
}

std::vector<std::string> lines_with(const std::string &log, const std::string &what) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.find(what) != std::string::npos) out.push_back(l);
  return out;
}
size_t count(const std::string &log, const std::string &what) { return lines_with(log, what).size(); }

// Where `what` first shows in the log (npos: never).
size_t first(const std::string &log, const std::string &what) { return log.find(what); }

// The areas the camera entered, in order.
std::vector<int> areas(const std::string &log) {
  std::vector<int> v;
  static const std::regex line("stage: area path [0-9]+ marker [0-9]+ area ([0-9]+)");
  // From the stage's script on: the intro's demonstration rides a demo path of its own.
  size_t from = log.find("stage: script ");
  if (from == std::string::npos) from = 0;
  for (std::sregex_iterator it(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), line), end; it != end; ++it) {
    const int a = std::stoi((*it)[1]);
    if (v.empty() || v.back() != a) v.push_back(a);
  }
  return v;
}

// The frames of the screen-0 captures written after the log shows `from` (and before `to`).
std::vector<int> captures_between(const std::string &log, const std::string &from, const std::string &to) {
  std::vector<int> frames;
  const size_t a = log.find(from);
  if (a == std::string::npos) return frames;
  const size_t b = to.empty() ? std::string::npos : log.find(to, a);
  const std::string part = log.substr(a, b == std::string::npos ? std::string::npos : b - a);
  static const std::regex shot("frame([0-9]+)_screen0\\.png");
  for (std::sregex_iterator it(part.begin(), part.end(), shot), end; it != end; ++it) frames.push_back(std::stoi((*it)[1]));
  return frames;
}

// Pixels of a colour family, as the kit's flat colours come out under its checker texture and the
// stage's light: the tank green, the toe robot orange, the train cars yellow.
enum family { green, orange, yellow };
bool is(const uint8_t *px, family f) {
  const int r = px[0], g = px[1], b = px[2];
  switch (f) {
  case green: return g > 30 && g * 2 > r * 3 && g * 5 > b * 6;
  case orange: return r > 40 && g * 3 > r && r > g && g > b * 2;
  case yellow: return r > 40 && g > 40 && r > b * 2 && g > b * 2 && r * 4 > g * 3 && g * 4 > r * 3;
  }
  return false;
}
// Pixels of the family on both screens of a capture.
int pixels_like(const fs::path &dir, int frame, family f) {
  int n = 0;
  for (int screen = 0; screen < 2; ++screen) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    const fs::path png = dir / ("frame" + std::to_string(frame) + "_screen" + std::to_string(screen) + ".png");
    if (cap_read_png(png.c_str(), &px, &w, &h) != 0) continue;
    for (size_t i = 0; i + 3 < px.size(); i += 4) n += is(&px[i], f);
  }
  return n;
}
// The most pixels of that family in any of the frames.
int most_like(const fs::path &dir, const std::vector<int> &frames, family fam, int *best_frame = nullptr) {
  int best = 0;
  for (int f : frames) {
    const int n = pixels_like(dir, f, fam);
    if (n > best) {
      best = n;
      if (best_frame) *best_frame = f;
    }
  }
  return best;
}
// Keeps the named captures (both screens) and removes the others.
void keep_only(const fs::path &dir, const std::vector<int> &keep) {
  for (const auto &e : fs::directory_iterator(dir)) {
    bool kept = false;
    for (int f : keep) kept = kept || e.path().filename().string().rfind("frame" + std::to_string(f) + "_screen", 0) == 0;
    if (!kept) fs::remove(e.path());
  }
}


}  // namespace


namespace {

const log_test never = [](const std::string &) { return false; };

TEST(EscortRun, StageNineEscortsItsTanksPastTheRobotsToTheMissionTarget) {
  // Until the mission target runs its second path.
  const stage_run r = play("stage9", 5, 9, never, [](const std::string &log) {
    return log.find("mission target: slot") != std::string::npos && log.find("area path 31") != std::string::npos;
  });
  const std::string &log = r.log;
  // The areas in the stage's order: path 0's, the cut-scene areas, path 19's, path 28's, 30.
  const std::vector<int> seen = areas(log);
  for (int a : {0, 5, 9, 16, 17, 18, 19, 21, 22, 25, 26, 27, 28, 29, 30}) EXPECT_NE(std::find(seen.begin(), seen.end(), a), seen.end()) << a;
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << log;
  // The timeline's rows in their areas and frames (row 17 starts the mission target in 28).
  for (const char *row : {"row 2 fired area 0 frame 90", "row 6 fired area 5 frame 200", "row 11 fired area 9 frame 240",
                          "row 29 fired area 17 frame 0", "row 12 fired area 21 frame 1", "row 16 fired area 25 frame 45",
                          "row 17 fired area 28 frame 0", "row 20 fired area 29 frame 30", "row 21 fired area 30 frame 0"})
    EXPECT_EQ(count(log, row), 1u) << row;
  // Results then leave, in area 21 and again in 25, each for one frame: every tank of the column
  // reports once, 108 and 50 among them (they have no panel).
  const std::vector<std::string> flags = lines_with(log, "SCRIPT 9 results");
  ASSERT_EQ(flags.size(), 4u) << log;
  for (size_t i = 0; i < flags.size(); ++i)
    EXPECT_NE(flags[i].find(i % 2 ? "results 0 leave 1" : "results 1 leave 0"), std::string::npos) << flags[i];
  EXPECT_EQ(count(log, "got through"), 14u) << log;
  for (const char *id : {"tank 108 got through", "tank 50 got through", "tank 107 got through"}) EXPECT_EQ(count(log, id), 1u) << id;
  EXPECT_EQ(count(log, "destroyed ("), 0u) << log;
  // The robots of area 26: the toe robot walks its three points firing and leaves, the quad
  // robot walks off and falls; then the mission target.
  EXPECT_EQ(count(log, "init row 14 move 12 gait 0"), 1u) << log;
  EXPECT_EQ(count(log, "init row 16 move 3 gait 2"), 1u) << log;
  EXPECT_GE(count(log, "fires left"), 1u) << log;
  EXPECT_EQ(count(log, "falls to side"), 1u) << log;
  EXPECT_LT(first(log, " area 26"), first(log, "falls to side"));
  EXPECT_LT(first(log, "falls to side"), first(log, "mission target: slot"));
  // The first column in front of the camera (green), the toe robot (orange) in area 26.
  int tanks = 0, robot = 0;
  EXPECT_GT(most_like(r.captures, captures_between(log, "area 0", "area 21"), green, &tanks), 500) << "tanks";
  EXPECT_GT(most_like(r.captures, captures_between(log, " area 26", " area 28"), orange, &robot), 100) << "robot";
  keep_only(r.captures, {tanks, robot});
}

TEST(EscortRun, StageThirteenRunsItsTrainsBeforeTheChase) {
  // Until the figure's first path.
  const stage_run r = play("stage13", 3, 13, never, [](const std::string &log) {
    return log.find("stage: area path 9 ") != std::string::npos;
  });
  const std::string &log = r.log;
  for (const char *car : {"train 20 car ZL_TRAINA found", "train 21 car ZL_TRAINB found", "train 22 car ZL_TRAINC found"})
    EXPECT_EQ(count(log, car), 1u) << car << log;
  for (const char *row : {"row 0 fired area 0 frame 80", "row 1 fired area 0 frame 140", "row 2 fired area 2 frame 1",
                          "row 3 fired area 3 frame 1"})
    EXPECT_EQ(count(log, row), 1u) << row;
  EXPECT_LT(first(log, "area 3"), first(log, "train 20 car"));
  // A car crossing the view (yellow) in area 3.
  int train = 0;
  EXPECT_GT(most_like(r.captures, captures_between(log, "area 3", "area 4"), yellow, &train), 500) << "train";
  keep_only(r.captures, {train});
}

}  // namespace

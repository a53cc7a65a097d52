// The whole program, headless, against the board simulator on the generated data set: an event
// game of stage 9 (the tank escort through both result areas, the robots of area 26, the mission
// target's route of stops on path 30 until it sends the camera on) and of stage 13 (the trains of
// the run-in, on to the target figure's first path). Steps go to the simulator as the log shows
// them: coins once the boot load ends, START until the stage's script starts. The stage trace's
// lines are checked against the stage's order of events, and the screens captured while the
// machines are out show them by colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/enemy/stage_run_harness.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 9000;
constexpr int kCaptureEvery = 20;  // a hit's red flash or injury panel can cover one capture

using log_test = std::function<bool(const std::string &)>;

// Plays event mode `event` (stage `stage`) until `done` holds (or the frames run out); the trigger
// is pulled by turns while `shoot` holds.
stage_run_result play(const std::string &name, int event, int stage, const log_test &shoot, const log_test &done) {
  stage_run_options o;
  o.folder = "escort_run_" + name;
  o.event = event;
  o.frames = kFrames;
  o.seed = 5;
  o.all_motions = true;
  for (int f = kCaptureEvery; f < kFrames; f += kCaptureEvery)
    o.capture_at += (o.capture_at.empty() ? "" : ",") + std::to_string(f);
  stage_run_entry entry(stage);
  int shots = 0;
  const stage_run_result r = stage_run_play(o, [&](const std::string &log, const stage_run_send &send) {
    const bool firing = log.find(entry.init) != std::string::npos && shoot(log);
    entry.step(log, send, firing);
    // A flick off the screen now and then reloads.
    if (firing && ++shots % 40 == 0) send("gun_offscreen 0 1");
    if (firing && shots % 40 == 6) send("gun_offscreen 0 0");
    return done(log);
  });
  EXPECT_TRUE(r.closed) << r.log;
  return r;
}

size_t count(const std::string &log, const std::string &what) { return stage_run_lines_with(log, what).size(); }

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

}  // namespace


namespace {

const log_test never = [](const std::string &) { return false; };

TEST(EscortRun, StageNineEscortsItsTanksPastTheRobotsToTheMissionTarget) {
  // Until the mission target has run path 30's route and sent the camera on (the rig runs the
  // stage to its end).
  const stage_run_result r = play("stage9", 5, 9, never, [](const std::string &log) {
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
  const std::vector<std::string> flags = stage_run_lines_with(log, "SCRIPT 9 results");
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
  // Path 30 (0 3 7 7 5 1 5): the leg from point 0 runs on to point 1, where the mission target
  // looks about (code 3) and runs on; it stops again at 2, 3 (rush) and 4 (step out left), then
  // leaves at point 6.
  const std::regex step("slot [0-9]+ id 130 step ([0-9-]+) -> ([0-9-]+)");
  int stops = 0;
  bool left = false;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator(); ++it) {
    stops += (*it)[1] == "1" && (*it)[2] == "2";
    left = left || (*it)[2] == "-1";
  }
  EXPECT_GE(stops, 3) << log;
  EXPECT_TRUE(left) << log;
  // Whoever aims at the mission target reads its head's screen point and hits left from the trace.
  ASSERT_NE(first(log, "mission target: slot"), std::string::npos) << log;
  const std::string after_start = log.substr(first(log, "mission target: slot"));
  std::smatch aim;
  ASSERT_TRUE(std::regex_search(after_start, aim, std::regex("BOSS part 0 hp ([0-9]+) at ([0-9]+) ([0-9]+) 1"))) << log;
  EXPECT_GT(std::stoi(aim[1]), 0);
  EXPECT_LE(std::stoi(aim[2]), 1280);
  EXPECT_LE(std::stoi(aim[3]), 480);
  // The first column in front of the camera (green), the toe robot (orange) in area 26.
  int tanks = 0, robot = 0;
  EXPECT_GT(most_like(r.captures, stage_run_captures_between(log, "area 0", "area 21"), green, &tanks), 500) << "tanks";
  EXPECT_GT(most_like(r.captures, stage_run_captures_between(log, " area 26", " area 28"), orange, &robot), 100) << "robot";
  stage_run_keep_only(r.captures, {tanks, robot});
}

TEST(EscortRun, StageThirteenRunsItsTrainsBeforeTheChase) {
  // Until the figure's first path.
  const stage_run_result r = play("stage13", 3, 13, never, [](const std::string &log) {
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
  EXPECT_GT(most_like(r.captures, stage_run_captures_between(log, "area 3", "area 4"), yellow, &train), 500) << "train";
  stage_run_keep_only(r.captures, {train});
}

}  // namespace

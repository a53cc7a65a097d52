// The whole program, headless, against the board simulator on the generated data set, in event
// mode: stage 12's run-in and the helicopter's first areas, and stage 14's walker in areas 17-20.
// Coins once the boot load ends, START until the stage's script starts. Driven by the program's
// log; the run closes once the stage trace shows what the case waits for. The stage trace's
// script and boss lines are checked against the order of the fight; stage 12's captures show the
// helicopter by its colour.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 6000;
constexpr int kCaptureFrom = 900, kCaptureEvery = 60;  // the stages play from about frame 800

struct boss_run {
  std::string log;
  fs::path captures;
};

// The stage trace's lines, in order (without the "stage: " prefix).
std::vector<std::string> stage_lines(const std::string &log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) {
    const size_t at = l.find("stage: ");
    if (at != std::string::npos) out.push_back(l.substr(at + 7));
  }
  return out;
}
size_t find_line(const std::vector<std::string> &lines, const std::string &text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}
size_t count_lines(const std::vector<std::string> &lines, const std::string &text) {
  size_t n = 0;
  for (const std::string &l : lines) n += l.find(text) != std::string::npos;
  return n;
}

// Runs event mode `event` (playing stage `stage`) until `done(log)` holds or the frames run out,
// with captures when asked.
boss_run run_boss_stage(const std::string &name, int event, int stage, bool capture,
                        const std::function<bool(const std::string &)> &done) {
  const fs::path root = fs::current_path() / ("last_boss_run_" + name);
  const std::string state = (root / "state").string();
  const std::string made = make_program_tree(root, DATAKIT_BIN, state, true,
                                             {"DATAKIT_SETTINGS=event-" + std::to_string(event), "HB_REGION=U"});
  EXPECT_EQ(made, "");
  board_sim sim(root / "sim", IOBSIM_BIN);
  boss_run r;
  r.captures = root / "cap";
  fs::create_directories(r.captures);
  std::string at;
  for (int f = kCaptureFrom; f < kFrames; f += kCaptureEvery) at += (at.empty() ? "" : ",") + std::to_string(f);
  std::vector<std::string> env = {"HB_STATE_DIR=" + state, "HB_FRAMES=" + std::to_string(kFrames), "HB_TRACE_STAGE=1",
                                  "HB_TRACE_FLOW=1"};
  if (capture) env.insert(env.end(), {"HB_CAPTURE=" + r.captures.string(), "HB_CAPTURE_AT=" + at});
  for (const std::string &e : sim.env()) env.push_back(e);
  const fs::path log_file = root / "bin" / "LOG" / "GAMELOG.txt";
  const pid_t game = spawn_headless(root / "bin", root / "game.txt", {program_in(root / "bin", HALBERN_BIN)}, env);
  const std::string playing = "script " + std::to_string(stage) + " init";
  bool coined = false, closed = false, pressed = false;
  int status = 0;
  while (waitpid(game, &status, WNOHANG) != game) {
    const std::string log = slurp(root / "game.txt") + slurp(log_file);
    if (!coined && log.find("arena bytes") != std::string::npos) coined = true, sim.send("coin 2");
    const bool in_stage = log.find(playing) != std::string::npos;
    if (coined && !in_stage) {
      sim.send(std::string(pressed ? "release" : "press") + " start0");
      pressed = !pressed;
    }
    if (!closed && done(log)) closed = kill(game, SIGTERM) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  r.log = slurp(root / "game.txt") + slurp(log_file);
  EXPECT_TRUE(closed) << "the frames ran out first";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << r.log;
  EXPECT_EQ(r.log.find("enemy set: invalid file"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("camera path: invalid"), std::string::npos) << r.log;
  return r;
}

// Pixels of a capture of the helicopter's green, well clear of the stage's greys and blues.
int pixels_green(const fs::path &png) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  if (cap_read_png(png.c_str(), &rgba, &w, &h) != 0) return 0;
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    n += g > 50 && g > r + 25 && g > b + 15;
  }
  return n;
}
// The screen-0 capture showing most of it is kept; the others are removed.
int keep_greenest(const fs::path &dir, int *best_pixels) {
  int best = -1;
  *best_pixels = 0;
  for (int f : captured_frames(dir)) {
    const int n = pixels_green(dir / ("frame" + std::to_string(f) + "_screen0.png"));
    if (n > *best_pixels) *best_pixels = n, best = f;
  }
  for (const auto &e : fs::directory_iterator(dir))
    if (best >= 0 && e.path().filename().string().rfind("frame" + std::to_string(best) + "_", 0) != 0) fs::remove(e.path());
  return best;
}

TEST(LastBossesRun, StageTwelveMeetsTheHelicopterAndItsEventTable) {
  // Until area 18's first turret burst (its event 1 at frame 170).
  const boss_run r = run_boss_stage("s12", 4, 12, true, [](const std::string &log) {
    const size_t area = log.find("area path 9 marker 2 area 18");
    return area != std::string::npos && log.find("BOSS 12 fire type 0", area) != std::string::npos;
  });
  const std::vector<std::string> s = stage_lines(r.log);
  // The friendly helicopters (po ids 70, 71) and the passers-by come by MOVE 1 (MOVE 2 as 1)
  // on the run-in; the timeline removes id 70 in area 3.
  const size_t first = find_line(s, "spawn slot 0 id 70 category 4 row 22 path 8 marker 1");
  ASSERT_LT(first, s.size()) << r.log;
  EXPECT_GE(count_lines(s, "BOSS 12 init move 1 path 8"), 5u) << r.log;
  // The scripted strafe of area 31 ends in its frame-15 tracer; then the boss from area 16 on
  // path 9, strafing on at frame 1 of areas 16, 17 and 18, the turret look and the burst.
  const size_t strafe = find_line(s, "SCRIPT 12 strafe tracer from (-18.376, 5.029, -0.461)", first);
  ASSERT_LT(strafe, s.size()) << r.log;
  size_t at = strafe;
  for (const char *step : {"area path 9 marker 0 area 16", "BOSS 12 init move 0 path 9", "BOSS 12 event 6",
                           "area path 9 marker 1 area 17", "BOSS 12 event 6", "area path 9 marker 2 area 18",
                           "BOSS 12 event 6", "BOSS 12 event 4", "BOSS 12 event 1", "BOSS 12 fire type 0"}) {
    at = find_line(s, step, at);
    ASSERT_LT(at, s.size()) << "no \"" << step << "\" in order\n" << r.log;
  }
  // Its door gunner rides it (the helicopter's child actor).
  EXPECT_LT(find_line(s, "id 80 state WAIT", strafe), s.size()) << r.log;
  // Nothing fell: the helicopter was not beaten.
  EXPECT_EQ(find_line(s, "SCRIPT 12 end phase"), s.size()) << r.log;
  int pixels = 0;
  EXPECT_GE(keep_greenest(r.captures, &pixels), 0);
  EXPECT_GT(pixels, 100) << "the helicopter's green on screen 0";
}

TEST(LastBossesRun, StageFourteenMeetsTheWalkerAreaByArea) {
  // Until area 21's walker: area 20's walk goes on past the volley to its pole and moves the
  // camera on.
  const boss_run r = run_boss_stage("s14", 6, 14, false, [](const std::string &log) {
    return log.find("BOSS 14 init area 21") != std::string::npos;
  });
  const std::vector<std::string> s = stage_lines(r.log);
  // Each area's walker runs its own choreography's codes in order and moves the camera on; in
  // area 19 it only stands.
  size_t at = 0;
  for (const char *step : {"BOSS 14 init area 17", "BOSS 14 code 13 area 17", "BOSS 14 code 9 area 17",
                           "BOSS 14 code 5 area 17", "area path 1 marker 1 area 18", "BOSS 14 init area 18",
                           "BOSS 14 code 9 area 18", "BOSS 14 code 10 area 18", "BOSS 14 code 5 area 18",
                           "BOSS 14 init area 19", "BOSS 14 code 5 area 19", "BOSS 14 code -1 area 19",
                           "BOSS 14 init area 20", "BOSS 14 code 14 area 20", "BOSS 14 code 4 area 20",
                           "BOSS 14 missile S_WEPUR1 at 0 (volley)", "BOSS 14 code 12 area 20",
                           "BOSS 14 code 5 area 20", "area path 1 marker 4 area 21"}) {
    at = find_line(s, step, at);
    ASSERT_LT(at, s.size()) << "no \"" << step << "\" in order\n" << r.log;
  }
  EXPECT_EQ(find_line(s, "(no choreography)"), s.size()) << r.log;
  // The rhythm fires from the upper tubes before the volley; the volley one missile per playing
  // player (one here).
  EXPECT_LT(find_line(s, "BOSS 14 missile S_WEPUL1 at"), find_line(s, "(volley)"));
  EXPECT_EQ(count_lines(s, "(volley)"), 1u) << r.log;
}

}  // namespace

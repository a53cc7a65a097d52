// The whole program, headless, against the board simulator on the generated data set: one player
// joins, aims at the middle of the screens and pulls the trigger now and then. The first stage's
// camera rides its route (paths 8 to 11) to the end, the stage ends cleared and the next stage of
// the order starts on its own approach; the shots hit the scenery; both screens are captured while the
// camera travels and show it moving.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {
constexpr int kFrames = 20000;  // bounds the run only: it ends once the second route has begun

// Lines of the log holding `what`, in order.
std::vector<std::string> lines_with(const std::string &log, const std::string &what) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.find(what) != std::string::npos) out.push_back(l);
  return out;
}

// The area paths the log's area lines visit after `from`, without repeats.
std::vector<int> areas_after(const std::string &log, size_t from, size_t to) {
  std::vector<int> out;
  static const std::regex re("stage: area path ([0-9]+) marker");
  const std::string part = log.substr(from, to == std::string::npos ? std::string::npos : to - from);
  for (std::sregex_iterator it(part.begin(), part.end(), re), end; it != end; ++it) {
    const int p = std::stoi((*it)[1]);
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  return out;
}

std::string capture_name(int frame, int screen) {
  return "frame" + std::to_string(frame) + "_screen" + std::to_string(screen) + ".png";
}
std::vector<uint8_t> rgba_of(const fs::path &dir, int frame, int screen) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  if (cap_read_png((dir / capture_name(frame, screen)).c_str(), &rgba, &w, &h) != 0 || w != 640 || h != 480) rgba.clear();
  return rgba;
}
// Pixels other than black.
int drawn(const fs::path &dir, int frame, int screen) {
  const std::vector<uint8_t> rgba = rgba_of(dir, frame, screen);
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
  return n;
}
uint64_t checksum(const fs::path &dir, int frame, int screen) {
  uint64_t sum = 0;
  for (uint8_t v : rgba_of(dir, frame, screen)) sum = sum * 31 + v;
  return sum;
}

TEST(PathRun, TheCameraRidesEachRouteToItsEndWhileThePlayerShoots) {
  const fs::path root = fs::current_path() / "path_run";
  ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, (root / "state").string(), true), "");
  // The game started, the gun at the middle and the trigger pulled through the first stage and its
  // result, START through the next intro (its demonstration rides a demo path of its own), the
  // trigger again until the second route has begun on its first path.
  std::vector<run_step> steps = game_start_steps();
  steps.push_back({"", "gunpos 0 128 128\n" + tap("trigger0"), " top=4 sub=5 "});
  steps.push_back({"", tap("trigger0"), " top=4 sub=3 "});
  steps.push_back({"", tap("start0"), " top=4 sub=4 "});
  steps.push_back({"", tap("trigger0"), "stage: area path 0 marker 0"});
  board_sim sim(root / "sim", IOBSIM_BIN);
  const fs::path cap = root / "cap";
  fs::create_directories(cap);
  std::string at;
  for (int f = 200; f < kFrames; f += 30) at += (at.empty() ? "" : ",") + std::to_string(f);
  program_in(root / "bin", HALBERN_BIN);
  program_run p{root / "bin", root / "run"};
  // On the fast clock: the frames follow one another as fast as they are drawn, while the bus keeps
  // the boards' real-time waits.
  p.env = {"HB_CLOCK=fast", "HB_TRACE_FLOW=1", "HB_TRACE_STAGE=1", "HB_FRAMES=" + std::to_string(kFrames),
           "HB_CAPTURE=" + cap.string(), "HB_CAPTURE_AT=" + at, "HB_STATE_DIR=" + (root / "state").string()};
  p.steps = steps;
  p.until = "_screen1.png";
  p.sim = &sim;
  p.limit_seconds = 560;  // a stage and the next one's start; a loaded machine takes minutes
  const program_result run = run_program(p);
  EXPECT_EQ(run.problems(), "") << run.tail();
  const std::string &log = run.log;
  EXPECT_EQ(log.find("5-1020-0004"), std::string::npos) << log;
  EXPECT_EQ(log.find("camera path: invalid"), std::string::npos) << log;

  // The first stage (id 2) plays, ends cleared and the next (id 1) follows.
  const std::vector<std::string> flow = lines_with(log, "FLOW f=");
  int first_stage_frame = -1, second_stage_frame = -1;
  for (const std::string &l : flow) {
    if (l.find(" sub=4 ") == std::string::npos) continue;
    const int f = std::atoi(l.c_str() + l.find("f=") + 2);
    if (first_stage_frame < 0 && l.find(" stage=2 ") != std::string::npos) first_stage_frame = f;
    if (second_stage_frame < 0 && l.find(" stage=1 ") != std::string::npos) second_stage_frame = f;
  }
  ASSERT_GE(first_stage_frame, 0) << log;
  ASSERT_GE(second_stage_frame, 0) << "the first stage never ended\n" << log;
  // The first stage's camera visits its route's areas in order; the next starts on its approach.
  const size_t first = log.find("stage: area path 8 marker 0");
  ASSERT_NE(first, std::string::npos) << log;
  const size_t second = log.find("stage: area path 0 marker 0", log.find("stage: area path 11 marker 0", first));
  ASSERT_NE(second, std::string::npos) << log;
  // (Up to its stage result: the next stage's intro demonstration rides a demo path of its own.)
  EXPECT_EQ(areas_after(log, first, log.find(" top=4 sub=5 ", first)), (std::vector<int>{8, 9, 10, 11})) << log;
  // The trigger pulls fire weapon 0 and the bullets strike the stage.
  EXPECT_FALSE(lines_with(log, "stage: player 0 fires weapon 0").empty()) << log;
  EXPECT_FALSE(lines_with(log, "stage: shot of player 0 hits surface").empty()) << log;

  // While the stages play the camera moves: the captures that show the scene differ from one
  // another, on both screens.
  std::vector<int> shots;
  for (int f : captured_frames(cap))
    if (drawn(cap, f, 0) > 10000 && drawn(cap, f, 1) > 10000) shots.push_back(f);
  ASSERT_GE(shots.size(), 4u) << "too few captures show the stage";
  for (int s = 0; s < 2; ++s) {
    std::set<uint64_t> sums;
    for (int f : shots) sums.insert(checksum(cap, f, s));
    // (areas whose enemies live hold the camera, so many captures may repeat)
    EXPECT_GE(sums.size(), shots.size() / 4) << "screen " << s << " hardly changes while the camera rides";
  }
  // Keep a few captures to look at.
  for (const auto &e : fs::directory_iterator(cap)) {
    const std::string n = e.path().filename().string();
    const bool keep = n == capture_name(shots.front(), 0) || n == capture_name(shots.front(), 1) ||
                      n == capture_name(shots.back(), 0) || n == capture_name(shots.back(), 1);
    if (!keep) fs::remove(e.path());
  }
}

}  // namespace

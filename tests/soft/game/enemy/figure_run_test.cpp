// The whole program, headless, against the board simulator. EVENT MODE 3 (stage id 13): the target
// figure runs its route on camera path 9 from stop to stop, its hostages look about and call for
// help, and after six begun stops the camera is sent on to the next area (stage 9's mission target
// on its path 30: escort_run_test, which plays that stage). Coins and START go to the simulator as
// the log shows the game ready for them; the screens are captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/enemy/stage_run_harness.h"

namespace fs = std::filesystem;

namespace {

int count_of(const std::string &text, const std::regex &re) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// Runs event mode `event` until its log shows `until` (then asks it to close) or HB_FRAMES ends
// it: coins once the boot load has ended, START by turns until the stage's script starts.
stage_run_result run_event(const std::string &folder, int event, int stage, const std::string &until,
                           const std::string &capture_at) {
  stage_run_options o;
  o.folder = folder;
  o.event = event;
  o.seed = 7;
  o.all_motions = true;
  o.capture_at = capture_at;
  stage_run_entry entry(stage);
  return stage_run_play(o, [&](const std::string &log, const stage_run_send &send) {
    entry.step(log, send);
    return log.find(until) != std::string::npos;
  });
}

TEST(figure_run, event_mode_3_the_figure_runs_its_route_and_moves_the_camera_on) {
  std::string frames;
  for (int f = 400; f <= 4000; f += 40) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  const stage_run_result r = run_event("figure_run", 3, 13, "stage: area path 10", frames);
  const std::string &log = r.log;
  ASSERT_TRUE(r.closed) << log;
  EXPECT_NE(log.find("stage=13"), std::string::npos) << log;
  // The figure (id 1) starts its route on path 9, reaches stops and attacks.
  EXPECT_TRUE(std::regex_search(log, std::regex("figure route: slot [0-9]+ path 9 leg -?[0-9]+ stop [0-9]+ code [1-3]")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("slot [0-9]+ id 1 step 2 -> 3"))) << log;
  EXPECT_GE(count_of(log, std::regex("figure route: slot [0-9]+ path 9 ")), 6) << log;
  // The hostages: the one with BUKA 30 looks about and calls for help, the one with BUKA 0 keeps
  // its pose (both stay in step 3).
  EXPECT_TRUE(std::regex_search(log, std::regex("hostage: slot [0-9]+ id 2 calls for help"))) << log;
  EXPECT_FALSE(std::regex_search(log, std::regex("hostage: slot [0-9]+ id 3 calls for help"))) << log;

  // The screens captured while the camera held on the figure's area (the log names each capture
  // as it is written): the scene between the HUD's rows changes as the figure runs.
  const size_t from = log.find("stage: figure route"), to = log.find("stage: area path 10");
  std::vector<std::string> shots;
  const std::regex cap("capture: (\\S+_screen0\\.png)");
  for (auto it = std::sregex_iterator(log.begin() + static_cast<long>(from), log.begin() + static_cast<long>(to), cap);
       it != std::sregex_iterator(); ++it)
    shots.push_back((*it)[1]);
  ASSERT_GE(shots.size(), 2u) << log;
  int changed = 0;
  std::vector<uint8_t> prev;
  for (const std::string &p : shots) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(cap_read_png(p.c_str(), &px, &w, &h), 0) << p;
    ASSERT_EQ(w, 640u);
    std::vector<uint8_t> band(px.begin() + 4 * 640 * 100, px.begin() + 4 * 640 * 330);
    if (!prev.empty() && band != prev) ++changed;
    prev = std::move(band);
  }
  EXPECT_GE(changed, 1) << shots.size() << " captures";
  std::error_code ec;
  fs::copy_file(shots[shots.size() / 2], fs::current_path() / "figure_run_path9.png", fs::copy_options::overwrite_existing,
                ec);
}

}  // namespace

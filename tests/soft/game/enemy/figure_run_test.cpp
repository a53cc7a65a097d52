// The whole program, headless, against the board simulator. EVENT MODE 3 (stage id 13): the target
// figure runs its route on camera path 9 from stop to stop, its hostages look about and call for
// help, and after six begun stops the camera is sent on to the next area. EVENT MODE 5 (stage id
// 9): the mission target runs path 30's route of stops and at its end sends the camera on. Each
// step's command goes to the simulator once the log shows the step's text; the screens are
// captured.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/anime_kit.h"

namespace fs = std::filesystem;

namespace {

int count_of(const std::string &text, const std::regex &re) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

struct run_result {
  std::string log;
  int status = -1;
  bool closed = false;
  size_t steps_taken = 0;
};

// START pressed and released again while the log shows `from` but not yet `to` (the stage's intro
// screens wait for a press each).
struct pulse {
  std::string from, to;
};

// Runs the game until its log shows `until` (then asks it to close) or HB_FRAMES ends it.
run_result run_event(const fs::path &root, int event_mode, const std::vector<std::pair<std::string, std::string>> &steps,
                     const pulse &start, const std::string &until, const std::string &capture_at) {
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  const std::string state = (root / "state").string();
  pid_t kit = spawn_headless(root, root / "datakit.txt", {DATAKIT_BIN, "--out", root.string()},
                             {"HB_STATE_DIR=" + state, "DATAKIT_EVENT_MODE=" + std::to_string(event_mode)});
  EXPECT_EQ(wait_exit(kit), 0) << slurp(root / "datakit.txt");
  // The figures' motions on the human type (the plain data set carries the human motions only).
  const std::vector<uint8_t> motions = kit_motion_file(kit_soldier_motions_all());
  std::ofstream(root / "data" / "anime" / "adata_type_HUMAN.bin", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char *>(motions.data()), motions.size());
  std::string ini = slurp(root / "HALBERN.INI");
  ini = std::regex_replace(ini, std::regex("NOT_USE_IOB [0-9]+"), "NOT_USE_IOB 0");
  std::ofstream(root / "HALBERN.INI") << ini;

  const fs::path commands = root / "commands.txt";
  std::ofstream(commands).close();
  const fs::path bus = root / "bus.link", sensor = root / "sensor.link";
  pid_t sim = spawn_headless(root, root / "sim.txt",
                             {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                              commands.string(), "--seconds", "240"},
                             {});
  for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  fs::create_directories(root / "cap");
  const fs::path out = root / "game.txt", log_file = root / "bin" / "LOG" / "GAMELOG.txt";
  pid_t game = spawn_headless(root / "bin", out, {program_in(root / "bin", HALBERN_BIN)},
                              {"HB_STATE_DIR=" + state, "HB_FRAMES=4000", "HB_TRACE_STAGE=1", "HB_TRACE_FLOW=1",
                               "HB_SEED=7", "HB_CAPTURE=" + (root / "cap").string(), "HB_CAPTURE_AT=" + capture_at,
                               "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string()});
  run_result r;
  int status = 0;
  bool held = false;
  while (waitpid(game, &status, WNOHANG) != game) {
    const std::string log = slurp(out) + slurp(log_file);
    if (r.steps_taken < steps.size() && log.find(steps[r.steps_taken].first) != std::string::npos)
      std::ofstream(commands, std::ios::app) << steps[r.steps_taken++].second << "\n";
    if (r.steps_taken == steps.size() && log.find(start.from) != std::string::npos &&
        (held || log.find(start.to) == std::string::npos)) {
      std::ofstream(commands, std::ios::app) << (held ? "release start0\n" : "press start0\n");
      held = !held;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    if (!r.closed && log.find(until) != std::string::npos) r.closed = kill(game, SIGTERM) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  kill(sim, SIGTERM);
  wait_exit(sim);
  r.log = slurp(out) + slurp(log_file);
  return r;
}

// Coins once the boot load has ended, then START (again for each intro screen).
const std::vector<std::pair<std::string, std::string>> kStart = {
    {"arena bytes", "coin 2"}, {"credits=2", "press start0"}, {"slots=2000", "release start0"}};

TEST(figure_run, event_mode_3_the_figure_runs_its_route_and_moves_the_camera_on) {
  const fs::path root = fs::current_path() / "figure_run";
  std::string frames;
  for (int f = 400; f <= 4000; f += 40) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  const run_result r = run_event(root, 3, kStart, {"stage=13", "stage: area path 9"}, "stage: area path 10", frames);
  const std::string &log = r.log;
  EXPECT_EQ(r.status, 0) << log;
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

TEST(figure_run, event_mode_5_the_mission_target_runs_its_stops_and_leaves_at_its_path_end) {
  const fs::path root = fs::current_path() / "target_run";
  const run_result r = run_event(root, 5, kStart, {"stage=9", "stage: area path 30"}, "stage: area path 31", "1");
  const std::string &log = r.log;
  EXPECT_EQ(r.status, 0) << log;
  ASSERT_TRUE(r.closed) << log;
  EXPECT_NE(log.find("stage: mission target: slot"), std::string::npos) << log;
  // Path 30 (0 3 7 7 5 1 5): the leg from point 0 runs on to point 1, where it looks about (code
  // 3) and runs on; it stops again at 2, 3 (rush) and 4 (step out left), then leaves at point 6.
  const std::regex step("slot [0-9]+ id 130 step ([0-9-]+) -> ([0-9-]+)");
  int stops = 0;
  bool left = false;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator(); ++it) {
    stops += (*it)[1] == "1" && (*it)[2] == "2";
    left = left || (*it)[2] == "-1";
  }
  EXPECT_GE(stops, 3) << log;
  EXPECT_TRUE(left) << log;
}

}  // namespace

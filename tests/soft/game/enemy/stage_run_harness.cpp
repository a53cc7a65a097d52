/*
 * Runs the whole program for a stage test and gives back its log, exit code and captures.
 * stage_run_play prepares the folder, starts the simulator and then the game, and hands the
 * growing log to the caller's driver on each poll until the game exits. The driver steers the game
 * only through lines added to the simulator's command file, and stage_run_entry is a ready driver
 * step that brings the game into the stage. The remaining functions read the finished log and thin
 * out the capture folder.
 */
#include "tests/soft/game/enemy/stage_run_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/anime_kit.h"

namespace fs = std::filesystem;

// The steps depend on each other: the kit writes the data the game loads, and the simulator's
// links must exist before the game is given their paths. Failed checks do not stop the run, so the
// result is still filled in.
stage_run_result stage_run_play(const stage_run_options &o, const stage_run_driver &drive) {
  stage_run_result r;
  r.root = fs::current_path() / o.folder;
  fs::remove_all(r.root);
  fs::create_directories(r.root);
  const std::string state = (r.root / "state").string();
  const pid_t kit = spawn_headless(r.root, r.root / "datakit.txt", {DATAKIT_BIN, "--out", r.root.string()},
                                   {"HB_STATE_DIR=" + state, "DATAKIT_EVENT_MODE=" + std::to_string(o.event)});
  EXPECT_EQ(wait_exit(kit), 0) << slurp(r.root / "datakit.txt");
  if (o.all_motions) {
    const std::vector<uint8_t> motions = kit_motion_file(kit_soldier_motions_all());
    // Replaces the motion file the kit has just written, so it must come after the kit has exited.
    // The stream is a temporary and closes at the end of the statement, before the game can read
    // the file.
    std::ofstream(r.root / "data" / "anime" / "adata_type_HUMAN.bin", std::ios::binary | std::ios::trunc)
        << std::string(reinterpret_cast<const char *>(motions.data()), motions.size());
  }
  std::string ini = slurp(r.root / "HALBERN.INI");
  ini = std::regex_replace(ini, std::regex("NOT_USE_IOB [0-9]+"), "NOT_USE_IOB 0");
  std::ofstream(r.root / "HALBERN.INI") << ini;

  const fs::path sim_dir = r.root / "sim", commands = sim_dir / "commands.txt";
  fs::create_directories(sim_dir);
  // Creates the command file empty, so it is there when the simulator starts.
  std::ofstream(commands).close();
  const fs::path bus = sim_dir / "bus.link", sensor = sim_dir / "sensor.link";
  const pid_t sim = spawn_headless(sim_dir, sim_dir / "sim.txt",
                                   {IOBSIM_BIN, "--bus", bus.string(), "--sensor", sensor.string(), "--commands",
                                    commands.string(), "--seconds", std::to_string(o.sim_seconds)},
                                   {});
  // Waits up to 200 times 25 ms, 5 seconds, for both links to appear.
  for (int i = 0; i < 200 && !(fs::exists(bus) && fs::exists(sensor)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(bus)) << slurp(sim_dir / "sim.txt");

  r.captures = r.root / "cap";
  fs::create_directories(r.captures);
  std::vector<std::string> env = {"HB_STATE_DIR=" + state, "HB_FRAMES=" + std::to_string(o.frames), "HB_TRACE_STAGE=1",
                                  "HB_TRACE_FLOW=1", "HB_COM2=" + bus.string(), "HB_COM1=" + sensor.string()};
  if (o.seed >= 0) env.push_back("HB_SEED=" + std::to_string(o.seed));
  if (!o.capture_at.empty()) env.insert(env.end(), {"HB_CAPTURE=" + r.captures.string(), "HB_CAPTURE_AT=" + o.capture_at});
  const fs::path out = r.root / "game.txt", log_file = r.root / "bin" / "LOG" / "GAMELOG.txt";
  const pid_t game = spawn_headless(r.root / "bin", out, {program_in(r.root / "bin", HALBERN_BIN)}, env);
  // Opens and closes the file for every command, so each line is written out at once and earlier
  // lines are kept.
  const stage_run_send send = [&commands](const std::string &c) { std::ofstream(commands, std::ios::app) << c << "\n"; };
  int status = 0;
  // WNOHANG makes waitpid return at once while the game runs, so the loop can keep polling; when
  // it returns the game's pid, status holds how it ended.
  while (waitpid(game, &status, WNOHANG) != game) {
    // Once the close signal has been sent the driver is not called again, and the loop only waits
    // for the exit. The status check further down then requires the game to end with code 0 after
    // the signal.
    if (!r.closed && drive(slurp(out) + slurp(log_file), send)) r.closed = kill(game, SIGTERM) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(o.poll_ms));
  }
  // Stopped only after the game has gone, since the game uses its links to the end.
  kill(sim, SIGTERM);
  wait_exit(sim);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.log = slurp(out) + slurp(log_file);
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log.find("5-1020-0004"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("enemy set: invalid file"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("camera path: invalid"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("invalid file"), std::string::npos) << r.log;
  return r;
}

bool stage_run_entry::step(const std::string &log, const stage_run_send &send, bool fire) {
  if (!coined && log.find("arena bytes") != std::string::npos) coined = true, send("gunpos 0 128 128"), send("coin 2");
  const bool playing = log.find(init) != std::string::npos;
  // The entry's title choice waits for a shot at a dog tag (else for its timer): the first one.
  const bool titles = !playing && log.find("ENTRY: step 5") != std::string::npos &&
                      log.find("ENTRY: step 6") == std::string::npos;
  // Sends the aim only when the title choice begins or ends, not on every poll.
  if (titles != on_tag) {
    on_tag = titles;
    send(titles ? "gunpos 0 27 88" : "gunpos 0 128 128");
  }
  // pressed is part of the test so that a held switch is still released after fire turns false.
  if (coined && (!playing || pressed || fire)) {
    // Remembers the switch at the press, so the release names the same one even if the game has
    // moved on from start0 to trigger0 in between.
    if (!pressed) held = playing || titles ? "trigger0" : "start0";
    send((pressed ? "release " : "press ") + held);
    pressed = !pressed;
  }
  return playing;
}

std::vector<std::string> stage_run_lines_with(const std::string &log, const std::string &what) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.find(what) != std::string::npos) out.push_back(l);
  return out;
}

size_t stage_run_area_start(const std::string &log) {
  const size_t script = log.find("stage: script ");
  // Without a script line the search begins at the top of the log.
  return log.find("stage: area path", script == std::string::npos ? 0 : script);
}

std::vector<int> stage_run_captures_between(const std::string &log, const std::string &from, const std::string &to) {
  std::vector<int> frames;
  const size_t a = log.find(from);
  if (a == std::string::npos) return frames;
  // Looks for the end text only from the start text on, so an earlier one is ignored; if none
  // follows, the part runs to the end of the log.
  const size_t b = to.empty() ? std::string::npos : log.find(to, a);
  const std::string part = log.substr(a, b == std::string::npos ? std::string::npos : b - a);
  static const std::regex shot("frame([0-9]+)_screen0\\.png");
  for (std::sregex_iterator it(part.begin(), part.end(), shot), end; it != end; ++it) frames.push_back(std::stoi((*it)[1]));
  return frames;
}

void stage_run_keep_only(const fs::path &dir, const std::vector<int> &frames) {
  for (const auto &e : fs::directory_iterator(dir)) {
    bool kept = false;
    // Compares the start of the name up to "_screen", so keeping frame 12 does not also keep frame
    // 120. An empty list removes everything in the folder.
    for (int f : frames) kept = kept || e.path().filename().string().rfind("frame" + std::to_string(f) + "_screen", 0) == 0;
    if (!kept) fs::remove(e.path());
  }
}

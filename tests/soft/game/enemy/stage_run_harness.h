// One whole-program event-mode run of a stage, headless, against the board simulator on the
// generated data set: the kit written with EVENT MODE set and the I/O board in use, the simulator
// started on its two links, then the game with the stage trace and the flow trace on, captures at
// the frames asked for. Each poll the run's driver reads the log so far and sends simulator
// commands; the run closes once the driver says so (or HB_FRAMES ends it).
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct stage_run_options {
  std::string folder;        // under the current directory, made afresh
  int event = 0;             // EVENT MODE
  int frames = 4000;         // HB_FRAMES
  int seed = -1;             // HB_SEED when 0 or more
  std::string capture_at;    // HB_CAPTURE_AT (none when empty)
  bool all_motions = false;  // the human type carries every soldier program's motion
  int sim_seconds = 600;     // the simulator's own time limit
  int poll_ms = 40;          // between the driver's polls
};

struct stage_run_result {
  std::string log;  // the program's output and its game log
  std::filesystem::path root, captures;
  int status = -1;  // the program's exit code (-1: it did not exit normally)
  bool closed = false;  // the driver asked it to close
};

using stage_run_send = std::function<void(const std::string &command)>;
// Called each poll with the log so far; true asks the program to close.
using stage_run_driver = std::function<bool(const std::string &log, const stage_run_send &send)>;

stage_run_result stage_run_play(const stage_run_options &o, const stage_run_driver &drive);

// The usual way into the stage: the gun at the middle of the screen and coins once the boot load
// has ended, then START pressed and released by turns until the stage's script starts (in the
// entry's title choice the trigger, at the first dog tag); after that the trigger by turns while
// the caller wants it pulled. One call a poll.
struct stage_run_entry {
  explicit stage_run_entry(int stage) : init("script " + std::to_string(stage) + " init") {}
  // True once the stage's script has started.
  bool step(const std::string &log, const stage_run_send &send, bool fire = false);
  std::string init;
  bool coined = false, pressed = false;
  std::string held;     // the switch last pressed
  bool on_tag = false;  // the gun is on the entry's first dog tag
};

// Lines of the log holding `what`, in order.
std::vector<std::string> stage_run_lines_with(const std::string &log, const std::string &what);
// The first area line of the stage: after its script starts (the intro's demonstration rides a
// demo path of its own first); npos when none.
size_t stage_run_area_start(const std::string &log);
// The frames of the screen-0 captures the log names between `from` and `to` (to the end when
// empty); none when `from` is not there.
std::vector<int> stage_run_captures_between(const std::string &log, const std::string &from, const std::string &to);
// Keeps the named captures (both screens) in the folder and removes the others.
void stage_run_keep_only(const std::filesystem::path &dir, const std::vector<int> &frames);

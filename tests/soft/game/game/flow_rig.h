// The game-flow test rig: the game's frames on the cabinet I/O rig (injected clock, in-memory
// board simulator), GAMEMAIN's game mode every frame, the renderer on recording devices and the
// recording sound library, the gun sensors polled every 3 ms (identity calibration, no smoothing).
// Board and gun lines go in by frame; seams are calls at a frame.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/task.h"
#include "platform/sound/sound_record.h"
#include "tests/soft/game/io/io_harness.h"

struct flow_rig {
  io_rig io;
  task_node node{};
  int frame = 0;       // frames run so far
  int32_t last = 0;    // GAMEMAIN's last result
  bool render = true;  // false: the frames skip the renderer (long runs that look at the flow only)
  // The rig's camera paths have no markers, so the kit's switch that lets a stage intro's
  // demonstration end never comes: the rig sets the flag in every intro frame, as the switch
  // would (false: only START or the switch on a kit demo path ends it).
  bool end_demos = true;
  std::vector<std::string> trace;  // the flow's trace lines, one per change (as HB_TRACE_FLOW logs them)
  std::vector<sound_call> sounds;  // every sound call so far

  // ini: the INI text (e.g. "NR_SCREEN 1\n"); the settings start from their defaults and setup may
  // change them before the first frame.
  explicit flow_rig(const std::string &ini = "NR_SCREEN 2\n", const std::function<void()> &setup = {});
  ~flow_rig();

  // A simulator scenario line ("press start0", "coin 2", "gunpos 0 128 128") at frame f.
  void at_frame(int f, const std::string &line);
  // A seam call at frame f, before GAMEMAIN runs in that frame.
  void at_frame(int f, std::function<void()> fn);
  // One frame: due lines and calls, eight sensor polls, the I/O passes and logical inputs, the
  // coin step, GAMEMAIN in
  // game mode (test mode while it asked for it), the renderer's frame.
  void step();
  void run(int frames);
  // Runs until pred() holds after a frame (true) or limit frames passed (false).
  bool run_until(const std::function<bool()> &pred, int limit);
  // The recording device's call log of screen s (0, 1) for the last frame: draws, states, 2D and
  // text primitives as the renderer sent them.
  std::vector<std::string> &draw_log(int s);
  // The trace lines' field (e.g. "top") as a sequence without repeats.
  std::vector<int> field_path(const std::string &name) const;

  // The boot load on the data kit written into the data folder ("../data") before the rig was
  // made, as the main loop runs it before GAMEMAIN: the enemy-set list, the model and motion
  // types and the resident packs. The rig runs no loader thread: from here on every frame steps
  // the model loader until it is idle, so the stage start loads the stage's enemy set and its
  // models as in the game, in the same frames on any machine. False when the load failed.
  bool boot_load();
  // The kit's play path of a stage (file e.g. "S2A_path.pat") in place of the rig's plain one.
  static void use_kit_path(int stage, const char *file);

 private:
  std::multimap<int, std::string> lines_;
  std::multimap<int, std::function<void()>> calls_;
  std::string last_trace_;
  bool loads_ = false;  // every frame steps the loader
};

// For run_until's predicate, every frame: the joining game starts at route position pos of the play order
// (outside event mode), the stages before it recorded as cleared.
std::function<void()> flow_rig_route_seam(int pos);
// A field of a trace line: "top=3" -> 3; -1 when absent.
int flow_field(const std::string &line, const std::string &name);

// The stage trace's lines ("stage: ..." without the prefix) of a captured log.
std::vector<std::string> stage_trace_lines(const std::string &log);
// The first of the lines from `from` on holding `text`; lines.size() when none does.
size_t find_trace_line(const std::vector<std::string> &lines, const std::string &text, size_t from = 0);

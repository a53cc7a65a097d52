// The program itself, headless, against the simulated boards on pseudo-terminals: the bus comes
// up, START of player 1 and the trigger of player 3 reach the logical switches, and the closing
// request reaches the main board when the program is closed. The presses follow the program's log,
// so a loaded machine's slow frames cannot miss them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(HeadlessIoRun, TheBusComesUpThePressesArriveAndTheClosingRequestGoesOut) {
  const fs::path root = fs::current_path() / "headless_run";
  ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, (root / "state").string(), true), "");
  board_sim sim(root / "sim", IOBSIM_BIN);
  program_in(root / "bin", HALBERN_BIN);
  program_run p{root / "bin", root / "run"};
  p.env = {"HB_STATE_DIR=" + (root / "state").string(), "HB_FRAMES=20000"};
  p.steps = {{"boot: done: game mode", tap("start0") + "\n" + tap("trigger2")}};
  p.end_after_steps = true;
  p.sim = &sim;
  const program_result r = run_program(p);
  const std::string &log = r.log;

  // A sanitizer report that involves the cabinet I/O fails the run; the display drivers' own are
  // not this test's concern.
  static const std::regex io_frame("#0 [^\n]*(soft/game/io/|platform/serial/)");
  const bool reports = log.find("Sanitizer") != std::string::npos;
  EXPECT_FALSE(reports && std::regex_search(log, io_frame)) << log;
  if (reports) {
    EXPECT_TRUE(r.missing.empty()) << r.problems() << r.tail();
  } else {
    EXPECT_EQ(r.problems(), "") << r.tail();
  }
  EXPECT_NE(log.find("IOB: bus running, 4 nodes"), std::string::npos) << r.tail();
  for (const char *line : {"I/O: switch 0 down", "I/O: switch 0 up", "I/O: switch 5 down", "I/O: switch 5 up"})
    EXPECT_EQ(occurrences(log, line), 1u) << line << "\n" << r.tail();
  EXPECT_EQ(occurrences(log, "I/O: switch "), 4u) << r.tail();
  // The closing sequence's output request, as the simulator recorded it.
  const std::string rec = sim.record();
  EXPECT_NE(("\n" + rec).find("\noutput 1\n"), std::string::npos) << rec;
}

}  // namespace

// The whole program, headless, against the board simulator on pseudo-terminals: coins inserted by
// script in game mode become credits and bookkeeping entries, and the bookkeeping survives a
// restart of the program while the credits start again at 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bookkeep.h"
#include "core/settings.h"

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

struct booked {
  uint32_t days = 0, weekdays = 0, hours = 0;
};

// The bookkeeping as the settings file on the drives holds it.
booked read_bookkeeping() {
  booked b;
  EXPECT_EQ(cfg_load(), kCfgGood);
  const settings_block *s = cfg_get_block();
  for (int d = 0; d < kBkDays; ++d)
    b.days += static_cast<uint32_t>(bookkeep_day_count(cfg_get_u32(s, kCfgBookkeeping + kBkDaily + 4 * d)));
  for (int w = 0; w < 7; ++w) b.weekdays += cfg_get_u32(s, kCfgBookkeeping + kBkWeekday + 4 * w);
  for (int h = 0; h < 24; ++h) b.hours += cfg_get_u32(s, kCfgBookkeeping + kBkHour + 4 * h);
  return b;
}

class CoinRun : public ::testing::Test {
 protected:
  fs::path root = fs::current_path() / "coin_run";
  std::string state = std::getenv("HB_STATE_DIR") ? std::getenv("HB_STATE_DIR") : (fs::current_path() / "state").string();

  void SetUp() override {
    setenv("HB_STATE_DIR", state.c_str(), 1);
    ASSERT_EQ(make_program_tree(root, DATAKIT_BIN, state, true), "");
  }

  // One run of the program with the simulator; each step's coins go to the simulator once the
  // program's log shows the step's text, so they come in game mode however long the boot and its
  // load take. Once the log shows `until` the program is asked to close. The program's log.
  std::string run(const std::string &name, const std::vector<run_step> &steps, const std::string &until) {
    board_sim sim(root / name / "sim", IOBSIM_BIN);
    EXPECT_TRUE(fs::exists(root / name / "sim" / "bus.link")) << sim.output();
    program_in(root / "bin", HALBERN_BIN);
    const program_result r =
        run_program({root / "bin", root / name, {"HB_STATE_DIR=" + state, "HB_FRAMES=3000"}, steps, until, &sim});
    EXPECT_EQ(r.problems(), "") << r.tail();
    return r.log;
  }
};

TEST_F(CoinRun, CoinsBecomeCreditsAndBookkeepingThatSurvivesARestart) {
  // Game mode starts in the frame the boot load ends (its log line); a coin before it is not counted.
  std::string log = run("first", {{"arena bytes", "coin 1"}, {"credits 1\n", "coin 2"}}, "credits 3\n");
  ASSERT_NE(log.find("IOB: bus running"), std::string::npos) << log;
  EXPECT_EQ(occurrences(log, "coin: 1 in"), 1u) << log;
  EXPECT_EQ(occurrences(log, "coin: 2 in"), 1u) << log;
  EXPECT_NE(log.find("coin: 1 for 1 credits, credits 3"), std::string::npos) << log;
  EXPECT_EQ(log.find("counter restart"), std::string::npos) << log;
  booked b = read_bookkeeping();
  EXPECT_EQ(b.days, 3u);
  EXPECT_EQ(b.weekdays, 3u);
  EXPECT_EQ(b.hours, 3u);

  log = run("second", {{"arena bytes", "coin 1"}}, "credits 1\n");
  EXPECT_NE(log.find("coin: 1 for 1 credits, credits 1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("credits 2"), std::string::npos) << log;
  b = read_bookkeeping();
  EXPECT_EQ(b.days, 4u);
  EXPECT_EQ(b.weekdays, 4u);
  EXPECT_EQ(b.hours, 4u);
}
}  // namespace

// A headless run of the program on the generated data set: the SOUND task starts the sound
// library on SDL's dummy driver and releases it in the closing frame.
#include "tests/soft/game/core/program_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(SoundHeadless, TheSoundTaskStartsTheLibraryAndReleasesItInTheClosingFrame) {
  int status = -1;
  const std::string out = run_headless(fs::current_path() / "headless_root", HB_DATAKIT_EXE, HB_GAME_EXE, 120, &status);
  EXPECT_EQ(status, 0) << out;
  size_t open = out.find("sound: device open (dummy)");
  size_t bank = out.find("1030 entries, 1030 playable");
  size_t released = out.find("sound: released");
  ASSERT_NE(open, std::string::npos) << out;
  EXPECT_NE(bank, std::string::npos) << out;
  ASSERT_NE(released, std::string::npos) << out;
  EXPECT_LT(open, released);
  EXPECT_EQ(out.find("5-1040-"), std::string::npos) << out;
}

}  // namespace

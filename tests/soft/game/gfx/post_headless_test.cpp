// The whole program headless on the generated data set: the five filter textures load on both
// screens at start-up; without one the program logs its name and runs its frames as before.
#include "tests/soft/game/core/program_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(post_headless, the_filter_textures_load_and_a_missing_one_is_logged) {
  const fs::path root = fs::current_path() / "post_headless_root";
  int status = -1;
  std::string out = run_headless(root, HB_DATAKIT_EXE, HB_GAME_EXE, 200, &status);
  ASSERT_EQ(status, 0) << out;
  for (int s = 0; s < 2; s++)
    EXPECT_NE(out.find("shader: screen " + std::to_string(s) + ": 5 of 5 filter textures"), std::string::npos) << out;
  EXPECT_EQ(out.find("not loaded"), std::string::npos) << out;

  // The same data set without the grain texture.
  ASSERT_TRUE(fs::remove(root / "data/shader/filter02.bmp"));
  fs::remove(root / "bin/LOG/GAMELOG.txt");
  out = run_shell("cd '" + (root / "bin").string() + "' && env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
                      "SDL_VIDEODRIVER=offscreen HB_CLOCK=fast HB_FRAMES=200 HB_STATE_DIR='" + (root / "state").string() +
                      "' ./halbern",
                  &status);
  out += slurp(root / "bin/LOG/GAMELOG.txt");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("shader: filter texture \"filter02.bmp\" not loaded on screen 0"), std::string::npos) << out;
  EXPECT_NE(out.find("shader: screen 1: 4 of 5 filter textures"), std::string::npos) << out;
}

}  // namespace

// The whole program headless on the generated data set: every shader program and texture is
// created on both screens, and no selector had to fall back.
#include "tests/soft/game/core/program_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(shader_headless, the_shader_set_is_complete_on_both_screens) {
  int status = -1;
  const std::string out = run_headless(fs::current_path() / "shader_headless_root", HB_DATAKIT_EXE, HB_GAME_EXE, 130, &status);
  EXPECT_EQ(status, 0) << out;
  for (int s = 0; s < 2; s++) {
    const std::string line = "shader: screen " + std::to_string(s) +
                             ": 23 vertex shaders, 34 pixel shaders, 6 textures, 14 techniques usable";
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("not created"), std::string::npos) << out;
  EXPECT_EQ(out.find("fixed function"), std::string::npos) << out;
  EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

}  // namespace

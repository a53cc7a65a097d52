// The whole program headless on the generated data set: every shader program and texture is
// created on both screens, and no selector had to fall back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string &cmd, int *status) {
  std::string out;
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

TEST(shader_headless, the_shader_set_is_complete_on_both_screens) {
  const fs::path root = fs::current_path() / "shader_headless_root";
  fs::remove_all(root);
  int status = -1;
  std::string out = run(std::string("'") + HB_DATAKIT_EXE + "' --out '" + root.string() + "'", &status);
  ASSERT_EQ(status, 0) << out;
  fs::create_directories(root / "bin");
  fs::copy_file(HB_GAME_EXE, root / "bin/halbern", fs::copy_options::overwrite_existing);
  const std::string cmd = "cd '" + (root / "bin").string() + "' && env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
                          "SDL_VIDEODRIVER=offscreen HB_CLOCK=fast HB_FRAMES=130 HB_STATE_DIR='" +
                          (root / "state").string() + "' ./halbern";
  out = run(cmd, &status);
  EXPECT_EQ(status, 0) << out;
  std::ifstream log(root / "bin/LOG/GAMELOG.txt");
  out += std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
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

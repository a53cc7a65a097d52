// A headless run of the program on the generated data set: the SOUND task starts the sound
// library on SDL's dummy driver and releases it in the closing frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs a shell command; its standard output and error, and the exit status.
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

TEST(SoundHeadless, TheSoundTaskStartsTheLibraryAndReleasesItInTheClosingFrame) {
  const fs::path root = fs::current_path() / "headless_root";
  fs::remove_all(root);
  int status = -1;
  std::string out = run(std::string("'") + HB_DATAKIT_EXE + "' --out '" + root.string() + "'", &status);
  ASSERT_EQ(status, 0) << out;
  fs::create_directories(root / "bin");
  fs::copy_file(HB_GAME_EXE, root / "bin/halbern", fs::copy_options::overwrite_existing);

  // Leak reports of the child belong to the video drivers, not to what this test looks at.
  const std::string cmd = "cd '" + (root / "bin").string() + "' && env SDL_AUDIODRIVER=dummy " +
                          "ASAN_OPTIONS=detect_leaks=0 " +
                          "SDL_VIDEODRIVER=offscreen HB_CLOCK=fast HB_FRAMES=120 HB_STATE_DIR='" +
                          (root / "state").string() + "' ./halbern";
  out = run(cmd, &status);
  EXPECT_EQ(status, 0) << out;
  // The data set's INI sends the log to LOG/GAMELOG.txt.
  std::ifstream log(root / "bin/LOG/GAMELOG.txt");
  out += std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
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

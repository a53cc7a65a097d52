// The whole program headless on the generated data set: the DISP task starts the renderer and both
// screens are written as PNG at the chosen frames by the capture control.
#include "platform/capture/capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/soft/game/core/program_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(program_capture, both_screens_are_captured_at_the_chosen_frames) {
  const fs::path root = fs::current_path() / "capture_run";
  fs::remove_all(root);
  // The generated data set: two windowed screens, no I/O bus.
  const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root.string() + "' > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
  fs::create_directories(root / "cap");
  const fs::path out = root / "out.txt";
  const std::string exe = program_in(root / "bin", HALBERN_BIN);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "bin").c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("HB_STATE_DIR", (root / "state").c_str(), 1);
    setenv("HB_CLOCK", "fast", 1);
    setenv("HB_FRAMES", "130", 1);
    setenv("HB_CAPTURE", (root / "cap").c_str(), 1);
    setenv("HB_CAPTURE_AT", "110-111,125", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(exe.c_str(), "halbern", static_cast<char *>(nullptr));
    _exit(91);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  std::stringstream log;
  log << std::ifstream(out).rdbuf() << std::ifstream(root / "LOG" / "GAMELOG.txt").rdbuf();
  EXPECT_EQ(WEXITSTATUS(status), 0) << log.str();
  for (const char *frame : {"110", "111", "125"})
    for (int s = 0; s < 2; s++) {
      const fs::path png = root / "cap" / ("frame" + std::string(frame) + "_screen" + std::to_string(s) + ".png");
      std::vector<uint8_t> rgba;
      uint32_t w = 0, h = 0;
      ASSERT_EQ(cap_read_png(png.c_str(), &rgba, &w, &h), 0) << png << "\n" << log.str();
      EXPECT_EQ(w, 640u);
      EXPECT_EQ(h, 480u);
      EXPECT_EQ(rgba[0], 0);  // cleared to the start clear colour
    }
  EXPECT_FALSE(fs::exists(root / "cap" / "frame112_screen0.png"));
}

TEST(program_capture, frame_lists) {
  EXPECT_TRUE(cap_frame_chosen("3,5-7", 6));
  EXPECT_TRUE(cap_frame_chosen("3,5-7", 3));
  EXPECT_FALSE(cap_frame_chosen("3,5-7", 4));
  EXPECT_FALSE(cap_frame_chosen("x,5-", 5));
  EXPECT_FALSE(cap_frame_chosen("", 0));
  EXPECT_TRUE(cap_frame_chosen(",,9", 9));
}

}  // namespace

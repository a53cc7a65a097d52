// The whole program headless on the generated data set with shots landing in front of camera 0
// (effect_program.cpp): the captures show the hits where they land and the empty view again after
// them, a binoculars view with its instruments, and the effects' pools are back at their counts
// from before the first shot.
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string line_of(const std::string &log, const std::string &start) {
  const size_t a = log.find(start);
  if (a == std::string::npos) return "";
  return log.substr(a + start.size(), log.find('\n', a) - a - start.size());
}

TEST(effect_program, hits_show_where_shots_land_and_the_pools_return_to_their_counts) {
  const fs::path root = fs::current_path() / "effect_run";
  fs::remove_all(root);
  const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root.string() + "' > /dev/null";
  ASSERT_EQ(std::system(kit.c_str()), 0);
  fs::create_directories(root / "cap");
  const fs::path out = root / "out.txt";
  const std::string exe = program_in(root / "bin", EFFECT_PROGRAM);
  std::string frames;
  for (int f = 60; f <= 740; f += 4) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "bin").c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("HB_STATE_DIR", (root / "state").c_str(), 1);
    setenv("HB_CLOCK", "fast", 1);
    setenv("HB_EDITION", "1", 1);
    setenv("HB_FRAMES", "740", 1);
    setenv("HB_CAPTURE", (root / "cap").c_str(), 1);
    setenv("HB_CAPTURE_AT", frames.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(exe.c_str(), "halbern", static_cast<char *>(nullptr));
    _exit(91);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const std::string log = slurp(out) + slurp(root / "bin" / "LOG" / "GAMELOG.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  const std::string before = line_of(log, "fx before: "), after = line_of(log, "fx after: ");
  ASSERT_FALSE(before.empty()) << log;
  EXPECT_EQ(line_of(log, "fx set-up: "), "flare 1 ambient 1") << log;
  EXPECT_EQ(after, before) << log;
  // The centre of screen 1 (the point the camera looks at) against the last capture, when the
  // effects are long over: changed in some captures while shots land, as it was at the end.
  std::vector<uint8_t> last;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(cap_read_png((root / "cap" / "frame740_screen1.png").c_str(), &last, &w, &h), 0) << log;
  int with_hits = 0;
  for (int f = 60; f < 740; f += 4) {
    std::vector<uint8_t> px;
    if (cap_read_png((root / "cap" / ("frame" + std::to_string(f) + "_screen1.png")).c_str(), &px, &w, &h) != 0) continue;
    int changed = 0;
    for (int y = 200; y < 280; y++)
      for (int x = 280; x < 360; x++) {
        const size_t i = (static_cast<size_t>(y) * 640 + x) * 4;
        changed += std::abs(px[i] - last[i]) + std::abs(px[i + 1] - last[i + 1]) + std::abs(px[i + 2] - last[i + 2]) > 30;
      }
    with_hits += changed > 50;
  }
  EXPECT_GE(with_hits, 3) << log;
  // The binoculars: their red instrument line along y 365 on screen 1 in some captures, gone at
  // the end.
  EXPECT_NE(line_of(log, "fx binoculars: "), "") << log;
  auto red_line = [&](const std::vector<uint8_t> &px) {
    const size_t i = (static_cast<size_t>(365) * 640 + 300) * 4;
    return px[i] > px[i + 1] + 60 && px[i] > px[i + 2] + 60;
  };
  int with_binoculars = 0;
  for (int f = 60; f < 740; f += 4) {
    std::vector<uint8_t> px;
    if (cap_read_png((root / "cap" / ("frame" + std::to_string(f) + "_screen1.png")).c_str(), &px, &w, &h) != 0) continue;
    with_binoculars += red_line(px);
  }
  EXPECT_GE(with_binoculars, 3) << log;
  EXPECT_FALSE(red_line(last));
}

}  // namespace

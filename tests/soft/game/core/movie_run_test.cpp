// The whole program headless on Mesa with a game-mode runner that plays a movie: captures of both
// screens, the end of a short clip, one screen, a clamped large clip, a lost device mid-movie,
// repeatable fast-clock runs and the closing frame mid-movie.
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "tools/datakit/movie_clip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct run_result {
  int status = -1;
  std::string log;
  fs::path captures;
};

struct frame_line {
  int active = 0, open = 0, copied = 0;
  int64_t pos = 0, stop = 0;
};

// The generated data set, written once for all runs of a process; a folder of its own for each
// case that a process runs first, so that the cases can run side by side.
const fs::path &data_root() {
  static const fs::path root = [] {
    const fs::path r = fs::current_path() / "movie_run" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(r);
    const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + r.string() + "' > /dev/null";
    EXPECT_EQ(std::system(kit.c_str()), 0);
    return r;
  }();
  return root;
}

void add_clip(const std::string &name, const movie_clip_look &look) {
  const fs::path p = data_root() / "data" / "tom" / name;
  if (fs::exists(p)) return;
  std::string error;
  ASSERT_TRUE(movie_clip_write(p, look, &error)) << error;
}

std::string text_of(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

run_result run(const std::string &tag, int frames, const std::string &captures,
               const std::vector<std::pair<std::string, std::string>> &env) {
  const fs::path &root = data_root();
  run_result r;
  r.captures = root / ("cap_" + tag);
  fs::remove_all(r.captures);
  fs::create_directories(r.captures);
  // A program folder per run (its log goes to bin/LOG), so that two runs can go at once.
  const fs::path bin = root / ("bin_" + tag);
  fs::remove_all(bin / "LOG");
  const fs::path out = root / ("out_" + tag + ".txt");
  const std::string exe = program_in(bin, MOVIE_PROGRAM);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(bin.c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("HB_STATE_DIR", (root / ("state_" + tag)).c_str(), 1);
    setenv("HB_CLOCK", "fast", 1);
    setenv("HB_FRAMES", std::to_string(frames).c_str(), 1);
    setenv("HB_CAPTURE", r.captures.c_str(), 1);
    setenv("HB_CAPTURE_AT", captures.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    for (const auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execl(exe.c_str(), "movie_program", static_cast<char *>(nullptr));
    _exit(91);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Standard output until the log moves to its file, then the file (either may be empty).
  r.log = text_of(out) + text_of(bin / "LOG" / "GAMELOG.txt");
  return r;
}

// The runner's per-frame lines by pump count.
std::map<unsigned, frame_line> frame_lines(const std::string &log) {
  std::map<unsigned, frame_line> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    unsigned pump = 0;
    frame_line f;
    long long pos = 0, stop = 0;
    if (std::sscanf(line.c_str(), "movie test: pump %u active %d open %d copied %d pos %lld stop %lld", &pump,
                    &f.active, &f.open, &f.copied, &pos, &stop) == 6) {
      f.pos = pos;
      f.stop = stop;
      out[pump] = f;
    }
  }
  return out;
}

struct image {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= static_cast<int>(w) || y >= static_cast<int>(h)) return 0xDEAD;
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return static_cast<uint32_t>(rgba[i]) << 16 | static_cast<uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2];
  }
};

image capture(const run_result &r, int frame, int screen) {
  image im;
  const fs::path p = r.captures / ("frame" + std::to_string(frame) + "_screen" + std::to_string(screen) + ".png");
  EXPECT_EQ(cap_read_png(p.c_str(), &im.rgba, &im.w, &im.h), 0) << p;
  return im;
}

::testing::AssertionResult near(uint32_t got, uint32_t want, int tol = 16) {
  for (int sh = 0; sh < 24; sh += 8)
    if (std::abs(static_cast<int>((got >> sh) & 255) - static_cast<int>((want >> sh) & 255)) > tol)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " want 0x" << want;
  return ::testing::AssertionSuccess();
}

// The first pump at which the movie had copied at least `copied` frames.
unsigned first_pump(const std::map<unsigned, frame_line> &lines, int copied) {
  for (const auto &[pump, f] : lines)
    if (f.copied >= copied) return pump;
  return 0;
}

// The runner starts after the boot and loading (the boot load reads every motion and model type of
// the kit, so its end moves as the kit grows: about frame 390 now); each run captures the frames it
// looks at, up to its last.
constexpr int kKitFrames = 560;
const std::string kKitCaptures = "330-560";

TEST(movie_run, the_attract_movie_plays_on_both_screens_and_two_fast_runs_match) {
  data_root();
  // The second run goes at the same time: on the fast clock the pictures do not depend on the speed.
  std::future<run_result> second = std::async(std::launch::async, [] { return run("kit_b", kKitFrames, kKitCaptures, {}); });
  run_result a = run("kit_a", kKitFrames, kKitCaptures, {});
  run_result b = second.get();
  ASSERT_EQ(a.status, 0) << a.log;
  ASSERT_NE(a.log.find("movie test: request 1"), std::string::npos) << a.log;
  EXPECT_EQ(a.log.find("movie: cannot"), std::string::npos) << a.log;
  const auto lines = frame_lines(a.log);
  const unsigned shown = first_pump(lines, 2);
  ASSERT_GT(shown, 0u) << a.log;
  ASSERT_LT(shown + 20, static_cast<unsigned>(kKitFrames));
  // The movie clock: one frame period a frame.
  for (unsigned p = shown; p < shown + 10; p++)
    EXPECT_NEAR(static_cast<double>(lines.at(p + 1).pos - lines.at(p).pos), 333333.0, 1.0) << p;
  EXPECT_GT(lines.at(shown).pos, 0);
  EXPECT_GE(lines.at(shown).stop, 2640 * 333333LL);  // the data set's movie outlasts the captions
  const int f = static_cast<int>(shown) + 5;
  const image s0 = capture(a, f, 0), s1 = capture(a, f, 1);
  ASSERT_EQ(s0.w, 640u);
  EXPECT_TRUE(near(s0.at(320, 240), 0xC02020));
  EXPECT_TRUE(near(s1.at(320, 240), 0x2040C0));
  EXPECT_TRUE(near(s0.at(320, 4), 0xFFFFFF));  // the band on top of both
  EXPECT_TRUE(near(s1.at(320, 4), 0xFFFFFF));

  // Screen 0 of a mirrored cabinet shows its half mirrored: find the moving bar.
  const bool mirrored = a.log.find("flags 2 0") != std::string::npos;
  auto bar_centre = [](const image &im) {
    int sum = 0, n = 0;
    const int y = static_cast<int>(im.h) - 48 * static_cast<int>(im.h) / 480;
    for (int x = 0; x < static_cast<int>(im.w); x++)
      if (near(im.at(x, y), 0x00FF00, 60)) {
        sum += x;
        n++;
      }
    return n ? sum / n : -1;
  };
  bool matched = false;
  for (int shift : {0, 1, 2}) {
    for (int k = 0; k < 8 && !matched; k++) {
      const int fr = f + k;
      const int64_t pos = lines.at(static_cast<unsigned>(fr - shift)).pos;
      const int picture = static_cast<int>((pos + 1000) / 333333);
      const int x = movie_clip_bar_x(picture, 1024);
      if (x + 16 > 512) continue;
      const double centre = (x + 8) * 640.0 / 512.0;
      const image im = capture(a, fr, 0);
      const int got = bar_centre(im);
      const double want = mirrored ? 640.0 - centre : centre;
      if (got >= 0 && std::abs(got - want) < 4.0) matched = true;
    }
  }
  EXPECT_TRUE(matched) << (mirrored ? "mirrored" : "not mirrored");

  // The same run again: the same pictures and positions.
  ASSERT_EQ(b.status, 0) << b.log;
  const auto again = frame_lines(b.log);
  // The boot load waits on file reads and the model loader, so the movie may start a frame or two
  // apart: the runs are compared from their first pumps on.
  ASSERT_FALSE(again.empty());
  const int shift = static_cast<int>(again.begin()->first) - static_cast<int>(lines.begin()->first);
  for (const auto &[p, fl] : lines) {
    // Either run may have started later: its tail is the shorter (its last frames close the movie).
    if (p + 10 > static_cast<unsigned>(kKitFrames) || p + shift + 10 > static_cast<unsigned>(kKitFrames)) break;
    ASSERT_TRUE(again.count(p + shift)) << p;
    EXPECT_EQ(again.at(p + shift).pos, fl.pos) << p;
    EXPECT_EQ(again.at(p + shift).copied, fl.copied) << p;
  }
  for (int fr = f; fr < f + 8; fr++)
    for (int s = 0; s < 2; s++) {
      const image x = capture(a, fr, s), y = capture(b, fr + shift, s);
      EXPECT_TRUE(x.rgba == y.rgba) << "frame " << fr << " screen " << s;
    }
}

TEST(movie_run, a_short_clip_ends_by_itself_and_clears_the_active_flag) {
  movie_clip_look look;
  look.frames = 20;
  add_clip("red_blue.tom", look);
  run_result r = run("short", kKitFrames, kKitCaptures, {{"MOVIE_TEST_FILE", "red_blue.tom"}});
  ASSERT_EQ(r.status, 0) << r.log;
  const auto lines = frame_lines(r.log);
  const unsigned shown = first_pump(lines, 2);
  ASSERT_GT(shown, 0u) << r.log;
  const image s0 = capture(r, static_cast<int>(shown) + 2, 0), s1 = capture(r, static_cast<int>(shown) + 2, 1);
  EXPECT_TRUE(near(s0.at(320, 240), 0xFF0000));
  EXPECT_TRUE(near(s1.at(320, 240), 0x0000FF));
  EXPECT_TRUE(near(s0.at(100, 4), 0xFFFFFF));
  EXPECT_TRUE(near(s1.at(500, 4), 0xFFFFFF));
  // Ends after its 20 pictures; nothing of it is drawn afterwards.
  unsigned ended = 0;
  for (const auto &[p, f] : lines)
    if (p > shown && !f.active) {
      ended = p;
      break;
    }
  ASSERT_GT(ended, 0u) << r.log;
  EXPECT_NEAR(static_cast<double>(ended - shown), 20.0, 3.0);
  EXPECT_EQ(lines.at(ended).open, 0);
  if (ended + 3 <= 140) {
    EXPECT_FALSE(near(capture(r, static_cast<int>(ended) + 2, 0).at(320, 240), 0xFF0000));
  }
}

TEST(movie_run, with_one_screen_the_whole_row_shows_on_it) {
  movie_clip_look look;
  look.frames = 20;
  add_clip("red_blue.tom", look);
  run_result r = run("one", kKitFrames, "100-559", {{"MOVIE_TEST_FILE", "red_blue.tom"}, {"HB_ADAPTERS", "1"}});
  ASSERT_EQ(r.status, 0) << r.log;
  const unsigned shown = first_pump(frame_lines(r.log), 2);
  ASSERT_GT(shown, 0u) << r.log;
  const image s0 = capture(r, static_cast<int>(shown) + 2, 0);
  const bool mirrored = r.log.find("flags 2") != std::string::npos;
  EXPECT_TRUE(near(s0.at(mirrored ? 480 : 160, 240), 0xFF0000));
  EXPECT_TRUE(near(s0.at(mirrored ? 160 : 480, 240), 0x0000FF));
  EXPECT_FALSE(fs::exists(r.captures / ("frame" + std::to_string(shown + 2) + "_screen1.png")));
}

TEST(movie_run, a_larger_clip_is_clamped_and_a_lost_device_recovers_mid_movie) {
  movie_clip_look look;
  look.width = 1280;
  look.height = 600;
  look.frames = 60;
  add_clip("large.tom", look);
  run_result r = run("large", kKitFrames, kKitCaptures, {{"MOVIE_TEST_FILE", "large.tom"}, {"MOVIE_TEST_LOSE_AT", "12"}});
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("movie test: devices lost"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("gfx: screen 0 reset"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("gfx: screen 1 reset"), std::string::npos) << r.log;
  const auto lines = frame_lines(r.log);
  unsigned last = 0;
  for (const auto &[p, f] : lines)
    if (f.active) last = p;
  const unsigned shown = first_pump(lines, 2);
  ASSERT_GT(last, shown + 25) << r.log;  // went on after the loss
  const image s0 = capture(r, static_cast<int>(last) - 2, 0), s1 = capture(r, static_cast<int>(last) - 2, 1);
  EXPECT_TRUE(near(s0.at(320, 240), 0xFF0000));
  EXPECT_TRUE(near(s1.at(320, 240), 0x0000FF));
}

}  // namespace

// The fatal path through the whole program: a fatal raised on a worker thread shows in the
// fatal-error library's dialog on both screens (captured headless, the code found where the
// dialog draws it), the closing frame runs after the dialog closed, and the program ends cleanly.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

namespace fs = std::filesystem;

namespace {
std::vector<uint32_t> read_png(const std::string &path) {
  std::vector<uint32_t> px;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return px;
  img.format = PNG_FORMAT_BGRA;
  px.resize(static_cast<size_t>(img.width) * img.height);
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr) || img.width != 640 || img.height != 480) px.clear();
  for (uint32_t &p : px) p &= 0xFFFFFF;
  return px;
}

bool screen_shows(const std::vector<uint32_t> &screen, const char *text) {
  if (screen.size() != 640u * 480u) return false;
  const int lh = dialog_line_height(), len = static_cast<int>(std::strlen(text)), top = 240 + 2 * lh;
  dialog_canvas *ref = dialog_canvas_create(640, 480);
  dialog_draw_text(ref, 320 - (len * 12) / 2, top, 640, 480, text, 0xFFFFFF);
  bool same = true;
  for (int y = top; y < top + lh; ++y)
    for (int x = 0; x < 640; ++x) same &= screen[y * 640 + x] == dialog_canvas_pixel(ref, x, y);
  dialog_canvas_destroy(ref);
  return same;
}

TEST(FatalRun, WorkerFatalShowsTheDialogThenTheClosingFrameRunsAndTheProgramEnds) {
  fs::remove_all("run");
  fs::create_directories("run/bin");
  fs::create_directories("run/data/sound");  // a sound bank without sounds
  std::ofstream("run/data/sound/manifest.txt") << "# no sounds\n";
  fs::create_directories("run/cap");
  std::ofstream("run/HALBERN.INI") << "FULLSCREEN 0\nNOT_USE_IOB 1\n";  // no boards: no board fatals
  // The game windows' GL driver keeps allocations to the end of the process, and the program ends
  // without joining reaped workers: its own exit is not leak-checked here (the run's other checks
  // are the point).
  std::string cmd = "cd run/bin && ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_thread_leaks=0 "
                    "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HB_CLOCK=fast "
                    "HB_STATE_DIR=$PWD/../state HB_CAPTURE=$PWD/../cap HB_KEYS=D3:RETURN:down "
                    "HB_TRACE_TASKS=1 HB_FRAMES=3000 " FATAL_PROGRAM " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;

  auto at = [&](const char *s) { return out.find(s); };
  const size_t raised = at("FATAL ERROR 5-1040-0000"), shown = at("fatal error 5-1040-0000: showing the dialog"),
               closed = at("dialog: closed by the keyboard script"), closing = at(" closing\n"),
               ended = at("main loop ended");
  ASSERT_NE(raised, std::string::npos) << out;
  ASSERT_NE(shown, std::string::npos) << out;
  ASSERT_NE(closed, std::string::npos) << out;
  ASSERT_NE(closing, std::string::npos) << out;
  ASSERT_NE(ended, std::string::npos) << out;
  EXPECT_LT(raised, shown);
  EXPECT_LT(shown, closed);
  EXPECT_LT(closed, closing) << "the closing frame runs after the dialog";
  EXPECT_LT(closing, ended);
  EXPECT_NE(at("fatal test: haltpanel mapped"), std::string::npos) << "the program loads the shared library";
  EXPECT_NE(at("program end, fatal flag 1"), std::string::npos) << out;
  for (const char *screen : {"run/cap/dialog1_screen0.png", "run/cap/dialog1_screen1.png"})
    EXPECT_TRUE(screen_shows(read_png(screen), "5-1040-0000")) << screen;
}
}  // namespace

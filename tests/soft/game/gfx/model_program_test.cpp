// The whole program headless on the kit's data set: the boot packs load and start-up completes;
// with a broken boot pack, or one missing from the pack list, the fatal error shows in the dialog
// on both screens and the program ends cleanly.
#include "platform/capture/capture.h"
#include "tests/soft/game/core/program_runner.h"
#include "platform/dialog/dialog.h"
#include "tools/datakit/model_kit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process on a freshly generated data tree and judges it from
// outside, by exit status, log text and captured screens. run() does the whole job: it makes the
// tree, breaks it when a variant is named, starts the program with its settings in environment
// variables and gathers the results. The tests then search the joined log and the capture folder
// under root. screen_shows() checks a dialog by drawing the expected text itself and comparing
// pixels.
struct run_result {
  int status = -1;
  std::string log;
  fs::path root;
};

// A null variant keeps the good data. The frame count is passed on as text because it goes
// straight into an environment variable.
run_result run(const std::string &name, const char *variant, const char *frames) {
  run_result r;
  // The path is absolute, so it still holds after the child changes directory. Clearing the folder
  // keeps an earlier run's logs and pictures from satisfying a check.
  r.root = fs::current_path() / ("model_run_" + name);
  fs::remove_all(r.root);
  const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + r.root.string() + "' > /dev/null";
  EXPECT_EQ(std::system(kit.c_str()), 0);
  if (variant) {
    EXPECT_TRUE(kit_write_broken_model_tree(r.root / "data", variant));
  }
  fs::create_directories(r.root / "cap");
  const fs::path out = r.root / "out.txt";
  const std::string exe = program_in(r.root / "bin", HALBERN_BIN);
  pid_t pid = fork();
  // The child leaves only through execl or _exit, so it never returns into the test runner or
  // flushes output buffers copied from the parent. 90 means the directory change failed, 91 that
  // the program could not be started.
  if (pid == 0) {
    if (chdir((r.root / "bin").c_str()) != 0) _exit(90);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("HB_STATE_DIR", (r.root / "state").c_str(), 1);
    setenv("HB_CLOCK", "fast", 1);
    setenv("HB_FRAMES", frames, 1);
    setenv("HB_CAPTURE", (r.root / "cap").c_str(), 1);
    setenv("HB_CAPTURE_AT", "115-129", 1);  // a slow frame may skip its present
    setenv("HB_KEYS", "D3:RETURN:down", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("TSAN_OPTIONS", "report_thread_leaks=0", 1);
    execl(exe.c_str(), "halbern", static_cast<char *>(nullptr));
    _exit(91);
  }
  r.status = wait_exit(pid);
  r.log = slurp(out) + slurp(r.root / "bin" / "LOG" / "GAMELOG.txt");
  return r;
}

// The dialog's code line, drawn as the dialog draws it, is on the captured screen.
bool screen_shows(const fs::path &png, const char *text) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  if (cap_read_png(png.c_str(), &rgba, &w, &h) != 0 || w != 640 || h != 480) return false;
  // The text is centred at 12 pixels a character: the 11 characters of "5-1020-0004" take 132, so
  // they start at x = 254.
  const int lh = dialog_line_height(), len = static_cast<int>(std::strlen(text)), top = 240 + 2 * lh;
  dialog_canvas *ref = dialog_canvas_create(640, 480);
  dialog_draw_text(ref, 320 - (len * 12) / 2, top, 640, 480, text, 0xFFFFFF);
  bool same = true;
  for (int y = top; y < top + lh; ++y)
    for (int x = 0; x < 640; ++x) {
      // Four bytes a pixel, packed as 0xRRGGBB with alpha dropped. The full width of the line is
      // compared, so the background must match too.
      const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
      const uint32_t px = static_cast<uint32_t>(rgba[i]) << 16 | rgba[i + 1] << 8 | rgba[i + 2];
      same &= px == (dialog_canvas_pixel(ref, x, y) & 0xFFFFFF);
    }
  dialog_canvas_destroy(ref);
  return same;
}

TEST(model_program, boot_packs_load_and_start_up_completes) {
  // 130 frames run just past the capture range that ends at 129.
  const run_result r = run("good", nullptr, "130");
  EXPECT_EQ(r.status, 0) << r.log;
  for (const char *p : {"CMN", "GCMN", "UGCMN", "FZT"})
    EXPECT_NE(r.log.find(std::string("model: pack ") + p + " loaded"), std::string::npos) << p << "\n" << r.log;
  EXPECT_EQ(r.log.find("FATAL ERROR"), std::string::npos) << r.log;
  bool captured = false;  // a screen-0 picture late in the run
  if (fs::exists(r.root / "cap"))
    for (const auto &e : fs::directory_iterator(r.root / "cap"))
      captured |= e.path().filename().string().ends_with("_screen0.png");
  EXPECT_TRUE(captured) << r.log;
}

TEST(model_program, broken_or_missing_boot_pack_shows_the_code_and_ends) {
  for (const char *variant : {"boot_model", "boot_missing"}) {
    SCOPED_TRACE(variant);
    const run_result r = run(variant, variant, "3000");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("FATAL ERROR 5-1020-0004"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find(std::string("model: invalid file ") +
                         (std::strcmp(variant, "boot_model") == 0 ? "gcmn_mdl.bin: vertex record" : "packlist.bin: boot pack")),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("main loop ended"), std::string::npos) << r.log;
    for (const char *screen : {"dialog1_screen0.png", "dialog1_screen1.png"})
      EXPECT_TRUE(screen_shows(r.root / "cap" / screen, "5-1020-0004")) << screen;
  }
}

}  // namespace

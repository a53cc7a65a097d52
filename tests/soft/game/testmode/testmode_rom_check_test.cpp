// ROM CHECK: the line step on a scratch tree, and the screen with its worker over the data kit's
// trees on drives D:, E: and F: of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/sema.h"
#include "netpatch/crc16.h"
#include "platform/os/drives.h"
#include "testmode/test_checks.h"
#include "tests/soft/game/testmode/testmode_rig.h"
#include "tools/datakit/update_kit.h"

namespace fs = std::filesystem;

namespace {

// Checks the file verification in two ways: by direct calls to the line step, which cover parsing,
// path mapping and CRC, and by running the whole screen while its worker reads the drives at its
// own pace. A screen test first lays out its trees, then calls the init, then scripts TEST or
// START, because the worker starts on whatever the drives hold at that moment. Frames are pumped
// until the worker ends, and the outcome is read back from the texts recorded in the last frame.
void write(const fs::path &p, const std::string &bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class RomCheck : public TestModeRig {
 protected:
  // Drives C..F below the test's folder, D..F holding the kit's trees in that variant.
  void trees(const std::string &variant) {
    std::string drives = "C=" + drive.string();
    for (char letter : {'D', 'E', 'F'}) {
      const fs::path host = drive.string() + "_" + letter;
      // One test may call this several times, so each folder is emptied first; otherwise a file
      // left by an earlier variant would fill the hole that "missing-f" needs.
      fs::remove_all(host);
      fs::create_directories(host);
      for (const auto &[rel, data] : upd_kit_rom_tree(letter, variant))
        write(host / rel, std::string(data.begin(), data.end()));
      drives += std::string(";") + letter + "=" + host.string();
    }
    setenv("HB_DRIVES", drives.c_str(), 1);
    // SetUp has already loaded a drive map with C: alone, so the longer HB_DRIVES needs a reload
    // to count.
    os_drives_reload();
  }
  int32_t frame() {
    return rig.step_with([] { return rom_check_run(); });
  }
  // Frames until the worker has ended (real time passes for it); false when it never does.
  bool until_finished() {
    // The finished flag is tested before a frame is run, so on success the last recording may
    // still show the check in progress; callers run one more frame before they read results. A
    // non-zero frame means the screen closed by itself, which counts as failure.
    for (int i = 0; i < 200000; ++i) {
      if (rom_check_is_finished()) return true;
      if (frame() != 0) return false;
      std::this_thread::yield();
    }
    return false;
  }
  // Pairs a drive's label with the text at x 200 on the same y. The two bracketed strings tell a
  // drive that isn't listed from one that is listed without a result.
  std::string result(const char *drive_name) {
    const tm_drawn *label = rig.find(std::string("HD ") + drive_name);
    if (!label) return "(none)";
    for (const tm_drawn &d : rig.drawn())
      if (d.kind == 't' && d.y == label->y && d.x == 200 && d.text != label->text) return d.text;
    return "(no result)";
  }
};

TEST_F(RomCheck, TheLineStepChecksEachEntryBelowTheRoot) {
  const fs::path scratch = drive.string() + "_scratch";
  fs::remove_all(scratch);
  const std::string body = "a file of the cabinet\n";
  const int crc = netpatch_crc16_calc(body.data(), body.size());
  write(scratch / "J42/root/base/a.bin", body);
  write(scratch / "J42/root/top.bin", body);
  setenv("HB_DRIVES", ("D=" + scratch.string()).c_str(), 1);
  os_drives_reload();
  const std::string c = std::to_string(crc);
  struct row {
    std::string line;
    int code;
    const char *full;  // "" not looked at
  } rows[] = {
      {"!12,   ", kRomLineCount, ""},
      {"!0,", kRomLineBad, ""},
      {"!100001,", kRomLineBad, ""},
      {"# filename,path,size,crc", kRomLineComment, ""},
      {"a.bin,E:/J42/J42/base/,22", kRomLineBad, ""},
      {"", kRomLineBad, ""},
      {"a.bin,E:/J42/J42/base/,22," + c, kRomLineFine, "D:\\J42\\root\\base/a.bin"},
      {"a.bin,E:\\J42\\J42\\base\\,22," + c, kRomLineFine, "D:\\J42\\root\\base\\a.bin"},
      {"a.bin,E:/J42/J42/base/,9999," + c, kRomLineFine, ""},                // the size is not compared
      {"a.bin,E:/J42/J42/base/,22," + std::to_string(crc + 65536), kRomLineFine, ""},  // 16 bits
      {"a.bin,E:/J42/J42/base/,22," + std::to_string(crc ^ 1), kRomLineCrc, ""},
      {"top.bin,E:/J42/hb_update/pkg/,22," + c, kRomLineFine, "D:\\J42\\root\\top.bin"},  // no second J42
      {"gone.bin,E:/J42/J42/base/,22," + c, kRomLineMissing, ""},
      {"base,E:/J42/J42/,0,0", kRomLineMissing, ""},  // a folder is no file
      {"a.bin,E:/J42/J42/../../x/,22," + c, kRomLineBad, ""},
      {"a.bin,E:/J42/J42//etc/,22," + c, kRomLineBad, ""},
      {"a.bin,E:/J42/J42/C:/x/,22," + c, kRomLineBad, ""},
      {"..,E:/J42/J42/base/,22," + c, kRomLineBad, ""},
      {"./a.bin,E:/J42/J42/base/.,22," + c, kRomLineBad, ""},  // "." and "./" join into ".."
      {"a.bin" + std::string(300, ' ') + ",E:/J42/J42/base/,22," + c, kRomLineBad, ""},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.line);
    rom_line_result out;
    // The list's own drive and leading folders are dropped: what follows the second J42 is
    // appended to the root, so "E:/J42/J42/base/" with "a.bin" gives "D:\J42\root\base/a.bin",
    // slashes kept as written. Without a second J42 only the file name is appended.
    EXPECT_EQ(rom_check_line(r.line.c_str(), "D:\\J42\\root\\", &out), r.code);
    if (*r.full) {
      EXPECT_STREQ(out.full_path, r.full);
    }
  }
  rom_line_result out;
  ASSERT_EQ(rom_check_line("!12,", "D:\\J42\\root\\", &out), kRomLineCount);
  EXPECT_EQ(out.count, 12);
}

TEST_F(RomCheck, WithoutTestHeldOnlyDriveDIsVerified) {
  trees("");
  rom_check_init();
  ASSERT_TRUE(until_finished());
  frame();
  EXPECT_EQ(result("D:"), "OK");
  EXPECT_FALSE(rig.shows("HD E:"));
  EXPECT_TRUE(rig.shows("100%"));
  EXPECT_TRUE(rig.shows("P1 START BUTTON = EXIT"));
  EXPECT_FALSE(rig.shows("ABORTED"));
  // Each fill starting at (140, 308) overwrites the flag, so the one drawn last decides; a full
  // bar ends at 140 + 361 = 501.
  bool green_bar = false;
  for (const tm_drawn &d : rig.drawn())
    if (d.kind == 'f' && d.x == 140 && d.y == 308) green_bar = d.color == kTmGreen && d.x2 == 140 + 361;
  EXPECT_TRUE(green_bar);
  rig.press("P1S");
  // START is taken in one frame and the screen reports its close in the next, hence 0 and then 1.
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(frame(), 1);
}

TEST_F(RomCheck, TestHeldVerifiesTheCopiesOnEAndF) {
  struct tree_case {
    const char *variant;
    const char *d, *e, *f;
  } cases[] = {
      {"", "OK", "OK", "OK"},
      {"missing-f", "OK", "OK", "BAD"},
      {"crc-e", "OK", "BAD", "OK"},
      {"count-high", "BAD", "BAD", "BAD"},  // the last read finds no line
  };
  for (const tree_case &c : cases) {
    SCOPED_TRACE(c.variant);
    trees(c.variant);
    rom_check_init();
    // Held rather than pressed, so TEST is down in the first two frames after the init; a press
    // would last only one.
    rig.hold("TEST", 2);
    ASSERT_TRUE(until_finished());
    frame();
    EXPECT_EQ(result("D:"), c.d);
    EXPECT_EQ(result("E:"), c.e);
    EXPECT_EQ(result("F:"), c.f);
  }
}

TEST_F(RomCheck, AMissingListMarksEveryDriveBad) {
  trees("");
  // Only the list on E: is removed. The D: and F: trees stay whole, yet both must turn BAD, and
  // the progress must stay at zero.
  fs::remove(drive.string() + "_E/J42/J42_latest.flst");
  rom_check_init();
  rig.hold("TEST", 2);
  ASSERT_TRUE(until_finished());
  frame();
  EXPECT_EQ(result("D:"), "BAD");
  EXPECT_EQ(result("F:"), "BAD");
  EXPECT_TRUE(rig.shows("  0%"));
}

TEST_F(RomCheck, AnAbortEndsTheRemainingDrivesAndClosesThirtyFramesAfterTheWorker) {
  trees("");
  // The worker's lock is held here, so the abort comes before its first step.
  named_sema rec{};
  named_sema *lock = sema_create(1, 1, "HD FILE CHK", &rec);
  ASSERT_NE(lock, nullptr);
  // Takes the single count without waiting; 0 means it was obtained. This has to precede the init,
  // or the worker could get there first.
  ASSERT_EQ(sema_wait(lock, 0), 0u);
  rom_check_init();
  rig.hold("TEST", 2);
  frame();
  frame();
  EXPECT_TRUE(rig.shows("P1 START BUTTON = ABORT"));
  rig.press("P1S");
  frame();
  EXPECT_TRUE(rig.shows("ABORTED"));
  // Lets the worker go on, find the abort and end; while the lock is held until_finished could not
  // succeed.
  sema_release(lock, 1, nullptr);
  ASSERT_TRUE(until_finished());
  int frames = 0;
  // Counts the frames that return 0. The closing frame is not counted, so closing on the 30th
  // leaves 29; the limit of 100 keeps a screen that never closes from hanging the test.
  while (frame() == 0 && frames < 100) {
    ++frames;
    EXPECT_TRUE(rig.shows("ABORTED"));
    EXPECT_EQ(result("D:"), "----");
    EXPECT_EQ(result("F:"), "----");
  }
  EXPECT_EQ(frames, 29);  // the 30th frame after the worker's end closes
  // Destroyed only after the worker's end, since the record behind the lock is a local of this
  // test.
  sema_destroy(lock);
}

}  // namespace

// The boot screens by their canvas records (the firmware status table, the board, settings, gun
// and backup screens, the log, the reboot notice), the settings check, the online boot check
// against the client's services check (the library's answers scripted) and the real update on
// temporary drives, and the drive copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/boot.h"
#include "core/fatal.h"
#include "core/ini.h"
#include "core/region.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "lud3lib/ludnet3.h"
#include "net/online.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "platform/video/boot_canvas.h"
#include "testmode/test_mode.h"
#include "net/update_local.h"
#include "tools/datakit/settings_image.h"
#include "tools/datakit/update_kit.h"

namespace fs = std::filesystem;

// The library's services check, scripted: the answers in order, the last repeating.
namespace {
std::vector<int> g_library_checks{0};
size_t g_library_at = 0;
}  // namespace
extern "C" int ludnet3_services_check(ludnet3_instance *, int *error) {
  const int r = g_library_checks[g_library_at < g_library_checks.size() ? g_library_at : g_library_checks.size() - 1];
  if (g_library_at < g_library_checks.size()) ++g_library_at;
  if (error) *error = r == 1 ? 17 : 0;
  return r;
}

namespace {
void script_library_checks(std::vector<int> answers) {
  g_library_checks = std::move(answers);
  g_library_at = 0;
}
std::vector<uint8_t> file_bytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The test clock: sleeps advance it.
int64_t g_ticks = 0;
int64_t now_ticks(void *) { return g_ticks; }
void sleep_ms(void *, uint32_t ms) { g_ticks += static_cast<int64_t>(ms) * 10000; }
const os_clock_source kClock = {now_ticks, sleep_ms, nullptr};

// The texts drawn, in order.
std::vector<vid_boot_draw> texts(const std::vector<vid_boot_draw> &all) {
  std::vector<vid_boot_draw> out;
  for (const auto &d : all)
    if (d.kind == kBootDrawText) out.push_back(d);
  return out;
}
int clears(const std::vector<vid_boot_draw> &all) {
  int n = 0;
  for (const auto &d : all) n += d.kind == kBootDrawClear;
  return n;
}
const vid_boot_draw *find_text(const std::vector<vid_boot_draw> &all, const std::string &bytes) {
  for (const auto &d : all)
    if (d.kind == kBootDrawText && d.bytes == bytes) return &d;
  return nullptr;
}

class Boot : public ::testing::Test {
 protected:
  void SetUp() override {
    os_clock_inject(&kClock);
    machine_region_reset_for_tests();
    machine_set_region(0);  // J
    test_reset_for_tests();
    fatal_reset_for_tests();
    ini_load_text("", 0);
    boot_reset();
    boot_create_windows();
    ASSERT_TRUE(vid_boot_window_exists(0) && vid_boot_window_exists(1));
    boot_font_open();
    vid_boot_take_records();
  }
  void TearDown() override {
    boot_font_close();
    boot_destroy_windows();
    os_clock_inject(nullptr);
    unsetenv("HB_DRIVES");
    os_drives_reload();
  }
  // Calls a screen until it is done (at most n calls); the number of calls.
  int run_screen(int (*screen)(), int n = 20) {
    for (int i = 1; i <= n; ++i)
      if (screen()) return i;
    return 0;
  }
  // Drives for the settings copies: one drive C at a fresh folder (or a path that cannot be made).
  fs::path use_drive(const std::string &tag, bool writable = true) {
    fs::path d = fs::absolute("boot_drives_" + tag);
    fs::remove_all(d);
    if (writable) fs::create_directories(d / "J42");
    else std::ofstream(d) << "a file, not a folder";
    setenv("HB_DRIVES", ("C=" + d.string() + (writable ? "" : "/C")).c_str(), 1);
    os_drives_reload();
    return d;
  }
};

struct bios_case {
  int status;
  bool clears;
  const char *line230;  // "" none
  uint32_t colour230;
  const char *line270;
};
const char *const kUpd = "DON'T TURN OFF POWER , WHILE UPDATING BIOS !!";
const bios_case kBios[] = {
    {0, false, "", 0, ""},
    {1, false, "", 0, ""},
    {2, true, "CARD R/W 2 BIOS BAD", kBootRed, "PRESS TEST BUTTON = UPDATE BIOS"},
    {3, true, "CARD R/W 2 BIOS BAD", kBootRed, "START UPDATE BIOS"},
    {4, false, "", 0, "TURN OFF POWER."},
    {5, true, "NOW UPDATING CARD R/W 2 BIOS   ", kBootGreen, kUpd},
    {6, true, "NOW UPDATING CARD R/W 2 BIOS   ", kBootGreen, kUpd},
    {7, true, "NOW UPDATING CARD R/W 2 BIOS.  ", kBootGreen, kUpd},
    {8, true, "NOW UPDATING CARD R/W 2 BIOS.. ", kBootGreen, kUpd},
    {9, true, "NOW UPDATING CARD R/W 2 BIOS...", kBootGreen, kUpd},
    {10, true, "CARD R/W 2 BIOS UPDATE OK", kBootGreen, ""},
    {11, true, "CARD R/W 2 BIOS UPDATE BAD", kBootRed, ""},
    {12, false, "", 0, ""},
};

TEST_F(Boot, FirmwareStatusCodesDrawTheirLinesCentredOnce) {
  for (const bios_case &c : kBios) {
    boot_record *r = boot_get_record();
    r->bios_unit.store(4);
    r->bios_type.store(0x201);
    r->bios_status.store(c.status);
    boot_draw_bios_status();
    boot_draw_bios_status();  // the same step: drawn once
    auto all = vid_boot_take_records();
    auto t = texts(all);
    SCOPED_TRACE(c.status);
    EXPECT_EQ(clears(all), c.clears ? 1 : 0);
    size_t want = (*c.line230 ? 1u : 0u) + (*c.line270 ? 1u : 0u);
    ASSERT_EQ(t.size(), want);
    size_t i = 0;
    if (*c.line230) {
      EXPECT_EQ(t[i].bytes, c.line230);
      EXPECT_EQ(t[i].y, 230);
      EXPECT_EQ(t[i].x, 320 - static_cast<int>(std::strlen(c.line230) / 2) * 8);
      EXPECT_EQ(t[i].fg, c.colour230);
      ++i;
    }
    if (*c.line270) {
      EXPECT_EQ(t[i].bytes, c.line270);
      EXPECT_EQ(t[i].y, 270);
      EXPECT_EQ(t[i].fg, kBootRed);
    }
    boot_font_close();  // the end of the step clears the status
    boot_font_open();
  }
}

TEST_F(Boot, BoardLabelsFollowTheTypeAndTheUnitAndABadIndexHasNoType) {
  struct {
    int unit, type;
    const char *line;
  } cases[] = {{4, 0x201, "CARD R/W 2 BIOS UPDATE OK"}, {3, 0x201, "CARD R/W 1 BIOS UPDATE OK"},
               {2, 0x601, "I/O BOARD2 BIOS UPDATE OK"}, {1, 0x10000, "I/O BOARD1 BIOS UPDATE OK"},
               {1, 0x777, "           BIOS UPDATE OK"}};
  for (auto &c : cases) {
    boot_get_record()->bios_unit.store(c.unit);
    boot_get_record()->bios_type.store(c.type);
    boot_get_record()->bios_status.store(10);
    boot_draw_bios_status();
    auto t = texts(vid_boot_take_records());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].bytes, c.line);
    boot_font_close();
    boot_font_open();
  }
  // No bus: every index is outside the unit count, the halt's -1 too.
  for (int index : {-1, 0, 3}) {
    boot_set_bios_status(index, 4);
    EXPECT_EQ(boot_get_record()->bios_type.load(), -1);
    EXPECT_EQ(boot_get_record()->bios_unit.load(), index + 1);
  }
}

TEST_F(Boot, BoardErrorScreenListsFourBoardsInJAndTwoElsewhereAndWaitsForTest) {
  for (int region : {0, 2}) {  // J, U
    machine_region_reset_for_tests();
    machine_set_region(region);
    boot_record *r = boot_get_record();
    r->sub = 0;
    r->board_errors = 0x5;  // main I/O board and card board 1
    r->input[4] = 0;
    EXPECT_EQ(run_screen(boot_screen_board_error, 5), 0);  // waits without TEST
    auto all = vid_boot_take_records();
    const vid_boot_draw *prompt = find_text(all, "PRESS TEST BUTTON = MAIN MENU");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->y, 408);
    const int p = prompt->x;
    EXPECT_TRUE(find_text(all, "2-1003-0001"));
    const vid_boot_draw *b1 = find_text(all, "I/O BOARD 1 ");
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->x, p);
    EXPECT_EQ(b1->y, 312);
    const vid_boot_draw *code = find_text(all, "2-1003-0002");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->x, p + 96 + 48);
    EXPECT_TRUE(find_text(all, "I/O BOARD 2 "));
    int oks = 0, bads = 0;
    for (auto &d : texts(all)) {
      oks += d.bytes == "  OK ";
      bads += d.bytes == "  BAD";
    }
    if (region == 0) {
      EXPECT_TRUE(find_text(all, "CARD R/W 2 "));
      EXPECT_EQ(find_text(all, "CARD R/W 1 ")->y, 360);
      EXPECT_TRUE(find_text(all, "2-1003-0004"));
      EXPECT_EQ(oks, 2);
      EXPECT_EQ(bads, 2);
    } else {
      EXPECT_FALSE(find_text(all, "CARD R/W 1 "));
      EXPECT_EQ(oks, 1);
      EXPECT_EQ(bads, 1);
    }
    r->input[4] = 1;
    EXPECT_GT(run_screen(boot_screen_board_error, 3), 0);
    EXPECT_EQ(clears(vid_boot_take_records()), 1);
  }
}

TEST_F(Boot, BrokenSettingsScreenClosesUpTheLinesOfTheBadSections) {
  use_drive("broken");
  std::vector<uint8_t> img = dk_settings_image({});
  img[10] ^= 0x5A;    // system
  img[3700] ^= 0x5A;  // clock and bookkeeping
  const uint8_t *images[2] = {img.data(), img.data()};
  const size_t lengths[2] = {img.size(), img.size()};
  ASSERT_EQ(cfg_load_images(images, lengths), kCfgDamaged);
  ASSERT_EQ(cfg_get_bad_sections(), 0x05);
  EXPECT_EQ(run_screen(boot_screen_cfg_broken, 4), 0);  // SERVICE not pressed
  auto all = vid_boot_take_records();
  const vid_boot_draw *prompt = find_text(all, "PRESS SERVICE BUTTON = REPAIRE CONFIGRATION FILE.");
  ASSERT_TRUE(prompt);
  const vid_boot_draw *a = find_text(all, "SYSTEM DATA BROKEN."), *b = find_text(all, "BOOKKEEP DATA BROKEN.");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->y, 288);
  EXPECT_EQ(b->y, 312);
  EXPECT_EQ(a->x, prompt->x);
  EXPECT_FALSE(find_text(all, "RANKING DATA BROKEN."));
  boot_get_record()->input[7] = 1;
  EXPECT_GT(run_screen(boot_screen_cfg_broken, 2), 0);
}

TEST_F(Boot, SettingsScreensDoNotWaitWithoutBoardsOrInCheckMode) {
  ini_load_text("NOT_USE_IOB 1", 13);
  EXPECT_EQ(run_screen(boot_screen_cfg_missing), 3);
  boot_get_record()->sub = 0;
  EXPECT_EQ(run_screen(boot_screen_gun_error), 3);
  ini_load_text("", 0);
  test_set_check_mode();
  boot_get_record()->sub = 0;
  EXPECT_EQ(run_screen(boot_screen_cfg_missing), 1);
  EXPECT_EQ(run_screen(boot_screen_cfg_broken), 1);
  EXPECT_EQ(texts(vid_boot_take_records()).size(), 5u);  // the missing and gun screens' lines only
}

TEST_F(Boot, LogLinesRunDownFromY32InTheLogColourOnTheCurrentWindowOnly) {
  boot_set_text_colour(kBootRed);
  boot_log_line("first %d", 1);
  boot_set_text_colour(kBootWhite);
  boot_log_line("second");
  boot_set_no_mirror_flip(1);
  boot_log_line("third");
  auto t = texts(vid_boot_take_records());
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].bytes, "BOOT");
  EXPECT_EQ(t[0].x, 16);
  EXPECT_EQ(t[0].y, 16);
  EXPECT_EQ(t[1].bytes, "first 1");
  EXPECT_EQ(t[1].y, 32);
  EXPECT_EQ(t[1].fg, kBootRed);
  EXPECT_EQ(t[1].window, 1);
  EXPECT_EQ(t[3].y, 48);
  EXPECT_EQ(t[3].fg, kBootWhite);
  EXPECT_EQ(t[5].y, 64);
  EXPECT_EQ(t[5].window, 0);
  // The 128-byte buffer: 127 bytes at most.
  boot_printf(0, 0, 0, kBootWhite, "%s", std::string(300, 'x').c_str());
  EXPECT_EQ(texts(vid_boot_take_records()).at(0).bytes.size(), 127u);
  bool inked = false;  // "third" reached the canvas of window 0
  for (int y = 64; y < 80; ++y)
    for (int x = 16; x < 56; ++x) inked |= vid_boot_pixel(0, x, y) != 0;
  EXPECT_TRUE(inked);
}

TEST_F(Boot, RebootNoticeSpeaksJapaneseForLanguageSixElseEnglish) {
  boot_screen_reboot();
  auto t = texts(vid_boot_take_records());
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].bytes.size(), 24u);  // twelve double-byte characters
  EXPECT_EQ(t[0].x, 320 - 12 * 8);
  EXPECT_EQ(t[1].y, 200);
  EXPECT_EQ(t[2].y, 220);
  machine_region_reset_for_tests();
  machine_set_region(1);  // A: language 0
  boot_screen_reboot();
  t = texts(vid_boot_take_records());
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].bytes, "GAME DATA IS UPDATED.");
  EXPECT_EQ(t[1].bytes, "PLEASE REBOOT THE MACHINE");
}

TEST_F(Boot, BackupInitPromptsForTheReleaseOnlyAfterThreeSeconds) {
  use_drive("backup");
  boot_record *r = boot_get_record();
  r->input[4] = 1;
  ASSERT_EQ(boot_screen_backup_init(), 0);  // clear
  ASSERT_EQ(boot_screen_backup_init(), 0);  // saved
  vid_boot_take_records();
  for (int i = 0; i < 10; ++i) {
    boot_screen_backup_init();
    g_ticks += 2900 * 10000 / 10;
  }
  auto all = vid_boot_take_records();
  EXPECT_FALSE(find_text(all, "PLEASE RELEASE THE TEST BUTTON."));
  EXPECT_TRUE(find_text(all, "INITIALIZING THE BACKUP RAM COMPLETE."));
  g_ticks += 200 * 10000;
  for (int i = 0; i < 3; ++i) boot_screen_backup_init();
  all = vid_boot_take_records();
  EXPECT_EQ(texts(all).size(), 3u);
  EXPECT_EQ(clears(all), 1);
  EXPECT_EQ(texts(all)[0].bytes, "PLEASE RELEASE THE TEST BUTTON.");
  r->input[4] = 0;
  EXPECT_EQ(run_screen(boot_screen_backup_init), 2);
  EXPECT_FALSE(fatal_is_set());
}

TEST_F(Boot, BackupInitThatCannotSaveNeverShowsCompleteAndRaisesTheCreationError) {
  use_drive("backup_ro", false);
  EXPECT_EQ(run_screen(boot_screen_backup_init), 4);  // clear, then three failed saves
  EXPECT_FALSE(find_text(vid_boot_take_records(), "INITIALIZING THE BACKUP RAM COMPLETE."));
  char code[18];
  fatal_last_text(code);
  EXPECT_STREQ(code, "2-1005-0003");
}

TEST_F(Boot, SettingsCheckCreatesRepairsOrRewritesAndRaisesWhenItCannotWrite) {
  ini_load_text("NOT_USE_IOB 1", 13);  // no operator waits
  struct cfg_case {
    const char *name;
    int copy0, copy1;  // -1 good, -2 missing, else a damage
    const char *fatal;
  };
  const int kGood = -1, kMissing = -2;
  const cfg_case cases[] = {
      {"both-missing", kMissing, kMissing, ""},
      {"copy1-missing", kGood, kMissing, ""},
      {"copy1-bad", kGood, static_cast<int>(dk_damage::bad_crc_ranking), ""},
      {"bad-field", static_cast<int>(dk_damage::master_volume_31), static_cast<int>(dk_damage::master_volume_31), ""},
      {"bad-section", static_cast<int>(dk_damage::bad_crc_ranking), static_cast<int>(dk_damage::bad_crc_ranking), ""},
  };
  for (const cfg_case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path d = use_drive(c.name);
    const std::vector<uint8_t> good = dk_settings_image({});
    for (int n = 0; n < 2; ++n) {
      int how = n ? c.copy1 : c.copy0;
      if (how == kMissing) continue;
      dk_settings_write(d / "J42" / ("GxJ42" + std::to_string(n) + ".CFG"),
                        how == kGood ? good : dk_settings_damaged(good, static_cast<dk_damage>(how)));
    }
    boot_get_record()->cfg_state = 0;
    int calls = 0;
    while (!boot_check_settings() && ++calls < 10) {}
    EXPECT_LT(calls, 10);
    auto c0 = file_bytes(d / "J42" / "GxJ420.CFG"), c1 = file_bytes(d / "J42" / "GxJ421.CFG");
    ASSERT_EQ(c0.size(), 8192u);
    EXPECT_EQ(c0, c1);
    EXPECT_LE(c0[3781], 30);
    const uint8_t *images[2] = {c0.data(), c1.data()};
    const size_t lengths[2] = {c0.size(), c1.size()};
    EXPECT_EQ(cfg_load_images(images, lengths), kCfgGood);
    EXPECT_EQ(cfg_last_load_needs_rewrite(), 0);
  }
  EXPECT_FALSE(fatal_is_set());
  // A drive that cannot be written: the repair fails.
  fs::path d = use_drive("ro-repair");
  auto bad = dk_settings_damaged(dk_settings_image({}), dk_damage::bad_crc_ranking);
  dk_settings_write(d / "J42" / "GxJ420.CFG", bad);
  dk_settings_write(d / "J42" / "GxJ421.CFG", bad);
  boot_get_record()->cfg_state = 0;
  ASSERT_EQ(boot_check_settings(), 0);  // loaded: damaged
  fs::remove_all(d / "J42");
  std::ofstream(d / "J42") << "not a folder";
  while (!boot_check_settings()) {}
  char code[18];
  fatal_last_text(code);
  EXPECT_STREQ(code, "2-1005-0002");
}

TEST_F(Boot, NetworkErrorPanelIsNotShownForOneFiveAnd911) {
  const int bitmaps = vid_bitmap_count();
  for (int code : {1, 5, 911}) boot_show_net_error(code);
  EXPECT_EQ(boot_get_record()->net_panel_shown, 0);
  EXPECT_TRUE(vid_boot_take_records().empty());
  boot_show_net_error(2000);
  EXPECT_EQ(boot_get_record()->net_panel_shown, 1);
  auto all = vid_boot_take_records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].kind, kBootDrawBitmap);
  EXPECT_EQ(all[0].window, 1);
  EXPECT_EQ(vid_boot_pixel(1, 100, 200), 0x0000FFu) << "the panel's red frame";
  EXPECT_GT(vid_bitmap_count(), bitmaps);
  EXPECT_EQ(boot_blit_net_error(), 0);
  EXPECT_EQ(vid_boot_take_records().size(), 1u);
  net_errpanel_free();
  EXPECT_EQ(vid_bitmap_count(), bitmaps);
  EXPECT_EQ(boot_blit_net_error(), 1);
  EXPECT_TRUE(vid_boot_take_records().empty());
}

// The online check with the real update on temporary drives: E: (or none) and a CD-ROM drive
// holding the given package of the data kit (or nothing); no server client, so only the CD is
// offered.
struct online_case {
  std::vector<int> library;  // the library's services-check answers (-1 no instance: 911)
  const char *cd;            // the kit package on the CD, "" none
  bool drive_e;
  int result;          // last result the boot sees
  int updated;         // data-updated flag
  int decision;        // what the boot decided, 0 none
  bool past_first;     // the boot passed step 18 before the check ran
};
const online_case kOnline[] = {
    {{-1, 4, 0}, "", true, 911, 0, 3, false},
    {{1, 0}, "hbupd_good", true, 2002, 1, 2, false},
    {{2, 0}, "", true, 2002, 0, 3, false},
    {{0}, "hbupd_whole_crc", true, 1, 0, 2, false},
    {{0}, "hbupd_good", false, 1, 0, 0, false},  // no E: the update's init fails
    {{-1, 0}, "hbupd_good", true, 911, 0, 0, true},
};

TEST_F(Boot, OnlineCheckFollowsTheServiceCheckAndTheUpdate) {
  const auto forms = upd_kit_forms();
  for (const online_case &c : kOnline) {
    SCOPED_TRACE(testing::Message() << "first answer " << c.library[0] << " cd " << c.cd);
    const fs::path base = fs::absolute("online_check_drives");
    fs::remove_all(base);
    fs::create_directories(base / "c");
    fs::create_directories(base / "e/J42");
    for (const auto &f : forms) {
      if (f.name != c.cd) continue;
      fs::create_directories(base / "cd/cd_update");
      std::ofstream(base / "cd/cd_update" / (f.name + kUpdKitSuffix), std::ios::binary)
          .write(reinterpret_cast<const char *>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    }
    const std::string drives = "C=" + (base / "c").string() + (c.drive_e ? ";E=" + (base / "e").string() : "");
    setenv("HB_DRIVES", drives.c_str(), 1);
    setenv("HB_CDROM", ("Q=" + (base / "cd").string()).c_str(), 1);
    os_drives_reload();
    script_library_checks(c.library);
    boot_reset();
    boot_online_check_reset();
    if (c.past_first) {
      ASSERT_EQ(boot_online_check_step(), 0);  // 911: done flag, retry
      EXPECT_EQ(boot_get_record()->check_done.load(), 1);
      boot_get_record()->step = 19;
      vid_boot_take_records();
      // The boot went on: set by step 19 in the sequence.
      boot_step();
      vid_boot_take_records();
    }
    int waited = 0;
    while (!boot_online_check_step() && ++waited < 30000) os_sleep_real_ms(1);
    EXPECT_LT(waited, 30000);
    EXPECT_EQ(boot_get_record()->check_done.load(), 1);
    if (c.result) {
      EXPECT_EQ(boot_get_record()->check_result.load(), c.result);
    }
    EXPECT_EQ(boot_get_record()->data_updated.load(), c.updated);
    if (c.past_first) continue;  // the update was never started
    const std::vector<int> trace = upd_status_trace();
    ASSERT_FALSE(trace.empty());
    if (c.decision == 3) {
      EXPECT_EQ(trace.back(), 8);
    } else if (c.decision == 2) {
      EXPECT_NE(std::find(trace.begin(), trace.end(), 3), trace.end());
    } else {
      EXPECT_EQ(trace, std::vector<int>{-201});
    }
    EXPECT_EQ(fs::exists(base / "e/J42/hb_update/hbupd_good/extra/new_c.bin"), c.updated == 1);
    upd_cleanup();  // the update's thread ends and its slot is given back before the next case
    thread_reap();
  }
  unsetenv("HB_CDROM");
  unsetenv("HB_DRIVES");
  os_drives_reload();
}

TEST_F(Boot, TreeCopySkipsHiddenEntriesAndLinksAndChecksEveryCopy) {
  fs::path src = fs::absolute("copy_src"), dst = fs::absolute("copy_dst");
  fs::remove_all(src);
  fs::remove_all(dst);
  fs::create_directories(src / "a" / "b");
  std::ofstream(src / "top.txt") << "new";
  std::ofstream(src / "a" / "b" / "deep.txt") << "deep";
  std::ofstream(src / ".hidden") << "h";
  fs::create_directory_symlink(src / "a", src / "link");
  fs::create_directories(dst);
  std::ofstream(dst / "top.txt") << "old and longer";
  EXPECT_EQ(boot_copy_tree(src.c_str(), dst.c_str()), 1);
  EXPECT_EQ(file_bytes(dst / "top.txt"), std::vector<uint8_t>({'n', 'e', 'w'}));
  EXPECT_TRUE(fs::exists(dst / "a" / "b" / "deep.txt"));
  EXPECT_FALSE(fs::exists(dst / ".hidden"));
  EXPECT_FALSE(fs::exists(dst / "link"));
  // A destination that cannot be made, and a source that is no folder.
  std::ofstream("copy_file") << "x";
  EXPECT_EQ(boot_copy_tree(src.c_str(), fs::absolute("copy_file/sub").c_str()), 0);
  EXPECT_EQ(boot_copy_tree(fs::absolute("no_such_folder").c_str(), dst.c_str()), 1);
}
}  // namespace

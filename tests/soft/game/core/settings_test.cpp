// The settings file: layout against the data kit's writer and hand-made bytes, the load cases on
// one, two and three fixed drives, crash-safe saves (a child killed at random while it saves),
// repair, field checks on load, the hand-over from other threads and the option accessors.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/ini.h"
#include "core/region.h"
#include "core/settings.h"
#include "game/ranking_default.h"
#include "platform/os/drives.h"
#include "stage/difficulty.h"
#include "tools/datakit/settings_image.h"

namespace fs = std::filesystem;

namespace {
std::vector<uint8_t> live_bytes() {
  const settings_block *b = cfg_get_block();
  return std::vector<uint8_t>(b->bytes, b->bytes + kCfgSize);
}

std::vector<uint8_t> file_bytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t u32(const std::vector<uint8_t> &b, size_t off) {
  return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

// A machine with `count` fixed drives, each with its "J42" folder.
class Drives {
 public:
  explicit Drives(int count, const std::string &tag) {
    std::string drive_map;
    for (int i = 0; i < count; ++i) {
      fs::path d = fs::absolute("drives_" + tag) / std::string(1, static_cast<char>('C' + i));
      fs::remove_all(d);
      fs::create_directories(d / "J42");
      folders.push_back(d);
      drive_map += std::string(i ? ";" : "") + static_cast<char>('C' + i) + "=" + d.string();
    }
    setenv("HB_DRIVES", drive_map.c_str(), 1);
    os_drives_reload();
  }
  fs::path copy(int n) const { return dk_settings_copy_path(folders, n); }
  std::vector<fs::path> folders;
};

class Settings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_region_reset_for_tests();
    machine_set_region(0);  // 'J'
  }
};

TEST_F(Settings, CrcIsXmodem) {
  const char *check = "123456789";
  EXPECT_EQ(cfg_crc16(9, reinterpret_cast<const uint8_t *>(check)), 0x31C3);
  EXPECT_EQ(dk_settings_crc16(reinterpret_cast<const uint8_t *>(check), 9), 0x31C3);
  uint8_t zero[16] = {};
  EXPECT_EQ(cfg_crc16(16, zero), 0);
}

TEST_F(Settings, DefaultsMatchTheWriterAndTheTables) {
  settings_block b;
  cfg_fill_defaults(&b);
  cfg_seal(&b);
  dk_settings_options o;
  o.fully_set_up = false;
  std::vector<uint8_t> kit = dk_settings_image(o);
  ASSERT_EQ(kit.size(), static_cast<size_t>(kCfgSize));
  for (int i = 0; i < kCfgSize; ++i) ASSERT_EQ(b.bytes[i], kit[i]) << "byte " << i;
  // Hand-made from the tables.
  EXPECT_EQ(b.bytes[124], 'S');
  EXPECT_EQ(b.bytes[404], 'R');
  EXPECT_EQ(b.bytes[3744], 'B');
  EXPECT_EQ(b.bytes[4196], 'T');
  EXPECT_EQ(cfg_get_u32(&b, 160), 1u);
  EXPECT_EQ(cfg_get_u32(&b, 164 + 8), 57300u);
  EXPECT_EQ(cfg_get_u32(&b, 164 + 12 * 19 + 8), 57110u);
  const uint8_t jp[8] = {54, 34, 39, 255, 255, 0, 1, 0};
  EXPECT_EQ(std::memcmp(b.bytes + 164, jp, 8), 0);
  EXPECT_EQ(b.bytes[440], 0);  // clock not set
  EXPECT_EQ(b.bytes[441], 9);  // region J
  EXPECT_EQ(cfg_get_u32(&b, 448 + 3236), 0xFFFFFFFFu);
  const uint8_t sound[4] = {0, 20, 0, 0};
  EXPECT_EQ(std::memcmp(b.bytes + 3780, sound, 4), 0);
  const uint8_t game[26] = {3, 1, 3, 20, 1, 0, 0, 0, 1, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.bytes + 3784, game, sizeof game), 0);
  const uint8_t coin[12] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 1, 0, 0};
  EXPECT_EQ(std::memcmp(b.bytes + 4092, coin, 12), 0);
  for (int i = 4230; i < kCfgSize; ++i) ASSERT_EQ(b.bytes[i], 0) << i;
}

// The load cases: what each copy holds, and what the boot sees.
enum class copy_state { good, missing, truncated, all_zero, bad_system, bad_ranking, bad_clock, bad_options, no_marker };
struct load_case {
  const char *name;
  copy_state copy0, copy1;
  int result, mask;
  bool set_up;  // the live block holds the fully set-up fields
};
const load_case kLoadCases[] = {
    {"both good", copy_state::good, copy_state::good, 2, 0, true},
    {"system CRC bad in both", copy_state::bad_system, copy_state::bad_system, 1, 0x01, true},
    {"ranking CRC bad in both", copy_state::bad_ranking, copy_state::bad_ranking, 1, 0x02, true},
    {"clock CRC bad in both", copy_state::bad_clock, copy_state::bad_clock, 1, 0x04, false},
    {"options CRC bad in both", copy_state::bad_options, copy_state::bad_options, 1, 0x08, false},
    {"options marker missing", copy_state::no_marker, copy_state::no_marker, 1, 0x08, false},
    {"copy 0 bad, copy 1 good", copy_state::bad_ranking, copy_state::good, 2, 0, true},
    {"bad sections differ", copy_state::bad_clock, copy_state::bad_options, 2, 0, true},
    {"copy 0 missing", copy_state::missing, copy_state::good, 2, 0, true},
    {"copy 0 truncated, copy 1 good", copy_state::truncated, copy_state::good, 2, 0, true},
    {"both truncated", copy_state::truncated, copy_state::truncated, 1, -1, false},
    {"both all zero", copy_state::all_zero, copy_state::all_zero, 1, 0x0F, false},
    {"copy 0 bad, copy 1 missing", copy_state::bad_ranking, copy_state::missing, 1, 0x02, true},
    {"copy 0 all zero, copy 1 missing", copy_state::all_zero, copy_state::missing, 1, 0x0F, false},
    {"both missing", copy_state::missing, copy_state::missing, 0, 0x0F, false},
};

void put_copy(const Drives &d, int n, copy_state s, const std::vector<uint8_t> &good) {
  std::vector<uint8_t> b;
  switch (s) {
    case copy_state::missing: fs::remove(d.copy(n)); return;
    case copy_state::good: b = good; break;
    case copy_state::truncated: b = dk_settings_damaged(good, dk_damage::truncated); break;
    case copy_state::all_zero: b = dk_settings_damaged(good, dk_damage::all_zero); break;
    case copy_state::bad_system: b = dk_settings_damaged(good, dk_damage::bad_crc_system); break;
    case copy_state::bad_ranking: b = dk_settings_damaged(good, dk_damage::bad_crc_ranking); break;
    case copy_state::bad_clock: b = dk_settings_damaged(good, dk_damage::bad_crc_clock); break;
    case copy_state::bad_options: b = dk_settings_damaged(good, dk_damage::bad_crc_options); break;
    case copy_state::no_marker: b = dk_settings_damaged(good, dk_damage::no_marker_options); break;
  }
  ASSERT_TRUE(dk_settings_write(d.copy(n), b));
}

class SettingsLoad : public Settings, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsLoad, EachCaseGivesTheResultAndMaskTheBootActsOn) {
  const int drives = GetParam();
  Drives d(drives, "load" + std::to_string(drives));
  const std::vector<uint8_t> good = dk_settings_image({});
  for (const load_case &c : kLoadCases) {
    SCOPED_TRACE(c.name);
    // A marker in the live block shows whether the load replaced it.
    cfg_get_block()->bytes[5000] = 0xEE;
    put_copy(d, 0, c.copy0, good);
    put_copy(d, 1, c.copy1, good);
    EXPECT_EQ(cfg_load(), c.result);
    EXPECT_EQ(cfg_get_bad_sections(), c.mask);
    const settings_block *b = cfg_get_block();
    if (c.set_up) {
      // What the boot's set-up check reads: clock set, guns calibrated, setting area set.
      EXPECT_EQ(b->bytes[kCfgClockOffset], 1);
      EXPECT_EQ(cfg_get_u16(b, kCfgGunMask), 0x0F);
      EXPECT_EQ(cfg_get_setting_area(), 13);
    }
    if (c.mask == 0) {
      // Every section is the writer's.
      for (const cfg_section_layout &l : kCfgSection)
        EXPECT_EQ(std::memcmp(b->bytes + l.begin, good.data() + l.begin, l.size), 0) << l.begin;
    }
    // The boot's answer to a damaged file: repair, and the next load is good.
    if (c.result == 1) {
      EXPECT_EQ(cfg_repair(), 1);
      EXPECT_EQ(cfg_load(), 2);
      if (c.set_up) {
        EXPECT_EQ(cfg_get_setting_area(), 13) << "repair keeps the good sections";
      }
    } else if (c.result == 0) {
      EXPECT_EQ(b->bytes[5000], 0xEE) << "nothing was read";
      EXPECT_EQ(cfg_reset_all(), 1);
      EXPECT_EQ(cfg_load(), 2);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(FixedDrives, SettingsLoad, ::testing::Values(1, 2, 3));

TEST_F(Settings, CopiesGoToTheDrivesByTheirCount) {
  for (int count : {1, 2, 3}) {
    SCOPED_TRACE(count);
    Drives d(count, "place" + std::to_string(count));
    cfg_fill_defaults(cfg_get_block());
    ASSERT_EQ(cfg_save(), 1);
    char path[96];
    cfg_copy_path(1, path, sizeof path);
    EXPECT_EQ(std::string(path), std::string(count == 1 ? "C" : count == 2 ? "D" : "E") + ":\\J42\\GxJ421.CFG");
    for (int n = 0; n < 2; ++n) {
      std::vector<uint8_t> f = file_bytes(d.copy(n));
      dk_settings_options o;
      o.fully_set_up = false;
      std::vector<uint8_t> expect = dk_settings_image(o);
      std::memcpy(expect.data() + kCfgSaveTime, f.data() + kCfgSaveTime, 4);  // the save's stamp
      dk_settings_seal(expect);
      EXPECT_EQ(f, expect) << "copy " << n;
    }
    if (count == 3) {
      EXPECT_FALSE(fs::exists(d.folders[0] / "J42" / "GxJ420.CFG"));
      EXPECT_TRUE(fs::exists(d.folders[1] / "J42" / "GxJ420.CFG"));
      EXPECT_TRUE(fs::exists(d.folders[2] / "J42" / "GxJ421.CFG"));
    }
  }
}

// Copy 0's save fails while the file itself stays as it was: its temporary file is a folder.
void fail_copy0_writes(const Drives &d, bool on) {
  fs::path tmp = d.copy(0).string() + ".TMP";
  if (on) fs::create_directories(tmp);
  else fs::remove(tmp);
}

TEST_F(Settings, ASaveTriesBothCopiesAndSucceedsOnlyWhenBothWereWritten) {
  Drives d(3, "partial");
  cfg_fill_defaults(cfg_get_block());
  ASSERT_EQ(cfg_save(), 1);
  fail_copy0_writes(d, true);
  cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 7;
  EXPECT_EQ(cfg_save(), 0);
  EXPECT_EQ(file_bytes(d.copy(1))[kCfgGameOptions + kOptSettingArea], 7) << "copy 1 is written although copy 0 failed";
  EXPECT_EQ(file_bytes(d.copy(0))[kCfgGameOptions + kOptSettingArea], 0);
  // Both copies are good and differ: the load takes the newer, copy 1, not the old copy 0.
  cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 0;
  EXPECT_EQ(cfg_load(), 2);
  EXPECT_EQ(cfg_get_setting_area(), 7);
  fail_copy0_writes(d, false);
  // A live block's own CRC fields are left as they were.
  settings_block *b = cfg_get_block();
  cfg_put_u16(b, 156, 0x1234);
  EXPECT_EQ(cfg_save(), 1);
  EXPECT_EQ(cfg_get_u16(b, 156), 0x1234);
}

uint32_t g_clock = 0;
uint32_t test_clock() { return g_clock; }

TEST_F(Settings, SaveTimesOnlyGrowSoAClockSetBackKeepsTheNewerCopy) {
  Drives d(2, "stamp");
  clock_inject_now(test_clock);
  g_clock = 1800000000;
  cfg_fill_defaults(cfg_get_block());
  ASSERT_EQ(cfg_save(), 1);
  EXPECT_EQ(cfg_get_u32(cfg_get_block(), kCfgSaveTime), g_clock);
  ASSERT_EQ(cfg_save(), 1);
  EXPECT_EQ(cfg_get_u32(cfg_get_block(), kCfgSaveTime), g_clock + 1) << "a second save in the same second";
  g_clock -= 3600;  // set back an hour
  fail_copy0_writes(d, true);
  cfg_get_block()->bytes[kCfgBookkeeping + 3244] = 9;
  EXPECT_EQ(cfg_save(), 0);
  EXPECT_EQ(cfg_get_u32(cfg_get_block(), kCfgSaveTime), 1800000000u + 2);
  fail_copy0_writes(d, false);
  cfg_get_block()->bytes[kCfgBookkeeping + 3244] = 0;
  ASSERT_EQ(cfg_load(), 2);
  EXPECT_EQ(cfg_get_block()->bytes[kCfgBookkeeping + 3244], 9);
  // Copies that differ with the same stamp (a save killed between them) keep copy 0 first.
  std::vector<uint8_t> c0 = file_bytes(d.copy(1));
  c0[kCfgBookkeeping + 3244] = 4;
  dk_settings_seal(c0);
  ASSERT_TRUE(dk_settings_write(d.copy(0), c0));
  ASSERT_EQ(cfg_load(), 2);
  EXPECT_EQ(cfg_get_block()->bytes[kCfgBookkeeping + 3244], 4);
  // The stamp of a copy whose clock and bookkeeping section is damaged is not trusted.
  std::vector<uint8_t> c1 = file_bytes(d.copy(1));
  c1[kCfgGameOptions + kOptSettingArea] = 33;
  dk_settings_seal(c1);
  c1[kCfgSaveTime + 3] = 0xFF;
  ASSERT_TRUE(dk_settings_write(d.copy(1), c1));
  ASSERT_EQ(cfg_load(), 2);
  EXPECT_EQ(cfg_get_block()->bytes[kCfgBookkeeping + 3244], 4);
  EXPECT_NE(cfg_get_setting_area(), 33);
  // A factory reset with the clock still set back keeps the stamps growing.
  const uint32_t before = cfg_get_u32(cfg_get_block(), kCfgSaveTime);
  EXPECT_EQ(cfg_reset_all(), 1);
  EXPECT_GT(cfg_get_u32(cfg_get_block(), kCfgSaveTime), before);
  clock_inject_now(nullptr);
}

TEST_F(Settings, MissingSettingsFoldersAreNotCreated) {
  Drives d(3, "nofolder");
  cfg_fill_defaults(cfg_get_block());
  fs::remove_all(d.folders[1] / "J42");  // copy 0's disk not mounted, say
  EXPECT_EQ(cfg_save(), 0);
  EXPECT_FALSE(fs::exists(d.folders[1] / "J42"));
  EXPECT_TRUE(fs::exists(d.copy(1)));
  // Configured drive folders are not made either; the built-in default drive and its folder are.
  fs::remove_all(d.folders[2]);
  os_drives_reload();
  EXPECT_FALSE(fs::exists(d.folders[2]));
  unsetenv("HB_DRIVES");
  os_drives_reload();
  EXPECT_TRUE(fs::is_directory(fs::path(os_drive_folder('C')) / "J42"));
  // A drive map with nothing readable in it leaves no drive: saves fail, nothing is written.
  setenv("HB_DRIVES", "junk", 1);
  os_drives_reload();
  EXPECT_EQ(os_drive_count(), 0);
  EXPECT_EQ(cfg_save(), 0);
  unsetenv("HB_DRIVES");
  os_drives_reload();
}

TEST_F(Settings, RepairRestoresOnlyTheDamagedSections) {
  Drives d(1, "repair");
  std::vector<uint8_t> good = dk_settings_image({});
  // Players' ranking and some bookkeeping, then the ranking section goes bad in both copies.
  good[164] = 1;
  good[164 + 8] = 0x99;
  good[448 + 3244] = 42;  // game starts
  dk_settings_seal(good);
  std::vector<uint8_t> bad = good;
  bad[165] ^= 1;
  ASSERT_TRUE(dk_settings_write(d.copy(0), bad));
  ASSERT_TRUE(dk_settings_write(d.copy(1), bad));
  ASSERT_EQ(cfg_load(), 1);
  ASSERT_EQ(cfg_get_bad_sections(), 0x02);
  ASSERT_EQ(cfg_repair(), 1);
  ASSERT_EQ(cfg_load(), 2);
  std::vector<uint8_t> now = live_bytes();
  EXPECT_EQ(now[164], 54) << "factory ranking row";
  EXPECT_EQ(u32(now, 164 + 8), 57300u);
  EXPECT_EQ(now[448 + 3244], 42) << "bookkeeping kept";
  EXPECT_EQ(now[3784 + 21], 13) << "options kept";
}

TEST_F(Settings, FieldsOutOfRangeAreRepairedOnLoad) {
  Drives d(1, "fields");
  std::vector<uint8_t> img = dk_settings_image({});
  img[kCfgCoinOptions + 4] = 0;           // coins per purchase
  img[kCfgCoinOptions + 6] = 0;           // credits per purchase
  img[kCfgCoinOptions + 2] = 40;          // coin table row
  img[kCfgSoundOptions + 1] = 99;         // volume
  img[kCfgClockOffset + 1] = 30;          // hours
  img[kCfgClockOffset + 2] = static_cast<uint8_t>(-75);
  img[kCfgClockOffset + 3] = static_cast<uint8_t>(-59);  // in range
  img[kCfgGameOptions + kOptSettingArea] = 60;
  img[kCfgCoinOptions + 8] = 0;           // credits to start: every start free
  img[kCfgCoinOptions + 9] = 17;          // credits to continue
  img[kCfgBookkeeping + 3244] = 5;
  dk_settings_seal(img);
  ASSERT_TRUE(dk_settings_write(d.copy(0), img));
  ASSERT_TRUE(dk_settings_write(d.copy(1), img));
  ASSERT_EQ(cfg_load(), 2);
  const settings_block *b = cfg_get_block();
  EXPECT_EQ(b->bytes[kCfgCoinOptions + 4], 1);
  EXPECT_EQ(b->bytes[kCfgCoinOptions + 6], 1);
  EXPECT_EQ(b->bytes[kCfgCoinOptions + 2], 0);
  EXPECT_EQ(b->bytes[kCfgSoundOptions + 1], 20);
  EXPECT_EQ(b->bytes[kCfgClockOffset + 1], 9);
  EXPECT_EQ(b->bytes[kCfgClockOffset + 2], 0);
  EXPECT_EQ(static_cast<int8_t>(b->bytes[kCfgClockOffset + 3]), -59);
  EXPECT_EQ(b->bytes[kCfgClockOffset], 1) << "the rest of the section is kept";
  EXPECT_EQ(cfg_get_setting_area(), 0);
  EXPECT_EQ(b->bytes[kCfgCoinOptions + 8], 2);
  EXPECT_EQ(b->bytes[kCfgCoinOptions + 9], 1);
  EXPECT_EQ(b->bytes[kCfgBookkeeping + 3244], 5);
}

TEST_F(Settings, OtherThreadsPostNetworkOptionsForTheMainLoopToSave) {
  Drives d(1, "post");
  cfg_fill_defaults(cfg_get_block());
  ASSERT_EQ(cfg_save(), 1);
  uint8_t net[kCfgNetworkOptionsSize] = {};
  net[0] = 1;
  std::memcpy(net + 4, "192.168.0.9", 12);
  std::thread t([&] { cfg_post_network_options(net); });
  t.join();
  EXPECT_STREQ(reinterpret_cast<const char *>(cfg_get_network_options() + 4), "") << "nothing changes before the main loop takes it";
  cfg_main_loop_step();
  EXPECT_EQ(cfg_is_online_enabled(), 0) << "the switch stays the operator's";
  EXPECT_STREQ(reinterpret_cast<const char *>(cfg_get_network_options() + 4), "192.168.0.9");
  std::vector<uint8_t> f = file_bytes(d.copy(0));
  EXPECT_EQ(f[kCfgNetworkOptions + 4], '1') << "saved";
  EXPECT_EQ(f[kCfgNetworkOptions], 0);
  cfg_main_loop_step();  // nothing posted: nothing happens
}

TEST_F(Settings, AccessorsReadTheLiveBlock) {
  settings_block *b = cfg_get_block();
  cfg_fill_defaults(b);
  uint8_t *k = cfg_get_game_options();
  EXPECT_EQ(k, b->bytes + 3784);
  EXPECT_EQ(cfg_get_show_shop_name(), 1);
  b->bytes[kCfgExhibition] = 1;
  EXPECT_EQ(cfg_get_exhibition(), 1);
  // A shop name without its terminator is read as 32 bytes at most.
  std::memset(k + kOptShopName, 'A', 34);
  char name[33];
  cfg_copy_shop_name(name);
  EXPECT_EQ(std::strlen(name), 32u);
  EXPECT_EQ(cfg_get_shop_name(), reinterpret_cast<const char *>(k + 25));
  // The difficulty table at the DIFFICULTY column; 100 outside it.
  struct diff_case {
    uint8_t difficulty;
    int row;
    int32_t expect;
  } diffs[] = {{3, 0, 165}, {0, 1, 80}, {7, 8, 100}, {5, 3, 155}, {8, 0, 100}, {3, 9, 100}, {3, -1, 100}};
  for (const diff_case &c : diffs) {
    k[kOptDifficulty] = c.difficulty;
    EXPECT_EQ(cfg_get_difficulty_value(c.row), c.expect) << int(c.difficulty) << " " << c.row;
  }
  // The language by region: A 0, J 6, K 7, others the LANGUAGE option.
  k[kOptLanguage] = 3;
  struct lang_case {
    int region;
    int expect;
  } langs[] = {{1, 0}, {0, 6}, {4, 7}, {2, 3}, {3, 3}, {-1, 3}};
  for (const lang_case &c : langs) {
    machine_region_reset_for_tests();
    machine_set_region(c.region);
    EXPECT_EQ(cfg_get_language(), c.expect) << c.region;
  }
  // Outside region J the clock default is 0 and the ranking names are Latin.
  machine_region_reset_for_tests();
  machine_set_region(3);
  settings_block e;
  cfg_fill_defaults(&e);
  EXPECT_EQ(e.bytes[441], 0);
  EXPECT_EQ(e.bytes[164], 14);
  EXPECT_EQ(ranking_default_row(19).score, 57110u);
  machine_region_reset_for_tests();
  machine_set_region(0);
  machine_set_region(2);  // a second setting is ignored
  EXPECT_EQ(machine_get_region_char(), 'J');
}

TEST_F(Settings, TheRegionComesFromHbRegionOrTheIni) {
  struct region_case {
    const char *env;  // null: unset
    const char *ini;
    char expect;
  } cases[] = {
      {nullptr, "REGION 4", 'K'}, {"a", "REGION 4", 'A'}, {"3", "", 'E'}, {"x", "REGION 2", 'U'},
      {nullptr, "", '*'},         {nullptr, "REGION 9", 'J'}, {"J", "", 'J'},
  };
  for (const region_case &c : cases) {
    machine_region_reset_for_tests();
    if (c.env) setenv("HB_REGION", c.env, 1);
    else unsetenv("HB_REGION");
    ini_load_text(c.ini, static_cast<int>(std::strlen(c.ini)));
    machine_apply_region_setting();
    EXPECT_EQ(machine_get_region_char(), c.expect) << (c.env ? c.env : "-") << " / " << c.ini;
  }
  unsetenv("HB_REGION");
  ini_load_text("", 0);
  machine_region_reset_for_tests();
  machine_set_region(0);
  EXPECT_EQ(machine_is_region_j_or_a(), 1);
}

// A child saves in a loop, each save holding one counter in all four sections; the caller kills it
// at random moments. After each kill the files load as the last save that returned or the one
// after it, never defaults, never a mix, never garbage, never an older save. Returns "" or what
// went wrong; `mid_save` counts the kills that fell inside a save.
const int kKillFields[4] = {kCfgAxisCalibration, kCfgRankingRows + 8, kCfgBookkeeping + 3244, kCfgNetworkOptions + 236};

std::string kill_while_saving(const Drives &d, int min_rounds, int *mid_save, uint32_t *saves, bool quiet) {
  auto *done = static_cast<std::atomic<uint32_t> *>(
      mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (done == MAP_FAILED) return "mmap failed";
  new (done) std::atomic<uint32_t>(0);
  std::mt19937 rng(12345);
  uint32_t last = 0;
  *mid_save = 0;
  std::string err;
  // More rounds until 50 kills fell inside a save (a slow machine needs more).
  for (int round = 0; err.empty() && (round < min_rounds || (*mid_save < 50 && round < 10 * min_rounds)); ++round) {
    done->store(last, std::memory_order_release);  // what the files hold now
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
      if (quiet && !std::freopen("/dev/null", "w", stdout)) _exit(1);  // each save logs copy 0's failure
      for (uint32_t v = last + 1;; ++v) {
        for (int off : kKillFields) cfg_put_u32(cfg_get_block(), off, v);
        cfg_save();  // 0 while copy 0 fails: copy 1 holds the save then
        done->store(v, std::memory_order_release);
      }
    }
    usleep(std::uniform_int_distribution<int>(0, 4000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string at = "round " + std::to_string(round) + ": ";
    const uint32_t committed = done->load(std::memory_order_acquire);
    if (!WIFSIGNALED(status)) err = at + "the saver ended by itself";
    else if (cfg_load() != 2) err = at + "the load was not good";
    const uint32_t v = cfg_get_u32(cfg_get_block(), kKillFields[0]);
    for (int off : kKillFields)
      if (err.empty() && cfg_get_u32(cfg_get_block(), off) != v) err = at + "a mix of saves at " + std::to_string(off);
    if (err.empty() && (v < committed || v > committed + 1 || v < last))
      err = at + "loaded save " + std::to_string(v) + ", the last returned save was " + std::to_string(committed);
    *mid_save += v != committed;
    // The copies that can be written are whole files of 8192 bytes.
    for (int n = 0; n < 2; ++n)
      if (err.empty() && fs::exists(d.copy(n)) && fs::file_size(d.copy(n)) != static_cast<uintmax_t>(kCfgSize))
        err = at + "copy " + std::to_string(n) + " is not whole";
    last = v;
  }
  *saves = last;
  munmap(done, sizeof(std::atomic<uint32_t>));
  return err;
}

// The files start as save 0: every probe 0 (the defaults hold 57300 in the first ranking score), so
// a kill before the child's first save has landed loads as a whole save too.
void start_at_save_zero() {
  cfg_fill_defaults(cfg_get_block());
  for (int off : kKillFields) cfg_put_u32(cfg_get_block(), off, 0);
}

TEST_F(Settings, KillAtRandomWhileSavingLeavesTheOldOrTheNewSettings) {
  Drives d(2, "kill");
  start_at_save_zero();
  ASSERT_EQ(cfg_save(), 1);
  int mid_save = 0;
  uint32_t saves = 0;
  ASSERT_EQ(kill_while_saving(d, 300, &mid_save, &saves, false), "");
  EXPECT_GT(mid_save, 0) << "some kills fell between a copy's rename and the end of its save";
  std::printf("kill test: %u saves, %d kills between a copy's rename and the save's return\n", saves, mid_save);
}

// Copy 0's drive (D of three) full or mounted read-only, in a child with its own mount namespace:
// every save writes copy 1 only, and no load may go back to the old copy 0.
enum class drive_fault { full, read_only };

struct harness_result {
  int skipped;
  int mid_save;
  uint32_t saves;
  char error[256];
};

// Own mount namespace (as root, else as root of a new user namespace), private below "/".
bool own_mount_namespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void run_faulty_drive_harness(const Drives &d, drive_fault fault, harness_result *out) {
  const fs::path folder = d.folders[1];
  if (!own_mount_namespace() || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
    out->skipped = 1;
    return;
  }
  auto fail = [&](const std::string &e) { std::snprintf(out->error, sizeof out->error, "%s", e.c_str()); };
  fs::create_directories(folder / "J42");
  start_at_save_zero();
  if (cfg_save() != 1) return fail("the first save failed");
  if (fault == drive_fault::full) {
    std::ofstream fill(folder / "filler", std::ios::binary);
    std::vector<char> page(4096, 'x');
    for (int i = 0; i < 64 && fill.write(page.data(), page.size()); ++i) fill.flush();
  } else if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return fail("remount read-only failed");
  }
  cfg_get_block()->bytes[kCfgGameOptions + kOptSettingArea] = 21;
  if (cfg_save() != 0) return fail("a save on the faulty drive reported success");
  if (!std::freopen("/dev/null", "w", stdout)) return fail("no /dev/null");
  const std::string e = kill_while_saving(d, 100, &out->mid_save, &out->saves, true);
  if (!e.empty()) return fail(e);
  if (file_bytes(d.copy(0))[kCfgGameOptions + kOptSettingArea] == 21) return fail("copy 0 was written");
  if (cfg_get_setting_area() != 21) return fail("the change before the kills was lost");
}

class SettingsFaultyDrive : public Settings, public ::testing::WithParamInterface<drive_fault> {};

TEST_P(SettingsFaultyDrive, KillsWhileCopy0CannotBeWrittenNeverLoadTheOldCopy) {
  Drives d(3, GetParam() == drive_fault::full ? "full" : "readonly");
  auto *r = static_cast<harness_result *>(
      mmap(nullptr, sizeof(harness_result), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(r, MAP_FAILED);
  *r = harness_result{};
  std::fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    run_faulty_drive_harness(d, GetParam(), r);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  harness_result got = *r;
  munmap(r, sizeof(harness_result));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (got.skipped) GTEST_SKIP() << "no mount namespace here";
  EXPECT_STREQ(got.error, "");
  EXPECT_GT(got.saves, 0u);
  std::printf("faulty drive: %u saves, %d kills inside a save\n", got.saves, got.mid_save);
}
INSTANTIATE_TEST_SUITE_P(Copy0Drive, SettingsFaultyDrive, ::testing::Values(drive_fault::full, drive_fault::read_only));
}  // namespace

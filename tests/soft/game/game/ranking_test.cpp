// The local ranking: the insertion pass, the place suffixes, the table's drawing on the entry
// screen and the attract page, and the settings files on a drive of the test's own (RECORD SAVING
// on and off, a restart).
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/os/drives.h"
#include "platform/os/text_codec.h"
#include "tests/soft/game/game/namein_rig.h"
#include "tools/datakit/settings_image.h"

namespace {
namespace fs = std::filesystem;

// Rows given by score and a tag in the first name code (the second code 255).
struct tagged {
  uint32_t score;
  uint8_t tag;
};

// Rows go straight into the settings block, the screens run one frame at a time, and each test
// then reads the recorded drawing, the work table or the two files on its drive.
class Ranking : public NameinRig {
 protected:
  fs::path drive;

  void SetUp() override {
    NameinRig::SetUp();
    // The directory carries the running test's name, so tests do not share a drive, and what an
    // earlier run left there is removed before the folder is made again.
    drive = fs::absolute("drive_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(drive);
    fs::create_directories(drive / "J42");
    setenv("HB_DRIVES", ("C=" + drive.string()).c_str(), 1);
    // The drive list is read again only after HB_DRIVES is set; without this the settings would go
    // on using the drives known before.
    os_drives_reload();
  }
  // Changes only the settings block in memory: nothing is saved here. Rows past the 20th are
  // ignored, and with fewer than 20 the remaining rows keep what they held.
  void set_rows(const std::vector<tagged> &rows, uint32_t valid = 1) {
    uint8_t *b = cfg_get_block()->bytes;
    // The valid word is stored low byte first, so 1 becomes the bytes 1, 0, 0, 0.
    for (int k = 0; k < 4; ++k) b[kCfgRankingValid + k] = static_cast<uint8_t>(valid >> (8 * k));
    for (size_t i = 0; i < rows.size() && i < 20; ++i) {
      // Each row starts as the default row, so the fields not set here, the factory mark among
      // them, keep their default values.
      ranking_row r = ranking_default_row(static_cast<int>(i));
      r.name[0] = rows[i].tag;
      r.name[1] = 255;
      r.score = rows[i].score;
      ranking_row_store(r, b + kCfgRankingRows + kRankingRowSize * i);
    }
  }
  int screen() {
    return frame([] { return ranking_entry_screen(); });
  }
  // A game of this team score: the entry, END at once (the default name) or the typed keys, until
  // the table shows.
  void play(uint32_t team, const std::vector<std::string> &keys = {}) {
    stats_get_record(0)->bank[kBankTotal][kStatScore] = team;
    ranking_entry_start();
    ASSERT_EQ(ranking_entry_active(), 1);
    for (int i = 0; i < 12; ++i) screen();
    for (const std::string &k : keys) shoot(0, k, [] { return ranking_entry_screen(); });
    shoot(0, "END", [] { return ranking_entry_screen(); });
    // The limit of 100 frames turns a table that never comes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 100 && !rec.shows("TOP20 RANKING"); ++i) screen();
    ASSERT_TRUE(rec.shows("TOP20 RANKING"));
  }
  std::vector<int> tags() const {
    std::vector<int> v;
    // The mark decides, not the name: the new row's first code comes from the keys shot and could
    // equal a tag.
    for (int i = 0; i < 20; ++i) v.push_back(ranking_work_table()[i].new_mark ? -1 : ranking_work_table()[i].name[0]);
    return v;
  }
  std::vector<uint8_t> file(int n) const {
    // A missing file gives an empty vector, which the callers' size checks catch before any byte
    // is indexed.
    std::ifstream f(dk_settings_copy_path({drive}, n), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  // The row drawn at place i (0..19): its name text.
  std::string drawn_name(int i) const {
    // Two columns of ten, the second one screen width (640) to the right: place 12 is looked for
    // at x 766, y 80 + 36 * 2 = 152.
    const int x0 = i < 10 ? 126 : 766, y = 80 + 36 * (i % 10);
    for (const nm_drawn &d : rec.drawn)
      if (d.kind == 't' && d.x == x0 && d.y == y && d.mode == 4) return d.name;
    return "";
  }
};

// Tags 1.. for rows 0..19 with these scores.
std::vector<tagged> rows_of(const std::vector<uint32_t> &scores) {
  std::vector<tagged> v;
  for (size_t i = 0; i < scores.size(); ++i) v.push_back({scores[i], static_cast<uint8_t>(i + 1)});
  return v;
}

TEST_F(Ranking, TheNewRowGoesAfterEveryEqualOrHigherScore) {
  // A row pushed out of its place is placed again by the same rule. In the first case 750 takes
  // index 2 from tag 3; that row (700) passes the equal tags 4 and 5 and lands at index 5, the
  // lower rows each move down one, and tag 20 drops out.
  struct insert_case {
    const char *what;
    std::vector<uint32_t> scores;
    uint32_t team;
    std::vector<int> tags;  // -1 the new row
  } cases[] = {
      {"a run of equal scores pushed down: its first moves to its end",
       {900, 800, 700, 700, 700, 600, 500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400, 390, 380, 370},
       750,
       {1, 2, -1, 4, 5, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {"every row below equal: the first of them ends 20th",
       {900, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500},
       600,
       {1, -1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2}},
      {"equal to rows in the table: after all of them",
       {900, 800, 700, 700, 600, 500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400, 390, 380, 370, 360},
       700,
       {1, 2, 3, 4, -1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {"equal to the 20th: ranks in at the 20th",
       {900, 800, 700, 600, 500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400, 390, 380, 370, 360, 350},
       350,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, -1}},
      {"above 2^31 is a high score, not a negative one",
       {900, 800, 700, 600, 500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400, 390, 380, 370, 360, 350},
       0x80000010u,
       {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const insert_case &c : cases) {
    SCOPED_TRACE(c.what);
    region('U');
    // The whole table is written anew for each case, so no case builds on the row entered by the
    // one before.
    set_rows(rows_of(c.scores));
    play(c.team);
    EXPECT_EQ(tags(), c.tags);
    // 0x80000010 is 2147483648 + 16 = 2147483664; read as a signed number it would be negative and
    // rank last.
    if (c.team > 0x7FFFFFFFu) {
      EXPECT_TRUE(rec.shows("2147483664")) << "shown unsigned";
    }
  }
}

TEST_F(Ranking, ALowerScoreShowsNothing) {
  set_rows(rows_of({900, 800, 700, 600, 500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400, 390, 380, 370, 360, 350}));
  // 349 is one below the 20th row's 350, the score that still ranks in above. The entry then stays
  // inactive, requests no pack, and its screen reports done on the first call.
  stats_get_record(1)->bank[kBankTotal][kStatScore] = 349;
  ranking_entry_start();
  EXPECT_EQ(ranking_entry_active(), 0);
  EXPECT_TRUE(rec.requested.empty());
  EXPECT_EQ(screen(), 1);
  EXPECT_TRUE(rec.drawn.empty());
}

TEST_F(Ranking, PlaceSuffixes) {
  const char *want[20] = {"ST", "ND", "RD", "TH", "TH", "TH", "TH", "TH", "TH", "TH",
                          "TH", "TH", "TH", "TH", "TH", "TH", "TH", "TH", "TH", "TH"};
  for (int i = 0; i < 20; ++i) EXPECT_STREQ(ranking_place_suffix(i), want[i]) << i;
}

TEST_F(Ranking, RecordSavingOnWritesTheTableIntoBothCopies) {
  set_rows(rows_of({900, 800, 700, 600, 500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400, 390, 380, 370, 360, 350}));
  // Saved before the game so that the bytes outside the ranking have an earlier copy to be
  // compared with.
  ASSERT_EQ(cfg_save(), 1);
  const std::vector<uint8_t> before = file(0);
  ASSERT_EQ(before.size(), static_cast<size_t>(kCfgSize));
  // 650 falls between 700 and 600, so the new row is the fourth, index 3.
  play(650, {"A", "B"});
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> f = file(n);
    ASSERT_EQ(f.size(), static_cast<size_t>(kCfgSize));
    for (int i = 0; i < 20; ++i) {
      // The ranking section starts at 160 with the four valid bytes; twenty rows of 12 bytes
      // follow from 164 up to 404. Index 3 is therefore at 200.
      const ranking_row r = ranking_row_fetch(&f[164 + 12 * i]);
      const ranking_row &w = ranking_work_table()[i];
      EXPECT_EQ(r.score, w.score) << i;
      EXPECT_EQ(std::vector<uint8_t>(r.name, r.name + 5), std::vector<uint8_t>(w.name, w.name + 5)) << i;
      // The work table still marks the new row at this point, but the mark must not reach the
      // file.
      EXPECT_EQ(r.new_mark, 0) << i;
      EXPECT_EQ(r.factory, i == 3 ? 0 : 1) << i;
    }
    const ranking_row fourth = ranking_row_fetch(&f[164 + 12 * 3]);
    EXPECT_EQ(fourth.score, 650u);
    EXPECT_EQ(fourth.name[0], 0);
    EXPECT_EQ(fourth.name[1], 1);
    EXPECT_EQ(f[404], 'R');
    // The checksum covers bytes 160 to 435 and is stored right behind them, low byte first, so it
    // does not include itself.
    EXPECT_EQ(f[436] | f[437] << 8, dk_settings_crc16(&f[160], 276));  // CRC-16/XMODEM, the kit's own
    // Bytes 0 to 159 and 3780 to the end must come through the ranking's save unchanged; the bytes
    // between are not compared here.
    for (const auto &[from, length] : {std::pair<int, int>{0, 160}, {3780, 8192 - 3780}})
      EXPECT_TRUE(std::equal(f.begin() + from, f.begin() + from + length, before.begin() + from)) << from;
  }
  // A restart: the files loaded, the fallback filled, the table reloaded.
  cfg_fill_defaults(cfg_get_block());
  // The block was just reset to defaults, so the 650 row found below can only have come from the
  // files.
  ASSERT_EQ(cfg_load(), kCfgGood);
  ranking_fill_fallback();
  ranking_load();
  EXPECT_EQ(ranking_saved_table()[3].score, 650u);
  EXPECT_EQ(ranking_work_table()[3].new_mark, 0);
}

TEST_F(Ranking, RecordSavingOffKeepsTheRowInMemoryOnly) {
  std::vector<uint8_t> image = dk_settings_image({});
  ASSERT_TRUE(dk_settings_apply_variant(image, "ranking-off"));
  std::memcpy(cfg_get_block()->bytes, image.data(), kCfgSize);
  ASSERT_EQ(cfg_save(), 1);
  const std::vector<uint8_t> before = file(0);
  // Copy 0 is removed so that finding it again after the game proves that a save took place even
  // with record saving off.
  fs::remove(dk_settings_copy_path({drive}, 0));
  // 57305 beats the best default row, 57300, so the new row is first.
  play(57305);
  const std::vector<uint8_t> after = file(0);
  ASSERT_EQ(after.size(), static_cast<size_t>(kCfgSize)) << "the file is written";
  EXPECT_TRUE(std::equal(after.begin() + 164, after.begin() + 404, before.begin() + 164));
  // The row is kept in the fallback section, whose rows also start after four leading bytes.
  EXPECT_EQ(ranking_row_fetch(ranking_fallback_section() + 4).score, 57305u);
  // The next attract page shows the row.
  ranking_attract_init();
  for (int i = 0; i < 12; ++i) frame([] { return ranking_attract_page(); });
  EXPECT_EQ(drawn_name(0), "OXEL TEAM");
  EXPECT_TRUE(rec.shows("   57305"));
  // After a power cycle the twenty default rows are back.
  cfg_fill_defaults(cfg_get_block());
  ASSERT_EQ(cfg_load(), kCfgGood);
  // Filling the fallback again is what drops the 57305 row, as the files never held it; the
  // defaults run from 57300 down to 57110 in steps of 10.
  ranking_fill_fallback();
  ranking_load();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ranking_work_table()[i].score, 57300u - 10u * static_cast<uint32_t>(i));
    EXPECT_EQ(ranking_work_table()[i].name[0], 14);
    EXPECT_EQ(ranking_work_table()[i].factory, 1);
  }
}

TEST_F(Ranking, RowsOfAnotherGridShowTheDefaultName) {
  for (char letter : {'U', 'J'}) {
    SCOPED_TRACE(letter);
    region(letter);
    dk_settings_options o;
    o.region = letter;
    std::vector<uint8_t> image = dk_settings_image(o);
    ASSERT_TRUE(dk_settings_apply_variant(image, "ranking-kana"));
    std::memcpy(cfg_get_block()->bytes, image.data(), kCfgSize);
    // Bytes 160 to 439 are kept aside to show at the end that drawing the page altered nothing in
    // the section.
    const std::vector<uint8_t> rows(cfg_get_block()->bytes + 160, cfg_get_block()->bytes + 440);
    ranking_attract_init();
    for (int i = 0; i < 12; ++i) frame([] { return ranking_attract_page(); });
    char kana[64];
    // The screen's texts are in code page 932 while this source is UTF-8, so the expected name is
    // converted before comparing.
    ASSERT_GT(os_utf8_to_cp932(letter == 'J' ? "ゼモリチーム" : "OXEL TEAM", kana, sizeof kana), 0);
    EXPECT_EQ(drawn_name(3), kana) << "the code-200 row";
    if (letter == 'U') {
      for (int i = 0; i < 20; ++i) EXPECT_EQ(drawn_name(i), "OXEL TEAM") << i;
    } else {
      // Kana take two bytes each in this code page, so kana + 6 skips the first three characters
      // and leaves "チーム".
      const std::string row0 = std::string(namein_kana_label(54)) + namein_kana_label(80) + (kana + 6);
      EXPECT_EQ(drawn_name(0), row0);
    }
    // Rows out of order are shown as they stand, and nothing is written back.
    EXPECT_TRUE(rec.shows("   57230"));
    EXPECT_EQ(std::vector<uint8_t>(cfg_get_block()->bytes + 160, cfg_get_block()->bytes + 440), rows);
  }
}

TEST_F(Ranking, TheEntryScreenWaitsForItsPackThenShowsTheTable) {
  rec.loaded = 0;
  set_rows(rows_of({900, 800, 700, 600, 500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400, 390, 380, 370, 360, 350}));
  // 455 falls between 460 and 450, so the new row is tenth, at the bottom of the left column.
  stats_get_record(0)->bank[kBankTotal][kStatScore] = 455;
  ranking_entry_start();
  EXPECT_EQ(rec.requested, std::vector<std::string>{"SELECTS"});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(screen(), 0);
  EXPECT_FALSE(rec.shows("ZL_NMPLATE02U")) << "no name entry while the pack loads";
  // The top byte of argb is the alpha: the net is requested but still invisible while the pack
  // loads.
  EXPECT_EQ(rec.find("ZL_BACKNET")->argb >> 24, 0u);
  EXPECT_EQ(rec.drawn.back().argb, 250u << 24) << "the black cover";
  rec.loaded = 1;
  for (int i = 0; i < 12; ++i) screen();
  EXPECT_TRUE(rec.shows("ZL_NMPLATE02U"));
  shoot(0, "END", [] { return ranking_entry_screen(); });
  for (int i = 0; i < 100 && !rec.shows("TOP20 RANKING"); ++i) screen();
  const nm_drawn *title = rec.find("TOP20 RANKING");
  ASSERT_NE(title, nullptr) << rec.texts();
  EXPECT_EQ(title->x, 640);
  EXPECT_EQ(title->y, 30);
  EXPECT_EQ(title->mode, 7);
  EXPECT_EQ(title->flags, 0x60002u);
  EXPECT_EQ(title->argb & 0xFFFFFFu, 0x8080FFu);
  ASSERT_TRUE(rec.shows("11TH"));
  EXPECT_EQ(rec.find("11TH")->x, 766 - 96);
  // The new row, tenth: yellow in frames with bit 2 of the screen's frame count, its bar red.
  int yellow = 0, shown = 1;
  // screen() runs first in the condition, so each turn looks at a freshly drawn frame.
  for (; shown < 400 && screen() == 0 && rec.shows("TOP20 RANKING"); ++shown) {
    const nm_drawn *score = nullptr;
    for (const nm_drawn &d : rec.drawn)
      if (d.name == "     455") score = &d;
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->x, 126 + 242);
    EXPECT_EQ(score->y, 80 + 36 * 9);
    yellow += (score->argb & 0xFFFFFFu) == 0xFFFF00u;
    int red = 0;
    for (const nm_drawn *bar : rec.all("ZL_NMWHBAR")) red += (bar->argb & 0xFFFFFFu) == 0xFF0000u;
    EXPECT_EQ(red, 1);
  }
  EXPECT_EQ(shown, 302);
  // Bit 2 is set in four of every eight frames, so half of 302 is 151; the margin allows for where
  // in that cycle the table starts.
  EXPECT_NEAR(yellow, 151, 4);
  // Fading to black, then done.
  EXPECT_TRUE(run_until_done([] { return ranking_entry_screen(); }, 20));
}

TEST_F(Ranking, AStartPressEndsTheTable) {
  play(57300);
  // The press comes from slot 2 although the score was in slot 0: the table does not wait for the
  // player who scored.
  player_get_slot(2)->start_pressed = 1;
  screen();
  player_get_slot(2)->start_pressed = 0;
  screen();
  EXPECT_FALSE(rec.shows("TOP20 RANKING"));
}

TEST_F(Ranking, TheAttractPageFadesInPlaysAndFadesOut) {
  ranking_attract_init();
  EXPECT_EQ(rec.se, std::vector<int>{278});
  std::vector<int> alphas;
  int low = 255, high = 0, frames = 0;
  while (!frame([] { return ranking_attract_page(); }) && frames < 400) {
    ++frames;
    const nm_drawn *first = rec.find(" 1ST");
    // 0 stands for a frame in which the first place was not drawn at all.
    alphas.push_back(first ? static_cast<int>(first->argb >> 24) : 0);
    if (first) {
      // Only the blue byte is followed: the top places pulse in it, while the fourth place stays
      // plain white.
      low = std::min(low, static_cast<int>(first->argb & 0xFF));
      high = std::max(high, static_cast<int>(first->argb & 0xFF));
      EXPECT_EQ(rec.find(" 4TH")->argb & 0xFFFFFFu, 0xFFFFFFu);
      EXPECT_EQ(rec.find(" 3RD")->argb & 0xFFFF00u, 0xFFFF00u);
    }
    if (frames == 61) {
      EXPECT_EQ(rec.bgm, (std::vector<std::vector<int>>{{6, 0, 0, 0}}));
    }
  }
  EXPECT_EQ(rec.bgm.back(), (std::vector<int>{-2, 0, 0, 1}));
  // The alpha rises by 25 a frame, from 25 on the first to 250 on the tenth, and falls back to 0
  // at the end.
  EXPECT_EQ(alphas[0], 25);
  EXPECT_EQ(alphas[9], 250);
  EXPECT_EQ(alphas[alphas.size() - 2], 25);
  EXPECT_EQ(alphas.back(), 0) << "nothing drawn at alpha 0";
  // The frame that reports done is not counted, since the loop ends before its body runs.
  EXPECT_EQ(frames, 242 + 10);
  // The first two bounds keep the pulse within 64 to 192; the next two make sure it really swings
  // nearly that far.
  EXPECT_GE(low, 64);
  EXPECT_LE(high, 192);
  EXPECT_LT(low, 80);
  EXPECT_GT(high, 176);
}
}  // namespace

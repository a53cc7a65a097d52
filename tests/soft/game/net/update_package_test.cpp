// Update packages: the layout and name rules, the contents list, and the verified unpack of every
// form the data kit writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/update_local.h"
#include "tests/soft/game/net/update_fixture.h"
#include "tools/datakit/update_kit.h"

namespace fs = std::filesystem;

namespace {

// Checks update packages at three levels: names and paths as plain strings, the contents list as
// text, and whole packages unpacked from disk. The unpack cases take their input from the kit's
// forms, where form 0 is the good package and the later ones must be refused. The fixture writes a
// form into a work folder and unpacks it into a stage folder below that. The cases then look at
// the result, the rows, the reason text and the files left behind.
std::string slurp(const fs::path &p) { return upd_test_slurp(p); }

TEST(UpdNames, PackageNamesAndRelativePaths) {
  EXPECT_EQ(upd_package_name("hbupd_good.hbpack"), "hbupd_good");
  EXPECT_EQ(upd_package_name("1234567"), "");     // nothing left
  EXPECT_EQ(upd_package_name("tmp.hbpack"), "");  // the work folder
  EXPECT_EQ(upd_package_name("a b.hbpack"), "");
  // Without its seven-character suffix this leaves ".", which is not accepted as a folder name.
  EXPECT_EQ(upd_package_name("..hbpack"), "");
  for (const char *ok : {"a.bin", "d/e/f-1_2.bin"}) EXPECT_TRUE(upd_rel_path_ok(ok)) << ok;
  for (const char *bad : {"", "../x", "/x", "C:x", "a\\b", "a//b", "a/./b", "a/", "sp ace"})
    EXPECT_FALSE(upd_rel_path_ok(bad)) << bad;
}

TEST(UpdContents, LinesAreClassified) {
  std::vector<std::string> rows;
  std::string why;
  // Comments, blank lines and a last line of one character are skipped; a tab-led line whose character after
  // the tabs ends the line is an entry without a file; other tab-led lines are skipped.
  ASSERT_TRUE(upd_parse_contents("list\n#c\n\n\t\tq\n\tskipped\na/b.bin\nx", 3, "E:/J42/hb_update/p/", &rows, &why))
      << why;
  // The tab-led "q" line gives an empty row that still counts, so the list's own row, the empty
  // one and a/b.bin match the stated 3.
  EXPECT_EQ(rows, (std::vector<std::string>{"list", "", "a/b.bin"}));
  EXPECT_FALSE(upd_parse_contents("list\na.bin\n", 3, "E:/", &rows, &why));  // rows != N
  EXPECT_FALSE(upd_parse_contents("list\na.bin\nb.bin\n", 2, "E:/", &rows, &why));
  // The two paths differ only in their folder, so names must be unique without regard to it.
  EXPECT_FALSE(upd_parse_contents("list\nx/a.bin\ny/a.bin\n", 3, "E:/", &rows, &why));  // one name twice
  // The stated count of 1 matches; the comment line is 261 characters long.
  EXPECT_FALSE(upd_parse_contents("#" + std::string(260, 'c') + "\nlist\n", 1, "E:/", &rows, &why));
}

class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::absolute("unpack_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
  }
  bool unpack(const upd_kit_form &f, std::vector<std::string> *rows, std::string *why,
              const std::string &md5 = {}) {
    // The form's name serves twice, for the package file and for the E: folder given to the
    // unpacker.
    const fs::path pkg = dir / "work" / (f.name + kUpdKitSuffix);
    upd_test_write(pkg, f.bytes);
    return upd_unpack_package(pkg.string(), (dir / "work").string(), (dir / "work/stage").string(),
                              "E:/J42/hb_update/" + f.name + "/", md5, rows, why);
  }
  fs::path dir;
};

TEST_F(Unpack, TheGoodPackageUnpacksEveryFile) {
  const auto forms = upd_kit_forms();
  std::vector<std::string> rows;
  std::string why;
  ASSERT_TRUE(unpack(forms[0], &rows, &why)) << why;
  // Row 0 belongs to the contents list, so three rows mean two entries.
  ASSERT_EQ(rows.size(), 3u);
  for (const auto &[name, data] : upd_kit_good_files())
    EXPECT_EQ(slurp(dir / "work/stage" / name), std::string(data.begin(), data.end())) << name;
  EXPECT_FALSE(fs::exists(dir / "work/tmp_lz_file.tmplz"));
}

TEST_F(Unpack, EveryBrokenFormIsRefusedAndLeavesNoStage) {
  const auto forms = upd_kit_forms();
  // Guards the loop below, which would pass without checking anything if the kit gave one form or
  // none.
  ASSERT_GT(forms.size(), 10u);
  for (size_t i = 1; i < forms.size(); i++) {
    std::vector<std::string> rows;
    std::string why;
    EXPECT_FALSE(unpack(forms[i], &rows, &why)) << forms[i].name << ": " << forms[i].why;
    EXPECT_FALSE(why.empty()) << forms[i].name;
    // A refused package hands back no rows, so a caller has no partial set to install.
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(fs::exists(dir / "work/stage")) << forms[i].name;
    // This place is outside the work folder, so a file here would mean an entry had left it.
    EXPECT_FALSE(fs::exists(dir / "escape.bin")) << forms[i].name;
  }
}

TEST_F(Unpack, AWrongMd5IsRefusedBeforeAnyEntry) {
  const auto forms = upd_kit_forms();
  std::vector<std::string> rows;
  std::string why;
  EXPECT_FALSE(unpack(forms[0], &rows, &why, std::string(32, '0')));
  EXPECT_NE(why.find("MD5"), std::string::npos) << why;
  // No contents list in the work folder shows that the hash is compared before the first entry is
  // written.
  EXPECT_FALSE(fs::exists(dir / "work/pack_list.mplst"));
}

TEST_F(Unpack, ABadEntryCrcIsNeverDecoded) {
  for (const auto &f : upd_kit_forms()) {
    if (f.name != "hbupd_entry_crc") continue;
    std::vector<std::string> rows;
    std::string why;
    EXPECT_FALSE(unpack(f, &rows, &why));
    // The reason must name the entry's CRC, which tells this refusal from a failure later in
    // decoding.
    EXPECT_NE(why.find("entry 1: CRC"), std::string::npos) << why;
  }
}

}  // namespace

// The file-list merge writer and the update's folder helpers, on real temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/update.h"
#include "tests/soft/game/net/update_fixture.h"
#include "netpatch/crc16.h"
#include "platform/os/folders.h"

namespace fs = std::filesystem;

namespace {

// Checks the merge writer by handing it package rows and a cabinet list on disk and comparing the
// list it writes, and checks the folder helpers by their return codes and by what they leave on
// disk. The merge cases share a fixture that builds a new folder with two package files; its
// write() packs the rows into the flat buffer the writer takes. The folder cases build their own
// trees. Test folders are wiped before a case and not after it, so their files remain when the run
// ends.
std::string slurp(const fs::path &p) { return upd_test_slurp(p); }

void put(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // test reads the file.
  std::ofstream(p, std::ios::binary) << text;
}

std::string crc_of(const std::string &text) { return std::to_string(netpatch_crc16_calc(text.data(), text.size())); }

// Rows of 260 characters, row 0 the contents list's own.
std::vector<char> rows_of(const std::vector<std::string> &rows) {
  // The buffer is zero-filled because copy() writes no terminator. Row 2 starts at 520, and the
  // 259 limit keeps the last byte of a row at zero.
  std::vector<char> out(rows.size() * 260, '\0');
  for (size_t i = 0; i < rows.size(); i++) rows[i].copy(&out[i * 260], 259);
  return out;
}

class MergeWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::absolute("merge_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pkg");
    put(dir / "pkg/a.bin", "new a!");
    put(dir / "pkg/c.bin", "brand new c");
    // Ends in a slash, so pkg + name is a full row and pkg alone is the folder column expected in
    // the written list.
    pkg = dir.string() + "/pkg/";
  }
  int write(const std::vector<std::string> &rows, const std::string &cabinet) {
    auto r = rows_of(rows);
    return flst_merge_write((dir / "new.flst").c_str(), r.data(), static_cast<int>(rows.size()), 260,
                            (dir / cabinet).c_str());
  }
  fs::path dir;
  std::string pkg;
};

// A replaced file keeps its place in the list with the new folder, size and CRC. A file the
// cabinet did not list goes last and is marked ",new".
TEST_F(MergeWriter, ReplacesAListedFileAndAddsANewOne) {
  put(dir / "cab.flst", "!5,\n# filename,path,size,crc\na.bin,E:/old/,3,1\nb.bin,E:/old/,4,2\nd.bin,E:/old/,5,3\n");
  ASSERT_EQ(write({"pack_list.mplst", pkg + "a.bin", pkg + "c.bin"}, "cab.flst"), 0);
  const std::string got = slurp(dir / "new.flst");
  // The count is of lines, not files: two header lines plus a, b, d and c make 6. "!6," and 47
  // spaces give a first line of 50 characters.
  const std::string expect = "!6," + std::string(47, ' ') + "\n# filename,path,size,crc\n" +
                             "a.bin," + pkg + ",6," + crc_of("new a!") + "\n" + "b.bin,E:/old/,4,2\n" +
                             "d.bin,E:/old/,5,3\n" + "c.bin," + pkg + ",11," + crc_of("brand new c") + ",new\n";
  EXPECT_EQ(got, expect);
}

TEST_F(MergeWriter, EmptyLinesAreSkippedAndLongLinesDropped) {
  put(dir / "cab.flst", "!9,\n# c\nb.bin,E:/old/,4,2\n\n" + std::string(300, 'x') + ",E:/,1,1\nd.bin,E:/old/,5,3\n");
  ASSERT_EQ(write({"pack_list.mplst", pkg + "a.bin"}, "cab.flst"), 0);
  const std::string got = slurp(dir / "new.flst");
  // The cabinet's "!9" is not carried over. Two header lines, b, d and the added a.bin make 5; the
  // blank line and the long one are not counted.
  EXPECT_EQ(got.substr(0, 4), "!5, ");
  EXPECT_NE(got.find("d.bin,E:/old/,5,3\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("xxxx"), std::string::npos);
}

TEST_F(MergeWriter, RowEndingInSlashWritesNoList) {
  put(dir / "cab.flst", "!2,\n");
  // The row is a folder without a file name. The call fails with 1 and the output file does not
  // exist.
  EXPECT_EQ(write({"pack_list.mplst", pkg}, "cab.flst"), 1);
  EXPECT_FALSE(fs::exists(dir / "new.flst"));
}

TEST_F(MergeWriter, NoCabinetListLeavesTheHeaderOnly) {
  EXPECT_EQ(write({"pack_list.mplst", pkg + "a.bin"}, "missing.flst"), 2);
  // Here the output does exist after a failure: 50 characters without a count, then the column
  // line. A caller must go by the return value, not by whether the file is there.
  EXPECT_EQ(slurp(dir / "new.flst"), "!" + std::string(49, ' ') + "\n# filename,path,size,crc\n");
}

TEST_F(MergeWriter, EmptyNamesAndMissingFilesAreLeftOut) {
  put(dir / "cab.flst", "!3,\n# c\nz.bin,E:/old/,1,1\n");
  ASSERT_EQ(write({"pack_list.mplst", "", pkg + "gone.bin", pkg + "c.bin", pkg + "z.bin"}, "cab.flst"), 0);
  const std::string got = slurp(dir / "new.flst");
  EXPECT_EQ(got.find("gone.bin"), std::string::npos);
  // A listed file the package names but did not bring keeps nothing: its line is dropped.
  EXPECT_EQ(got.find("z.bin"), std::string::npos);
  EXPECT_NE(got.find("c.bin," + pkg + ",11,"), std::string::npos) << got;
  // Two header lines and c.bin make 3.
  EXPECT_EQ(got.substr(0, 3), "!3,");
}

TEST(UpdSplitPath, Cases) {
  struct row {
    const char *path;
    int max;
    int result;
    const char *name, *folder;
  } rows[] = {
      {"E:/J42/a/b.bin", 72, 0, "b.bin", "E:/J42/a/"},
      {"plain.bin", 72, 0, "plain.bin", "keep"},
      {"E:/J42/a/", 72, 1, "", "keep"},
      {"E:/x/abcdefgh", 9, 0, "abcdefgh", "E:/x/"},  // 8 + its "/" = 9
      {"E:/x/abcdefghi", 9, 1, "", "keep"},
  };
  for (const auto &r : rows) {
    // folder starts as "keep" for each row, so a path without a folder, or a refused one, shows
    // that the buffer was left alone.
    char name[300] = "", folder[300] = "keep";
    EXPECT_EQ(upd_split_path(r.path, name, folder, r.max), r.result) << r.path;
    // After a refusal only the folder is compared; the name buffer is not checked.
    if (r.result == 0) {
      EXPECT_STREQ(name, r.name) << r.path;
    }
    EXPECT_STREQ(folder, r.folder) << r.path;
  }
}

TEST(UpdFolders, MakeDirsCopyTreeAndFiles) {
  const fs::path d = fs::absolute("upd_folders");
  fs::remove_all(d);
  fs::create_directories(d);
  const std::string base = d.string();
  EXPECT_EQ(upd_make_dirs((base + "/one/").c_str(), 0), 0);
  EXPECT_EQ(upd_make_dirs((base + "/one").c_str(), 0), 0);  // exists
  // With 0 only the last folder may be missing, and here "two" and "three" are missing as well.
  // With 1 the whole chain is made.
  EXPECT_NE(upd_make_dirs((base + "/two/three/four").c_str(), 0), 0);
  EXPECT_EQ(upd_make_dirs((base + "/two/three/four").c_str(), 1), 0);
  EXPECT_TRUE(fs::is_directory(d / "two/three/four"));

  put(d / "src/a.txt", "a");
  put(d / "src/sub/b.txt", "b");
  put(d / "dst/a.txt", "kept");
  fs::create_symlink(d / "src/a.txt", d / "src/link.txt");
  // The target lies inside the source, so a copy would run into its own output; it is refused with
  // 1.
  EXPECT_EQ(upd_copy_tree((base + "/src/sub/inside").c_str(), (base + "/src").c_str()), 1);
  EXPECT_EQ(upd_copy_tree((base + "/dst").c_str(), (base + "/nowhere").c_str()), 1);
  EXPECT_EQ(upd_copy_tree((base + "/dst").c_str(), (base + "/src/").c_str()), 0);
  // The copy succeeds but does not overwrite: a file already at the target keeps its contents.
  EXPECT_EQ(slurp(d / "dst/a.txt"), "kept");
  EXPECT_EQ(slurp(d / "dst/sub/b.txt"), "b");
  // symlink_status looks at the link itself, so even a link that points nowhere would be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "dst/link.txt")));

  // Success is 1 here, while upd_copy_tree above returns 0 for success.
  EXPECT_EQ(upd_copy_file((base + "/src/sub/b.txt").c_str(), (base + "/one").c_str()), 1);
  EXPECT_EQ(slurp(d / "one/b.txt"), "b");
  EXPECT_EQ(upd_copy_file((base + "/src/none.txt").c_str(), (base + "/one").c_str()), 0);
  EXPECT_EQ(upd_copy_file((base + "/src/a.txt").c_str(), (base + "/no/such").c_str()), 0);

  put(d / "bytes.in", "0123456789");
  std::FILE *in = std::fopen((d / "bytes.in").c_str(), "rb");
  std::FILE *out = std::fopen((d / "bytes.out").c_str(), "wb");
  EXPECT_EQ(upd_copy_bytes(out, in, 4), 4);
  EXPECT_EQ(upd_copy_bytes(out, in, 100), 6);  // stops at the end
  // Both files are closed before the read, so buffered output has reached the disk.
  std::fclose(in);
  std::fclose(out);
  EXPECT_EQ(slurp(d / "bytes.out"), "0123456789");
}

TEST(UpdFolders, CheckUnderRefusesALinkInAnyComponent) {
  const fs::path d = fs::absolute("upd_under");
  fs::remove_all(d);
  fs::create_directories(d / "root/real");
  fs::create_directories(d / "outside");
  fs::create_directory_symlink(d / "outside", d / "root/planted");
  const std::string root = (d / "root").string();
  EXPECT_TRUE(os_check_under(root, "real/new/deeper", true));
  EXPECT_TRUE(fs::is_directory(d / "root/real/new/deeper"));
  // The link leads to a real folder, so following it would create "x" in outside; the emptiness
  // check at the end would show that.
  EXPECT_FALSE(os_check_under(root, "planted/x", true));
  EXPECT_FALSE(os_check_under(root, "planted", false));
  EXPECT_FALSE(os_check_under(root, "real/../planted", true));
  EXPECT_TRUE(fs::is_empty(d / "outside"));
}

}  // namespace

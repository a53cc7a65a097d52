// The open-file table: slots, the fatal errors of a full table, a missing file and an unknown
// stream, asynchronous reads on "FILE READ" workers reaching their done and failed states, file
// lengths and times, and directory listings.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.h"
#include "core/file_table.h"
#include "core/thread_table.h"

namespace fs = std::filesystem;

namespace {
void write(const fs::path &p, size_t n) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  for (size_t i = 0; i < n; ++i) f.put(static_cast<char>(i * 7 + 3));
}

std::string last_fatal() {
  char t[18];
  fatal_last_text(t);
  return t;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    fatal_reset_for_tests();
    fs::remove_all("ft");
    for (int i = 0; i < 10; ++i) write("ft/f" + std::to_string(i) + ".bin", 100 + i);
  }
  void TearDown() override {
    file_close_all();
    for (int i = 0; i < 200 && thread_live_count() > 0; ++i) {
      thread_reap();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread_reap();
    fatal_reset_for_tests();
  }
  // Polls like a frame loop until the read ends; the result of file_poll_read.
  static int wait_read(int slot) {
    for (int i = 0; i < 2000; ++i) {
      int r = file_poll_read(slot);
      if (r != 0) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
  }
};

TEST_F(Files, ANinthOpenRaisesTheFatalErrorAndGivesNoStream) {
  FILE *f[8];
  for (int i = 0; i < 8; ++i) {
    f[i] = file_open(("ft\\f" + std::to_string(i) + ".bin").c_str(), "rb");
    ASSERT_NE(f[i], nullptr) << i;
  }
  EXPECT_FALSE(fatal_is_set());
  EXPECT_EQ(file_open("ft\\f8.bin", "rb"), nullptr);
  EXPECT_TRUE(fatal_is_set());
  EXPECT_EQ(last_fatal(), "5-1000-0000");
  // A freed slot is the first the next open takes.
  EXPECT_EQ(file_close(f[3]), 0);
  EXPECT_EQ(file_slot_state(3), kFileFree);
  FILE *g = file_open("ft\\f9.bin", "rb");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(file_slot_path(3), "ft\\f9.bin");
  file_close_all();
  for (int i = 0; i < kFileSlots; ++i) EXPECT_EQ(file_slot_state(i), kFileFree);
}

TEST_F(Files, AMissingFileAndAnUnknownStreamRaiseTheirFatalErrors) {
  EXPECT_EQ(file_open("ft\\nothing.bin", "rb"), nullptr);
  EXPECT_EQ(last_fatal(), "5-1000-0000");
  FILE *outside = std::fopen("ft/f0.bin", "rb");
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(file_close(outside), -1);
  EXPECT_EQ(last_fatal(), "5-1000-0004");
  std::fclose(outside);
  // The null a caller got after a fatal is refused without another fatal.
  fatal_reset_for_tests();
  EXPECT_EQ(file_close(nullptr), -1);
  EXPECT_EQ(file_get_length(nullptr), -1);
  EXPECT_EQ(file_read_async(nullptr, 1, 1, nullptr), -1);
  EXPECT_FALSE(fatal_is_set());
}

TEST_F(Files, LengthIsTheFileSizeNotThePosition) {
  write("ft/nine.bin", 9);
  FILE *f = file_open("ft\\nine.bin", "rb");
  ASSERT_NE(f, nullptr);
  char c;
  ASSERT_EQ(std::fread(&c, 1, 1, f), 1u);
  EXPECT_EQ(file_get_length(f), 9);
  write("ft/empty.bin", 0);
  FILE *e = file_open("ft\\empty.bin", "rb");
  EXPECT_EQ(file_get_length(e), 0);
}

TEST_F(Files, ALongPathOpensWholeAndTheSlotKeepsItsStart) {
  std::string dir = "ft/" + std::string(70, 'd');
  write(dir + "/long.bin", 5);
  std::string game = "ft\\" + std::string(70, 'd') + "\\long.bin";
  FILE *f = file_open(game.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(file_slot_path(0)), game.substr(0, 63));
}

TEST_F(Files, AsynchronousReadsReachDoneOrFailed) {
  const size_t n = 256 * 1024;
  write("ft/big.bin", n);
  FILE *f = file_open("ft\\big.bin", "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> buf(n);
  int slot = file_read_async(buf.data(), n, 1, f);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(wait_read(slot), 1);
  EXPECT_EQ(file_slot_state(slot), kFileReadDone);
  for (size_t i = 0; i < n; i += 997) ASSERT_EQ(buf[i], static_cast<uint8_t>(i * 7 + 3)) << i;
  EXPECT_EQ(file_close(f), 0);

  // Asking for more than the file holds fails; the stream stays open until closed.
  FILE *g = file_open("ft\\f1.bin", "rb");
  std::vector<uint8_t> small(4096);
  slot = file_read_async(small.data(), 1, small.size(), g);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(wait_read(slot), -1);
  EXPECT_EQ(file_slot_state(slot), kFileReadFailed);
  EXPECT_EQ(file_close(g), 0);

  // Several reads at once, each on its own worker.
  FILE *h[4];
  std::vector<uint8_t> dst[4];
  int slots[4];
  for (int i = 0; i < 4; ++i) {
    h[i] = file_open(("ft\\f" + std::to_string(i + 2) + ".bin").c_str(), "rb");
    dst[i].resize(102 + i);
    slots[i] = file_read_async(dst[i].data(), dst[i].size(), 1, h[i]);
    ASSERT_GE(slots[i], 0);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(wait_read(slots[i]), 1) << i;
}

TEST_F(Files, PollingSlotsThatHoldNoReadFails) {
  EXPECT_EQ(file_poll_read(5), -1);
  EXPECT_EQ(file_poll_read(-1), -1);
  EXPECT_EQ(file_poll_read(8), -1);
  EXPECT_EQ(file_slot_state(8), -1);
  FILE *outside = std::fopen("ft/f0.bin", "rb");
  EXPECT_EQ(file_read_async(nullptr, 1, 1, outside), -1);
  std::fclose(outside);
}

TEST_F(Files, ModificationTimeOfFilesOnly) {
  uint32_t t = 0;
  EXPECT_EQ(file_get_mtime("ft\\f0.bin", &t), 1);
  uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_LE(t, now + 2);
  EXPECT_GE(t + 120, now);
  EXPECT_EQ(file_get_mtime("ft", &t), 0);
  EXPECT_EQ(file_get_mtime("ft\\nothing.bin", &t), 0);
}

TEST_F(Files, ListingAFolderWithOrWithoutItsBackslash) {
  int err = -1;
  file_listing *l = file_list_dir("ft", &err);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(err, 0);
  std::set<std::string> names;
  for (int i = 0; i < l->count; ++i) names.insert(l->names[i]);
  EXPECT_EQ(names.size(), 10u);
  EXPECT_TRUE(names.count("f0.bin") && names.count("f9.bin"));
  file_free_list(l);
  l = file_list_dir("ft\\", &err);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->count, 10);
  file_free_list(l);

  fs::create_directories("ft/empty");
  l = file_list_dir("ft\\empty", &err);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->count, 0);
  EXPECT_EQ(err, 0);
  file_free_list(l);

  EXPECT_EQ(file_list_dir("ft\\missing", &err), nullptr);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(file_list_dir("ft\\missing", nullptr), nullptr);
  file_free_list(nullptr);
}
}  // namespace

// The non-volatile counter store: copies, generations, damaged and torn copies, a copy that
// cannot be written through a wipe, and a writer killed mid-run.
#include "lud3lib/nvram_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/zvk/zvk.h"

namespace {

constexpr int N = 128;

std::vector<uint8_t> block(uint8_t fill, int gen, int marker = 1) {
  std::vector<uint8_t> b(N, 0);
  std::memset(b.data(), fill, N - 4);
  b[N - 4] = uint8_t(gen);
  b[N - 3] = uint8_t(marker);
  const uint16_t crc = crc16_x25(b.data(), N - 2);
  b[N - 2] = uint8_t(crc);
  b[N - 1] = uint8_t(crc >> 8);
  return b;
}

void put(int area, int copy, const std::vector<uint8_t> &b) {
  ASSERT_EQ(zvk_nvram_write(b.data(), int(b.size()), copy, area), int(b.size()));
}

std::vector<uint8_t> get(int area, int copy) {
  std::vector<uint8_t> b(N);
  EXPECT_EQ(zvk_nvram_read(b.data(), N, copy, area), N);
  return b;
}

TEST(Crc16X25, CheckValueAndResidue) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16_x25(check, 9), 0x906E);
  auto b = block(0x5a, 3);
  EXPECT_EQ(crc16_x25(b.data(), N), 0x0F47);
}

// Each case lays out the two copies, opens, and checks the result and the data taken.
struct open_case {
  const char *name;
  int area;
  std::vector<uint8_t> copy0, copy1;
  int result;
  uint8_t data;      // first data byte after opening
  int next_gen;      // generation of the copy written next (after any save in open)
};

class OpenCases : public ::testing::TestWithParam<open_case> {};

TEST_P(OpenCases, PicksTheNewestIntactCopy) {
  const open_case &c = GetParam();
  put(c.area, 0, c.copy0);
  put(c.area, 1, c.copy1);
  uint8_t buf[N];
  nvram_store st;
  EXPECT_EQ(nvram_store_open(&st, buf, N, 2, nullptr, 0, c.area), c.result);
  if (c.result < 0) return;
  EXPECT_EQ(buf[0], c.data);
  EXPECT_EQ(st.next_gen, c.next_gen);
}

std::vector<uint8_t> broken(std::vector<uint8_t> b) {
  b[10] ^= 0x40;
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OpenCases,
    ::testing::Values(
        // Both intact: the newer one is taken and nothing is rewritten.
        open_case{"newer_generation_wins", 10, block(1, 7), block(2, 8), 0, 2, 9},
        open_case{"generation_0_follows_255", 11, block(1, 255), block(2, 0), 0, 2, 1},
        // Copy 1 broken: copy 0 is taken and both are rewritten (generations 6 and 7).
        open_case{"broken_copy_is_skipped_and_rewritten", 12, block(3, 5), broken(block(4, 6)), 0,
                  3, 8},
        open_case{"both_broken", 13, broken(block(1, 1)), broken(block(1, 2)), -2, 0, 0},
        // Blank memory (CRC bytes zero too) fails the check in every copy.
        open_case{"all_zero_bytes", 14, std::vector<uint8_t>(N, 0), std::vector<uint8_t>(N, 0), -2,
                  0, 0},
        // Wiped copies are empty: the zero data is saved as generations 0 and 1.
        open_case{"wiped_area_opens_empty", 15, block(0, 0, 0), block(0, 0, 0), 0, 0, 2}),
    [](const ::testing::TestParamInfo<open_case> &i) { return std::string(i.param.name); });

TEST(NvramStore, BrokenCopyIsRewrittenOnOpen) {
  put(12 + 100, 0, block(3, 5));
  put(12 + 100, 1, broken(block(4, 6)));
  uint8_t buf[N];
  nvram_store st;
  ASSERT_EQ(nvram_store_open(&st, buf, N, 2, nullptr, 0, 112), 0);
  auto c0 = get(112, 0), c1 = get(112, 1);
  EXPECT_EQ(crc16_x25(c0.data(), N), 0x0F47);
  EXPECT_EQ(crc16_x25(c1.data(), N), 0x0F47);
  EXPECT_EQ(c1[N - 4], 6);  // copy 1 (after the best, copy 0) is written first
  EXPECT_EQ(c0[N - 4], 7);
  EXPECT_EQ(c0[0], 3);
}

TEST(NvramStore, DefaultDataFillsAWipedArea) {
  uint8_t buf[N];
  nvram_store st;
  put(20, 0, block(0, 0, 0));
  put(20, 1, block(0, 0, 0));
  const char defaults[] = "DEF";
  ASSERT_EQ(nvram_store_open(&st, buf, N, 2, defaults, 3, 20), 1);
  EXPECT_EQ(std::memcmp(buf, "DEF", 3), 0);
  EXPECT_EQ(buf[3], 0);
  // Reopening finds the saved default.
  uint8_t again[N];
  nvram_store st2;
  ASSERT_EQ(nvram_store_open(&st2, again, N, 2, defaults, 3, 20), 0);
  EXPECT_EQ(std::memcmp(again, "DEF", 3), 0);
}

TEST(NvramStore, WritesSurviveReopenWithRisingGenerations) {
  uint8_t buf[N];
  nvram_store st;
  ASSERT_EQ(nvram_store_wipe(&(st = nvram_store{buf, N, 2, 0, 2, 0, 21})), 0);
  ASSERT_EQ(nvram_store_open(&st, buf, N, 2, nullptr, 0, 21), 0);
  for (uint32_t v = 1; v <= 150; v++) {  // two generations per save: they wrap past 255
    uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    ASSERT_EQ(nvram_store_write(&st, 8, le, 4), 4);
  }
  uint8_t again[N];
  nvram_store st2;
  ASSERT_EQ(nvram_store_open(&st2, again, N, 2, nullptr, 0, 21), 0);
  uint8_t out[4];
  ASSERT_EQ(nvram_store_read(&st2, 8, out, 4), 4);
  EXPECT_EQ(out[0] | out[1] << 8, 150);
}

TEST(NvramStore, RangeErrorsChangeNothing) {
  uint8_t buf[N];
  nvram_store st;
  put(22, 0, block(9, 1));
  put(22, 1, block(9, 2));
  ASSERT_EQ(nvram_store_open(&st, buf, N, 2, nullptr, 0, 22), 0);
  uint8_t x[8] = {};
  EXPECT_EQ(nvram_store_read(&st, N - 4 - 7, x, 8), -1);
  EXPECT_EQ(nvram_store_read(&st, -1, x, 1), -1);
  EXPECT_EQ(nvram_store_write(&st, N - 4 - 7, x, 8), -1);
  EXPECT_EQ(nvram_store_read(&st, N - 4 - 8, x, 8), 8);
  EXPECT_EQ(get(22, 0), block(9, 1));
  EXPECT_EQ(get(22, 1), block(9, 2));
}

TEST(NvramStore, TornCopyFallsBackToThePreviousSave) {
  uint8_t buf[N];
  nvram_store st;
  ASSERT_EQ(nvram_store_wipe(&(st = nvram_store{buf, N, 2, 0, 2, 0, 23})), 0);
  ASSERT_EQ(nvram_store_open(&st, buf, N, 2, nullptr, 0, 23), 0);
  uint8_t one = 1, two = 2;
  ASSERT_EQ(nvram_store_write(&st, 0, &one, 1), 1);  // both copies hold 1
  const int next = st.next_copy;
  ASSERT_EQ(nvram_store_write(&st, 0, &two, 1), 1);  // both copies hold 2
  // Power fails while the first copy of the next save is half written: its new data is there
  // but not its trailer; the other copy still holds the value 2.
  auto torn = get(23, next);
  std::memset(torn.data(), 3, N / 2);
  put(23, next, torn);
  uint8_t again[N];
  nvram_store st2;
  ASSERT_EQ(nvram_store_open(&st2, again, N, 2, nullptr, 0, 23), 0);
  EXPECT_EQ(again[0], 2);
  EXPECT_EQ(crc16_x25(get(23, next).data(), N), 0x0F47);  // repaired by the open
}

// A copy that cannot be written keeps its data and generation through a wipe; the saves after
// the wipe must still outrank it.
TEST(NvramStore, AWipeThatFailsOnOneCopyDoesNotOutrankLaterSaves) {
  const char *nv = std::getenv("HB_NVRAM_DIR"), *state = std::getenv("HB_STATE_DIR");
  if (!nv && !state) GTEST_SKIP() << "needs HB_NVRAM_DIR or HB_STATE_DIR";
  const std::string dir = nv ? nv : std::string(state) + "/nvram";
  put(24, 0, block(7, 40));
  put(24, 1, block(7, 41));
  uint8_t buf[N];
  nvram_store st;
  ASSERT_EQ(nvram_store_open(&st, buf, N, 2, nullptr, 0, 24), 0);
  const uint8_t eight = 8, nine = 9;
  ASSERT_EQ(nvram_store_write(&st, 0, &eight, 1), 1);
  // From here copy 0's writes fail (its temporary file's name is taken by a folder).
  const std::string blocker = dir + "/area24_copy0.bin.new";
  ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0) << blocker;
  EXPECT_EQ(nvram_store_wipe(&st), -3);
  EXPECT_EQ(nvram_store_write(&st, 0, &nine, 1), -3);  // copy 1 holds it
  rmdir(blocker.c_str());
  uint8_t again[N];
  nvram_store st2;
  ASSERT_EQ(nvram_store_open(&st2, again, N, 2, nullptr, 0, 24), 0);
  EXPECT_EQ(again[0], 9);
}

// A writer process killed at a random moment leaves the last committed value or a newer one.
TEST(NvramStore, WriterKilledMidRunLosesNothingCommitted) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int area = 24;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    uint8_t buf[N];
    nvram_store st;
    st = nvram_store{buf, N, 2, 0, 2, 0, area};
    if (nvram_store_wipe(&st) != 0 || nvram_store_open(&st, buf, N, 2, nullptr, 0, area) != 0)
      _exit(1);
    for (uint32_t v = 1;; v++) {
      uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      if (nvram_store_write(&st, 0, le, 4) != 4) _exit(2);
      if (write(fds[1], &v, 4) != 4) _exit(3);
    }
  }
  close(fds[1]);
  uint32_t committed = 0, v;
  while (committed < 40 && read(fds[0], &v, 4) == 4) committed = v;
  kill(child, SIGKILL);
  while (read(fds[0], &v, 4) == 4) committed = v;  // drain what was reported before the kill
  int status;
  waitpid(child, &status, 0);
  close(fds[0]);
  ASSERT_GE(committed, 40u);
  uint8_t buf[N];
  nvram_store st;
  ASSERT_EQ(nvram_store_open(&st, buf, N, 2, nullptr, 0, area), 0);
  uint8_t le[4];
  ASSERT_EQ(nvram_store_read(&st, 0, le, 4), 4);
  const uint32_t kept = le[0] | le[1] << 8 | le[2] << 16 | uint32_t(le[3]) << 24;
  EXPECT_GE(kept, committed);
  EXPECT_LE(kept, committed + 1);
}

}  // namespace

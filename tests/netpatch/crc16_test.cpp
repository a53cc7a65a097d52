// CRC-16/X-25 of buffers and files.
#include "netpatch/crc16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

uint16_t bytewise_crc(const std::vector<uint8_t> &v) {
  uint16_t c = 0xFFFF;
  for (uint8_t b : v) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
  }
  return static_cast<uint16_t>(~c);
}

std::string write_file(const std::string &name, const std::vector<uint8_t> &data) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
  return name;
}

TEST(Crc16, PublishedCheckValues) {
  EXPECT_EQ(netpatch_crc16_calc("abc", 3), 0x9E25);
  EXPECT_EQ(netpatch_crc16_calc("123456789", 9), 0x906E);
  EXPECT_EQ(netpatch_crc16_calc("", 0), 0x0000);
}

TEST(Crc16, SlicedStepMatchesTheBytewiseRegisterAtEveryLength) {
  std::mt19937 rng(7);
  std::vector<uint8_t> v;
  for (size_t n = 0; n < 300; n++) {
    EXPECT_EQ(netpatch_crc16_calc(v.data(), v.size()), bytewise_crc(v)) << "length " << n;
    v.push_back(static_cast<uint8_t>(rng()));
  }
}

TEST(Crc16, FileCrcEqualsBufferCrcForEveryChunkSize) {
  std::mt19937 rng(3);
  std::vector<uint8_t> data(200003);
  for (auto &b : data) b = static_cast<uint8_t>(rng());
  std::string path = write_file("crc_data.bin", data);
  uint16_t want = netpatch_crc16_calc(data.data(), data.size());
  EXPECT_EQ(netpatch_crc16_calc_file(path.c_str()), want);
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{200003}, size_t{1} << 25}) {
    uint16_t crc = 0;
    EXPECT_EQ(netpatch_crc16_calc_file_alloc(&crc, path.c_str(), chunk), 0) << chunk;
    EXPECT_EQ(crc, want) << chunk;
  }
  std::string empty = write_file("crc_empty.bin", {});
  uint16_t crc = 1;
  EXPECT_EQ(netpatch_crc16_calc_file_alloc(&crc, empty.c_str(), 16), 0);
  EXPECT_EQ(crc, 0);
  EXPECT_EQ(netpatch_crc16_calc_file(empty.c_str()), 0);
}

TEST(Crc16, UnreadableFilesAreReportedNotHashed) {
  uint16_t crc = 0x1234;
  EXPECT_EQ(netpatch_crc16_calc_file("no_such_file.bin"), -1);
  EXPECT_EQ(netpatch_crc16_calc_file_alloc(&crc, "no_such_file.bin", 1024), -1);
  // A directory opens but every read fails: a short read, not a CRC of nothing.
  std::filesystem::create_directories("crc_dir");
  EXPECT_EQ(netpatch_crc16_calc_file("crc_dir"), -1);
  EXPECT_EQ(netpatch_crc16_calc_file_alloc(&crc, "crc_dir", 1024), -1);
  // A chunk size of 0 can never read the file; the ROM check halves down to it.
  std::string path = write_file("crc_small.bin", {1, 2, 3});
  EXPECT_EQ(netpatch_crc16_calc_file_alloc(&crc, path.c_str(), 0), -1);
  EXPECT_EQ(crc, 0x1234);
}

}  // namespace

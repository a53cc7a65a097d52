// The serial bus against the simulated boards: bring-up, enumeration, faults, firmware download.
#include "io/iobus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "io/board_link.h"
#include "io/dio.h"
#include "io/input.h"
#include "io/iothread.h"
#include "io/wcdio.h"
#include "tests/soft/game/io/io_harness.h"
#include "tools/datakit/io_firmware.h"

namespace {

void write_file(const char *name, const std::vector<uint8_t> &bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The firmware files as the data kit writes them, matching the simulator's boards.
void write_matching_firmware() {
  write_file("J42.bin", firmware_block_image(4096, kFirmwareCardRw, 1));
  write_file("R58F_1-0-0.bin", firmware_block_image(2048, kFirmwareGunIo, 2));
  write_file("qbio-20030929-v108.bin", firmware_main_image(1024, kFirmwareMainIo));
  write_file("vardel-2134-c45.bin", firmware_main_loader());
}

class IobusTest : public ::testing::Test {
 protected:
  void SetUp() override { write_matching_firmware(); }
  bool running(uint32_t limit = 20000) {
    return rig_run_until([] { return input_poll_bus_start() != 0; }, limit) && input_poll_bus_start() == 1;
  }
  int error_code() {
    int code = 0, detail = 0;
    iobus_get_error(&code, &detail);
    return code;
  }
  io_rig rig;
};

TEST_F(IobusTest, BringsTheFourBoardsUpAndFindsEachRole) {
  rig_start_io(rig);
  uint32_t t0 = rig_now();
  ASSERT_TRUE(running());
  EXPECT_GE(rig_now() - t0, 6000u);  // the reset frames go on for 6 s
  EXPECT_EQ(iobus_node_count(), 4);
  EXPECT_EQ(input_board_node(0), 1);
  EXPECT_EQ(input_board_node(1), 2);
  EXPECT_EQ(input_board_node(2), 3);
  EXPECT_EQ(input_board_node(3), 4);
  EXPECT_EQ(iobus_node_kind(255), kKindNone);
  EXPECT_EQ(iobus_node_kind(5), kKindNone);
  ASSERT_NE(iobus_node_info(3), nullptr);
  EXPECT_EQ(iobus_node_info(3)->board_type, kBoardGunIo);
  EXPECT_EQ(iobus_node_info(3)->word0, 0x12345678u);
  iobsim_record r = iobsim_get_record(rig.sim);
  EXPECT_EQ(r.starts, 4);
  EXPECT_EQ(r.downloads_done[0] + r.downloads_done[1] + r.downloads_done[2] + r.downloads_done[3], 0);
  // The drivers come up and poll.
  ASSERT_TRUE(rig_run_until([] { return dio_start_result() == 1 && wcdio_start_result() == 1; }, 2000));
  int bits = 0;
  EXPECT_TRUE(rig_run_until([&] { return input_check_boards(&bits) == 1; }, 1000));
  EXPECT_EQ(bits, 0);
}

TEST_F(IobusTest, ASilentBusStopsWithError1AfterSixSeconds) {
  rig.scenario("silent 1");
  rig_start_io(rig);
  uint32_t t0 = rig_now();
  ASSERT_TRUE(rig_run_until([] { return input_poll_bus_start() != 0; }, 20000));
  EXPECT_EQ(input_poll_bus_start(), 2);
  EXPECT_EQ(error_code(), kBusErrNoEcho);
  EXPECT_GE(rig_now() - t0, 6000u);
  EXPECT_LT(rig_now() - t0, 8000u);
  // The drivers find no board: their failed states raise the fatal checks.
  EXPECT_TRUE(rig_run_until([] { return dio_failed() && wcdio_failed(); }, 100));
  int bits = 0;
  EXPECT_EQ(input_check_boards(&bits), 1);
  EXPECT_EQ(bits, 1 | 2 | 4 | 8);
}

TEST_F(IobusTest, AMissingPortIsError12AtOnce) {
  rig.bus_port_fails = true;
  rig_start_io(rig);
  EXPECT_EQ(input_poll_bus_start(), 2);
  EXPECT_EQ(error_code(), kBusErrPort);
}

TEST_F(IobusTest, ThreeNodesOfFourRestartThreeTimesThenRunWithThree) {
  rig.scenario("nodes card gun main");
  rig_start_io(rig);
  ASSERT_TRUE(running(60000));
  EXPECT_EQ(iobus_node_count(), 3);
  EXPECT_EQ(iobsim_get_record(rig.sim).enumerations, 4);
  EXPECT_EQ(input_board_node(0), 1);
  EXPECT_EQ(input_board_node(1), 255);  // never found: unknown, not node 0
  EXPECT_EQ(input_board_node(2), 2);
  EXPECT_EQ(input_board_node(3), 3);
  int bits = 0;
  ASSERT_TRUE(rig_run_until([&] { bits = 0; return input_check_boards(&bits) == 1; }, 2000));
  EXPECT_EQ(bits, 8);
}

TEST_F(IobusTest, ANodeCountAboveFourIsAnEnumerationFailure) {
  rig.scenario("enum_count 9");
  rig_start_io(rig);
  ASSERT_TRUE(rig_run_until([] { return input_poll_bus_start() != 0; }, 120000));
  EXPECT_EQ(input_poll_bus_start(), 2);
  EXPECT_EQ(error_code(), kBusErrEnumerate);
}

TEST_F(IobusTest, ANodeInformationChecksumErrorIsRetried) {
  rig.scenario("bad_bringup 1\nbad_node_info 1");  // the enumeration answer and one node answer damaged
  rig_start_io(rig);
  ASSERT_TRUE(running());
  // Each damaged answer was asked for once more, within the same bring-up.
  iobsim_record r = iobsim_get_record(rig.sim);
  EXPECT_EQ(r.enumerations, 2);
  EXPECT_EQ(r.node_infos, 4 + 1);
  EXPECT_EQ(r.starts, 4);
  EXPECT_EQ(iobus_node_count(), 4);
}

TEST_F(IobusTest, CorruptRuntimeAnswersAreRetriedAndTheTwelfthRetryKillsTheBus) {
  rig_start_io(rig);
  ASSERT_TRUE(running());
  ASSERT_TRUE(rig_run_until([] { return dio_start_result() == 1 && wcdio_start_result() == 1; }, 2000));
  iobsim_command(rig.sim, "bad_checksum 5", nullptr);
  rig_run_until([] { return false; }, 3000);
  EXPECT_FALSE(iobus_is_dead());
  EXPECT_FALSE(dio_failed());
  // Thirteen bad answers in a row: the bus stops with error 9, both drivers fail.
  iobsim_command(rig.sim, "bad_checksum 13", nullptr);
  uint32_t t0 = rig_now();
  ASSERT_TRUE(rig_run_until([] { return iobus_is_dead() != 0; }, 15000));
  EXPECT_GT(rig_now() - t0, 12u * 50u);
  EXPECT_TRUE(rig_run_until([] { return dio_failed() && wcdio_failed(); }, 100));
}

TEST_F(IobusTest, ABusThatFallsSilentMidGameFailsTheDriversWithinTheirTimeOut) {
  rig.scenario("press start0\nat 500 silent 1");
  rig_start_io(rig);
  ASSERT_TRUE(running());
  ASSERT_TRUE(rig_run_until([] { return dio_start_result() == 1; }, 2000));
  rig_frame();
  rig_frame();
  EXPECT_EQ(input_get_din(0), 1);
  int64_t epoch = iobsim_run_epoch(rig.sim);
  rig_run_until([&] { return rig_now() - static_cast<uint32_t>(epoch) > 600; }, 2000);
  std::atomic<int32_t> result{0};
  int32_t ticket = dio_enqueue(nullptr, 0, kDioIdentify, &result);  // queued into the silence
  ASSERT_GE(ticket, 0);
  uint32_t t0 = rig_now();
  ASSERT_TRUE(rig_run_until([] { return dio_failed() && wcdio_failed(); }, kDriverTimeoutMs + 1000));
  EXPECT_TRUE(dio_request_done(ticket));  // a request queued before the failure does not hang
  EXPECT_EQ(result.load(), 3);
  EXPECT_LE(rig_now() - t0, kDriverTimeoutMs + 1000);
  rig_frame();
  EXPECT_EQ(input_get_din(0), 0);  // no held START for ever
  int code = 0, detail = 0;
  iobus_get_error(&code, &detail);
  EXPECT_TRUE(iobus_is_dead());
}

TEST(IobusFrames, StuffingMarksEveryLaterByteOfTheA0Range) {
  struct {
    std::vector<uint8_t> in, out;
  } cases[] = {
      {{0xAA, 0xFF, 0x01, 0xA3}, {0xAA, 0xFF, 0x01, 0xA5, 0x5C}},
      {{0xAA, 0x00, 0xAF}, {0xAA, 0x00, 0xA5, 0x50}},
      {{0xAA, 0xAA}, {0xAA, 0xA5, 0x55}},
      {{0xAA, 0x9F, 0xB0}, {0xAA, 0x9F, 0xB0}},
  };
  for (auto &c : cases) {
    uint8_t out[32];
    int n = iobus_stuff(c.in.data(), static_cast<int>(c.in.size()), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.out);
  }
  EXPECT_EQ(iobus_sum(std::vector<uint8_t>{0xFF, 0x02}.data(), 2), 0x01);
  EXPECT_EQ(iobus_round_up_pow2(64), 64);
  EXPECT_EQ(iobus_round_up_pow2(65), 128);
}

TEST_F(IobusTest, TicketsOfAStoppedOrMissingNodeAreNotDone) {
  rig_start_io(rig);
  uint8_t reply[4];
  EXPECT_EQ(iobus_enqueue(4, 0x28, nullptr, 0, reply, 4), -1);  // not ready yet
  EXPECT_EQ(iobus_is_done(-1), 0);
  ASSERT_TRUE(running());
  EXPECT_EQ(iobus_enqueue(255, 0x28, nullptr, 0, reply, 4), 0);
  EXPECT_EQ(iobus_enqueue(4, 0x28, nullptr, kIobusMaxPayload + 1, reply, 4), -1);
}

// ---- firmware download ----

TEST_F(IobusTest, ADifferentGunBoardVersionIsDownloadedAndTheBusRestartsOnce) {
  rig.scenario("version gun 0.9.0\ndrop_blocks gun 3 7");
  write_file("R58F_1-0-0.bin", firmware_block_image(1200, kFirmwareGunIo, 2));  // 10 blocks
  rig_start_io(rig);
  ASSERT_TRUE(running(60000));
  iobsim_record r = iobsim_get_record(rig.sim);
  EXPECT_EQ(r.downloads_done[2], 1);
  // All ten blocks, then only the two the board did not keep.
  std::vector<int> expect = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 7};
  EXPECT_EQ(r.blocks_received, expect);
  EXPECT_EQ(r.starts, 4);  // one start pass: the first bring-up downloaded instead
  EXPECT_EQ(iobus_node_info(3)->version[0], 1);
}

TEST_F(IobusTest, BoardsThatDifferAreDownloadedOneBringUpAfterAnotherInBusOrder) {
  rig.scenario("version card 0.1.0\nversion gun 0.9.0");
  write_file("J42.bin", firmware_block_image(65536, kFirmwareCardRw, 1));  // 512 full blocks
  rig_start_io(rig);
  ASSERT_TRUE(running(600000));
  iobsim_record r = iobsim_get_record(rig.sim);
  EXPECT_EQ(r.downloads_done[0], 1);
  EXPECT_EQ(r.downloads_done[1], 1);
  EXPECT_EQ(r.downloads_done[2], 1);
  ASSERT_EQ(r.blocks_received.size(), 512u + 512u + 16u);
  EXPECT_EQ(r.blocks_received[511], 511);
  EXPECT_EQ(r.blocks_received[512], 0);  // the second card board, after a new bring-up
  EXPECT_EQ(r.enumerations, 4);
}

TEST_F(IobusTest, ABoardThatKeepsItsOldVersionHaltsTheBusAfterOneRetry) {
  rig.scenario("version card 0.1.0\nkeep_version card");
  rig_start_io(rig);
  ASSERT_TRUE(rig_run_until([] { return iobus_state() == 12; }, 120000));
  EXPECT_EQ(iobsim_get_record(rig.sim).downloads_done[0], 2);
  EXPECT_EQ(input_poll_bus_start(), 0);  // halted: the boot screen asks for power off
}

TEST_F(IobusTest, AFirmwareFileTooShortForItsVersionBytesIsNotDownloaded) {
  rig.scenario("version gun 0.9.0\nversion main 0.9.0");
  write_file("R58F_1-0-0.bin", firmware_block_image(1030, kFirmwareGunIo, 2));
  write_file("qbio-20030929-v108.bin", firmware_main_image(0, kFirmwareMainIo));  // exactly 4096
  rig_start_io(rig);
  ASSERT_TRUE(running());
  iobsim_record r = iobsim_get_record(rig.sim);
  EXPECT_EQ(r.downloads_done[2] + r.downloads_done[3], 0);
}

TEST_F(IobusTest, TheMainBoardTakesItsFirmwareFromTheTopBlockDownAndTheBusHalts) {
  rig.scenario("version main 0.9.0");
  write_file("qbio-20030929-v108.bin", firmware_main_image(300, kFirmwareMainIo));
  rig_start_io(rig);
  ASSERT_TRUE(rig_run_until([] { return iobus_state() == 12; }, 60000));
  iobsim_record r = iobsim_get_record(rig.sim);
  EXPECT_EQ(r.downloads_done[3], 1);
  EXPECT_EQ(r.main_tops, (std::vector<int>{4352, 4224, 4096}));
}

TEST_F(IobusTest, ABlockErrorFromTheBoardFailsTheDownload) {
  rig.scenario("version card 0.1.0\nblock_error card");
  rig_start_io(rig);
  ASSERT_TRUE(rig_run_until([] { return iobus_state() == 12; }, 60000));
  EXPECT_EQ(iobsim_get_record(rig.sim).downloads_done[0], 0);
}

TEST_F(IobusTest, AMissingMainLoaderFailsTheMainDownload) {
  rig.scenario("version main 0.9.0");
  std::remove("vardel-2134-c45.bin");
  rig_start_io(rig);
  ASSERT_TRUE(rig_run_until([] { return iobus_state() == 12; }, 60000));
  EXPECT_TRUE(iobsim_get_record(rig.sim).main_tops.empty());
}

}  // namespace

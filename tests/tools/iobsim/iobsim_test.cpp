// The simulator against hand-made frames: what each board answers, and its scenario lines.
#include "tools/iobsim/iobsim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/os/clock.h"

namespace {

std::vector<uint8_t> exchange(iobsim *s, std::vector<uint8_t> frame, bool checksum = true) {
  if (checksum) {
    unsigned sum = 0;
    for (size_t i = 1; i < frame.size(); ++i) sum += frame[i];
    frame.push_back(static_cast<uint8_t>(sum));
  }
  iobsim_bus_feed(s, frame.data(), static_cast<int>(frame.size()));
  os_sleep_ms(5);
  std::vector<uint8_t> out(4096);
  int n = iobsim_bus_take(s, out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(IobsimBus, AnswersTheBringUpFramesAsTheTablesSay) {
  iobsim *s = iobsim_create();
  EXPECT_EQ(exchange(s, {0xAA, 0xAA, 0xAA, 0x55}, false), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0x55}));
  EXPECT_EQ(exchange(s, {0xAA, 0xAA, 0x00, 0x00}, false), (std::vector<uint8_t>{0xAA, 0xAA, 0x00, 0x00}));
  // Enumeration: byte 5 the node count, byte 6 the sum of bytes 1-5.
  EXPECT_EQ(exchange(s, {0xAA, 0xAA, 0x00, 0x01, 0x01, 0x00}),
            (std::vector<uint8_t>{0xAA, 0xAA, 0x00, 0x01, 0x01, 0x04, 0xB0}));
  // Node information of node 4, the main board: type big-endian at 11-14, version at 16-18.
  std::vector<uint8_t> info = exchange(s, {0xAA, 0xAA, 0x04, 0x02});
  ASSERT_EQ(info.size(), 28u);
  EXPECT_EQ(std::vector<uint8_t>(info.begin() + 11, info.begin() + 15), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(info[16], 1);
  EXPECT_EQ(info[18], 8);
  unsigned sum = 0;
  for (int i = 7; i <= 26; ++i) sum += info[static_cast<size_t>(i)];
  EXPECT_EQ(info[27], static_cast<uint8_t>(sum));
  // Start: 13 bytes, status byte 11 zero.
  std::vector<uint8_t> st = exchange(s, {0xAA, 0xAA, 0x04, 0x03});
  ASSERT_EQ(st.size(), 13u);
  EXPECT_EQ(st[11], 0);
  EXPECT_GE(iobsim_run_epoch(s), 0);
  iobsim_destroy(s);
}

TEST(IobsimBus, ARuntimePollEchoesThePacketAndAnswersWithTheSwitchBits) {
  iobsim *s = iobsim_create();
  ASSERT_TRUE(iobsim_command(s, "press start0", nullptr));
  ASSERT_TRUE(iobsim_command(s, "press test", nullptr));
  ASSERT_TRUE(iobsim_command(s, "coin 258", nullptr));
  exchange(s, {0xAA, 0xAA, 0x04, 0x03});
  std::vector<uint8_t> r = exchange(s, {0xAA, 0x00, 0x04, 0x28, 0x01, 0x38});
  ASSERT_EQ(r.size(), 2u + 66u + 10u);
  EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 4), (std::vector<uint8_t>{0xAA, 0x00, 0x04, 0x28}));
  const uint8_t *a = r.data() + 7;  // answer: AA 01 x x data cs
  EXPECT_EQ(a[0], 0xAA);
  EXPECT_EQ(a[1], 0x01);
  const uint8_t *d = a + 4;
  EXPECT_EQ(d[2], 0x80);  // START of player 1: input byte 0 bit 7
  EXPECT_EQ(d[3], 0x02);  // TEST: input byte 1 bit 1
  EXPECT_EQ(d[6], 1);     // coin counter 258, big-endian
  EXPECT_EQ(d[7], 2);
  unsigned sum = 0;
  for (int i = 1; i < 4 + 66; ++i) sum += a[i];
  EXPECT_EQ(a[4 + 66], static_cast<uint8_t>(sum));
  // A packet with a wrong checksum gets no answer.
  EXPECT_TRUE(exchange(s, {0xAA, 0x00, 0x04, 0x28, 0x01, 0x38, 0x00}, false).empty());
  iobsim_destroy(s);
}

TEST(IobsimBus, RecordsLampsAndMetersAndWritesTheRecordFile) {
  iobsim *s = iobsim_create();
  iobsim_record_to(s, "record.txt");
  exchange(s, {0xAA, 0xAA, 0x03, 0x03});
  exchange(s, {0xAA, 0xAA, 0x04, 0x03});
  exchange(s, {0xAA, 0x00, 0x03, 0x47, 0x01, 0x08});
  exchange(s, {0xAA, 0x00, 0x04, 0x32, 0x03, 2, 0, 0, 1});
  iobsim_record r = iobsim_get_record(s);
  EXPECT_EQ(r.lamps, std::vector<uint8_t>{0x08});
  EXPECT_EQ(r.meters[0], 2u);
  EXPECT_EQ(r.meters[3], 1u);
  iobsim_record_to(s, "");
  std::ifstream f("record.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_NE(ss.str().find("lamps 0x08\n"), std::string::npos);
  EXPECT_NE(ss.str().find("meter 3 1\n"), std::string::npos);
  iobsim_destroy(s);
}

TEST(IobsimSensor, AnswersPositionsWithTheComplementSum) {
  iobsim *s = iobsim_create();
  ASSERT_TRUE(iobsim_command(s, "gunpos 3 10 20", nullptr));
  ASSERT_TRUE(iobsim_command(s, "gun_offscreen 3 1", nullptr));
  uint8_t req = 0x08 | 1;
  iobsim_sensor_feed(s, &req, 1);
  os_sleep_ms(5);
  uint8_t a[16];
  ASSERT_EQ(iobsim_sensor_take(s, a, 16), 7);
  EXPECT_EQ(a[2], 10);
  EXPECT_EQ(a[3], 20);
  EXPECT_EQ(a[4], 0x40);
  EXPECT_EQ(a[5], 'u');
  unsigned sum = 0;
  for (int i = 0; i < 6; ++i) sum += a[i];
  EXPECT_EQ(a[6], static_cast<uint8_t>(~sum));
  ASSERT_TRUE(iobsim_command(s, "sensor_units 1", nullptr));
  iobsim_sensor_feed(s, &req, 1);
  os_sleep_ms(5);
  EXPECT_EQ(iobsim_sensor_take(s, a, 16), 0);  // unit 1 absent
  iobsim_destroy(s);
}

TEST(IobsimScenario, NamesTheBadLineAndRunsTimedLinesAfterTheStart) {
  iobsim *s = iobsim_create();
  std::string err;
  EXPECT_FALSE(iobsim_load_scenario_text(s, "press start0\nfrobnicate 3\n", &err));
  EXPECT_NE(err.find("line 2"), std::string::npos);
  EXPECT_FALSE(iobsim_load_scenario_text(s, "nodes main toaster", &err));
  EXPECT_FALSE(iobsim_load_scenario_text(s, "press nowhere", &err));
  EXPECT_FALSE(iobsim_load_scenario_file(s, "missing.scn", &err));
  EXPECT_TRUE(iobsim_load_scenario_text(s, "# a comment\nat 20 coin 5   # five coins\n\n", &err)) << err;
  exchange(s, {0xAA, 0xAA, 0x04, 0x03});
  auto coin_bytes = [&] {
    std::vector<uint8_t> r = exchange(s, {0xAA, 0x00, 0x04, 0x28, 0x01, 0x38});
    return r.size() > 18 ? r[7 + 4 + 7] : -1;
  };
  EXPECT_EQ(coin_bytes(), 0);
  os_sleep_ms(30);
  EXPECT_EQ(coin_bytes(), 5);
  iobsim_destroy(s);
}

TEST(IobsimScenario, WaitsHoldTheLinesAfterThemUntilTheHostHasPolled) {
  iobsim *s = iobsim_create();
  exchange(s, {0xAA, 0xAA, 0x04, 0x03});
  auto poll = [&] {  // START of player 1 and the coin counter's low byte
    std::vector<uint8_t> r = exchange(s, {0xAA, 0x00, 0x04, 0x28, 0x01, 0x38});
    return r.size() > 18 ? std::make_pair((r[7 + 4 + 2] & 0x80) != 0, int{r[7 + 4 + 7]}) : std::make_pair(false, -1);
  };
  std::string err;
  EXPECT_FALSE(iobsim_command(s, "wait_polls", &err));
  // The press is seen by two polls, however long they take; the lines after the wait wait too.
  ASSERT_TRUE(iobsim_command(s, "press start0", &err)) << err;
  ASSERT_TRUE(iobsim_command(s, "wait_polls 2", &err));
  ASSERT_TRUE(iobsim_command(s, "release start0", &err));
  ASSERT_TRUE(iobsim_command(s, "coin 1", &err));
  EXPECT_EQ(poll(), std::make_pair(true, 0));
  os_sleep_ms(50);
  EXPECT_EQ(poll(), std::make_pair(true, 0));
  EXPECT_EQ(poll(), std::make_pair(false, 1));
  ASSERT_TRUE(iobsim_command(s, "wait_polls 1", &err));
  ASSERT_TRUE(iobsim_command(s, "coin 1", &err));
  ASSERT_TRUE(iobsim_command(s, "wait_sensor 1", &err));
  ASSERT_TRUE(iobsim_command(s, "coin 1", &err));
  EXPECT_EQ(poll(), std::make_pair(false, 1));  // the poll that ends the wait answers before the coin
  EXPECT_EQ(poll(), std::make_pair(false, 2));
  EXPECT_EQ(poll(), std::make_pair(false, 2));  // the sensors were not asked
  uint8_t req = 0x08;
  iobsim_sensor_feed(s, &req, 1);
  EXPECT_EQ(poll(), std::make_pair(false, 3));
  iobsim_destroy(s);
}

}  // namespace

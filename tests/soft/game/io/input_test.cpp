// The logical inputs fed by the simulated boards: press edges, coins and meters, lamps, axes,
// the watchdog.
#include "io/input.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/frame_timing.h"
#include "core/settings.h"
#include "io/dio.h"
#include "io/io_settings.h"
#include "io/iobus.h"
#include "io/iothread.h"
#include "io/wcdio.h"
#include "tests/soft/game/io/io_harness.h"

namespace {

void set_calibration(int axis, int centre, int max, int min) {
  uint8_t *p = cfg_get_block()->bytes + kCfgAxisCalibration + 6 * axis;
  const int v[3] = {centre, max, min};
  for (int i = 0; i < 3; ++i) {
    p[2 * i] = static_cast<uint8_t>(v[i]);
    p[2 * i + 1] = static_cast<uint8_t>(v[i] >> 8);
  }
}

class InputTest : public ::testing::Test {
 protected:
  void start(const std::string &scenario) {
    rig.scenario(scenario);
    rig_start_io(rig);
    ASSERT_TRUE(rig_run_until([] { return input_poll_bus_start() == 1; }, 20000));
    ASSERT_TRUE(rig_run_until([] { return dio_start_result() == 1 && wcdio_start_result() == 1; }, 2000));
    input_raw_reset();
    input_logical_reset();
    epoch = iobsim_run_epoch(rig.sim);
  }
  // Frames until the simulator's scenario clock reaches ms.
  void frames_until(uint32_t ms) {
    while (rig_now() - static_cast<uint32_t>(epoch) < ms) rig_frame();
  }
  io_rig rig;
  int64_t epoch = 0;
};

TEST_F(InputTest, StartAndTriggerPressesShowAsOneEdgeEach) {
  start("at 500 press start1\nat 800 release start1\nat 1000 press trigger1\nat 1300 release trigger1");
  int start_edges = 0, trigger_edges = 0, other_edges = 0;
  int first_start_frame = -1;
  for (int f = 0; f < 60; ++f) {
    rig_frame();
    start_edges += input_switch_pressed(2);
    trigger_edges += input_switch_pressed(3);
    for (int s = 0; s < 18; ++s)
      if (s != 2 && s != 3) other_edges += input_switch_pressed(s);
    if (first_start_frame < 0 && input_get_switch(2)) first_start_frame = f;
  }
  EXPECT_EQ(start_edges, 1);
  EXPECT_EQ(trigger_edges, 1);
  EXPECT_EQ(other_edges, 0);
  EXPECT_EQ(input_get_switch(2), 0);
  EXPECT_EQ(input_get_din(2), 0);
}

TEST_F(InputTest, SwitchesLandOnTheirSnapshotBytes) {
  start("press test\npress service1\npress coinsw1\npress din17\npress extra3");
  rig_frame();
  rig_frame();
  EXPECT_EQ(input_get_test_sw(), 1);
  EXPECT_EQ(input_get_service_sw(1), 1);
  EXPECT_EQ(input_get_service_sw(0), 0);
  EXPECT_EQ(input_get_coin_sw(1), 1);
  EXPECT_EQ(input_get_din(17), 1);
  EXPECT_EQ(input_get_adin(3), 1);
  EXPECT_EQ(input_get_din(18), 0);
  EXPECT_EQ(input_get_coin_sw(2), 0);
  EXPECT_EQ(input_get_coin_count(1), 0);
}

TEST_F(InputTest, CoinsReachTheCounterAndTheMetersInChunksOf255) {
  start("at 300 coin 3\nat 900 coin 300");
  frames_until(600);
  EXPECT_EQ(input_get_coin_count(0), 3);
  frames_until(2500);
  EXPECT_EQ(input_get_coin_count(0), 303);
  iobsim_record r = iobsim_get_record(rig.sim);
  EXPECT_EQ(r.meters[0], 303u);
  EXPECT_EQ(r.meters[1], 0u);
}

TEST_F(InputTest, ACoinCounterWrapAddsTheModularDifference) {
  start("coin_counter 65535\nat 300 coin 3");
  frames_until(1500);
  EXPECT_EQ(input_get_coin_count(0), 2);
  EXPECT_EQ(iobsim_get_record(rig.sim).meters[0], 3u);
}

TEST_F(InputTest, LampBytesReachTheBoardOnlyWhenTheyChange) {
  start("");
  for (int f = 0; f < 10; ++f) {
    wcdio_set_lamps(0x08);
    rig_frame();
  }
  for (int f = 0; f < 5; ++f) {
    wcdio_set_lamps(0x0C);
    rig_frame();
  }
  wcdio_force_lamps(0x0C);
  rig_frame();
  rig_frame();
  EXPECT_EQ(iobsim_get_record(rig.sim).lamps, (std::vector<uint8_t>{0x00, 0x08, 0x0C, 0x0C}));
}

TEST_F(InputTest, GunButtonsCountersAndDipSwitchesComeFromTheGunBoard) {
  start("dip 2 1\nat 300 gun_opt 0 1\nat 600 gun_opt 0 0\nat 700 gun_opt 0 1\nat 700 gun_sense 3 1");
  frames_until(900);
  EXPECT_EQ(input_get_wcdio_opt(0), 1);
  EXPECT_EQ(input_get_wcdio_opt(1), 0);
  EXPECT_EQ(input_get_wcdio_gundata(3), 1);
  EXPECT_EQ(input_get_wcdio_opt_count(0), 2);
  EXPECT_EQ(input_get_wcdio_gundata_count(3), 1);
  EXPECT_EQ(input_get_player_opt(0), 1);
  EXPECT_EQ(input_get_wcdio_opt(4), 0);
  uint8_t dip[8];
  EXPECT_EQ(dio_get_dipsw(dip), 1);
  EXPECT_EQ(dip[4], 0);
  EXPECT_EQ(dip[5], 1);
  input_raw_reset();
  EXPECT_EQ(input_raw_current()[165], 1);
}

TEST(GunBoardDecode, ButtonsAreReportedPressedAsZeroBits) {
  uint8_t d[15] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0x07, 0x0F, 0x0E, };
  uint8_t rec[44] = {};
  wcdio_decode_inputs(d, rec);
  EXPECT_EQ(rec[5], 1);  // gun 0 option: bit 3 of 0x07 is clear
  EXPECT_EQ(rec[6] + rec[7] + rec[8], 0);
  EXPECT_EQ(rec[16], 1);  // gun 3 gun-data: bit 0 of 0x0E
  EXPECT_EQ(rec[18], 5);  // option counter of gun 0
  EXPECT_EQ(rec[18 + 16 + 6], 9);  // gun-data counter of gun 3
}

TEST(MainBoardDecode, TheBitTableMapsEachInput) {
  struct {
    uint8_t in[4];
    int byte;
  } cases[] = {
      {{0x00, 0x02, 0x00, 0x00}, 4},  {{0x00, 0x01, 0x00, 0x00}, 5},  {{0x00, 0x00, 0x00, 0x01}, 6},
      {{0x40, 0x00, 0x00, 0x00}, 7},  {{0x80, 0x00, 0x00, 0x00}, 9},  {{0x00, 0x00, 0x80, 0x00}, 10},
      {{0x00, 0x80, 0x00, 0x00}, 23}, {{0x00, 0x00, 0x00, 0x40}, 26}, {{0x00, 0x00, 0x00, 0x10}, 30},
  };
  for (auto &c : cases) {
    uint8_t rec[48] = {};
    dio_decode_inputs(c.in, rec);
    for (int i = 4; i < 31; ++i) EXPECT_EQ(rec[i], i == c.byte ? 1 : 0) << "byte " << i << " for " << c.byte;
  }
  uint8_t rec[48] = {};
  const uint8_t bit0[4] = {0x01, 0, 0, 0};
  dio_decode_inputs(bit0, rec);
  EXPECT_EQ(rec[21] + rec[31] + rec[32] + rec[33] + rec[34], 5);  // din 12 and extras 4-7 share it
}

TEST(AxisValue, FollowsTheCalibrationWithItsDeadZoneAndClamps) {
  struct {
    int raw, centre, max, min;
    float want;
  } cases[] = {
      {1000, 1000, 2000, 0, 0.0f},    {1150, 1000, 2000, 0, 0.0f},   {1500, 1000, 2000, 0, 0.5f},
      {2500, 1000, 2000, 0, 1.0f},    {0, 1000, 2000, 0, -1.0f},     {500, 1000, 2000, 0, -0.5f},
      {1200, 1000, 1000, 0, 1.0f},    {1200, 1000, 500, 0, 0.0f},    {900, 1000, 2000, 1500, 0.0f},
      {1160, 1000, 2000, 0, 0.16f},
  };
  for (auto &c : cases)
    EXPECT_NEAR(input_axis_value(c.raw, c.centre, c.max, c.min), c.want, 1e-5) << c.raw << " " << c.max;
}

TEST_F(InputTest, AxesReadTheAnalogWordsThroughTheLiveCalibration) {
  start("");
  set_calibration(0, 1000, 2000, 0);
  set_calibration(1, 1000, 2000, 0);
  auto poke_axis = [](int i, int v) {
    uint8_t w[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    input_raw_poke(100 + 2 * i, w, 2);
  };
  poke_axis(0, 1500);
  poke_axis(1, 1500);
  input_logical_update();
  EXPECT_FLOAT_EQ(input_get_axis(0), 0.5f);
  EXPECT_FLOAT_EQ(input_get_axis(1), 0.0f);  // odd axes report only their negative half
  EXPECT_EQ(input_get_axis_raw(0), 1500);
  poke_axis(1, 500);
  input_logical_update();
  EXPECT_FLOAT_EQ(input_get_axis(1), 0.5f);
  EXPECT_EQ(input_get_ain_raw(1), 500);
  EXPECT_EQ(input_get_axis(8), 0.0f);
  int mx = -1, mn = -1, c = -1;
  EXPECT_EQ(input_get_axis_calibration(1, &mx, &mn, &c), 1);
  EXPECT_EQ(mx, 2000);
  EXPECT_EQ(c, 1000);
  EXPECT_EQ(input_get_axis_calibration(9, &mx, &mn, &c), 1);
  EXPECT_EQ(mx + mn + c, 0);
  std::memset(cfg_get_block()->bytes, 0, 124);
}

TEST_F(InputTest, APressBetweenTwoRefreshesStaysInTheLatchedRecord) {
  start("at 300 press din5\nat 350 release din5");
  // Run the I/O passes without refreshing, so the press comes and goes between two refreshes.
  while (rig_now() - static_cast<uint32_t>(epoch) < 500) {
    iothread_pass();
    rig_advance(8);
  }
  input_raw_refresh();
  EXPECT_EQ(input_raw_current()[9 + 5], 0);
  EXPECT_EQ(input_raw_current()[57 + 5], 1);
  input_raw_refresh();
  EXPECT_EQ(input_raw_current()[57 + 5], 0);
}

TEST_F(InputTest, TheWatchdogFiresAfterThirtySecondsOfAFrozenFrameCount) {
  start("");
  input_arm_watchdog();
  frame_set_count(100);
  EXPECT_FALSE(rig_run_until([] { return input_watchdog_fired() != 0; }, 20000));
  frame_set_count(101);  // one change restarts the timing
  uint32_t t0 = rig_now();
  int left = 0;
  while (rig_now() - t0 < 40000) {
    if (iothread_pass()) {
      left = 1;
      break;
    }
    rig_advance(8);
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(input_watchdog_fired());
  EXPECT_GE(rig_now() - t0, 30000u);
  EXPECT_LT(rig_now() - t0, 30100u);
}

}  // namespace

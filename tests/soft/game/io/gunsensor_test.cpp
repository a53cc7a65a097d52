// The gun-sensor driver against the simulated units: discovery, positions and their formulas,
// smoothing, off-screen flags, checksum errors, reopen and failure.
#include "io/gunsensor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/ini.h"
#include "core/settings.h"

#include <cstring>
#include "tests/soft/game/io/io_harness.h"

namespace {

class GunsensorTest : public ::testing::Test {
 protected:
  void start(const std::string &scenario) {
    rig.scenario(scenario);
    gunsensor_set_port(rig.sensor_port());
    gunsensor_init(2, 1);
    for (int g = 0; g < 4; ++g) {
      gunsensor_set_calibration(g, gunsensor_cal{0, 0, -1.0f, 1.0f, -1.0f, 1.0f});
      gunsensor_set_smoothing(g, 0);
    }
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) {
      gunsensor_poll_step();
      rig_advance(3);
    }
  }
  bool steps_until(const std::function<bool()> &pred, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      steps(1);
    }
    return pred();
  }
  io_rig rig;
};

TEST_F(GunsensorTest, FindsBothUnitsAndReadsTheirGuns) {
  start("gunpos 0 200 100\ngunpos 3 10 250\nsensor_info 1 0x35");
  ASSERT_TRUE(steps_until([] { return gunsensor_get_unit_status(0) == 1 && gunsensor_get_unit_status(1) == 1; }, 200));
  steps(40);
  float x, y;
  int off = -1, rx, ry;
  EXPECT_EQ(gunsensor_read_gun(0, &x, &y, &off, &rx, &ry), 1);
  EXPECT_EQ(rx, 200);
  EXPECT_EQ(ry, 100);
  EXPECT_EQ(off, 0);
  gunsensor_read_gun(3, &x, &y, &off, &rx, &ry);
  EXPECT_EQ(rx, 10);
  EXPECT_EQ(ry, 250);
  EXPECT_EQ(gunsensor_read_gun(4, &x, &y, &off, &rx, &ry), 0);
  EXPECT_EQ(gunsensor_status_byte(0), 'u');
  EXPECT_EQ(gunsensor_get_unit_count(), 2);
  EXPECT_EQ(gunsensor_failed(), 0);
}

TEST_F(GunsensorTest, TheOffScreenFlagIsPerGun) {
  start("gun_offscreen 1 1");
  steps(200);
  float x, y;
  int off0 = -1, off1 = -1, rx, ry;
  gunsensor_read_gun(0, &x, &y, &off0, &rx, &ry);
  gunsensor_read_gun(1, &x, &y, &off1, &rx, &ry);
  EXPECT_EQ(off0, 0);
  EXPECT_EQ(off1, 1);
}

TEST(GunsensorFormula, TheMiddleFollowsTheGainsAndMirrorsWithTheirSigns) {
  const float W = 1280.0f;
  float x, y;
  gunsensor_calibrate(128, 128, gunsensor_cal{0, 0, -1.0f, 1.0f, -1.0f, 1.0f}, W, &x, &y);
  EXPECT_NEAR(x, 128.0f / 255.0f, 1e-4);
  EXPECT_NEAR(y, 128.0f / 255.0f, 1e-4);
  gunsensor_calibrate(128, 128, gunsensor_cal{0, 0, 1.0f, -1.0f, 1.0f, -1.0f}, W, &x, &y);
  EXPECT_NEAR(x, 1.0f - 128.0f / 255.0f, 1e-4);
  // An edge zone eases from the zone value towards the border: raw 10 (fx 0.039) on gains -1/1.
  gunsensor_calibrate(10, 5, gunsensor_cal{0, 0, -1.0f, 1.0f, -1.0f, 1.0f}, W, &x, &y);
  float fx = 10.0f / 255.0f;
  float zone = -(-1.0f * (-0.4f * W));
  float out = zone + (0.1f - fx) * 10.0f * (-0.5f * W - zone);
  EXPECT_NEAR(x, (0.5f * W + out) / W, 1e-4);
  float fy = 5.0f / 255.0f;
  float zy = -(-1.0f * -216.0f);
  float oy = zy + (0.05f - fy) * 10.0f * (-240.0f - zy);
  EXPECT_NEAR(y, (oy + 240.0f) / 480.0f, 1e-4);
  // A centre offset and a gain scale the middle.
  gunsensor_calibrate(191, 128, gunsensor_cal{64, 0, -2.0f, 2.0f, -1.0f, 1.0f}, W, &x, &y);
  float h = W * (191.0f / 255.0f - 0.5f) - 64.0f;
  EXPECT_NEAR(x, (0.5f * W + 2.0f * h) / W, 1e-4);
}

TEST_F(GunsensorTest, StrongSmoothingMovesAFifthOfASmallJump) {
  start("gunpos 0 128 128");
  steps(100);
  gunsensor_set_smoothing(0, 2);
  float x0, y0, x1, y1;
  int off, rx, ry;
  gunsensor_read_gun(0, &x0, &y0, &off, &rx, &ry);
  // A jump of about 0.05 of the width: 0.05 * 255 raw steps.
  iobsim_command(rig.sim, "gunpos 0 141 128", nullptr);
  steps(20);
  float nx, ny;
  gunsensor_calibrate(141, 128, *gunsensor_get_calibration(0), 1280.0f, &nx, &ny);
  gunsensor_read_gun(0, &x1, &y1, &off, &rx, &ry);
  EXPECT_NEAR(x1 - x0, (nx - x0) * 0.2f, 1e-5);
}

TEST_F(GunsensorTest, AnAnswerWithAWrongChecksumIsAskedAgainNotUsed) {
  start("gunpos 0 50 60");
  steps(100);
  iobsim_command(rig.sim, "gunpos 0 70 80", nullptr);
  iobsim_command(rig.sim, "sensor_bad_checksum 1", nullptr);
  uint32_t before[2];
  gunsensor_get_counts(before);
  steps(60);
  uint32_t after[2];
  gunsensor_get_counts(after);
  EXPECT_EQ(after[0] + after[1], before[0] + before[1] + 1);
  float x, y;
  int off, rx, ry;
  gunsensor_read_gun(0, &x, &y, &off, &rx, &ry);
  EXPECT_EQ(rx, 70);
  uint32_t serial[2];
  EXPECT_EQ(gunsensor_get_serial_errors(serial), 1);
  EXPECT_EQ(serial[0] + serial[1], after[0] + after[1]);
}

TEST_F(GunsensorTest, SilentUnitsAreReopenedAndThenTheDriverFails) {
  start("sensor_silent 1");
  ASSERT_TRUE(steps_until([] { return gunsensor_transfer_state() == 5; }, 20000));
  const char *text = nullptr;
  EXPECT_EQ(gunsensor_get_error(&text), 200);
  EXPECT_STREQ(text, "HARDWARE ERROR");
  EXPECT_EQ(gunsensor_get_unit_status(0), 2);
  EXPECT_EQ(gunsensor_failed(), 0);  // the units were never present
}

TEST_F(GunsensorTest, MoreThan150MissesInARowFailTheUnit) {
  start("");
  steps(100);
  ASSERT_EQ(gunsensor_get_unit_status(1), 1);
  iobsim_command(rig.sim, "sensor_valid 1 0", nullptr);
  ASSERT_TRUE(steps_until([] { return gunsensor_failed() != 0; }, 20000));
  uint32_t miss[2];
  gunsensor_get_miss_counts(miss);
  EXPECT_GT(miss[1], 150u);
  EXPECT_EQ(miss[0], 0u);
}

TEST_F(GunsensorTest, APortThatWillNotOpenFailsOnlyWhileTheBoardsAreInUse) {
  rig.sensor_port_fails = true;
  start("");
  steps(20);
  const char *text = nullptr;
  EXPECT_EQ(gunsensor_get_error(&text), 100);
  EXPECT_STREQ(text, "COM PORT OPEN ERROR");
  EXPECT_EQ(gunsensor_failed(), 1);
  const char with_no_iob[] = "NOT_USE_IOB 1\n";
  ini_load_text(with_no_iob, sizeof with_no_iob - 1);
  EXPECT_EQ(gunsensor_failed(), 0);
  ini_load_text("", 0);
}

TEST_F(GunsensorTest, CommandsAreQueuedOnceAndReadTheLedWords) {
  start("gun_led 1 0x2A5\ngun_led 2 0x155\nsensor_info 0 0x34");
  steps(100);
  gunsensor_queue_command(3);
  gunsensor_queue_command(3);  // the same code twice is stored once
  steps(100);
  EXPECT_TRUE(gunsensor_is_special_mode());
  uint16_t led = 0;
  gunsensor_get_led_bits(1, &led);
  EXPECT_EQ(led, 0x2A5);
  gunsensor_get_led_bits(2, &led);
  EXPECT_EQ(led, 0x155);
  EXPECT_EQ(gunsensor_get_version(0), 3);
  uint8_t dip = 0;
  gunsensor_get_dipsw(0, &dip);
  EXPECT_EQ(dip, 4);
  gunsensor_queue_command(1);
  steps(20);
  EXPECT_FALSE(gunsensor_is_special_mode());
}

TEST(GunsensorCalibration, LoadsTheFourRecordsFromTheSettingsBlock) {
  uint8_t *r = cfg_get_block()->bytes + kCfgGunCalibration + 20 * 2;
  const uint8_t rec[20] = {0xF6, 0xFF, 0x05, 0x00,                   // centre -10, 5
                           0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0x3F,  // -1.0, 1.0
                           0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0}; // 2.0, -2.0
  std::memcpy(r, rec, 20);
  gunsensor_load_calibration();
  const gunsensor_cal *c = gunsensor_get_calibration(2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->centre_x, -10);
  EXPECT_EQ(c->centre_y, 5);
  EXPECT_EQ(c->gain_left, -1.0f);
  EXPECT_EQ(c->gain_right, 1.0f);
  EXPECT_EQ(c->gain_up, 2.0f);
  EXPECT_EQ(c->gain_down, -2.0f);
  EXPECT_EQ(gunsensor_get_calibration(4), nullptr);
  std::memset(r, 0, 20);
}

}  // namespace

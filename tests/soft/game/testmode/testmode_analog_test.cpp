// The analog pages: the viewer's texts from poked axes and the calibration's extremes, each
// moving on its own, saved only on YES.
#include <string>

#include "io/input.h"
#include "testmode/test_checks.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {
// Drives the analog viewer and the calibration page frame by frame with poked axis values and
// switch presses, then reads the drawn cells, the settings block and the saved file. Each axis
// owns three 16-bit words in the block: centre, maximum and minimum. A poked value reaches a page
// only when its run function is stepped afterwards.
class Analog : public TestModeRig {
 protected:
  // Gives all eight axes the same value, low byte first, and updates the logical inputs so that
  // the next step sees it.
  void axes(int raw) {
    uint8_t b[16];
    for (int i = 0; i < 8; ++i) {
      b[2 * i] = static_cast<uint8_t>(raw);
      b[2 * i + 1] = static_cast<uint8_t>(raw >> 8);
    }
    input_raw_poke(100, b, 16);
    input_logical_update();
  }
  int32_t cal_frame() { return rig.step_with(analog_calibration_run); }
  // Six bytes per axis and two per field: the maximum of axis 2 is at 6 * 2 + 2 * 1 = 14.
  int word(int axis, int field) const {
    const uint8_t *p = cfg_get_block()->bytes + 6 * axis + 2 * field;
    return p[0] | p[1] << 8;
  }
};

TEST_F(Analog, TheViewerShowsAxesAndSwitchesAndEndsOnSwitchFour) {
  for (int a = 0; a < 8; ++a) {
    const int rec[3] = {0x8000, 0xF000, 0x1000};
    for (int f = 0; f < 3; ++f) {
      cfg_get_block()->bytes[6 * a + 2 * f] = static_cast<uint8_t>(rec[f]);
      cfg_get_block()->bytes[6 * a + 2 * f + 1] = static_cast<uint8_t>(rec[f] >> 8);
    }
  }
  axes(0x1234);
  rig.hold("P2S", 2);  // logical switch 2
  rig.step_with(analog_check_run);
  const std::string x0 = rig.find_cell(14, 13)->text;
  EXPECT_TRUE(rig.shows("b00 0 b01 0 b02 1 b03 0 "));
  EXPECT_TRUE(rig.shows("b16 0 b17 0 "));
  axes(0xF000);
  rig.step_with(analog_check_run);
  EXPECT_NE(rig.find_cell(14, 13)->text, x0);
  EXPECT_EQ(rig.find_cell(14, 13)->text.rfind("X:", 0), 0u);
  rig.press("P3S");
  EXPECT_EQ(rig.step_with(analog_check_run), -1);
}

TEST_F(Analog, CalibrationTakesTheCentreAndBothExtremesAndSavesOnYes) {
  ASSERT_EQ(cfg_save(), 1);
  analog_calibration_init();
  cal_frame();
  EXPECT_EQ(rig.find("  EXIT  ")->color, kTmRed);
  rig.press("P1T");
  cal_frame();
  rig.press("P1S");  // LETS CALIBRATION
  cal_frame();
  cal_frame();
  axes(2000);
  rig.press("P1S");  // the centre
  cal_frame();
  axes(1000);  // below the centre: pulled up by a twentieth
  cal_frame();
  cal_frame();
  axes(3000);
  cal_frame();
  // A value between the extremes must not pull the maximum back down.
  axes(2500);
  cal_frame();
  rig.press("P1S");
  cal_frame();
  cal_frame();
  ASSERT_TRUE(rig.shows("YOU HAVE NOT SAVED YET.  SAVE CHANGES NOW?"));
  rig.press("P1T");  // YES
  cal_frame();
  rig.press("P1S");
  int32_t r = 0;
  // The page does not end on the frame of the press, so it gets up to 70 frames to return a
  // result.
  for (int i = 0; i < 70 && r == 0; ++i) r = cal_frame();
  EXPECT_EQ(r, -1);
  for (int a = 0; a < 8; ++a) {
    EXPECT_EQ(word(a, 0), 2000) << a;
    // 3000 loses a twentieth, 150, and becomes 2850; 1000 gains 50 and becomes 1050.
    EXPECT_EQ(word(a, 1), 2850) << a;
    EXPECT_EQ(word(a, 2), 1050) << a;
  }
  EXPECT_EQ(file(0)[2], 2850 & 0xFF);
  EXPECT_EQ(saves_written(), 1);
}

TEST_F(Analog, ExitLeavesTheSettingsAlone) {
  const std::vector<uint8_t> before(cfg_get_block()->bytes, cfg_get_block()->bytes + 124);
  analog_calibration_init();
  cal_frame();
  // The cursor starts on EXIT, so one press leaves without calibrating.
  rig.press("P1S");
  EXPECT_EQ(cal_frame(), -1);
  EXPECT_EQ(std::vector<uint8_t>(cfg_get_block()->bytes, cfg_get_block()->bytes + 124), before);
  EXPECT_EQ(saves_written(), 0);
}
}  // namespace

// COLOR CHECK on the GL backend (Mesa, headless): its ramps and full-level boxes read back from
// both screens, with PNGs.
#include "model_fixture.h"

#include "platform/capture/capture.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"
#include "tests/soft/game/testmode/testmode_rig.h"

namespace {

class ScreensGl : public model_test {
 protected:
  void SetUp() override {
    model_test::SetUp();
    use_model_data("testmode");
    ASSERT_TRUE(start_models(false));
    tm_rig::current = &rig_;
    test_set_input_links(&tm_rig_links::kInputs);
    test_set_draw_links(nullptr);  // the real 2D queue and text
    gfx_set_clear_color(0xFF000000);
    gfx_get_display()->screen[0].final_copy_flags = 0;  // both screens unmirrored
  }
  void TearDown() override {
    test_set_input_links(nullptr);
    tm_rig::current = nullptr;
    model_test::TearDown();
  }
  std::vector<std::vector<uint8_t>> shot(const char *name) {
    std::vector<std::vector<uint8_t>> out;
    for (int s = 0; s < 2; s++) {
      out.push_back(front(s));
      cap_write_png((std::string(name) + "_screen" + std::to_string(s) + ".png").c_str(), out.back().data(), 640, 480);
    }
    return out;
  }
  tm_rig rig_;
};

TEST_F(ScreensGl, ColorCheckShowsItsRampsAndFullLevelsOnBothScreens) {
  color_check_init();
  rig_.step_with(color_check_run);
  rig_.step_with(color_check_run);
  gfx_render_frame();
  const auto px = shot("color_check");
  // Ramp steps: row r at y 120 + 32 r, step j at x 116 + 14 j (screen 1: 796 + 14 j of the two
  // screens' width), level 7 (j + 1).
  struct probe {
    int row, step;
    uint32_t rgb;
  } probes[] = {
      {0, 31, 0xE00000}, {2, 31, 0x00E000}, {4, 31, 0x0000E0}, {6, 31, 0xE0E0E0},
      {1, 15, 0x707000}, {3, 15, 0x007070}, {5, 15, 0x700070}, {6, 0, 0x070707},
  };
  for (const probe &p : probes)
    for (int s = 0; s < 2; s++)
      EXPECT_TRUE(near_rgb(rgb_at(px[s], 116 + 40 * s + 14 * p.step, 120 + 32 * p.row), p.rgb, 8))
          << "row " << p.row << " step " << p.step << " screen " << s;
  // The full-level boxes straddle the join: 255 on both sides of it.
  for (int s = 0; s < 2; s++) {
    EXPECT_TRUE(near_rgb(rgb_at(px[s], s == 0 ? 630 : 10, 120), 0xFF0000, 8)) << s;
    EXPECT_TRUE(near_rgb(rgb_at(px[s], s == 0 ? 630 : 10, 312), 0xFFFFFF, 8)) << s;
  }
}

}  // namespace

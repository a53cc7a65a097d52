// The status banner on the GL backend (Mesa, headless), read back and written as PNG: the
// "checking" banner (index 2) in English and in Japanese, on the right-hand screen.
#include "tests/soft/game/gfx/text_fixture.h"

#include "core/region.h"
#include "core/settings.h"
#include "gfx/display.h"
#include "gfx/text_sysfont.h"
#include "net/banner.h"
#include "platform/d3dx/texture.h"

#include <filesystem>
#include <string>

namespace {
class banner_gl : public text_test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_text(false));
    gfx_get_display()->screen[0].final_copy_flags = 0;
    gfx_get_display()->screen[1].final_copy_flags = 0;
    gfx_set_clear_color(0xFF000000);
    machine_region_reset_for_tests();
    cfg_fill_defaults(cfg_get_block());
    cfg_get_network_options()[0] = 1;  // on, never connected in this program: index 2
    net_banner_reset_for_tests();
    net_banner_set_links(nullptr);
  }
  void TearDown() override {
    text_release_dxfont();
    machine_region_reset_for_tests();
    text_test::TearDown();
  }
  // Draws the banner for one frame; both screens, the right-hand one also as PNG.
  void frame(const std::string &name) {
    net_banner_draw();
    gfx_render_frame();
    for (int s = 0; s < 2; ++s) px_[s] = front(s);
    d3dx_save_png((std::filesystem::current_path() / ("banner_gl_" + name + ".png")).c_str(), px_[1].data(), 640, 480);
  }
  std::vector<uint8_t> px_[2];
  static int count(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1, uint32_t want) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += near_rgb(rgb_at(px, x, y), want, 60) ? 1 : 0;
    return n;
  }
  // Pixels of the text: every channel above half.
  static int bright(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += (rgb_at(px, x, y) & 0x808080) == 0x808080;
    return n;
  }
};

TEST_F(banner_gl, checking_banner_in_both_languages) {
  for (int lang = 0; lang < 2; ++lang) {
    SCOPED_TRACE(lang ? "Japanese" : "English");
    machine_region_reset_for_tests();
    machine_set_region(lang ? 0 : 1);  // J speaks Japanese, A English
    net_banner_update();
    ASSERT_EQ(net_banner_get_index(), 2);
    frame(lang ? "japanese" : "english");
    const std::vector<uint8_t> &px = px_[1];
    // Screen 1 holds x 640..1279: the box 928..1258 x 8..76 is at 288..618 there.
    EXPECT_GT(count(px, 288, 8, 618, 10, 0xFF0000), 500) << "the red frame's top";
    EXPECT_GT(count(px, 300, 33, 606, 35, 0xFF0000), 250) << "the red rule";
    EXPECT_GT(bright(px, 298, 12, 600, 32), 30) << "the first line";
    EXPECT_GT(bright(px, 302, 36, 600, 72), 60) << "the second line";
    EXPECT_EQ(bright(px, 300, 80, 600, 200), 0) << "nothing below";
    EXPECT_TRUE(near_rgb(rgb_at(px, 282, 40), 0x000000)) << "nothing left of the box";
    EXPECT_EQ(count(px_[0], 0, 0, 640, 480, 0xFF0000), 0) << "the left-hand screen shows none of it";
  }
}
}  // namespace

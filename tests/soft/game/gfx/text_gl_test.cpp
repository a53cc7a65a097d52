// 2D primitives and text on the GL backend (Mesa, headless), read back and written as PNG:
// rectangles, a rotated sprite, a thick textured line, the seam, bitmap text in several modes,
// a kanji string rendered into a texture, the font-object layer and the baked layer.
#include "text_fixture.h"

#include "gfx/display.h"
#include "gfx/text_sysfont.h"
#include "platform/d3dx/texture.h"

#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class text_gl : public text_test {
protected:
  void SetUp() override {
    ASSERT_TRUE(start_text(false));
    gfx_get_display()->screen[0].final_copy_flags = 0;  // positions as drawn, no mirror
    gfx_set_clear_color(0xFF000000);
    for (int s = 0; s < 2; s++) {
      ASSERT_EQ(device(s)->create_texture(8, 8, 1, 0, d3d_fmt_a8r8g8b8, d3d_pool_managed, &white_[s]), d3d_ok);
      d3d_locked_rect lr{};
      ASSERT_EQ(white_[s]->lock_rect(0, &lr, nullptr, 0), d3d_ok);
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) static_cast<uint32_t *>(lr.bits)[y * lr.pitch / 4 + x] = 0xFFFFFFFF;
      white_[s]->unlock_rect(0);
    }
  }
  void TearDown() override {
    text_release_dxfont();
    for (d3d_texture *&t : white_)
      if (t) t->release();
    text_test::TearDown();
  }
  // Renders a frame, keeps both screens and writes them as PNG beside the test.
  void frame(const std::string &name) {
    gfx_render_frame();
    for (int s = 0; s < 2; s++) {
      px_[s] = front(s);
      const fs::path file = fs::current_path() / ("text_gl_" + name + "_screen" + std::to_string(s) + ".png");
      d3dx_save_png(file.c_str(), px_[s].data(), 640, 480);
    }
  }
  uint32_t at(int s, int x, int y) { return rgb_at(px_[s], x, y); }
  int count(int s, int x0, int y0, int x1, int y1, uint32_t want, int tol = 60) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += near_rgb(at(s, x, y), want, tol) ? 1 : 0;
    return n;
  }
  d3d_texture *white_[2] = {};
  std::vector<uint8_t> px_[2];
};

TEST_F(text_gl, shapes_sprites_and_the_seam) {
  prim2d_fill_rect(20, 20, 120, 80, 0xFFFF0000, 0, 0, 1, 6);
  prim2d_frame_rect(20, 100, 120, 160, 0xFF00FF00, 1, 6);
  prim2d_draw_sprite(200, 20, 280, 100, 0, 0, 1, 1, std::numbers::pi_v<float> / 4, 0xFF00FF00, white_, 6, 2, 1);
  prim2d_draw_textured_line(320, 40, 420, 40, 0, 0, 1, 1, 10, 0xFF0000FF, 0xFF0000FF, white_, 6, 2, 0);
  prim2d_fill_rect(600, 150, 700, 200, 0xFFFF00FF, 0, 0, 2, 6);
  frame("shapes");
  EXPECT_TRUE(near_rgb(at(0, 70, 50), 0xFF0000));
  EXPECT_TRUE(near_rgb(at(0, 130, 50), 0x000000));
  EXPECT_GT(count(0, 18, 98, 23, 162, 0x00FF00), 40);  // the outline's left side
  EXPECT_TRUE(near_rgb(at(0, 70, 130), 0x000000));      // and its empty inside
  // The sprite turned by 45 degrees: its corners now point up, down, left and right.
  EXPECT_TRUE(near_rgb(at(0, 240, 60), 0x00FF00));
  EXPECT_TRUE(near_rgb(at(0, 240, 12), 0x00FF00));
  EXPECT_TRUE(near_rgb(at(0, 204, 24), 0x000000));
  // The band: 10 wide and extended by 5 past each end.
  EXPECT_TRUE(near_rgb(at(0, 370, 40), 0x0000FF));
  EXPECT_TRUE(near_rgb(at(0, 317, 40), 0x0000FF));
  EXPECT_TRUE(near_rgb(at(0, 310, 40), 0x000000));
  EXPECT_TRUE(near_rgb(at(0, 370, 52), 0x000000));
  // The rectangle across the seam: 600..640 on screen 0, 0..60 on screen 1.
  EXPECT_TRUE(near_rgb(at(0, 620, 175), 0xFF00FF));
  EXPECT_TRUE(near_rgb(at(1, 40, 175), 0xFF00FF));
  EXPECT_TRUE(near_rgb(at(1, 70, 175), 0x000000));
  EXPECT_TRUE(near_rgb(at(0, 590, 175), 0x000000));
}

TEST_F(text_gl, bitmap_text_in_several_modes_and_sets) {
  text_print_at(2, 0, 0xFFFFFF00, 20, 200, "HELLO");                         // 16 x 16, small half
  text_print_at(8, text_align_hcentre, 0xFFFFFF00, 320, 300, "AB");          // 32 x 48, centred
  text_print_at(4, 3, 0xFFFFFF00, 20, 260, "\xB1\xB2\xB3\xB6\xDE");          // half-width katakana
  text_print_at(4, 6, 0xFFFFFF00, 20, 400, "\x83\x41\x83\x43\x83\x45");      // full-width katakana
  text_print_at(2, text_align_right, 0xFFFFFF00, 660, 100, "SEAM");           // across the seam
  frame("text");
  EXPECT_GT(count(0, 20, 200, 100, 216, 0xFFFF00), 60);
  EXPECT_EQ(count(0, 100, 200, 140, 216, 0xFFFF00), 0);
  EXPECT_GT(count(0, 288, 300, 352, 348, 0xFFFF00), 150);
  EXPECT_EQ(count(0, 352, 300, 400, 348, 0xFFFF00), 0);
  EXPECT_GT(count(0, 20, 260, 116, 284, 0xFFFF00), 60);
  EXPECT_GT(count(0, 20, 400, 92, 424, 0xFFFF00), 60);
  EXPECT_GT(count(0, 596, 100, 640, 116, 0xFFFF00), 20);
  EXPECT_GT(count(1, 0, 100, 20, 116, 0xFFFF00), 10);
}

TEST_F(text_gl, a_kanji_texture_and_the_font_object_layer) {
  d3d_texture *kanji = nullptr;
  const int origin[2] = {0, 0};
  ASSERT_EQ(text_render_to_texture(48, 3, 2, 0xFFFFFFFF, origin, 0, &kanji, 128, 64, 0, "%s", "\x8A\xBF\x8E\x9A"), 1);
  d3d_texture *const set[1] = {kanji};
  prim2d_draw_sprite(400, 300, 528, 364, 0, 0, 1, 1, 0, 0xFFFFFFFF, set, 6, 1, 1);
  prim2d_fill_rect(380, 280, 420, 320, 0xFFFF0000, 0, 0, 0, 6);  // shows through the texture's holes
  text_create_dxfont(16, 16, 3, 0, 0);
  text_dxfont_printf(20, 400, 0xFF00FFFF, 0, 0, "%s", "FONT OBJECT");
  text_dxfont_printf(700, 50, 0xFF00FFFF, 0, 0, "%s", "\x83\x41\x8A\xBF");
  frame("sysfont");
  EXPECT_GT(count(0, 400, 300, 500, 350, 0xFFFFFF), 200);
  EXPECT_EQ(count(0, 300, 300, 400, 364, 0xFFFFFF), 0);
  EXPECT_TRUE(near_rgb(at(0, 410, 290), 0xFF0000));
  EXPECT_GT(count(0, 400, 300, 420, 320, 0xFF0000, 20), 150);  // under the texture, between the strokes
  EXPECT_GT(count(0, 20, 400, 200, 420, 0x00FFFF), 60);
  EXPECT_GT(count(1, 60, 50, 100, 70, 0x00FFFF), 30);
  EXPECT_EQ(count(0, 20, 430, 200, 470, 0x00FFFF), 0);
}

TEST_F(text_gl, the_baked_layer_shows_over_the_scene_with_its_holes) {
  text_create_bake_dxfont(16, 16, 3, 0);
  text_dxfont_printf(-20, 200, 0xFFFFFF00, 0, 0, "%s", "BAKED LEFT");  // inside the margin
  text_dxfont_printf(700, 300, 0xFFFFFF00, 0, 0, "%s", "BAKED RIGHT");
  text_bake_dxfont_layer();
  prim2d_fill_rect(300, 100, 340, 140, 0xFFFF0000, 0, 0, 0, 6);
  text_draw_baked_layer(0xFFFFFFFF, 0, 0);
  frame("baked");
  EXPECT_GT(count(0, 0, 200, 150, 220, 0xFFFF00), 40);
  EXPECT_GT(count(1, 60, 300, 240, 320, 0xFFFF00), 60);
  EXPECT_TRUE(near_rgb(at(0, 320, 120), 0xFF0000));  // layer 0 shows through the untouched texels
}

}  // namespace

// Models on the GL backend (Mesa, headless): the kit's models drawn through a frame callback and
// read back by pixel, and the same image after lost devices on screen 1, on screen 0 and during
// the boot packs.
#include "model_fixture.h"

#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/xform.h"
#include "platform/d3dx/texture.h"

namespace {

// Boxes in a row at x = -3, -1, 1, 3 (lit textured, vertex-coloured, toon, skinned bent by the
// palette) and a reflective quad above them, seen from z = 10.
matrix44 g_bend;
void draw_row() {
  d3d_device *d = g_gfx_device;
  matrix44 world;
  set_lit_view({0, 0, 10}, {0, 0, 0}, 0xFF202020);
  d->set_render_state(d3d_rs_alphablendenable, 0);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  for (uint32_t s = 0; s < 2; s++) {
    d->set_texture_stage_state(s, d3d_tss_colorop, s ? d3d_top_disable : d3d_top_modulate);
    d->set_texture_stage_state(s, d3d_tss_colorarg1, d3d_ta_texture);
    d->set_texture_stage_state(s, d3d_tss_colorarg2, d3d_ta_current);
  }
  mdl_reset_stage_cache();
  const char *names[4] = {"ZL_BOX", "ZL_COLOR", "ZL_TOON", "ZL_SKIN64"};
  matrix44 pal[2];  // the palette is read by the draw, so it lives until then
  for (int i = 0; i < 4; i++) {
    xf_translation(&world, -3.0f + 2.0f * static_cast<float>(i), 0, 0);
    d->set_transform(d3d_ts_world, xf_to_device(world));
    if (i == 3) {
      xf_multiply(&g_bend, &world, &g_bend);  // the palette's second matrix lifts the upper half
      pal[0] = world;
      pal[1] = g_bend;
      mdl_set_matrix_palette(pal, 2);
    }
    mdl_draw(mdl_find_model("TEST", names[i]));
  }
  mdl_set_matrix_palette(nullptr, 0);
  xf_translation(&g_bend, 0.6f, 0, 0);
  // Water: a reflective quad above the row.
  xf_translation(&world, 0, 2.2f, 0);
  d->set_transform(d3d_ts_world, xf_to_device(world));
  mdl_draw_reflective(mdl_find_model("TEST", "ZL_NOFOG"));
}

class model_gl : public model_test {
protected:
  bool start_gl() {
    use_model_data("gl");
    if (!start_models(false)) return false;
    if (mdl_load_pack_wait(mdl_find_pack("TEST")) != 1) return false;
    xf_translation(&g_bend, 0.6f, 0, 0);
    gfx_set_clear_color(0xFF000000);
    gfx_add_frame_callback(draw_row);
    return true;
  }
  std::vector<uint8_t> frame(int s = 0) {
    gfx_render_frame();
    return front(s);
  }
  // The x of a model's column in screen 0's image (which the final copy may mirror); `dx` in
  // pixels to the model's right.
  static int column(int i, int dx = 0) {
    const int x = 320 + static_cast<int>((-3.0f + 2.0f * static_cast<float>(i)) * 80.0f) + dx;
    return (gfx_get_display()->screen[0].final_copy_flags & 2) ? 639 - x : x;
  }
};

TEST_F(model_gl, lit_textured_colored_and_toon_models_show_by_pixel) {
  ASSERT_TRUE(start_gl());
  const auto px = frame();
  d3dx_save_png("model_gl_row.png", px.data(), 640, 480);
  EXPECT_TRUE(near_rgb(rgb_at(px, 5, 5), 0x000000));
  // Lit textured: the checker of white and blue under the grey material, lit head-on.
  bool white = false, blue = false;
  for (int y = 200; y < 280; y += 2)
    for (int dx = -30; dx < 30; dx += 2) {
      const int x = column(0, dx);
      const uint32_t c = rgb_at(px, x, y);
      white |= ((c >> 16) & 255) > 150 && (c & 255) > 150;
      blue |= ((c >> 16) & 255) < 40 && (c & 255) > 150;
    }
  EXPECT_TRUE(white);
  EXPECT_TRUE(blue);
  // Vertex-coloured: the +z face's colour (0x40FFFF) feeds the material, on a white texture.
  EXPECT_TRUE(near_rgb(rgb_at(px, column(1), 240), 0x40FFFF, 40)) << std::hex << rgb_at(px, column(1), 240);
  // Toon (lit fixed-function when technique 12 is missing): drawn, not black.
  EXPECT_GT((rgb_at(px, column(2), 240) >> 16) & 0xFF, 0x40u);
  // Water: the reflective quad's passes leave it lit above the row.
  EXPECT_FALSE(near_rgb(rgb_at(px, 320, 240 - 176), 0x000000, 10)) << std::hex << rgb_at(px, 320, 64);
  if (!shader_technique_usable(shader_tech_htoon)) return;
  // Skinned: the upper half moved right by the palette, the lower half in place.
  EXPECT_FALSE(near_rgb(rgb_at(px, column(3), 280), 0x000000, 10));
  EXPECT_FALSE(near_rgb(rgb_at(px, column(3, 48), 200), 0x000000, 10));
  EXPECT_TRUE(near_rgb(rgb_at(px, column(3, -20), 200), 0x000000, 10));
}

TEST_F(model_gl, lost_devices_give_the_same_image_back) {
  ASSERT_TRUE(start_gl());
  frame();
  const auto want0 = frame(0), want1 = front(1);
  for (int s : {1, 0}) {
    device(s)->force_loss(1);
    for (int f = 0; f < 4; f++) gfx_render_frame();
    ASSERT_EQ(device(s)->test_cooperative_level(), d3d_ok) << "screen " << s << " not reset";
    EXPECT_EQ(frame(0), want0) << "loss on screen " << s;
    EXPECT_EQ(front(1), want1) << "loss on screen " << s;
  }
}

TEST_F(model_gl, loss_during_the_boot_packs_gives_the_same_image) {
  use_model_data("gl_boot");
  set_ini("DEVELOP_MODE 1\nNR_SCREEN 2\n");
  sys_read_develop_mode();
  d3d_set_object_factory(nullptr);
  gfx_set_clear_color(0xFF000000);
  xf_translation(&g_bend, 0.6f, 0, 0);
  bool lost = false;
  int r = 0;
  for (int i = 0; i < 100000 && r == 0; i++) {
    r = gfx_init_step();
    if (!lost && mdl_count_loaded_packs() == 2) {
      device(1)->force_loss(1);
      lost = true;
    }
    mdl_loader_step();
  }
  ASSERT_EQ(r, 1);
  started_ = true;
  ASSERT_TRUE(lost);
  mdl_request_load(mdl_find_pack("TEST"));
  pump();
  gfx_add_frame_callback(draw_row);
  for (int f = 0; f < 4; f++) gfx_render_frame();
  ASSERT_EQ(device(1)->test_cooperative_level(), d3d_ok);
  const auto got0 = frame(0), got1 = front(1);
  gfx_remove_frame_callback(draw_row);
  gfx_shutdown();
  started_ = false;
  // The same set-up without a loss.
  ASSERT_TRUE(start_gl());
  frame();
  EXPECT_EQ(frame(0), got0);
  EXPECT_EQ(front(1), got1);
}

}  // namespace

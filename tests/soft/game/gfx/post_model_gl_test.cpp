// Effects and the sight window on GL with the kit's boot packs: atlas cells over a scene, a
// distortion quad bending it, and the shaded view through CMN's mask and reticle; PNGs of both.
#include "model_fixture.h"

#include "gfx/camera.h"
#include "gfx/fxbatch.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "platform/capture/capture.h"

#include <vector>

namespace {

class post_model_gl : public model_test {
protected:
  bool start_gl() {
    use_model_data("post");
    if (!start_models(false)) return false;
    gfx_select_screen(&g_gfx_device, 0);
    const pose p{{0, 0, 0}, {0, 0, 0}};
    gfx_set_camera_pose(&p, camera_of_screen(screen_id{0}));
    gfx_setup_screen_camera(camera_of_screen(screen_id{0}));
    g_gfx_device->begin_scene();
    return true;
  }
  void TearDown() override {
    if (g_gfx_device) g_gfx_device->end_scene();
    post_end_all_views();
    fxbatch_reset();
    model_test::TearDown();
  }
  // A left-to-right gradient over target t (red rises, blue falls).
  void background(int t) {
    d3d_device *d = g_gfx_device;
    d->set_render_target(gfx_get_target_surface(t), gfx_get_target_depth());
    d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer, 0xFF000000, 1.0f, 0);
    gfx_push_states();
    d->set_render_state(d3d_rs_lighting, 0);
    d->set_render_state(d3d_rs_zenable, 0);
    d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
    d->set_texture(0, nullptr);
    d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg2);
    d->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
    const gfx_tl_vertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF000080, 0, 0},
                                {-0.5f, 479.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
                                {639.5f, 479.5f, 0.5f, 1, 0xFFFF00FF, 0, 0},
                                {639.5f, -0.5f, 0.5f, 1, 0xFFFF0080, 0, 0}};
    d->set_vertex_shader(gfx_fvf_tl);
    d->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]);
    gfx_pop_states();
  }
  std::vector<uint32_t> target(int t) {
    std::vector<uint32_t> px;
    EXPECT_EQ(g_gfx_device->read_surface(gfx_get_target_surface(t), &px), d3d_ok);
    return px;
  }
  static uint32_t at(const std::vector<uint32_t> &px, int x, int y) { return px[static_cast<size_t>(y) * 1024 + x]; }
  static void save(const char *name, const std::vector<uint32_t> &px) {
    std::vector<uint8_t> rgba(640 * 480 * 4);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        const uint32_t c = at(px, x, y);
        uint8_t *o = &rgba[(static_cast<size_t>(y) * 640 + x) * 4];
        o[0] = (c >> 16) & 255;
        o[1] = (c >> 8) & 255;
        o[2] = c & 255;
        o[3] = 255;
      }
    cap_write_png(name, rgba.data(), 640, 480);
  }
};

// Where a world point lands in screen 0's picture.
void on_screen(const vec3 &p, int *x, int *y) { ASSERT_EQ(gfx_project_to_viewport(&p, x, y), 1); }

TEST_F(post_model_gl, atlas_cells_and_a_distortion_quad_over_a_scene) {
  ASSERT_TRUE(start_gl());
  ASSERT_NE(mdl_get_texture(mdl_lookup_model("CMN", "44_EFFE"), 0), nullptr);
  EXPECT_NE(mdl_get_texture(mdl_lookup_model("CMN", "44_FLASH2"), 0), nullptr);  // the particles' sprite
  background(1);  // the scene as drawn before the effects
  background(0);
  post_select_scene_target(0);  // so the distortion reads target 1
  fxbatch_reset();
  const vec3 left{-2, 1.2f, -10}, right{0.5f, 1.2f, -10}, low{-1, -1.5f, -10};
  fxbatch_billboard(&left, 0, 0.8f, 0.8f, 0xFFFFFFFF, 0x3D, d3d_blend_invsrcalpha);
  fxbatch_billboard(&right, 0, 0.8f, 0.8f, 0xFFFFFFFF, 0xA5, d3d_blend_invsrcalpha);
  fxbatch_refract_quad(&low, 0, 1, 1.5f, 0xFFFFFFFF, 0x3D, 30, 30, 30, 30);
  fxbatch_flush();
  const std::vector<uint32_t> got = target(0), scene = target(1);
  save("post_effects.png", got);
  int x = 0, y = 0;
  // Each billboard's centre shows its cell: red is the cell number, green 255 less it.
  on_screen(left, &x, &y);
  EXPECT_TRUE(near_rgb(at(got, x, y) & 0xFFFF00, 0x3DC200, 12)) << std::hex << at(got, x, y);
  on_screen(right, &x, &y);
  EXPECT_TRUE(near_rgb(at(got, x, y) & 0xFFFF00, 0xA55A00, 12)) << std::hex << at(got, x, y);
  // The distortion quad magnifies the scene about its centre: the centre stays, a point toward
  // its left edge shows what lies nearer the centre (a higher red on the gradient), and the
  // quad's alpha comes from the cell's spot.
  on_screen(low, &x, &y);
  EXPECT_NEAR(static_cast<int>((at(got, x, y) >> 16) & 255), static_cast<int>((at(scene, x, y) >> 16) & 255), 8);
  const vec3 edge{-2.2f, -1.5f, -10};
  int ex = 0, ey = 0;
  on_screen(edge, &ex, &ey);
  const int bent = static_cast<int>((at(got, ex, ey) >> 16) & 255), plain = static_cast<int>((at(scene, ex, ey) >> 16) & 255);
  EXPECT_GT(bent, plain + 2) << bent << " " << plain;
  // Away from the effects the scene is untouched.
  EXPECT_EQ(at(got, 20, 460), at(scene, 20, 460));
}

TEST_F(post_model_gl, the_sight_window_shows_the_view_in_the_mask_under_the_reticle) {
  ASSERT_TRUE(start_gl());
  screen_effect *v = post_create_view(3, nullptr, nullptr, nullptr);  // 256
  ASSERT_NE(v, nullptr);
  v->x = 320;
  v->y = 240;
  v->alignment = post_align_hcenter | post_align_vcenter;
  d3d_device *d = g_gfx_device;
  d->set_render_target(v->surface[0], nullptr);
  d->clear(0, nullptr, d3d_clear_target, 0xFF00C000, 1.0f, 0);
  background(0);
  post_draw_view_shaded(v);
  const std::vector<uint32_t> got = target(0);
  save("post_sight_window.png", got);
  // posto: colour lerp(view, reticle, reticle alpha), alpha the mask's; blended over the scene.
  EXPECT_TRUE(near_rgb(at(got, 320, 240), 0x00C000, 8)) << std::hex << at(got, 320, 240);
  EXPECT_GT((at(got, 400, 240) >> 16) & 255, 0xC0u) << std::hex << at(got, 400, 240);  // the ring at 20 of 64
  EXPECT_LT((at(got, 400, 240) >> 8) & 255, 0x40u);
  EXPECT_EQ((at(got, 320 + 124, 240 + 124) >> 8) & 255, 0u);  // outside the mask: the scene
}

}  // namespace

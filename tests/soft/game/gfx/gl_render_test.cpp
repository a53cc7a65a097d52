// The renderer on the GL backend (Mesa, headless): both screens through start-up into PNG
// captures, the mirrored final copy, a lit and fogged mesh, recovery from a lost device, debug
// primitives over a scene, and world points projected to the pixels where they are drawn.
#include "render_fixture.h"

#include "gfx/camera.h"
#include "gfx/dbgdraw.h"
#include "gfx/dev_mesh.h"
#include "gfx/render_state.h"
#include "gfx/xform.h"
#include "platform/capture/capture.h"

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct lit_vertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
};
constexpr uint32_t k_fvf_lit = d3d_fvf_xyz | d3d_fvf_normal | d3d_fvf_diffuse;

// A green square at (20..120, 20..120) of the scene image.
void draw_marker() {
  gfx_push_states();
  g_gfx_device->set_render_state(d3d_rs_lighting, 0);
  g_gfx_device->set_render_state(d3d_rs_zenable, 0);
  g_gfx_device->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  g_gfx_device->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg2);
  g_gfx_device->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  const gfx_tl_vertex v[4] = {{19.5f, 19.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
                              {119.5f, 19.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
                              {119.5f, 119.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
                              {19.5f, 119.5f, 0.5f, 1, 0xFF00FF00, 0, 0}};
  g_gfx_device->set_vertex_shader(gfx_fvf_tl);
  g_gfx_device->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof(gfx_tl_vertex));
  gfx_pop_states();
}

// A lit blue ground strip at y = 0 reaching 200 units ahead, in one-unit cells (fog is worked
// out per vertex).
void draw_ground() {
  static std::vector<lit_vertex> v;
  if (v.empty()) {
    const uint32_t blue = 0xFF0000FF;
    for (int z = 0; z < 200; z++)
      for (int x = -4; x < 4; x++) {
        const float x0 = static_cast<float>(x), x1 = x0 + 1, z0 = -static_cast<float>(z), z1 = z0 - 1;
        const lit_vertex q[6] = {{x0, 0, z0, 0, 1, 0, blue}, {x1, 0, z0, 0, 1, 0, blue}, {x1, 0, z1, 0, 1, 0, blue},
                                 {x0, 0, z0, 0, 1, 0, blue}, {x1, 0, z1, 0, 1, 0, blue}, {x0, 0, z1, 0, 1, 0, blue}};
        v.insert(v.end(), q, q + 6);
      }
  }
  gfx_push_states();
  gfx_set_cull_none();
  g_gfx_device->set_texture(0, nullptr);
  g_gfx_device->set_vertex_shader(k_fvf_lit);
  g_gfx_device->draw_primitive_up(d3d_pt_trianglelist, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(lit_vertex));
  gfx_pop_states();
}

void draw_debug_shapes() {
  gfx_push_states();
  gfx_set_cull_none();
  dev_draw_grid();
  const vec3 left{-2.5f, 0, 0}, right{2.5f, 0, 0};
  gfx_set_world_transform(nullptr, nullptr);
  dbgdraw_wire_box(0.8f, 0.8f, 0.8f, 255, 0, 0, 255);
  gfx_set_world_transform(&left, nullptr);
  dbgdraw_solid_ellipsoid(12, 12, 0.9f, 0.9f, 0.9f, 0, 255, 0, 255);
  gfx_set_world_transform(&right, nullptr);
  dbgdraw_wire_ellipsoid(12, 8, 0.9f, 0.9f, 0.9f, 0, 0, 255, 255);
  gfx_set_world_transform(nullptr, nullptr);
  dbgdraw_begin(d3d_pt_linelist);
  dbgdraw_color(255, 255, 0, 255);
  dbgdraw_vertex(-4, 1.6f, 0);
  dbgdraw_vertex(4, 1.6f, 0);
  dbgdraw_end();
  gfx_pop_states();
}

// A small cube (half-size 0.05) around g_marker_at, unlit red, in world space.
vec3 g_marker_at;
void draw_point_marker() {
  struct xyz_vertex {
    float x, y, z;
    uint32_t color;
  };
  const float h = 0.05f;
  const vec3 c = g_marker_at;
  xyz_vertex corner[8];
  for (int i = 0; i < 8; i++)
    corner[i] = {c.x + (i & 1 ? h : -h), c.y + (i & 2 ? h : -h), c.z + (i & 4 ? h : -h), 0xFFFF0000};
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  std::vector<xyz_vertex> tris;
  for (const auto &f : faces)
    for (int k : {0, 1, 2, 0, 2, 3}) tris.push_back(corner[f[k]]);
  gfx_push_states();
  gfx_set_cull_none();
  g_gfx_device->set_render_state(d3d_rs_lighting, 0);
  g_gfx_device->set_render_state(d3d_rs_fogenable, 0);
  g_gfx_device->set_texture(0, nullptr);
  g_gfx_device->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg2);
  g_gfx_device->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  g_gfx_device->set_vertex_shader(d3d_fvf_xyz | d3d_fvf_diffuse);
  g_gfx_device->draw_primitive_up(d3d_pt_trianglelist, static_cast<uint32_t>(tris.size() / 3), tris.data(),
                                  sizeof(xyz_vertex));
  gfx_pop_states();
}

class gl_render : public renderer_test {
protected:
  void SetUp() override {
    cap_dir = fs::current_path() / ("cap_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(cap_dir);
    fs::create_directories(cap_dir);
  }
  void TearDown() override {
    unsetenv("HB_CAPTURE");
    unsetenv("HB_CAPTURE_AT");
    renderer_test::TearDown();
  }
  void look_from(vec3 pos) {
    pose p{pos, {0, 0, 0}};
    gfx_set_camera_pose(&p, camera_id{0});
    gfx_set_camera_pose(&p, camera_id{8});
  }
  static int count(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1, uint32_t want, int tol = 40) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += near_rgb(rgb_at(px, x, y), want, tol) ? 1 : 0;
    return n;
  }
  fs::path cap_dir;
};

TEST_F(gl_render, both_screens_start_up_into_png_captures_with_screen_zero_mirrored) {
  setenv("HB_CAPTURE", cap_dir.c_str(), 1);
  setenv("HB_CAPTURE_AT", "0", 1);  // the window layer has not pumped: frame 0
  ASSERT_TRUE(start(false));
  ASSERT_EQ(gfx_get_display()->screens, 2);
  gfx_set_clear_color(0xFF203040);
  gfx_add_frame_callback(draw_marker);
  ASSERT_EQ(gfx_render_frame(), 1);
  for (int s = 0; s < 2; s++) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    const fs::path file = cap_dir / ("frame0_screen" + std::to_string(s) + ".png");
    ASSERT_EQ(cap_read_png(file.c_str(), &px, &w, &h), 0) << file;
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    EXPECT_TRUE(near_rgb(rgb_at(px, 320, 300), 0x203040)) << s;
    const int marker_x = s == 0 ? 640 - 70 : 70;  // screen 0 is seen through a mirror
    const int other_x = s == 0 ? 70 : 640 - 70;
    EXPECT_TRUE(near_rgb(rgb_at(px, marker_x, 70), 0x00FF00)) << s;
    EXPECT_TRUE(near_rgb(rgb_at(px, other_x, 70), 0x203040)) << s;
    EXPECT_TRUE(near_rgb(rgb_at(px, marker_x, 200), 0x203040)) << s;
  }
}

// The projection to screen pixels uses the view the frame draws with (a look-at whose up vector
// carries the roll), so a projected point lands where the point is drawn, under roll and under
// pitch, yaw and roll together.
TEST_F(gl_render, world_to_screen_lands_where_the_point_is_drawn) {
  ASSERT_TRUE(start(false));
  gfx_set_clear_color(0xFF000000);
  gfx_add_frame_callback(draw_point_marker);
  const bool mirrored = (gfx_get_display()->screen[0].final_copy_flags & 2) != 0;
  const struct {
    pose camera;
    vec3 point;
  } cases[] = {
      {{{0, 0, 0}, {0, 0, 0.3f}}, {-0.3f, 1.0f, -10}},            // roll alone
      {{{0, 0, 0}, {0, 0, -0.8f}}, {1.2f, -0.9f, -8}},            // the other way, further
      {{{0, 0, 0}, {0, 0, 1.5707964f}}, {0, 1.0f, -10}},          // a quarter turn
      {{{1, 2, 3}, {0.2f, -0.4f, 0.5f}}, {2.5f, 3.2f, -6}},       // pitch, yaw and roll
      {{{-2, 0.5f, 1}, {-0.3f, 0.7f, -1.1f}}, {-9, -1.5f, -4.5f}},
  };
  for (const auto &c : cases) {
    gfx_set_camera_pose(&c.camera, camera_id{0});
    g_marker_at = c.point;
    int x = -1, y = -1;
    ASSERT_EQ(gfx_world_to_screen(0, &c.point, &x, &y), 1) << c.point.x;
    ASSERT_GT(gfx_render_frame(), 0);
    const std::vector<uint8_t> px = front(0);
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = 0; py < 480; py++)
      for (int pxi = 0; pxi < 640; pxi++)
        if (near_rgb(rgb_at(px, pxi, py), 0xFF0000, 60)) {
          sx += mirrored ? 639 - pxi : pxi;
          sy += py;
          n++;
        }
    ASSERT_GT(n, 4) << "marker not drawn for the point " << c.point.x << "," << c.point.y;
    // Pixel centres: the drawn marker's centre is half a pixel past the projected position.
    EXPECT_NEAR(sx / n + 0.5, x, 1.5) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_NEAR(sy / n + 0.5, y, 1.5) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

TEST_F(gl_render, lit_ground_shows_the_fog_ramp) {
  ASSERT_TRUE(start(false));
  look_from({0, 1, 0});
  gfx_set_fog_params(0xFFFF0000, 5.0f, 60.0f, 0.0f, d3d_fog_linear);
  gfx_add_frame_callback(draw_ground);
  gfx_render_frame();
  const std::vector<uint8_t> px = front(1);
  cap_write_png((cap_dir / "fog.png").c_str(), px.data(), 640, 480);
  const uint32_t near_px = rgb_at(px, 320, 475), far_px = rgb_at(px, 320, 244);
  EXPECT_GT(near_px & 0xFF, 200u) << std::hex << near_px;          // lit blue close by
  EXPECT_LT((near_px >> 16) & 0xFF, 60u) << std::hex << near_px;
  EXPECT_GT((far_px >> 16) & 0xFF, 200u) << std::hex << far_px;    // fog red far away
  EXPECT_LT(far_px & 0xFF, 60u) << std::hex << far_px;
  // Red never falls toward the horizon, and the ramp passes through the middle values.
  int prev = -1, mid = 0;
  for (int y = 475; y >= 244; y--) {
    const int red = static_cast<int>((rgb_at(px, 320, y) >> 16) & 0xFF);
    EXPECT_GE(red + 3, prev) << y;
    prev = std::max(prev, red);
    mid += red > 80 && red < 180;
  }
  EXPECT_GT(mid, 3);
  // Without fog the far ground is blue as well.
  gfx_set_fog_enable(0);
  gfx_render_frame();
  const uint32_t plain = rgb_at(front(1), 320, 244);
  EXPECT_GT(plain & 0xFF, 200u) << std::hex << plain;
  EXPECT_LT((plain >> 16) & 0xFF, 60u) << std::hex << plain;
}

TEST_F(gl_render, a_device_lost_in_the_frame_loop_recovers_to_the_same_image) {
  ASSERT_TRUE(start(false));
  look_from({0, 1, 0});
  gfx_set_clear_color(0xFF102030);
  gfx_set_fog_params(0xFF808080, 5.0f, 80.0f, 0.0f, d3d_fog_linear);
  gfx_add_frame_callback(draw_ground);
  gfx_add_frame_callback(draw_marker);
  gfx_render_frame();
  gfx_render_frame();
  const std::vector<uint8_t> before0 = front(0), before1 = front(1);
  ASSERT_TRUE(near_rgb(rgb_at(before1, 70, 70), 0x00FF00));
  device(0)->force_loss(3);
  device(1)->force_loss(1);
  int frames = 0;
  while (frames < 10 && (device(0)->test_cooperative_level() != d3d_ok || device(1)->test_cooperative_level() != d3d_ok)) {
    gfx_render_frame();
    frames++;
  }
  ASSERT_LT(frames, 10);
  // Both screens have been rebuilt; the next frame draws what was drawn before the loss.
  gfx_render_frame();
  const std::vector<uint8_t> after0 = front(0), after1 = front(1);
  int differ = 0;
  for (size_t i = 0; i < before0.size(); i++) differ += before0[i] != after0[i] || before1[i] != after1[i];
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(gfx_get_fog()->color, 0xFF808080u);
}

TEST_F(gl_render, debug_lines_boxes_and_spheres_over_a_scene) {
  ASSERT_TRUE(start(false));
  look_from({0, 0.5f, 6});
  gfx_set_clear_color(0xFF000000);
  gfx_set_fog_enable(0);
  gfx_add_frame_callback(draw_debug_shapes);
  gfx_render_frame();
  const std::vector<uint8_t> px = front(1);
  ASSERT_EQ(cap_write_png((cap_dir / "debug.png").c_str(), px.data(), 640, 480), 0);
  std::vector<uint8_t> back;
  uint32_t w, h;
  ASSERT_EQ(cap_read_png((cap_dir / "debug.png").c_str(), &back, &w, &h), 0);
  ASSERT_EQ(back, px);
  // Wire box in the middle, solid green sphere left, blue wire sphere right, yellow line above.
  EXPECT_GT(count(px, 260, 180, 380, 320, 0xFF0000), 50);
  EXPECT_EQ(count(px, 300, 230, 340, 260, 0xFF0000), 0);  // a wire box is hollow
  EXPECT_GT(count(px, 60, 180, 230, 320, 0x00FF00), 2000);
  EXPECT_GT(count(px, 410, 180, 580, 320, 0x0000FF), 50);
  EXPECT_LT(count(px, 410, 180, 580, 320, 0x0000FF), 2000);
  EXPECT_GT(count(px, 100, 0, 540, 240, 0xFFFF00), 100);
  EXPECT_GT(count(px, 0, 300, 640, 480, 0x404040, 8), 100);  // the ground grid
}

}  // namespace

// The effects' GL gallery fixture (Mesa, headless) with the kit's packs: a ground grid under the
// game's two cameras; frames rendered with the camera hook applied, PNGs of both screens, each
// effect's projected region compared with the empty scene.
#pragma once
#include "model_fixture.h"

#include "effect/fx.h"
#include "game/campath.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/render_state.h"
#include "gfx/fxbatch.h"
#include "gfx/post.h"
#include "platform/capture/capture.h"
#include "platform/crt/rand.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gallery {

namespace fs = std::filesystem;


// The ground grid: lines every 2 units over y = 0, drawn through the batcher like the effects.
inline void draw_grid(display_object *) {
  for (int i = -20; i <= 20; i += 2) {
    const vec3 a{static_cast<float>(i), 0, 0}, b{static_cast<float>(i), 0, -60};
    const vec3 c{-20, 0, static_cast<float>(-3 * (i + 20) / 2)}, d{20, 0, static_cast<float>(-3 * (i + 20) / 2)};
    fxbatch_line(&a, &b, 0xFF306030, 0xFF306030, 6);
    fxbatch_line(&c, &d, 0xFF306030, 0xFF306030, 6);
  }
}

class effect_gl : public model_test {
protected:
  void SetUp() override {
    model_test::SetUp();
    cap_dir_ = fs::current_path() / "cap_effect_gl";
    fs::create_directories(cap_dir_);
    use_model_data("effects");
    ASSERT_TRUE(start_models(false));
    mdl_request_load(pack("GUNS"));
    ASSERT_EQ(mdl_load_pack_wait(pack("GUNS")), 1);
    mtx_init_dispatch();
    dlist_init();
    post_clear_afterimage();
    gfx_set_clear_color(0xFF101018);
    gfx_set_fog_enable(0);
    gfx_get_display()->screen[0].final_copy_flags = 0;  // both screens unmirrored
    // The game's cameras: screen 0 and screen 1 at the players' eye, a little apart.
    eye_[0] = {{-0.5f, 2, 0}, {0, 0, 0}};
    eye_[1] = {{0.5f, 2, 0}, {0, 0, 0}};
    place_cameras();
    display_object *grid = dlist_create_object(nullptr, nullptr, draw_grid);
    dlist_set_list(grid, 0x28100000);
    grid->flags &= ~dobj_frustum_test;
    crt_srand(5);
    render(0, nullptr);  // the first frame's afterimage
    render(1, &empty_);  // the empty scene (grid only)
  }
  void TearDown() override {
    dlist_init();
    model_test::TearDown();
  }
  void place_cameras() {
    for (int s = 0; s < 2; s++) gfx_set_camera_pose(&eye_[s], camera_of_screen(screen_id{s}));
  }
  // Renders n frames (the camera hook of the shake applied as the camera path would) and keeps
  // both screens of the last one.
  void render(int n, std::vector<std::vector<uint8_t>> *out, const char *name = nullptr) {
    for (int i = 0; i < n; i++) {
      pose turn{{0, 0, 0}, {0, 0, 0}};
      campath_run_fx_hook(0, &turn);
      for (int s = 0; s < 2; s++) {
        pose p = eye_[s];
        p.rot.x += turn.rot.x;
        p.rot.y += turn.rot.y;
        p.rot.z += turn.rot.z;
        gfx_set_camera_pose(&p, camera_of_screen(screen_id{s}));
      }
      gfx_render_frame();
    }
    if (!out) return;
    out->assign(2, {});
    for (int s = 0; s < 2; s++) {
      (*out)[static_cast<size_t>(s)] = front(s);
      if (name)
        cap_write_png((cap_dir_ / (std::string(name) + "_screen" + std::to_string(s) + ".png")).c_str(),
                      (*out)[static_cast<size_t>(s)].data(), 640, 480);
    }
  }
  // Pixels around a world point's place on screen s that differ from the empty scene.
  int changed(const std::vector<std::vector<uint8_t>> &shot, int s, const vec3 &p, int box = 14) {
    int x = 0, y = 0;
    if (gfx_world_to_screen(s == 0 ? 0 : 2, &p, &x, &y) != 1) return -1;
    int n = 0;
    for (int dy = -box; dy <= box; dy++)
      for (int dx = -box; dx <= box; dx++) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || px >= 640 || py < 0 || py >= 480) continue;
        n += !near_rgb(rgb_at(shot[static_cast<size_t>(s)], px, py), rgb_at(empty_[static_cast<size_t>(s)], px, py), 20);
      }
    return n;
  }
  // Each point's region differs from the empty scene on both screens.
  void expect_shown(const std::vector<std::vector<uint8_t>> &shot, const std::vector<vec3> &points) {
    for (const vec3 &p : points)
      for (int s = 0; s < 2; s++) EXPECT_GT(changed(shot, s, p), 0) << "screen " << s << " at " << p.x << "," << p.z;
  }
  static std::vector<vec3> row(int n, float z, float y = 0.5f, float spread = 1.6f) {
    std::vector<vec3> out;
    for (int i = 0; i < n; i++) out.push_back({(i - (n - 1) / 2.0f) * spread, y, z});
    return out;
  }
  fs::path cap_dir_;
  pose eye_[2];
  std::vector<std::vector<uint8_t>> empty_;
};

}  // namespace gallery
using gallery::effect_gl;

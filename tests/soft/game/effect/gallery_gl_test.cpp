// The effects on the GL backend (Mesa, headless) with the kit's packs: a ground grid under the
// game's two cameras, rows of every effect family, a shake and a kick; PNGs of both screens at
// chosen frames, each effect's projected region checked against the empty scene.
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

namespace {

namespace fs = std::filesystem;

// The ground grid: lines every 2 units over y = 0, drawn through the batcher like the effects.
void draw_grid(display_object *) {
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

TEST_F(effect_gl, RowsOfImpactsAndSurfaceHitsPerKind) {
  const std::vector<vec3> impacts = row(20, -24, 0.2f, 1.0f);
  for (int t = 0; t < 20; t++) fx_spawn_impact(impacts[t].x, impacts[t].y, impacts[t].z, t);
  const std::vector<vec3> kinds = row(26, -8, 1.0f, 0.28f);
  for (int k = 0; k < 26; k++) fx_spawn_surface_hit(kinds[k].x, kinds[k].y, kinds[k].z, static_cast<uint32_t>(k) | 0x10000);
  std::vector<std::vector<uint8_t>> shot;
  render(1, &shot, "impacts_surface_hits");
  expect_shown(shot, impacts);
  // The ground splashes of the dust bursts on screen 1 as well as screen 0.
  for (int t : {0, 1, 2, 4, 6, 7}) EXPECT_GT(changed(shot, 1, {impacts[t].x, 0.6f, impacts[t].z}), 0) << t;
  for (int k = 0; k < 26; k++) EXPECT_GT(changed(shot, 0, kinds[k], 6) + changed(shot, 1, kinds[k], 6), 0) << k;
  render(4, &shot, "impacts_later");
  expect_shown(shot, std::vector<vec3>(impacts.begin() + 8, impacts.begin() + 20));
}

TEST_F(effect_gl, DebrisAndPuffsInFlight) {
  const std::vector<vec3> pieces = row(10, -9, 1.5f, 0.8f);
  for (int t = 0; t < 10; t++)
    for (int k = 0; k < 4; k++) {
      const vec3 v{0, 0.01f, 0};
      fx_spawn_debris(pieces[t].x, pieces[t].y, pieces[t].z, &v, t >= 7 || t == 4 ? static_cast<int>(mdl_find_model("GUNS", "ZL_BP01")) : -1, t);
    }
  const std::vector<vec3> puffs = row(28, -14, 3.0f, 0.45f);
  for (int t = 0; t < 28; t++) fx_spawn_puff(puffs[t].x, puffs[t].y, puffs[t].z, 0, 0, 0, 2.0f, t | 0x10000);
  std::vector<std::vector<uint8_t>> shot;
  render(2, &shot, "debris_puffs");
  expect_shown(shot, puffs);
  int seen = 0;
  for (const vec3 &p : pieces) seen += changed(shot, 0, p, 20) > 0;
  EXPECT_GE(seen, 8);
}

TEST_F(effect_gl, FlashesByDayAndNightCasingsNearAndFarAndGunfire) {
  const vec3 dir{1, 0, 0};
  const std::vector<vec3> day = row(7, -6, 2.6f, 0.8f);
  for (int t = 0; t < 7; t++) fx_spawn_muzzle_flash(&day[t], &dir, t);
  const vec3 near_casing{-1.5f, 1.8f, -4}, far_casing{2, 2, -18};
  fx_spawn_casing(&near_casing, &dir, 0, 2);
  fx_spawn_casing(&far_casing, &dir, 0, 2);
  matrix44 joint{};
  for (int i = 0; i < 4; i++) joint.m[i][i] = 1;
  const std::vector<vec3> guns = row(8, -12, 0.8f, 1.4f);
  for (int t = 0; t < 8; t++) {
    joint.m[3][0] = guns[t].x;
    joint.m[3][1] = guns[t].y;
    joint.m[3][2] = guns[t].z;
    fx_spawn_gunfire(&joint, t, t);
  }
  std::vector<std::vector<uint8_t>> shot;
  render(1, &shot, "flashes_day_gunfire");
  expect_shown(shot, day);
  expect_shown(shot, guns);
  EXPECT_GT(changed(shot, 0, near_casing, 6), 0);
  // Night: the scene mode flag makes the flashes grey, larger and cell 28.
  post_set_scene_mode(1, 1);
  const std::vector<vec3> night = row(7, -6, 1.2f, 0.8f);
  for (int t = 0; t < 7; t++) fx_spawn_muzzle_flash(&night[t], &dir, t);
  render(1, &shot, "flashes_night");
  post_set_scene_mode(1, 0);
  expect_shown(shot, night);
}

TEST_F(effect_gl, AShakeTurnsTheViewAndAKickWidensItUnderTheAfterimage) {
  std::vector<std::vector<uint8_t>> still, shaken, kicked;
  render(1, &still);
  fx_shake_screen(nullptr, 3, 3.0f);
  render(2, &shaken, "shake");  // the hook set in one frame turns the next
  int moved = 0;
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) moved += !near_rgb(rgb_at(shaken[0], x, y), rgb_at(still[0], x, y), 20);
  EXPECT_GT(moved, 50);
  for (int i = 0; i < 60; i++) render(1, nullptr);
  camera cam;
  gfx_get_camera(&cam, camera_id{0});
  const float base = cam.fov;
  fx_spawn_fov_kick(15, 0);
  render(8, &kicked, "kick_afterimage");
  EXPECT_NE(post_get_afterimage_state(), 0);
  moved = 0;
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) moved += !near_rgb(rgb_at(kicked[1], x, y), rgb_at(still[1], x, y), 20);
  EXPECT_GT(moved, 50);
  render(40, &kicked);
  std::vector<std::vector<uint8_t>> after;
  render(2, &after, "kick_over");
  gfx_get_camera(&cam, camera_id{0});
  EXPECT_EQ(cam.fov, base);
  for (int s = 0; s < 2; s++) {
    int differ = 0;
    for (int y = 0; y < 480; y += 2)
      for (int x = 0; x < 640; x += 2)
        differ += !near_rgb(rgb_at(after[static_cast<size_t>(s)], x, y), rgb_at(still[static_cast<size_t>(s)], x, y), 4);
    EXPECT_EQ(differ, 0) << s;
  }
}

}  // namespace

// The stage's scene filter on the GL backend (Mesa, headless): a kit environment record applied as
// a stage applies it, then a wall filling both screens' views drawn through the draw lists. The
// edge filter the record sets must keep the scene across the whole width of both screens (its
// neighbour samples reach a texel or two aside, never past the scene's 640 x 480 picture) and
// leave a flat wall's colour alone. PNGs of both screens are kept.
#include "dlist_fixture.h"

#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "platform/capture/capture.h"
#include "stage/stage_info.h"
#include "tools/datakit/stage_kit.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWall = 0x50A070;

// A flat square of side 2 x scale in the object's xy plane, unlit and unfogged.
void draw_wall(display_object *o) {
  dlist_draw_model(o);
  struct vertex {
    float x, y, z;
    uint32_t color;
  };
  const float h = o->scale.x;
  const uint32_t c = 0xFF000000 | kWall;
  const vertex v[4] = {{-h, -h, 0, c}, {h, -h, 0, c}, {h, h, 0, c}, {-h, h, 0, c}};
  d3d_device *d = g_gfx_device;
  gfx_push_states();
  d->set_render_state(d3d_rs_lighting, 0);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  d->set_render_state(d3d_rs_fogenable, 0);
  d->set_texture(0, nullptr);
  d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg2);
  d->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  d->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_selectarg2);
  d->set_texture_stage_state(0, d3d_tss_alphaarg2, d3d_ta_diffuse);
  d->set_vertex_shader(d3d_fvf_xyz | d3d_fvf_diffuse);
  d->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]);
  gfx_pop_states();
}

class scene_filter_gl : public renderer_test {
 protected:
  void SetUp() override {
    mtx_init_dispatch();
    ASSERT_TRUE(start(false));
    dlist_init();
    post_clear_afterimage();
    const pose p{{0, 0, 0}, {0, 0, 0}};
    gfx_set_camera_pose(&p, camera_id{0});
    gfx_set_camera_pose(&p, camera_id{8});
  }
  void TearDown() override {
    dlist_init();
    renderer_test::TearDown();
  }
};

TEST_F(scene_filter_gl, the_stage_edge_filter_keeps_the_scene_across_both_screens) {
  const fs::path dir = fs::current_path() / "cap_scene_filter_gl";
  fs::create_directories(dir);
  display_object *wall = dlist_create_object(nullptr, nullptr, draw_wall);
  ASSERT_NE(wall, nullptr);
  wall->position = {0, 0, -10};
  wall->scale = {40, 40, 40};
  wall->flags &= ~dobj_frustum_test;
  dlist_set_list(wall, 0x98000000);
  dlist_update();
  // Stages whose first light mode takes the edge filter.
  for (const char *key : {"S2", "S12", "S15"}) {
    SCOPED_TRACE(key);
    std::vector<kit_env> records;
    for (int i = 0; i < 8; ++i) records.push_back(kit_stage_env(key, i));
    const std::vector<uint8_t> file = kit_env_file(records);
    stage_env e[8];
    ASSERT_EQ(stage_env_parse(file.data(), file.size(), e), 1);
    stage_env_apply(std::stoi(key + 1) - 1, 0, &e[0]);
    ASSERT_EQ(shader_get_filter_slot(0)->type, 11);
    gfx_set_fog_enable(0);
    gfx_render_frame();
    for (int s = 0; s < 2; ++s) {
      const std::vector<uint8_t> px = front(s);
      cap_write_png((dir / (std::string(key) + "_screen" + std::to_string(s) + ".png")).c_str(), px.data(), 640, 480);
      for (int x : {8, 200, 383, 384, 420, 520, 630})
        for (int y : {40, 240, 440})
          EXPECT_TRUE(near_rgb(rgb_at(px, x, y), kWall, 24))
              << "screen " << s << " at " << x << "," << y << ": " << std::hex << rgb_at(px, x, y);
    }
  }
}

}  // namespace

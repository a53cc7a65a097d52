// Draw lists on the GL backend (Mesa, headless), read back and written as PNG: opaque objects,
// translucent panels blended far to near, billboards on both screens, particles, a level-of-detail
// switch and a culled object, and a wall across both screens under a stage's scene filter. Each object draws a flat square through the standard callbacks'
// world matrix (the model draw itself draws nothing until models are loaded).
#include "dlist_fixture.h"

#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "platform/capture/capture.h"
#include "stage/stage_info.h"
#include "tools/datakit/stage_kit.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct color_vertex {
  float x, y, z;
  uint32_t color;
};

uint32_t lod_color(model_handle m) {
  switch (m) {
    case 10: return 0xFFFF0000;
    case 11: return 0xFF00FF00;
    case 12: return 0xFF0000FF;
    default: return 0xFFFFFFFF;
  }
}

// A square (side 2, times the scale) in the object's xy plane through the world matrix that the standard callback
// (frame 0: model, 1: billboard) set.
void draw_square(display_object *o) {
  if (o->frame == 1) dlist_draw_billboard(o);
  else dlist_draw_model(o);
  const uint32_t c = o->lod_count > 1 ? lod_color(o->model) : o->color;
  const float h = o->frame == 1 ? 1 : o->scale.x;  // the billboard's matrix carries its scale
  const color_vertex v[4] = {{-h, -h, 0, c}, {h, -h, 0, c}, {h, h, 0, c}, {-h, h, 0, c}};
  d3d_device *d = g_gfx_device;
  gfx_push_states();
  d->set_render_state(d3d_rs_lighting, 0);
  d->set_render_state(d3d_rs_cullmode, d3d_cull_none);
  d->set_render_state(d3d_rs_fogenable, 0);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  d->set_render_state(d3d_rs_destblend, d3d_blend_invsrcalpha);
  d->set_texture(0, nullptr);
  d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_selectarg2);
  d->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  d->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_selectarg2);
  d->set_texture_stage_state(0, d3d_tss_alphaarg2, d3d_ta_diffuse);
  d->set_vertex_shader(d3d_fvf_xyz | d3d_fvf_diffuse);
  d->draw_primitive_up(d3d_pt_trianglefan, 2, v, sizeof v[0]);
  gfx_pop_states();
}

class dlist_gl : public renderer_test {
protected:
  void SetUp() override {
    mtx_init_dispatch();
    cap_dir = fs::current_path() / "cap_dlist_gl";
    fs::create_directories(cap_dir);
    ASSERT_TRUE(start(false));
    dlist_init();
    post_clear_afterimage();  // the start's one-frame afterimage is the filters' own test
    gfx_set_clear_color(0xFF000000);
    gfx_set_fog_enable(0);
    const pose p{{0, 0, 0}, {0, 0, 0}};
    gfx_set_camera_pose(&p, camera_id{0});
    gfx_set_camera_pose(&p, camera_id{8});
  }
  void TearDown() override {
    dlist_init();
    renderer_test::TearDown();
  }
  static display_object *square(uint32_t list, vec3 at, uint32_t color, float size = 1) {
    display_object *o = dlist_create_object(nullptr, nullptr, draw_square);
    o->position = at;
    o->color = color;
    o->scale = {size, size, size};
    dlist_set_list(o, list);
    return o;
  }
  // Pixel of a point seen from the origin looking down -z on screen 1 (40 degrees high, 4:3).
  static void project(vec3 p, int *x, int *y) {
    const float t = std::tan(0.69813174f / 2);
    *x = static_cast<int>(320 + (p.x / -p.z) / (t * 1.3333334f) * 320);
    *y = static_cast<int>(240 - (p.y / -p.z) / t * 240);
  }
  std::vector<uint8_t> frame(const char *name) {
    gfx_render_frame();
    std::vector<uint8_t> px = front(1);
    cap_write_png((cap_dir / (std::string(name) + "_screen1.png")).c_str(), px.data(), 640, 480);
    std::vector<uint8_t> px0 = front(0);
    cap_write_png((cap_dir / (std::string(name) + "_screen0.png")).c_str(), px0.data(), 640, 480);
    screen0 = px0;
    return px;
  }
  uint32_t at(const std::vector<uint8_t> &px, vec3 p) {
    int x, y;
    project(p, &x, &y);
    return rgb_at(px, x, y);
  }
  fs::path cap_dir;
  std::vector<uint8_t> screen0;
};

TEST_F(dlist_gl, opaque_translucent_billboard_and_particles) {
  square(0x98000000, {-3, 1.5f, -10}, 0xFFFF0000);  // opaque red
  // Two half-transparent panels overlapping, the near one linked first: the sort draws far to near.
  square(0x28100000, {0.4f, -1.5f, -8}, 0x800000FF);   // near blue
  square(0x28100000, {-0.4f, -1.5f, -12}, 0x80FF0000);  // far red
  display_object *bb = square(0x98000000, {3, 1.5f, -10}, 0xFF00FF00);
  bb->frame = 1;
  bb->rotation = {0, 1.5f, 0};  // edge-on as a model, square-on as a billboard
  for (int i = 0; i < 4; i++) {
    particle *p = dlist_create_particle(nullptr, [](particle *) { return 0; }, nullptr);
    p->position = {-1.5f + 0.1f * static_cast<float>(i), -2, -6};
    p->alpha = 0xFF;
    p->red = p->green = 0xFF;
    p->blue = 0;
  }
  dlist_update_particles();
  const std::vector<uint8_t> px = frame("scene");
  EXPECT_TRUE(near_rgb(at(px, {-3, 1.5f, -10}), 0xFF0000)) << std::hex << at(px, {-3, 1.5f, -10});
  EXPECT_TRUE(near_rgb(at(px, {0, 0, -100}), 0x000000));
  // Overlap: far red half over black, then near blue half over that.
  EXPECT_TRUE(near_rgb(at(px, {0, -1.5f, -9.5f}), 0x400080, 12)) << std::hex << at(px, {0, -1.5f, -9.5f});
  // Only the far panel: half red.
  EXPECT_TRUE(near_rgb(at(px, {-1.2f, -1.8f, -12}), 0x800000, 12)) << std::hex << at(px, {-1.2f, -1.8f, -12});
  // The billboard faces the camera on both screens (screen 0 shows its image mirrored).
  EXPECT_TRUE(near_rgb(at(px, {3.8f, 1.5f, -10}), 0x00FF00)) << std::hex << at(px, {3.8f, 1.5f, -10});
  int x, y;
  project({3.8f, 1.5f, -10}, &x, &y);
  EXPECT_TRUE(near_rgb(rgb_at(screen0, 639 - x, y), 0x00FF00)) << std::hex << rgb_at(screen0, 639 - x, y);
  // Particles: additive yellow points.
  project({-1.35f, -2, -6}, &x, &y);
  int yellow = 0;
  for (int dy = -4; dy <= 4; dy++)
    for (int dx = -10; dx <= 10; dx++) yellow += near_rgb(rgb_at(px, x + dx, y + dy), 0xFFFF00, 60) ? 1 : 0;
  EXPECT_GT(yellow, 10);
}

TEST_F(dlist_gl, a_level_of_detail_switch_and_a_culled_object) {
  dlist_set_lod_distances(5, 15, 30);
  display_object *lod = square(0x98000000, {0, 0, -10}, 0);
  lod->lod_count = 3;
  for (int e = 0; e < 3; e++) lod->lod[e].model = 10 + e;
  // Centred just outside the left plane, its square reaches into view unless it is culled.
  display_object *edge = square(0x98000000, {-6.5f, 0, -10}, 0xFFFFFFFF, 3);
  dlist_update();
  std::vector<uint8_t> px = frame("lod_near");
  EXPECT_TRUE(near_rgb(at(px, {0, 0, -10}), 0x00FF00)) << std::hex << at(px, {0, 0, -10});
  EXPECT_TRUE(near_rgb(at(px, {-4.2f, 0, -10}), 0x000000)) << std::hex << at(px, {-4.2f, 0, -10});
  lod->position = {0, 0, -20};
  edge->bias = 3;  // its radius: now in view
  dlist_update();
  px = frame("lod_far");
  EXPECT_TRUE(near_rgb(at(px, {0, 0, -20}), 0x0000FF)) << std::hex << at(px, {0, 0, -20});
  EXPECT_TRUE(near_rgb(at(px, {-4.2f, 0, -10}), 0xFFFFFF)) << std::hex << at(px, {-4.2f, 0, -10});
}

// A kit environment record applied as a stage applies it sets the edge filter on the scene: its
// neighbour samples reach a texel or two aside, never past the scene's 640 x 480 picture, so a flat
// wall filling both views keeps its colour across the whole width of both screens.
TEST_F(dlist_gl, a_stage_scene_filter_keeps_the_scene_across_both_screens) {
  constexpr uint32_t wall = 0x50A070;
  display_object *o = square(0x98000000, {0, 0, -10}, 0xFF000000 | wall, 40);
  o->flags &= ~dobj_frustum_test;
  dlist_update();
  for (const char *key : {"S2", "S12", "S15"}) {  // stages whose first light mode takes the edge filter
    SCOPED_TRACE(key);
    std::vector<kit_env> records;
    for (int i = 0; i < 8; ++i) records.push_back(kit_stage_env(key, i));
    const std::vector<uint8_t> file = kit_env_file(records);
    stage_env e[8];
    ASSERT_EQ(stage_env_parse(file.data(), file.size(), e), 1);
    stage_env_apply(std::stoi(key + 1) - 1, 0, &e[0]);
    ASSERT_EQ(shader_get_filter_slot(0)->type, 11);
    gfx_set_fog_enable(0);
    const std::vector<uint8_t> one = frame((std::string("stage_filter_") + key).c_str());
    for (int s = 0; s < 2; ++s)
      for (int x : {8, 200, 383, 384, 420, 520, 630})
        for (int y : {40, 240, 440}) {
          const uint32_t got = rgb_at(s ? one : screen0, x, y);
          EXPECT_TRUE(near_rgb(got, wall, 24)) << "screen " << s << " at " << x << "," << y << ": " << std::hex << got;
        }
  }
}

}  // namespace

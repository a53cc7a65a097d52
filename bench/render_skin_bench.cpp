// Skinned against rigid characters in one run: per screen 64 meshes of 1,500 vertices, drawn
// skinned through technique 9 with a 20-bone palette set per draw, or rigid through the
// fixed-function pipeline with lighting. Reports both frame times, their ratio and the share of
// the 33.3 ms frame.
#include "core/ini.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "platform/d3d/direct3d.h"
#include "tools/datakit/shader_textures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int k_meshes = 64, k_bones = 20, k_segments = 25, k_rings = 10;

using skin_vertex = shader_skin_vertex;
struct rigid_vertex {  // XYZ | NORMAL | DIFFUSE | TEX1
  float p[3], n[3];
  uint32_t color;
  float t[2];
};
constexpr uint32_t k_rigid_fvf = d3d_fvf_xyz | d3d_fvf_normal | d3d_fvf_diffuse | 0x100;

struct mesh_buffers {
  d3d_vertex_buffer *skin = nullptr, *rigid = nullptr;
};
mesh_buffers g_buffers[gfx_max_screens];
bool g_skinned = false;
matrix44 g_palette[k_bones];

// A tube of 25 x 10 quads (1,500 vertices), each ring on two of the 20 bones.
void build(d3d_device *dev, mesh_buffers &b) {
  std::vector<skin_vertex> s;
  std::vector<rigid_vertex> r;
  for (int ring = 0; ring < k_rings; ring++)
    for (int seg = 0; seg < k_segments; seg++) {
      auto vert = [&](int sg, int rg) {
        const float a = 6.2831853f * sg / k_segments, y = 0.2f * rg, h = (float)rg / k_rings;
        const uint32_t b0 = (uint32_t)(2 * rg) % k_bones, b1 = (b0 + 1) % k_bones, b2 = (b0 + 2) % k_bones;
        s.push_back({{0.4f * std::cos(a), y, 0.4f * std::sin(a)}, {1 - h, h * 0.5f, 0}, b0 | b1 << 8 | b2 << 16,
                     {std::cos(a), 0, std::sin(a)}, 0xFFFFFFFF, {(float)sg / k_segments, h}, {0, 0}});
        r.push_back({{0.4f * std::cos(a), y, 0.4f * std::sin(a)}, {std::cos(a), 0, std::sin(a)}, 0xFFFFFFFF,
                     {(float)sg / k_segments, h}});
      };
      const int q[6][2] = {{seg, ring}, {seg + 1, ring}, {seg + 1, ring + 1}, {seg, ring}, {seg + 1, ring + 1}, {seg, ring + 1}};
      for (auto &c : q) vert(c[0], c[1]);
    }
  auto fill = [&](const void *data, uint32_t bytes, uint32_t fvf, d3d_vertex_buffer **out) {
    dev->create_vertex_buffer(bytes, d3d_usage_writeonly, fvf, d3d_pool_managed, out);
    void *p = nullptr;
    (*out)->lock(0, bytes, &p, 0);
    std::memcpy(p, data, bytes);
    (*out)->unlock();
  };
  fill(s.data(), (uint32_t)(s.size() * sizeof s[0]), 0, &b.skin);
  fill(r.data(), (uint32_t)(r.size() * sizeof r[0]), k_rigid_fvf, &b.rigid);
}

void draw_meshes() {
  d3d_device *dev = g_gfx_device;
  mesh_buffers &b = g_buffers[gfx_get_current_screen()];
  if (!b.skin) build(dev, b);
  const uint32_t triangles = k_segments * k_rings * 2;
  gfx_push_states();
  gfx_set_cull_none();
  for (int i = 0; i < k_meshes; i++) {
    matrix44 world{};
    for (int k = 0; k < 4; k++) world.m[k][k] = 1;
    world.m[3][0] = (float)(i % 8) - 3.5f;
    world.m[3][1] = -1;
    world.m[3][2] = -6.0f - (float)(i / 8);
    if (g_skinned) {
      shader_set_world(&world);
      g_palette[i % k_bones].m[3][1] = 0.01f * (float)i;  // the palette changes per draw
      shader_set_bones(g_palette, k_bones);
      shader_apply_technique(shader_tech_os3normal_a);
      dev->set_stream_source(0, b.skin, sizeof(skin_vertex));
    } else {
      d3d_matrix w;
      std::memcpy(w.m, world.m, sizeof w.m);
      dev->set_transform(d3d_ts_world, w);
      dev->set_vertex_shader(k_rigid_fvf);
      dev->set_stream_source(0, b.rigid, sizeof(rigid_vertex));
    }
    dev->draw_primitive(d3d_pt_trianglelist, 0, triangles);
  }
  shader_clear_ps();
  dev->set_vertex_shader(k_rigid_fvf);
  dev->set_stream_source(0, nullptr, 0);
  gfx_pop_states();
}

void BM_skinned_against_rigid_frame_gl(benchmark::State &state) {
  namespace fs = std::filesystem;
  const fs::path data = fs::temp_directory_path() / "bench_render_shader_data";
  if (dk_write_shader_textures(data / "shader") != 0) {
    state.SkipWithError("cannot write the shader textures");
    return;
  }
  setenv("HB_DESIGN_LOCAL_DIR", data.c_str(), 1);
  const char ini[] = "NR_SCREEN 2\nDEVELOP_MODE 1\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  sys_read_develop_mode();
  d3d_set_object_factory(nullptr);
  int r = 0;
  for (int i = 0; i < 10 && r == 0; i++) r = gfx_init_step();
  if (r != 1 || !shader_technique_usable(shader_tech_os3normal_a)) {
    state.SkipWithError("renderer or technique 9 not available");
    return;
  }
  for (auto &m : g_palette) {
    m = matrix44{};
    for (int k = 0; k < 4; k++) m.m[k][k] = 1;
  }
  gfx_add_light(0xFFFFFFFF, 0, 0xFF404040, vec3{-0.3f, -1, -0.5f});
  gfx_add_frame_callback(draw_meshes);
  for (int mode = 0; mode < 2; mode++) {  // warm up both paths
    g_skinned = mode == 1;
    gfx_render_frame();
  }
  double rigid = 0, skinned = 0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    for (int mode = 0; mode < 2; mode++) {
      g_skinned = mode == 1;
      const auto t0 = clock::now();
      benchmark::DoNotOptimize(gfx_render_frame());
      const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
      (mode ? skinned : rigid) += ms;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rigid_ms"] = rigid / n;
  state.counters["skinned_ms"] = skinned / n;
  state.counters["ratio"] = rigid > 0 ? skinned / rigid : 0;
  state.counters["skinned_of_frame"] = skinned / n / 33.3;
  gfx_clear_frame_callbacks();
  for (auto &b : g_buffers) {
    if (b.skin) b.skin->release();
    if (b.rigid) b.rigid->release();
    b = mesh_buffers{};
  }
  gfx_shutdown();
  unsetenv("HB_DESIGN_LOCAL_DIR");
  ini_load_text("", 0);
  sys_read_develop_mode();
}

BENCHMARK(BM_skinned_against_rigid_frame_gl)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

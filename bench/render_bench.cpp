// One rendered frame on two screens, with a lit ground and debug primitives drawn in it.
#include "core/ini.h"
#include "gfx/dbgdraw.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "platform/d3d/direct3d.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct lit_vertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
};

void draw_scene() {
  static std::vector<lit_vertex> v;
  if (v.empty())
    for (int z = 0; z < 100; z++)
      for (int x = -10; x < 10; x++) {
        const float x0 = static_cast<float>(x), x1 = x0 + 1, z0 = -static_cast<float>(z), z1 = z0 - 1;
        const lit_vertex q[6] = {{x0, -1, z0, 0, 1, 0, 0xFF4080C0}, {x1, -1, z0, 0, 1, 0, 0xFF4080C0},
                                 {x1, -1, z1, 0, 1, 0, 0xFF4080C0}, {x0, -1, z0, 0, 1, 0, 0xFF4080C0},
                                 {x1, -1, z1, 0, 1, 0, 0xFF4080C0}, {x0, -1, z1, 0, 1, 0, 0xFF4080C0}};
        v.insert(v.end(), q, q + 6);
      }
  gfx_push_states();
  gfx_set_cull_none();
  g_gfx_device->set_vertex_shader(d3d_fvf_xyz | d3d_fvf_normal | d3d_fvf_diffuse);
  g_gfx_device->draw_primitive_up(d3d_pt_trianglelist, static_cast<uint32_t>(v.size() / 3), v.data(),
                                  sizeof(lit_vertex));
  dbgdraw_wire_ellipsoid(16, 12, 1, 1, 1, 255, 0, 0, 255);
  gfx_pop_states();
}

d3d_object *recording_object() { return d3d_create_recording_object(2, d3d_default_caps()); }

void run(benchmark::State &state, bool recording) {
  const char ini[] = "NR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  d3d_set_object_factory(recording ? recording_object : nullptr);
  int r = 0;
  for (int i = 0; i < 10 && r == 0; i++) r = gfx_init_step();
  if (r != 1) {
    state.SkipWithError("renderer did not start");
    return;
  }
  gfx_set_fog_params(0xFF808080, 5, 80, 0, d3d_fog_linear);
  gfx_add_frame_callback(draw_scene);
  for (auto _ : state) benchmark::DoNotOptimize(gfx_render_frame());
  gfx_clear_frame_callbacks();
  gfx_shutdown();
  d3d_set_object_factory(nullptr);
}

void BM_frame_two_screens_recording(benchmark::State &state) { run(state, true); }
void BM_frame_two_screens_gl(benchmark::State &state) { run(state, false); }

BENCHMARK(BM_frame_two_screens_recording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_two_screens_gl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

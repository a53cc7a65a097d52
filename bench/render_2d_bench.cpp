// A frame on two screens with the 2D queue full (4000 vertices in 127 batches) and 1200 glyphs per
// screen, beside the same frame with nothing queued; recording devices and GL.
#include "core/ini.h"
#include "gfx/display.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "platform/d3d/direct3d.h"
#include "tools/datakit/font_texture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

d3d_object *recording_2d() { return d3d_create_recording_object(2, d3d_default_caps()); }

// The renderer with the font texture in a data folder of the bench's own.
bool start_2d(bool recording) {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = std::filesystem::current_path() / "bench_text_data";
    dk_image img;
    if (dk_font_texture(&img)) dk_write_dds(d / "shader" / text_font_file, img, dk_dds_format::a8r8g8b8);
    return d;
  }();
  setenv("HB_DESIGN_LOCAL_DIR", dir.c_str(), 1);
  const std::string ini = "NR_SCREEN 2\nDEVELOP_MODE 1\n";
  ini_load_text(ini.c_str(), static_cast<int>(ini.size()));
  sys_read_develop_mode();
  d3d_set_object_factory(recording ? recording_2d : nullptr);
  int r = 0;
  for (int i = 0; i < 10 && r == 0; i++) r = gfx_init_step();
  return r == 1;
}

// 127 batches over the three layers and both screens, 4000 vertices; 1200 glyphs on each screen.
void queue_full_load() {
  for (int b = 0; b < prim2d_max_batches; b++) {
    prim2d_begin_batch(nullptr, b % 3, d3d_pt_trianglelist, (b & 1) ? 6 : 2);
    const int n = b < prim2d_max_batches - 1 ? 30 : prim2d_max_vertices - 30 * (prim2d_max_batches - 1);
    const float x = static_cast<float>((b * 37) % 1200), y = static_cast<float>((b * 53) % 440);
    prim2d_set_color(0x80FFFFFF - static_cast<uint32_t>(b));
    for (int i = 0; i < n; i++) prim2d_vertex(x + static_cast<float>(i % 3) * 12, y + static_cast<float>(i % 2) * 12);
    prim2d_end_batch();
  }
  for (int row = 0; row < 30; row++) {
    text_print_at(0, 0, 0xFFFFFFFF, 0, row * 16, "%s", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    text_print_at(0, 0, 0xFFFFFF00, 640, row * 16, "%s", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  }
}

void run_2d(benchmark::State &state, bool recording, bool full) {
  if (!start_2d(recording)) {
    state.SkipWithError("renderer did not start");
    return;
  }
  for (auto _ : state) {
    if (full) queue_full_load();
    benchmark::DoNotOptimize(gfx_render_frame());
  }
  gfx_shutdown();
  d3d_set_object_factory(nullptr);
}

void BM_frame_2d_empty_recording(benchmark::State &state) { run_2d(state, true, false); }
void BM_frame_2d_full_recording(benchmark::State &state) { run_2d(state, true, true); }
void BM_frame_2d_empty_gl(benchmark::State &state) { run_2d(state, false, false); }
void BM_frame_2d_full_gl(benchmark::State &state) { run_2d(state, false, true); }

BENCHMARK(BM_frame_2d_empty_recording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_2d_full_recording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_2d_empty_gl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frame_2d_full_gl)->Unit(benchmark::kMillisecond);

}  // namespace

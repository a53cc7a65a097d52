// Post-processing on GL (Mesa, headless), both screens: a frame whose scene runs slot 0 at type 11,
// with a filtered 256 view, the afterimage and frame filter 11, beside the same frame with every
// slot copying; and a full effect list (24,574 vertices in 511 batches) flushed beside the same
// vertices in one batch.
#include "core/ini.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/math.h"
#include "gfx/post.h"
#include "gfx/shader.h"
#include "platform/d3d/direct3d.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void draw_nothing(display_object *) {}

bool start() {
  const char ini[] = "NR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  d3d_set_object_factory(nullptr);
  mtx_init_dispatch();
  int r = 0;
  for (int i = 0; i < 20 && r == 0; i++) r = gfx_init_step();
  if (r != 1) return false;
  dlist_init();
  display_object *o = dlist_create_object(nullptr, nullptr, draw_nothing);
  if (!o) return false;
  o->flags |= dobj_visible_s0 | dobj_visible_s1;
  dlist_set_list(o, 0x98000000);
  return true;
}
void stop() {
  post_end_all_views();
  dlist_init();
  gfx_shutdown();
}

// filtered: slot 0 and the view at type 11 and frame filter 11; else every slot copies (type 23).
void BM_post_frame(benchmark::State &state) {
  const bool filtered = state.range(0) != 0;
  if (!start()) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const int type = filtered ? 11 : 23;
  shader_set_filter_type(0, type, nullptr);
  shader_set_filter_type(6, type, nullptr);
  screen_effect *v = post_create_view(3, nullptr, nullptr, nullptr);
  if (v) v->x = 100;
  for (auto _ : state) {
    post_set_afterimage(0x80);
    gfx_request_frame_filter(type, 0);
    benchmark::DoNotOptimize(gfx_render_frame());
  }
  shader_set_filter_type(0, 0, nullptr);
  shader_set_filter_type(6, 0, nullptr);
  stop();
}
BENCHMARK(BM_post_frame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// batches: 511 (alternating blends) or 1 (one blend).
void BM_fxbatch_flush(benchmark::State &state) {
  const bool many = state.range(0) != 0;
  if (!start()) {
    state.SkipWithError("renderer did not start");
    return;
  }
  d3d_device *d = nullptr;
  gfx_select_screen(&d, 0);
  g_gfx_device = d;
  fxbatch_reset();
  const vec3 a{0, 0, -5}, b{1, 1, -5}, c{1, 0, -5};
  // 510 small batches of 3 vertices, then the rest in the last one.
  int n = 0;
  for (int i = 0; i < 510 && many; i++, n += 3) {
    fxbatch_begin(2 + (i & 1), d3d_pt_trianglelist);
    fxbatch_vertex(&a, nullptr, 0x80FFFFFF);
    fxbatch_vertex(&b, nullptr, 0x80FFFFFF);
    fxbatch_vertex(&c, nullptr, 0x80FFFFFF);
    fxbatch_end();
  }
  fxbatch_begin(6, d3d_pt_trianglelist);
  while (fxbatch_vertex_count() < 24573) {
    fxbatch_vertex(&a, nullptr, 0x80FFFFFF);
    fxbatch_vertex(&b, nullptr, 0x80FFFFFF);
    fxbatch_vertex(&c, nullptr, 0x80FFFFFF);
  }
  fxbatch_end();
  state.counters["batches"] = fxbatch_batch_count();
  state.counters["vertices"] = fxbatch_vertex_count();
  d->set_render_target(gfx_get_target_surface(0), gfx_get_target_depth());
  d->begin_scene();
  for (auto _ : state) {
    fxbatch_flush();
    std::vector<uint32_t> px;
    d->read_surface(gfx_get_target_surface(4), &px);  // waits for the draws
  }
  d->end_scene();
  fxbatch_reset();
  stop();
}
BENCHMARK(BM_fxbatch_flush)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

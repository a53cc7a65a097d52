// The actor pass at full load: 128 actors with display objects (a third riding leaders, the rest
// soldiers and vehicles with posed bases), the first 100 (the model-object pool) carrying the
// kit's figure "man1" or vehicle "car1", through actor_frame for 300 frames; the counter
// budget_pct is the mean frame's share of the 33.3 ms frame.
#include "game/play_links.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/object.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "tests/soft/game/stage/kit_types.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void fill_pool() {
  dlist_init();
  actor_reset_all();
  load_reset_objects();
  player_set_count_playing(2);
  for (int i = 0; i < actor_count; ++i) {
    actor *a = actor_alloc();
    a->used = 1;
    const bool vehicle = i % 3 == 0;
    a->category = vehicle ? cat_eo : cat_er;
    a->placement.category = a->category;
    a->placement.act_no = vehicle ? 0 : static_cast<uint8_t>(i % 60);
    a->placement.ground_flag = 1;
    a->hit_points = 3;
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->base = pose{{static_cast<float>(i), 0, static_cast<float>(-i)}, {0, static_cast<float>(i * 7), 0}};
    a->local_offset = vec3{0, 0.5f, 0};
    a->model = obj_create_by_type(vehicle ? "car1" : "man1");  // null once the pool is used up
    actor_kind_install(a, a->placement.act_no);
    if (i % 3 == 2) actor_attach(a, actor_get(i - 2));
  }
}

void bm_actor_frame_300(benchmark::State &state) {
  mtx_init_dispatch();
  mtx_stack_reset();
  if (!kit_types::load({"man1", "car1"})) {
    state.SkipWithError("the kit's model types could not be read");
    return;
  }
  double total_ms = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill_pool();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < 300; ++f) actor_frame();
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  const double per_frame = total_ms / (static_cast<double>(runs) * 300.0);
  state.counters["ms_per_frame"] = per_frame;
  state.counters["budget_pct"] = per_frame / 33.333 * 100.0;
  int models = 0;
  for (int i = 0; i < actor_count; ++i) models += actor_get(i)->model != nullptr;
  state.counters["models"] = models;
  actor_reset_all();
  dlist_init();
}
BENCHMARK(bm_actor_frame_300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The stage map at the loader's capacities (2048 groups, 3072 levels of detail, 2048 placements)
// read and placed in one step, and 200 live props with every environment fade stepping per frame.
// Counters: budget_pct, the share of the 33.3 ms frame (goal: the map below 100, the frame
// below 2).
#include "game/player.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "stage/prop.h"
#include "stage/stage_info.h"
#include "stage/stage_map.h"
#include "stage/stage_table.h"
#include "tools/datakit/stage_kit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {
std::vector<uint8_t> full_map() {
  kit_map m;
  for (int g = 0; g < stage_map_max_groups; ++g) {
    std::vector<kit_map_lod> lods = {{static_cast<int16_t>(g % 20), static_cast<int16_t>(g % 3)}};
    if (g < stage_map_max_lods - stage_map_max_groups) lods.push_back({-1, 0});
    m.groups.push_back(lods);
  }
  for (int p = 0; p < stage_map_max_placements; ++p)
    m.placements.push_back({static_cast<int16_t>(p), {static_cast<int16_t>(p * 7), static_cast<int16_t>(p * 11), 0},
                            {static_cast<float>(p % 64), 0, static_cast<float>(p / 64)}, static_cast<uint8_t>(p & 1), 0});
  return kit_map_file(m);
}

void bm_map_read_and_place(benchmark::State &state) {
  mtx_init_dispatch();
  const std::vector<uint8_t> file = full_map();
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dlist_init();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    stage_map_data m;
    if (!stage_map_parse(file.data(), file.size(), -1, &m, nullptr)) state.SkipWithError("map refused");
    const int n = stage_map_place(*stage_get_record(2)->prop_table, 0, m);
    benchmark::DoNotOptimize(n);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  state.counters["budget_pct"] = runs ? total / runs / 33.3 * 100 : 0;
}
BENCHMARK(bm_map_read_and_place)->Unit(benchmark::kMillisecond);

void bm_props_and_fades_frame(benchmark::State &state) {
  mtx_init_dispatch();
  dlist_init();
  game_get_run_state()->stage_running = 1;
  std::vector<display_object *> props;
  for (int cell = 0; props.size() < 200; ++cell) {
    const prop_handler *table = cell % 2 ? prop_cell_s3 : prop_cell_s4;
    for (const prop_handler *e = table; e->name && props.size() < 200; ++e) {
      display_object *o = dlist_create_object(e->update, e->free, e->draw ? e->draw : dlist_draw_matrix_model);
      o->position = {static_cast<float>(props.size()), 0, 10};
      if (e->setup) e->setup(o);
      if (o->header) props.push_back(o);
    }
  }
  const stage_env base = stage_env_default();
  stage_env_apply(2, 0, &base);
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (frames % 100 == 0) {
      stage_env_fade_diffuse(0xFF808080, 100), stage_env_fade_ambient(0xFF202020, 100);
      stage_env_fade_specular(0xFF101010, 100);
      const vec3 d = {1, -1, 0};
      stage_env_fade_direction(&d, 100);
      stage_env_fade_fog_color(0x808080, 100), stage_env_fade_fog_range(5, 90, 0.02f, 100);
      stage_env_fade_clear_color(0x404040, 100), stage_env_set_fog_mode(2);
    }
    for (display_object *o : props)
      if (o->update) o->update(o);
    stage_env_update();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
  }
  state.counters["budget_pct"] = frames ? total / frames / 33.3 * 100 : 0;
}
BENCHMARK(bm_props_and_fades_frame)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();

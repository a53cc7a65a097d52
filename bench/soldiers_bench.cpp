// The soldier pass at full load: 96 soldiers of the foot, cover, patrol and melee families on the
// kit's soldier model and motions, walking their paths, attacking, and a dozen killed every 25
// frames, through actor_frame for 300 frames; budget_pct is the mean frame's share of 33.3 ms.
#include "game/campath.h"
#include "game/play_links.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "tests/soft/game/stage/kit_types.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

path_point g_points[96][3];

void fill_pool() {
  dlist_init();
  actor_reset_all();
  load_reset_objects();
  player_set_count_playing(2);
  static const uint8_t kRows[] = {0, 1, 2, 3, 9, 11, 18, 25, 31, 32, 38, 40, 6, 8, 5};
  for (int i = 0; i < 96; ++i) {
    actor *a = actor_alloc();
    a->used = 1;
    a->category = a->placement.category = cat_er;
    a->placement.act_no = kRows[i % std::size(kRows)];
    a->placement.move = static_cast<uint8_t>(i % 3);
    a->placement.byte22 = static_cast<uint8_t>(i % 4);
    a->placement.delete_cond = del_notdel;
    const float x = static_cast<float>(i % 12) * 2.0f - 12.0f, z = 10.0f + static_cast<float>(i / 12) * 3.0f;
    for (int k = 0; k < 3; ++k) {
      g_points[i][k] = path_point{};
      g_points[i][k].x = x + static_cast<float>(k);
      g_points[i][k].z = z + 6.0f - 3.0f * static_cast<float>(k);
    }
    a->path_points = g_points[i];
    a->placement.path_count = 3;
    a->hit_points = 1;
    a->base.pos = vec3{g_points[i][0].x, 0, g_points[i][0].z};
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->model = obj_create_by_type("ENEMY00");
    actor_kind_install(a, a->placement.act_no);
  }
}

void bm_soldiers_300(benchmark::State &state) {
  mtx_init_dispatch();
  mtx_stack_reset();
  if (!kit_types::load({"ENEMY00"}, true)) {
    state.SkipWithError("the kit's model types could not be read");
    return;
  }
  double total_ms = 0;
  int64_t runs = 0;
  int dead = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill_pool();
    *campath_script_state() = campath_state{0, 0, 0.0f, 0, {}, nullptr, 0, 0};
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < 300; ++f) {
      if (f % 25 == 24)
        for (int k = 0; k < 12; ++k) {
          actor *a = actor_get((f / 25 * 12 + k * 7) % 96);
          if (a && a->used && a->state == st_main) {
            actor_set_state(a, st_dead);
            a->kill_record = (k & 1) ? kill_blast | (static_cast<uint32_t>(k) << 5) : kill_shot;
            ++dead;
          }
        }
      actor_frame();
    }
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  const double per_frame = total_ms / (static_cast<double>(runs) * 300.0);
  state.counters["ms_per_frame"] = per_frame;
  state.counters["budget_pct"] = per_frame / 33.333 * 100.0;
  state.counters["killed_per_run"] = static_cast<double>(dead) / static_cast<double>(runs);
  actor_reset_all();
  dlist_init();
}
BENCHMARK(bm_soldiers_300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

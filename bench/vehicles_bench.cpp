// Vehicles at full load: 32 cars of the kit's "car1" driving segment routes fitted to a floor of
// collision meshes (the body and four wheel probes a frame each) and 16 program-A missiles homing
// on the camera, on the recording devices; the counter budget_pct is the mean frame's share of
// the 33.3 ms frame.
#include "enemy/enemy.h"
#include "enemy/missile.h"
#include "enemy/vehicle.h"
#include "game/play_links.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/load_local.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/hit.h"
#include "tests/soft/game/stage/kit_types.h"
#include "tools/datakit/hit_kit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

struct world {
  std::vector<uint8_t> floor_file;
  std::vector<path_point> points;
};

world &the_world() {
  static world w = [] {
    world x;
    kit_hit_mesh m;
    m.handle = 1;
    for (int gx = 0; gx < 8; ++gx)
      for (int gz = 0; gz < 8; ++gz) {
        const auto f = kit_floor_tris(-40.0f + 10 * gx, -40.0f + 10 * gz, -30.0f + 10 * gx, -30.0f + 10 * gz, 0);
        m.tris.insert(m.tris.end(), f.begin(), f.end());
      }
    x.floor_file = kit_hit_data({m});
    for (int v = 0; v < 32; ++v)
      for (int i = 0; i < 8; ++i) {
        path_point p{};
        p.x = -30.0f + 2.0f * static_cast<float>(v % 8) + 3.0f * static_cast<float>(i % 2);
        p.z = -30.0f + 2.0f * static_cast<float>(v / 8) + 8.0f * static_cast<float>(i);
        x.points.push_back(p);
      }
    return x;
  }();
  return w;
}

void fill() {
  dlist_init();
  hit_event_pool_reset();
  actor_reset_all();
  load_reset_objects();
  missile_stage_reset();
  player_set_count_playing(2);
  world &w = the_world();
  display_object *floor = dlist_create_object(nullptr, nullptr, nullptr);
  hit_bind_mesh_from(floor, w.floor_file.data(), w.floor_file.size(), 1);
  for (int v = 0; v < 32; ++v) {
    actor *a = actor_alloc();
    a->used = 1;
    a->category = a->placement.category = cat_eo;
    a->placement.act_no = 0;
    a->placement.path_mode = 0;
    a->placement.delete_cond = del_notdel;
    a->placement.duration = 60;
    a->placement.path_count = 8;
    a->path_points = &w.points[static_cast<size_t>(v) * 8];
    a->display = dlist_create_object(nullptr, nullptr, nullptr);
    a->model = obj_create_by_type("car1");
    a->base.pos = vec3{a->path_points[0].x, 0, a->path_points[0].z};
    actor_kind_install(a, 0);
  }
  const pose cam{{0, 2, 30}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
}

void spawn_missiles() {
  while (missile_count() < 16) {
    const pose p{{static_cast<float>(missile_count()) - 8.0f, 5, -60}, {0, 0, 0}};
    if (!missile_spawn_a(&p, 0, missile_count() % 8)) break;
  }
}

void bm_vehicles_300(benchmark::State &state) {
  mtx_init_dispatch();
  mtx_stack_reset();
  gfx_init_cameras();
  if (!kit_types::load({"car1"})) {
    state.SkipWithError("kit types did not load");
    return;
  }
  double total_ms = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < 300; ++f) {
      hit_frame_end();
      spawn_missiles();
      actor_frame();
      dlist_update();
    }
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    frames += 300;
  }
  const double mean = frames ? total_ms / frames : 0;
  state.counters["ms_per_frame"] = mean;
  state.counters["budget_pct"] = mean / 33.3 * 100.0;
  state.counters["vehicle_slots"] = vehicle_slots_used();
}
BENCHMARK(bm_vehicles_300)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

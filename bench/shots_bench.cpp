// Enemy shots at full load: every work block of the shot's kind holds a shot in flight (bullets
// straight and tracking, rockets of every curve, grenades, bombs, RPG dives), refilled as they
// end, and 100 tracers, over a scene of walls with the player's class-5 box; the display-object
// update of 300 frames. The counter budget_pct is the mean frame's share of the 33.3 ms frame.
#include "enemy/enemy.h"
#include "enemy/eshot_local.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "gfx/matrix_stack.h"
#include "stage/actor.h"
#include "stage/hit.h"
#include "tools/datakit/hit_kit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

std::vector<uint8_t> g_walls;

void build_scene() {
  dlist_init();
  hit_event_pool_reset();
  actor_reset_all();
  player_set_count_playing(1);
  const vec3 eye{0, 1.5f, 0};
  player_set_position(0, &eye);
  const pose cam{{0, 1.5f, 10}, {0, 0, 0}};
  gfx_set_camera_pose(&cam, camera_id{0});
  kit_hit_mesh m;
  m.handle = 1;
  m.tris = kit_box_tris(3, 3, 0.2f);
  g_walls = kit_hit_data({m});
  for (int i = 0; i < 40; ++i) {
    display_object *w = dlist_create_object(nullptr, nullptr, nullptr);
    w->position = {-60.0f + 3.0f * static_cast<float>(i), 1.5f, -30.0f - static_cast<float>(i % 5)};
    hit_bind_mesh_from(w, g_walls.data(), g_walls.size(), 1);
  }
}

void fire_one(int n) {
  const vec3 from{static_cast<float>(n % 17) - 8.0f, 1.5f + static_cast<float>(n % 3), -20.0f - static_cast<float>(n % 11)};
  const int hits = n & 1;
  switch (n % 12) {
  case 0: eshot_fire(nullptr, 0, 0, &from, nullptr, 0.3f, hits); break;
  case 1: eshot_fire_tracking(nullptr, 0, 0, &from, nullptr, 0.3f, hits); break;
  case 2: eshot_fire_rocket(nullptr, 0, &from, nullptr, hits); break;
  case 3: eshot_fire_rocket_fast(nullptr, 0, &from, nullptr, hits); break;
  case 4: eshot_fire_rocket_curve_a(nullptr, 0, &from, nullptr, hits); break;
  case 5: eshot_fire_rocket_curve_b(nullptr, 0, &from, nullptr, hits); break;
  case 6: eshot_fire_rocket_slow(nullptr, 0, &from, nullptr, hits); break;
  case 7: eshot_fire_rpg(nullptr, 0, &from, nullptr, hits); break;
  case 8: eshot_fire_rpg_dive(nullptr, 0, &from, -10, 180, 0); break;
  case 9: eshot_throw_grenade(nullptr, 0, &from, nullptr, hits); break;
  case 10: eshot_throw_bomb(nullptr, 0, &from, nullptr, hits); break;
  default: eshot_drop_bomb_slow(nullptr, 0, &from, nullptr, hits); break;
  }
}

void refill(int *n) {
  while (dlist_work_free_count(eshot_work_kind) > 0 && dlist_free_object_count() > 200) fire_one((*n)++);
}

void bm_shots_300(benchmark::State &state) {
  mtx_init_dispatch();
  mtx_stack_reset();
  double total_ms = 0;
  int64_t runs = 0;
  int in_flight = 0;
  for (auto _ : state) {
    state.PauseTiming();
    build_scene();
    int n = 0;
    refill(&n);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < 300; ++f) {
      hit_frame_end();
      display_object *p = player_get_slot(0)->hit_object;
      const vec3 half{0.4f, 0.4f, 0.4f}, rot{0, 0, 0};
      hit_event_add(p, &p->position, &rot, 0, 0, hit_class_no_player_shots, 1, 0, &half, 0.0f);
      p->hit.hittable = 1;
      p->hit.bounding_radius = 1.0f;
      for (int t = 0; t < 100; ++t) {
        if (f % 30 != t % 30) continue;  // about 100 in flight, 30 frames each
        const vec3 from{static_cast<float>(t % 20) - 10.0f, 1.0f, 0}, dir{0, 0, -1};
        tracer_fire(t & 1, &from, &dir, 0.8f);
      }
      dlist_update();
      refill(&n);
    }
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    in_flight = dlist_work_counts[eshot_work_kind] - dlist_work_free_count(eshot_work_kind);
    ++runs;
  }
  const double per_frame = total_ms / (static_cast<double>(runs) * 300.0);
  state.counters["ms_per_frame"] = per_frame;
  state.counters["budget_pct"] = per_frame / 33.333 * 100.0;
  state.counters["shots"] = in_flight;
  dlist_init();
  actor_reset_all();
}
BENCHMARK(bm_shots_300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

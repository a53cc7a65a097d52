// The effects core on GL (Mesa, headless), both screens, the kit's packs loaded: 300 steady frames
// with all 20 impact slots busy (fire and chunk bursts) near the cameras, about 100 surface hits,
// 60 debris pieces, 16 gunfire streaks and 20 muzzle flashes with their casings and puffs, beside
// the same frames without effects; and the effects' own work per frame (spawns, updates and the
// draws into the batcher) on recording devices.
#include "fx_bench_common.h"

#include "core/ini.h"
#include "core/main_loop.h"
#include "core/thread_table.h"
#include "effect/fx.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/fxbatch.h"
#include "gfx/math.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/post.h"
#include "platform/crt/rand.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/recording.h"
#include "platform/os/clock.h"
#include "tools/datakit/model_kit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {


// One frame's spawns keeping the scene steady: impacts whenever a slot is free, 10 surface hits
// (they live 11 frames), 2 debris pieces, 8 gunfire streaks (2 frames), 7 flashes (3 frames).
void spawn_frame(int frame) {
  auto r = [](float range) { return (static_cast<float>(crt_rand() % 2001) / 1000.0f - 1.0f) * range; };
  // New impacts take their slots in their first update.
  for (int n = fx_impact_slots_in_use(); n < 20; n++)
    fx_spawn_impact(r(4), 0.2f, -10 + r(3), (crt_rand() & 1) ? 8 + crt_rand() % 3 : 3);
  for (int i = 0; i < 10; i++) fx_spawn_surface_hit(r(4), r(1) + 1, -8 + r(2), static_cast<uint32_t>(crt_rand() % 26));
  for (int i = 0; i < 2; i++) fx_spawn_debris_plain(r(3), 1, -7 + r(2), crt_rand() % 10);
  matrix44 joint{};
  for (int i = 0; i < 4; i++) joint.m[i][i] = 1;
  for (int i = 0; i < 8; i++) {
    joint.m[3][0] = r(4);
    joint.m[3][1] = 1;
    joint.m[3][2] = -9 + r(2);
    fx_spawn_gunfire(&joint, frame + i, i);
  }
  // The rifle and machine-gun rows, which eject casings.
  static constexpr int kRows[4] = {0, 1, 2, 4};
  const vec3 dir{1, 0, -0.3f};
  for (int i = 0; i < 7; i++) {
    const vec3 at{r(3), 1.5f, -5 + r(1)};
    fx_spawn_muzzle_flash(&at, &dir, kRows[(frame + i) % 4]);
  }
}

void counters(benchmark::State &) {}

// effects: 1 the full scene, 0 the same frames without effects.
void BM_fx_frame(benchmark::State &state) { fx_bench::run_frames(state, "bench_fx_core_data", spawn_frame, counters); }
BENCHMARK(BM_fx_frame)->Arg(1)->Arg(0)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_fx_work(benchmark::State &state) { fx_bench::run_work(state, "bench_fx_core_data", spawn_frame, counters); }
BENCHMARK(BM_fx_work)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

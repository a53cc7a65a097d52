// The larger effects on GL (Mesa, headless), both screens, the kit's packs loaded: 300 frames with
// 20 scripted explosions alive at once, a full debris rain throwing its sparks, 500 snowflakes, two
// ambient emitters (one of them shimmering) and a sun flare, beside the same frames without
// effects; and the effects' own work per frame on recording devices.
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
#include "gfx/render_state.h"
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


// The scene: the explosions restarted together when they end (about 110 frames), the rain kept
// full, the snow, the two emitters and the flare made once.
void spawn_frame(int frame) {
  auto r = [](float range) { return (static_cast<float>(crt_rand() % 2001) / 1000.0f - 1.0f) * range; };
  if (frame % 110 == 0)
    for (int i = 0; i < 20; i++) {
      const vec3 p{r(8), 0.5f, -14 + r(4)};
      const vec3 rot{0, r(3), 0};
      fx_spawn_scripted_explosion(&p, &rot, 0);
    }
  if (frame == 0) {
    fx_spawn_debris_rain();
    fx_spawn_camera_particles(500, 0);
    fx_spawn_ambient(0xFFFFFF, 2);
    fx_spawn_ambient(0xFFFFFF, 3);
    const vec3 sun{-0.2f, -0.3f, 1};  // the sun ahead, above the horizon: light towards the camera
    gfx_set_light_direction(0, &sun);
    fx_spawn_lens_flare(0);
  }
  const vec3 from{r(3), 4, -8 + r(2)}, to{from.x + r(1), 3, from.z + r(1)};
  fx_debris_rain_add(&from, &to, nullptr, 1);
}

void counters(benchmark::State &state) {
  state.counters["distortion_vertices"] = fxbatch_refract_count();
  state.counters["distortion_full"] = fxbatch_refract_count() > fx_refract_max - 6 ? 1 : 0;
}

// effects: 1 the full scene, 0 the same frames without effects.
void BM_fx_frame(benchmark::State &state) { fx_bench::run_frames(state, "bench_fx_rest_data", spawn_frame, counters); }
BENCHMARK(BM_fx_frame)->Arg(1)->Arg(0)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_fx_work(benchmark::State &state) { fx_bench::run_work(state, "bench_fx_rest_data", spawn_frame, counters); }
BENCHMARK(BM_fx_work)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

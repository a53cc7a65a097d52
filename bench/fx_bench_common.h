// What the effects benchmarks share: the renderer started on GL or on recording devices with the
// kit's packs written to a temporary folder, the two cameras placed, and the shutdown.
#pragma once
#include "core/ini.h"
#include "core/main_loop.h"
#include "core/thread_table.h"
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

namespace fx_bench {

inline d3d_object *make_recording() { return d3d_create_recording_object(2, d3d_default_caps(), 0); }

inline worker_thread *g_loader = nullptr;

inline bool start(bool recording, const char *folder) {
  static std::string data;
  if (data.empty()) {
    data = (std::filesystem::temp_directory_path() / folder).string();
    std::filesystem::remove_all(data);
    if (!kit_write_model_tree(data, kit_model_packs())) return false;
    setenv("HB_DESIGN_LOCAL_DIR", data.c_str(), 1);
  }
  const char ini[] = "DEVELOP_MODE 1\nNR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  sys_read_develop_mode();
  d3d_set_object_factory(recording ? make_recording : nullptr);
  mtx_init_dispatch();
  g_loader = thread_create(mdl_loader_thread, "MODELLOAD", 2);
  if (!g_loader) return false;
  g_loader->start();
  int r = 0;
  for (int i = 0; i < 200000 && r == 0; i++) {
    r = gfx_init_step();
    if (r == 0) os_sleep_ms(1);
  }
  if (r != 1) return false;
  mdl_request_load(mdl_find_pack("GUNS"));
  mdl_load_pack_wait(mdl_find_pack("GUNS"));
  dlist_init();
  post_clear_afterimage();
  const pose eye0{{-0.5f, 2, 0}, {0, 0, 0}}, eye1{{0.5f, 2, 0}, {0, 0, 0}};
  gfx_set_camera_pose(&eye0, camera_id{0});
  gfx_set_camera_pose(&eye1, camera_id{8});
  crt_srand(3);
  return true;
}

inline void stop() {
  dlist_init();
  gfx_shutdown();
  if (g_loader) {
    g_loader->request_stop();
    while (!g_loader->finished.load()) os_sleep_ms(1);
    thread_join_all_done();
    thread_reap();
    g_loader = nullptr;
  }
  d3d_set_object_factory(nullptr);
}

// The frames on GL with the scene's spawns (state.range(0) 1) or without them (0), after 60
// frames that reach the steady state; `counters` adds the bench's own counters at the end.
template <class Spawn, class Counters>
void run_frames(benchmark::State &state, const char *folder, Spawn spawn_frame, Counters counters) {
  const bool effects = state.range(0) != 0;
  if (!start(false, folder)) {
    state.SkipWithError("renderer did not start");
    return;
  }
  int frame = 0;
  for (int i = 0; i < 60; i++) {
    if (effects) spawn_frame(frame++);
    gfx_render_frame();
  }
  for (auto _ : state) {
    if (effects) spawn_frame(frame++);
    benchmark::DoNotOptimize(gfx_render_frame());
  }
  state.counters["objects"] = dlist_object_count - dlist_free_object_count();
  counters(state);
  stop();
}

// The effects' work alone on recording devices: spawns, the updates and both screens' draws into
// the batcher.
template <class Spawn, class Counters>
void run_work(benchmark::State &state, const char *folder, Spawn spawn_frame, Counters counters) {
  if (!start(true, folder)) {
    state.SkipWithError("renderer did not start");
    return;
  }
  int frame = 0;
  auto step = [&frame, &spawn_frame] {
    spawn_frame(frame++);
    dlist_update();
    for (int s = 0; s < 2; s++) {
      d3d_device *d = nullptr;
      gfx_select_screen(&d, s);
      g_gfx_device = d;
      for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
        for (display_object *o = h->first; o; o = o->next)
          if (o->draw) o->draw(o);
      fxbatch_reset();
    }
  };
  for (int i = 0; i < 60; i++) step();
  for (auto _ : state) step();
  state.counters["objects"] = dlist_object_count - dlist_free_object_count();
  counters(state);
  stop();
}

}  // namespace fx_bench

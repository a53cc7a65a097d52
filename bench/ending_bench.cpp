// The ending's busiest frame on GL (Mesa, headless), both screens, the kit's packs, model types
// and motions loaded: the full ending's salute (54 soldiers, the staff roll and the scope mask)
// beside the same frame with one soldier. The budget is 33.3 ms a frame.
#include "fx_bench_common.h"

#include "game/ending.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/screens.h"
#include "tests/soft/game/game/flow_setters.h"
#include "gfx/load.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "tools/datakit/anime_kit.h"

#include <benchmark/benchmark.h>

namespace {

bool start() {
  static std::string data;
  if (data.empty()) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "bench_ending_data";
    std::filesystem::remove_all(root);
    data = (root / "data").string();
    if (!kit_write_model_tree(data, kit_game_packs())) return false;
    for (const char *topic : {"font", "anime"}) {
      const std::string kit = std::string("'") + HB_DATAKIT_EXE + "' --out '" + root.string() + "' --only " + topic +
                              " > /dev/null";
      if (std::system(kit.c_str()) != 0) return false;
    }
    setenv("HB_DESIGN_LOCAL_DIR", data.c_str(), 1);
  }
  const char ini[] = "DEVELOP_MODE 1\nNR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  sys_read_develop_mode();
  d3d_set_object_factory(nullptr);
  mtx_init_dispatch();
  fx_bench::g_loader = thread_create(mdl_loader_thread, "MODELLOAD", 2);
  if (!fx_bench::g_loader) return false;
  fx_bench::g_loader->start();
  int r = 0;
  for (int i = 0; i < 200000 && r == 0; i++) {
    r = gfx_init_step();
    if (r == 0) os_sleep_ms(1);
  }
  if (r != 1) return false;
  dlist_init();
  load_reset_arena();
  for (int frames = 0; load_run_step() == 0 && frames < 20000 && !load_failed(); ++frames) os_sleep_ms(1);
  if (load_failed()) return false;
  for (const char *p : {"PLAYER01", "DEMO", "END"}) mdl_load_pack_wait(mdl_find_pack(p));
  load_reset_objects();
  dlist_init_work_pools();
  area_status_reset();
  for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}) {
    flow_set_stage(s, 0);
    game_get_run_state()->stage_cleared = 1;
    area_status_record();
  }
  return true;
}

// One frame as the ending's roll draws it, with the cue's soldiers of `salute` (54) or one.
void ending_frame(benchmark::State &state, bool salute) {
  if (!start()) {
    state.SkipWithError("the renderer or the kit's data did not start");
    return;
  }
  ending_start(3);
  ending_spawn_soldiers(salute ? 4 : 0, 0);
  for (int i = 0; i < 10; ++i) {  // past the soldiers' start delays
    ending_mask(1);
    ending_roll(4);
    obj_update_all();
    gfx_render_frame();
  }
  for (auto _ : state) {
    ending_mask(1);
    ending_roll(4);
    obj_update_all();
    gfx_render_frame();
  }
  state.counters["soldiers"] = ending_get_view().soldiers;
  ending_release();
  fx_bench::stop();
}

void BM_EndingSalute(benchmark::State &state) { ending_frame(state, true); }
void BM_EndingOneSoldier(benchmark::State &state) { ending_frame(state, false); }
BENCHMARK(BM_EndingSalute)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_EndingOneSoldier)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();

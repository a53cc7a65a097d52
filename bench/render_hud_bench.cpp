// A four-player HUD frame with every panel up beside the same frame without the HUD, in one run on
// GL with the kit's packs: both frame times and their ratio.
#include "core/ini.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "gfx/display.h"
#include "gfx/model_table.h"
#include "platform/d3d/direct3d.h"
#include "platform/os/clock.h"
#include "tools/datakit/model_kit.h"
#include "tools/datakit/shader_textures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool start_with_packs(worker_thread **loader) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_render_hud" / "data";
  std::filesystem::remove_all(dir.parent_path());
  std::filesystem::create_directories(dir);
  if (dk_write_shader_textures(dir) != 0 || !kit_write_model_tree(dir, kit_model_packs())) return false;
  setenv("HB_DESIGN_LOCAL_DIR", dir.c_str(), 1);
  const char ini[] = "DEVELOP_MODE 1\nNR_SCREEN 2\n";
  ini_load_text(ini, static_cast<int>(std::strlen(ini)));
  sys_read_develop_mode();
  d3d_set_object_factory(nullptr);
  *loader = thread_create(mdl_loader_thread, "MODELLOAD", 2);
  if (!*loader) return false;
  (*loader)->start();
  for (int i = 0; i < 200000; i++) {
    const int r = gfx_init_step();
    if (r == 1) return true;
    if (r < 0) return false;
    os_sleep_ms(1);
  }
  return false;
}

void every_panel_up() {
  cfg_fill_defaults(cfg_get_block());
  cfg_get_game_options()[4] = 1;
  stats_clear_all();
  *game_get_run_state() = run_state{};
  for (int i = 0; i < kPlayers; ++i) {
    player_slot &s = *player_get_slot(i);
    s = player_slot{};
    s.state = s.prev_state = kSlotPlaying;
    s.lives = static_cast<int8_t>(i + 1);
    s.shield = 50;
    s.sight_alpha = 255;
    s.colour = kPlayerColours[i];
    s.lane[0] = 320 * i;
    s.weapons[0] = {1, 1, 10, 2};
  }
  hud_game_init();
  hud_stage_init();
  for (int k = 0; k < 3; ++k) hud_frame();
}

// Keeps the panels up: a combo, a critical and an item every frame, a boss panel now and then.
void hud_with_panels(int frame) {
  for (int i = 0; i < kPlayers; ++i) {
    stats_count_combo(i);
    if (frame % 8 == 0) stats_count_critical(i);
    if (frame % 30 == 0) hud_item_pickup(i, 20 + i);
  }
  if (frame % 60 == 0) hud_announce_boss_kill(frame / 60 % kPlayers);
  hud_frame();
}

void BM_four_player_hud_against_no_hud(benchmark::State &state) {
  worker_thread *loader = nullptr;
  if (!start_with_packs(&loader)) {
    state.SkipWithError("renderer or packs did not start");
    return;
  }
  every_panel_up();
  using clk = std::chrono::steady_clock;
  double with_s = 0, without_s = 0;
  int frame = 0;
  for (auto _ : state) {
    auto t0 = clk::now();
    hud_with_panels(frame++);
    benchmark::DoNotOptimize(gfx_render_frame());
    with_s += std::chrono::duration<double>(clk::now() - t0).count();
    t0 = clk::now();
    benchmark::DoNotOptimize(gfx_render_frame());
    without_s += std::chrono::duration<double>(clk::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["hud_ms"] = with_s * 1000 / n;
  state.counters["no_hud_ms"] = without_s * 1000 / n;
  state.counters["ratio"] = without_s > 0 ? with_s / without_s : 0;
  loader->request_stop();
  gfx_shutdown();
}

BENCHMARK(BM_four_player_hud_against_no_hud)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

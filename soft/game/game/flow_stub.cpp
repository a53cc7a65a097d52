// Minimal game-flow bodies until the game flow lands.
#include "core/coin.h"
#include "core/log.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/ranking.h"
#include "game/stage_links.h"
#include "game/stage_standin.h"
#include "gfx/camera.h"
#include "io/input.h"
#include "stage/stage_start.h"
#include "stage/stage_table.h"

namespace {
int8_t g_stage_id = 0;
int32_t g_route_pos = 0;
enum { idle, starting, running } g_phase = idle;

// Both main cameras at the stand-in's fixed pose.
void stage_standin_camera() {
  // At (0, 2, -10) looking along +z (the camera's yaw 0 looks along -z).
  const pose p = {{0.0f, 2.0f, -10.0f}, {0.0f, 3.14159265f, 0.0f}};
  for (int s = 0; s < 2; ++s) gfx_set_camera_pose(&p, camera_of_screen(static_cast<screen_id>(s)));
}
}  // namespace

// The game main sequence turns pending coins into credits every frame; a START press starts the
// first stage of the order with that player.
int32_t game_main_run(task_node *) {
  coin_convert();
  switch (g_phase) {
  case idle:
    for (int p = 0; p < 4; ++p)
      if (input_switch_pressed(2 * p)) {
        player_set_count_playing(1);
        stage_order_select();
        g_stage_id = static_cast<int8_t>(stage_order_stage(0) < 0 ? 0 : stage_order_stage(0));
        stage_start_begin(g_stage_id);
        sys_log("STAGE: player %d starts stage %d (\"%s\")\n", p + 1, g_stage_id, stage_get_record(g_stage_id)->map_key);
        g_phase = starting;
        break;
      }
    break;
  case starting:
    stage_standin_camera();
    if (stage_start_step()) {
      stage_links_stub()->stage_running = 1;
      sys_log("STAGE: stage %d runs\n", g_stage_id);
      g_phase = running;
    }
    break;
  case running:
    stage_standin_camera();
    stage_frame();
    break;
  }
  return 0;
}
void game_reset_event_schedule() {}
void ranking_fill_fallback() {}
int8_t game_get_stage_id() { return g_stage_id; }
int32_t game_get_route_pos() { return g_route_pos; }
void stage_standin_set(int stage, int route_pos) {
  g_stage_id = static_cast<int8_t>(stage);
  g_route_pos = route_pos;
}
int campath_get_current_path_id(int) { return -1; }

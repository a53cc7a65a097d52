// Minimal game-flow bodies until the game flow lands.
#include "core/coin.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/ranking.h"

// The game main sequence turns pending coins into credits every frame.
int32_t game_main_run(task_node *) {
  coin_convert();
  return 0;
}
void game_reset_event_schedule() {}
void ranking_fill_fallback() {}
int8_t game_get_stage_id() { return 0; }
int32_t game_get_route_pos() { return 0; }
int campath_get_current_path_id(int) { return -1; }
void game_clear_effect_flag() {}
void game_clear_sight_block() {}
int game_get_m_flag() { return 0; }

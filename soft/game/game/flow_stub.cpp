// Minimal bodies of the projectile, difficulty and ranking calls the game flow makes, until those
// modules land.
#include "game/flow_stub.h"

#include "game/campath.h"
#include "game/game_flow.h"
#include "game/ranking.h"
#include "game/stage_standin.h"

void proj_pool_reset() {}

void diff_reset() {}
void diff_player_continue(int) {}
void diff_player_clear(int) {}

void ranking_fill_fallback() {}
int campath_get_current_path_id(int) { return -1; }

void stage_standin_set(int stage, int route_pos) {
  game_get_flow()->stage_id = static_cast<int8_t>(stage);
  game_get_flow()->route_pos = static_cast<int8_t>(route_pos);
}

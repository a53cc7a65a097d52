// Minimal game-flow bodies until the game flow lands.
#include "game/game_flow.h"
#include "game/ranking.h"

int32_t game_main_run(task_node *) { return 0; }
void game_reset_event_schedule() {}
void ranking_fill_fallback() {}

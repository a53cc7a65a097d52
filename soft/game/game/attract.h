// The attract cycle, the credit display, the START lamps and the warning page.
#pragma once
#include <cstdint>

int game_attract_step();  // 3 stay, 4 players started a game, 2 four cycles done
void attract_drive_lamps();
void attract_draw_credits();
int32_t game_get_event_value();
void attract_warning_init();
int attract_warning_step();  // 1 done

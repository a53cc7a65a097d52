// The entry and select screen at the start of a game.
#pragma once

void entry_screen_init();
int entry_screen_step();  // 1 done

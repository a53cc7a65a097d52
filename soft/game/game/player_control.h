// One stage frame of the players, the gun read and the players' sight windows.
#pragma once

// 0 the stage goes on, 1 the stage has ended (stage_cleared tells how), 3 no slot is active.
int player_run_stage_frame();
// The four guns and their switches into the slots (every frame of the game flow from top state 2).
void player_read_guns();
void sight_window_create(int i);

// The stage result, the game result, the leader choice and the card progress records.
#pragma once

void result_stage_end();     // at a stage end: records the area status
int result_stage_screen();   // 1 next stage, 3 nobody left, 0 running
void result_game_init();
int result_game_screen();    // 1 done
int result_choose_leader();  // the leader's slot, -1 when no player plays
int result_best_player();
void cardprog_reset_all();
void cardprog_reset(int i);

// The game main sequence as the GAMEMAIN task runs it.
#pragma once
#include <cstdint>
struct task_node;

int32_t game_main_run(task_node *node);  // 0 go on, -1 leave for the test mode, 1 finished
void game_reset_event_schedule();
int8_t game_get_stage_id();
int32_t game_get_route_pos();
// The smoke shot's effect flag and the flare shot's sight block, cleared when their effects end.
void game_clear_effect_flag();
void game_clear_sight_block();
int game_get_m_flag();  // the stage's 'M' flag

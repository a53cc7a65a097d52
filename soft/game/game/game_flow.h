// The game main sequence as the GAMEMAIN task runs it: the top state machine (attract package,
// warning page, attract, game, test mode) and the game's own phases.
#pragma once
#include <cstdint>
struct task_node;

struct game_flow {
  int32_t event_value, event_duration;  // kept by game_flow_init
  int32_t top_state, sub_state, step;
  int32_t attract_cycles;
  int32_t seen_coins1, seen_coins2, seen_credits;
  int32_t frames, game_frames, movie_frames;
  int32_t online_retry;
  int8_t route_pos, stage_id;
  int8_t regular_passed, emergency_passed, stages_ended;
  int8_t online_ok, server_check;
  int32_t maintenance_wait;  // kept by game_flow_init
};

enum game_top_state : int32_t { kTopInit = 0, kTopDemoPack = 1, kTopWarning = 2, kTopAttract = 3, kTopGame = 4, kTopTest = 5 };
enum game_sub_state : int32_t {
  kPlayNew = 0, kPlayEntry = 1, kPlayIntro = 3, kPlayStage = 4, kPlayStageResult = 5,
  kPlayGameResult = 6, kPlayGameOver = 7, kPlayGameEnd = 8,
};

game_flow *game_get_flow();

// 0 go on, -1 leave for the test mode, 1 finished.
int32_t game_main_run(task_node *node);
void game_flow_init();
void game_flow_exit();
int32_t game_top_step();   // 0, or -1 to leave game mode
int32_t game_play_step();  // the new top state: 4 stay, 0 game over and done
void game_reset_event_schedule();

int8_t game_get_stage_id();
int32_t game_get_route_pos();
int game_get_regular_cleared();
int game_get_emergency_played();
int game_get_stages_played();
int game_get_online_ok();
int game_in_attract();
int game_in_play();
int game_in_stage_intro();
int game_in_game_result();
int game_in_game_over();
int game_in_ranking_board();
int32_t game_get_game_frames();

void game_set_online_ok(int v);
void game_set_server_check(int v);
void game_set_top_state(int v);
void game_set_sub_state(int v);
void game_reset_sub_state();

// The trace line of the flow's state, "FLOW f=... top=..." (HB_TRACE_FLOW).
void game_flow_format(char *out, int size);

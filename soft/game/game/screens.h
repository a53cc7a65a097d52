// The between-stage screens: the area status table of this game, the stage intro, the mission
// banner and the game end.
#pragma once

// Area status of a stage id: 0 not played, 1 cleared, 2 failed, 3 cleared with the special
// condition, 4 failed in an emergency stage.
constexpr int kAreaStatuses = 20;
void area_status_reset();
void area_status_record();  // the current stage, by how it ended
int area_status_get(int stage);  // 0 outside 0..19
int game_any_stage_failed(int n);  // any of the first n stages of the play order failed (2)
int area_all_cleared();
int area_run_clean();

void intro_allow_end();
void stage_intro_init();
int stage_intro_step();  // 1 done
void mission_banner_off();
void mission_banner_draw();
void game_end_init();
int game_end_step();  // 1 done

// The between-stage screens: the area status table of this game, the stage intro (area map,
// stage demonstration, briefing), the mission banner and the game end. "MAIN LOOP" only.
#pragma once
#include <cstdint>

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
void mission_banner_start();
void mission_banner_go();
void mission_banner_draw();
void game_end_init();
int game_end_step();  // 1 done
void game_load_stage_map_start(int stage);
int game_load_stage_map_step();  // 1 loaded

// The area map, drawn by the stage intro in its states 0..3.
void area_map_init();
void area_map_draw();
void briefing_init();
int briefing_step();  // 1 done

// For tests and tools: the screens' states.
struct stage_intro_view {
  int state, frames, demo_frames, map_frames, emergency, may_end;
};
stage_intro_view stage_intro_get_view();
struct mission_banner_view {
  int shown, background_alpha, text_alpha, phase, go, team;
  int minutes, seconds, millis;
};
mission_banner_view mission_banner_get_view();
// The banner's prefecture name of a code: entry 0 "---" for any code outside 1..47.
const char *mission_banner_prefecture(int code);
// A target time in frames as the banner shows it: minutes, seconds, milliseconds (below 0 as 0).
void mission_banner_split(int32_t frames, int *minutes, int *seconds, int *millis);
int game_end_get_state();

// What the game flow calls of the stage, collision, projectile and difficulty modules before they
// land: minimal bodies in flow_stub.cpp.
#pragma once
#include <cstdint>

// The stage order of a game.
int stage_event_mode_on();
int stage_event_index();
void stage_order_select();
int stage_order_count();
int stage_order_stage(int pos);  // -1 outside the order
int stage_order_bgm(int pos);
int stage_order_emergency(int pos);
int stage_emergency_flag();  // of the current stage id
int stage_emergency_allowed();  // the stage now due may be played
int32_t stage_hud_delay(int stage);

// Stage loading and the scene.
void stage_map_load_start(int stage);
int stage_map_load_step();  // 1 once the scenery is in place
void stage_scene_setup(int stage);
void stage_env_apply(int stage, int index, const void *record);

void proj_pool_reset();
void hit_frame_end();  // rolls the display objects' hit flags over

void diff_reset();
void diff_player_continue(int player);
void diff_player_clear(int player);

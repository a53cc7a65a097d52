// What the actor framework asks of the game flow, the players, their statistics and the HUD.
// Minimal bodies keep their state here until the game flow lands.
#pragma once
#include "gfx/math.h"

#include <cstdint>

int player_count_playing();
void player_set_count_playing(int n);  // developer menus and tests

int player_is_playing(int player);
void player_get_position(int player, vec3 *out);
void player_set_position(int player, const vec3 *p);  // developer menus and tests
int player_any_playing_pressed();  // start or option pressed this frame by a playing player
void player_set_pressed(int on);

int game_in_stage_intro();
void game_set_in_stage_intro(int on);
void game_set_m_flag();
void game_clear_m_flag();
int game_m_flag();
void game_set_intro_end_flag();
int game_intro_end_flag();
void game_flags_clear();

// Statistics counters of a player (0..3), counter 0..31; banks all three at once.
void stats_count(int player, int counter);
int32_t stats_get(int player, int counter);
void stats_add_score(int player, int32_t score);
int32_t stats_get_score(int player);
void stats_clear_all();

int hud_training_panel_shown();
void hud_set_training_panel(int on);
void caption_show(int id);
void caption_stop();
// Draws a sprite of the language's common package at (x, y) in this frame.
void hud_draw_common_sprite(const char *name, int x, int y);
// The HUD's lesson panel (stage 2).
void hud_lesson_panel_show();
void hud_lesson_panel_hide();
int hud_lesson_panel_done();
int hud_lesson_panel_shown();
void hud_lesson_panel_set_done(int on);

// What the difficulty model and the combat pass read of the players and the HUD.
int player_count_continuing();     // players at the continue prompt
int player_in_early_grace(int player);
int player_get_leader();           // -1 without one
int player_is_gun_offscreen(int player);
int hud_injury_active(int player);  // the HUD's injury display runs
int hud_two_screen_mode();          // 1 on a two-screen cabinet
// One counter of a statistics bank (0 stage, 1 game, 2 total).
uint32_t stats_bank_get(int player, int bank, int counter);
// Tests and the stand-in frame set these.
void player_set_gun_offscreen(int player, int on);
void player_set_continuing(int count);
void hud_set_injury_active(int player, int on);

// What the actor framework asks of the game flow, the players, their statistics and the HUD.
#pragma once
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"

#include <cstdint>

void game_flags_clear();  // tests: the stage's 'M' flag cleared

int hud_training_panel_shown();
void hud_set_training_panel(int on);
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
int hud_injury_kind(int player);    // the hit kind its panel shows
int hud_two_screen_mode();          // 1 on a two-screen cabinet
// One counter of a statistics bank (0 stage, 1 game, 2 total).
uint32_t stats_bank_get(int player, int bank, int counter);
// Tests set this.
void hud_set_injury_active(int player, int on);

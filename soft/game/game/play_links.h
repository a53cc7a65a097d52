// What the actor framework asks of the game flow, the players, their statistics and the HUD.
#pragma once
#include "game/game_flow.h"
#include "game/player.h"
#include "game/player_stats.h"

#include <cstdint>

void game_flags_clear();  // tests: the stage's 'M' flag cleared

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

// What the stage table, map scripts and props ask of the game session, the card session, the
// shots, the HUD and the camera path.
#pragma once
#include "gfx/math.h"

#include <cstdint>

int game_any_stage_failed(int n);     // 1 when one of the first n stages of the order failed
int cardsess_region_has_cards();      // cards exist in this cabinet's region
int card_player_has_card(int player);
int card_player_has_medal(int player, int medal);  // 1 when the player's card holds the medal
int card_player_rank(int player);                  // military rank on the player's card
int game_stage_running();
int hud_is_hidden();
void shot_blast(int player, int weapon, const vec3 *centre, float radius);
void caption_start(int row, int frames);
// Path player p's next marker (path id, marker index) and the camera's phase frames.
void campath_get_progress(int player, int16_t *path, int16_t *index);
int campath_get_phase_frames();

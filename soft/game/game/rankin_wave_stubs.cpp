// Minimal bodies of the HUD, results and weapon calls the name entry makes, until they land.
#include "game/hud.h"
#include "game/player.h"
#include "game/results.h"
#include "game/weapon.h"

const char *hud_common_pack() { return hud_lang_is_japanese() ? "JGCMN" : "UGCMN"; }

int result_best_player() {
  const int last = game_get_run_state()->last_player;
  return last >= 0 && last < kPlayers ? last : 0;
}

int weapon_shot_sound(int, int, int player) { return 100 + (player >= 0 && player < 4 ? player : 0); }

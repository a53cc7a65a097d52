// Minimal bodies of the HUD, results and weapon calls the name entry makes, until they land.
#include "game/hud.h"
#include "game/player.h"
#include "game/results.h"
#include "game/weapon.h"

int weapon_shot_sound(int, int, int player) { return 100 + (player >= 0 && player < 4 ? player : 0); }

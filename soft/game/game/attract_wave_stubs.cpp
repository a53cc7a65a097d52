// Minimal bodies of calls the attract and between-stage screens make into modules built beside
// them: the TOP20 page and the profile screen end at once, the HUD panels draw nothing, the
// demonstration path starts the stand-in walk.
#include "game/campath.h"
#include "game/cardnet.h"
#include "game/hud.h"
#include "game/ranking.h"
#include "game/results.h"

void ranking_attract_init() {}
int ranking_attract_page() { return 1; }
void profile_screen_init() {}
int profile_screen() { return 1; }
void campath_load_demo() {}

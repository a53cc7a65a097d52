// Minimal bodies of calls the attract and between-stage screens make into modules built beside
// them: the TOP20 page and the profile screen end at once, the HUD panels draw nothing, the
// demonstration path starts the stand-in walk.
#include "game/campath.h"
#include "game/cardnet.h"
#include "game/hud.h"
#include "game/ranking.h"
#include "game/results.h"

void campath_load_demo() {}

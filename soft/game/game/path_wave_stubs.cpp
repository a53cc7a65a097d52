// The HUD's injury panel kind until the HUD lands.
#include "game/play_links.h"

int hud_injury_kind(int) { return 0; }

// The HUD's language choice until the HUD lands.
#include "game/hud.h"

#include "core/settings.h"

int hud_lang_is_japanese() { return cfg_get_language() == 6 ? 1 : 0; }

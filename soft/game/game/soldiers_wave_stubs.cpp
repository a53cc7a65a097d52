// Minimal body of the HUD popup the soldiers call.
#include "game/hud.h"

void hud_popup_special_kill(const vec3 *) {}

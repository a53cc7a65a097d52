// Minimal bodies of calls built by other work in progress.
#include "game/hud.h"

#include "gfx/math.h"

const char *hud_common_pack() { return hud_lang_is_japanese() ? "JGCMN" : "UGCMN"; }
void hud_item_pickup(int, int) {}
void hud_announce_boss_kill(int) {}
void hud_show_boss_comment(int) {}
void hud_popup_target_hit(const vec3 *) {}

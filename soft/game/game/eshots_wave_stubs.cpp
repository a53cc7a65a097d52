// Minimal bodies of calls built by other work in progress.
#include "game/hud.h"

const char *hud_common_pack() { return hud_lang_is_japanese() ? "JGCMN" : "UGCMN"; }
void hud_item_pickup(int, int) {}

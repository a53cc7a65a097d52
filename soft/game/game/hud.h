// The HUD's language choice as other screens use it.
#pragma once

int hud_lang_is_japanese();  // 1 when the language code is 6

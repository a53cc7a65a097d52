// The HUD and its event panels as the game flow and the player slots drive them.
#pragma once

void hud_game_init();
void hud_stage_init();
void hud_frame();  // end of every stage frame
int hud_is_hidden();
void hud_continue_init(int i);
void hud_reset_item_panel(int i);
void hud_reset_coin_panel(int i);
void hud_final_gameover_init();
int hud_final_gameover();  // 1 done
int hud_cover_lesson_up();
int hud_reload_lesson_up();
int hud_lang_is_japanese();  // 1 when the language code is 6
const char *hud_common_pack();  // "JGCMN" or "UGCMN" by the language
void hud_item_pickup(int player, int item);
struct vec3;
void hud_announce_boss_kill(int player);
void hud_show_boss_comment(int variant);
void hud_popup_target_hit(const vec3 *point);

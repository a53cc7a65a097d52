// The HUD and its event panels as the game flow and the player slots drive them.
#pragma once

// Language and packs: code 6 Japanese ("JGCMN"), every other code "UGCMN" (names ending in "U"),
// code 7 also the "K" pictures of "UGCMN" where a panel has them.
int hud_get_language();
const char *hud_common_pack();
int hud_lang_is_japanese();  // 1 when the language code is 6

void hud_game_init();
void hud_stage_init();
void hud_frame();  // end of every stage frame
int hud_is_hidden();
int hud_two_screens();  // 1 with two screens configured
void hud_item_pickup(int player, int item);
void hud_heart_gain(int x, int y, unsigned colour);
void hud_continue_init(int i);
void hud_continue_draw(int i);
void hud_coin_prompt(int i);
void hud_wait_reset(int i);
void hud_wait_draw(int i);
void hud_gameover_start(int i);
int hud_gameover_draw(int i);  // 1 done
void hud_reset_item_panel(int i);
void hud_reset_coin_panel(int i);
void hud_final_gameover_init();
int hud_final_gameover();  // 1 done
int hud_injury_active(int player);
int hud_injury_kind(int player);  // the hit kind the injury panel shows
void player_add_insignia(int player, int n);  // clamped to 0..6

// Event panels.
void hud_cover_lesson_start();
void hud_cover_lesson_stop();
int hud_cover_lesson_done();
int hud_cover_lesson_up();
void hud_reload_lesson_start();
int hud_reload_lesson_up();
struct vec3;
void hud_popup_special_kill(const vec3 *point);  // the special-kill picture at a world point
void hud_warn4_start();
void hud_warn6_start();
void hud_warn8_start();
void hud_warn9_start();
void hud_warn10_start();
void hud_announce_boss_kill(int player);
void hud_show_boss_comment(int variant);
void hud_popup_target_hit(const vec3 *point);
void hud_show_tank_result(int index, int result);  // result 0 destroyed, 1 got through
void hud_tank_panel_start();  // the stage-9 escort panel
int hud_lessons_skipped();
int hud_lang_is_japanese();  // 1 when the language code is 6
int hud_get_language();      // the language option's code
const char *hud_common_pack();  // "JGCMN" or "UGCMN" by the language
void hud_item_pickup(int player, int item);
struct vec3;
void hud_announce_boss_kill(int player);
void hud_show_boss_comment(int variant);
void hud_popup_target_hit(const vec3 *point);

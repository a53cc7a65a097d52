// The local TOP20 ranking: the work, saved and fallback tables, the ranking entry after a game,
// its table screen and the attract page; and the card holders' profile screen at the game end.
// "MAIN LOOP" only.
#pragma once
#include <cstdint>

#include "game/ranking_default.h"

// Tables. The fallback is laid out as the settings file's ranking section (u32 valid word, then
// 20 rows) and stands in for it while RECORD SAVING (the section's valid word) is not 1.
void ranking_fill_fallback();  // the fallback's 20 rows get the default rows (once, at GAMEMAIN's start)
void ranking_load_saved();     // saved table <- settings rows (valid word 1) or the fallback's rows
void ranking_load();           // ranking_load_saved, then work <- saved; new marks 0 in both
const ranking_row *ranking_commit();  // saved <- work (reserved bytes stay), new marks 0; the saved rows
void ranking_save();  // commit, saved rows into the settings rows (valid word 1) or the fallback, cfg_save
const ranking_row *ranking_saved_table();  // 20 rows
const ranking_row *ranking_work_table();   // 20 rows, as shown
const uint8_t *ranking_fallback_section();  // 4 + 240 bytes
const char *ranking_place_suffix(int i);    // "ST", "ND", "RD" or "TH" for place i + 1

// The ranking entry, started by the game result once its own steps end (ENABLE SCORE on):
// a team score below the 20th row's shows nothing and the screen returns 1 at once.
void ranking_entry_start();
int ranking_entry_screen();  // 0 running, 1 done; once per frame after ranking_entry_start
int ranking_entry_active();  // 1 when the last entry start ranked in

// The attract cycle's ranking page.
void ranking_attract_init();
int ranking_attract_page();  // 0 running, 1 done

// The game end's profile screen: sex and age on a pad, then a name on the shared grid, for every
// card holder whose card lacks them.
void profile_screen_init();
int profile_screen();  // 0 running, 1 done

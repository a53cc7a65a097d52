// The local TOP20 ranking.
#pragma once

void ranking_fill_fallback();  // the 20-row working table gets its default rows
void ranking_attract_init();  // the attract's TOP20 page
int ranking_attract_page();   // 1 when done
void profile_screen_init();  // the game end's profile screen
int profile_screen();        // 1 when done
void ranking_entry_start();   // after the game result, with the score display on
int ranking_entry_screen();   // 1 done

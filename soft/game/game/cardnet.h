// The card holders' online exchanges (entry, stage intro and result, game end) and the in-game
// card session's attract reset. Every exchange returns 1 at once, doing nothing, in EVENT MODE,
// outside the card regions, or while the service is off or unreachable.
#pragma once
#include <cstdint>

struct stage_target_row;
struct stage_target_entry;

void cardsess_reset_globals();
void cardsess_clear_rank_request();
void cardnet_clear_grade_request();
int cardnet_service_usable();      // the gate above: 1 when the exchanges run
void cardnet_reset_all();          // a new game: every exchange and per-game byte
void cardnet_reset_stage_bytes();  // the players' per-stage online bytes
int cardnet_assign_numbers();      // 1 done
int cardnet_read_userdata();       // 1 done
void cardnet_get_stage_target();   // at the stage intro
int cardnet_stage_target_step();   // 1 when the stage-target request has finished
// The received stage-target row (null when none was received) and its value in frames.
const stage_target_row *cardnet_show_stage_target(int row);
int32_t cardnet_stage_target_value();
int cardnet_register_rank(int player);  // 1 done
int cardnet_update_grade(int player);   // 1 done
int cardnet_write_userdata();           // the card holders' user data; 1 done
void cardnet_fill_stage_target(stage_target_entry *entry);
int cardnet_register_stage_target();  // the stage's result for the stage targets (1 done)

// The card holders' online exchanges the between-stage screens make, and the in-game card
// session's attract reset.
#pragma once
#include <cstdint>

struct stage_target_row;

void cardsess_reset_globals();
void cardsess_clear_rank_request();
void cardnet_reset_stage_bytes();  // the players' per-stage online bytes
void cardnet_get_stage_target();   // at the stage intro
int cardnet_stage_target_step();   // 1 when the stage-target request has finished
// The received stage-target row (null when none was received) and its value in frames.
const stage_target_row *cardnet_show_stage_target(int row);
int32_t cardnet_stage_target_value();
int cardnet_register_rank(int player);  // 1 done
int cardnet_update_grade(int player);   // 1 done
int cardnet_write_userdata();           // the card holders' user data; 1 done
int cardnet_register_stage_target();  // the stage's result for the stage targets (1 done)

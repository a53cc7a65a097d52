// The stage result, the game result, the leader choice, the grades and the card progress records.
#pragma once
#include <cstdint>

void result_stage_end();     // at a stage end
// 0 running, 1 done, 2 a player is in his continue countdown, 3 no slot is active.
int result_stage_screen();
void result_game_init();
int result_game_screen();    // 1 done (the local ranking included)
int result_choose_leader();  // the leader's slot; 0 with nobody playing
int result_best_player();
void result_time_rating();   // both store their value in the run's bonus score
void result_skill_value();
void player_update_rank(int player);
void result_award_medals(int player);
void result_slot_panel(int player);

// Pure forms of the rules above, by their inputs.
int result_time_rating_of(int cleared, int32_t t, int32_t par, int32_t limit);
struct skill_totals {
  uint32_t hits, shots, criticals, kills;
};
// A value of 0 becomes 100 + `random_0_99`.
int result_skill_value_of(const skill_totals *players, int count, int random_0_99);
int result_rank_for_medals(int medals, int cards, int card_rank);
constexpr int kGrades = 6;
void result_compute_grades(int out[kGrades], int random_odd);
const int *result_grades();  // the last game result's six grades

// The card progress record of a player: what his card held when it was last taken over, and the
// weapons and medals earned since.
struct card_progress {
  uint8_t flag;
  uint8_t weapons[40];  // flag 0 and the collected flags of records 1..39
  uint8_t medals[32], service_medals[8];
  uint8_t new_medals[32], new_service_medals[8];
};
card_progress *cardprog_get(int player);  // null outside 0..3
void cardprog_reset_all();
void cardprog_reset(int player);
void cardprog_save(int player);
void cardprog_clear_new(int player);

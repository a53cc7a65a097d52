// The players' statistics: twenty counters kept three times over (stage, game, total since game
// start); every writer adds to the same counter in all three banks of the player.
#pragma once
#include <cstdint>

constexpr int kStatBanks = 3, kStatCounters = 20;
enum stat_bank : int { kBankStage = 0, kBankGame = 1, kBankTotal = 2 };
enum stat_counter : int {
  kStatScore = 0, kStatPlayFrames = 1, kStatCoverFrames = 2, kStatDamage = 3, kStatContinues = 4,
  kStatShots = 5, kStatHits = 6, kStatKillHuman = 7, kStatKillTank = 8, kStatKillVehicle = 9,
  kStatKillHeli = 10, kStatSpecialKill = 11, kStatBoss = 12, kStatCombo = 13, kStatBestCombo = 14,
  kStatCritical = 15, kStatCautionBoss = 16, kStatUnused = 17, kStatStageStarts = 18, kStatStageTarget = 19,
};

struct player_stats {
  uint32_t bank[kStatBanks][kStatCounters];
};
player_stats *stats_get_record(int p);  // null outside 0..3

// Counter + 1 in all three banks of p (player or counter out of range: ignored).
void stats_count(int p, int counter);
void stats_add_score(int p, int32_t points);
void stats_count_play_frame(int p);
void stats_count_cover_frame(int p);
void stats_count_damage(int p);
void stats_count_continue(int p);
void stats_count_shot(int p);
void stats_count_hit(int p);
void stats_count_kill_human(int p);
void stats_count_kill_tank(int p);
void stats_count_kill_vehicle(int p);
void stats_count_kill_heli(int p);
void stats_count_special_kill(int p);
void stats_count_boss(int p);
void stats_count_critical(int p);
void stats_count_caution_boss(int p);
void stats_count_stage_start(int p);
void stats_count_stage_target(int p);
void stats_count_combo(int p);
void stats_reset_combo(int p);

void stats_clear_stage(int p);
void stats_clear_game(int p);
void stats_clear_totals(int p);
void stats_clear_all_stage();
void stats_clear_all_game();
void stats_clear_all_totals();
void stats_clear_all();

uint32_t stats_sum_total_score();
uint32_t stats_sum_special_kills();

uint32_t stats_bank_get(int p, int bank, int counter);  // 0 out of range
int32_t stats_get(int p, int counter);                  // the game bank
int32_t stats_get_score(int p);                         // the game bank's score

// The players' statistics banks.
#include "game/player_stats.h"

namespace {
// Keeps the players' counters in one static table that starts at zero. Each count or score goes
// into all three banks of a player at once, and the banks drift apart only because they are
// cleared at different times. Reads and writes outside players 0 to 3 are ignored or give 0 or
// null.
player_stats g_stats[4];
bool ok(int p) { return p >= 0 && p < 4; }
// Only the player is range-checked; callers pass a fixed bank constant.
void clear_bank(int p, int bank) {
  if (!ok(p)) return;
  for (uint32_t &c : g_stats[p].bank[bank]) c = 0;
}
}  // namespace

// Hands out the live record, so writes through the pointer bypass the rule that all banks change
// together.
player_stats *stats_get_record(int p) { return ok(p) ? &g_stats[p] : nullptr; }

void stats_count(int p, int counter) {
  if (!ok(p) || counter < 0 || counter >= kStatCounters) return;
  for (auto &b : g_stats[p].bank) ++b[counter];
}
void stats_add_score(int p, int32_t points) {
  if (!ok(p)) return;
  // A negative value subtracts through unsigned wrap-around: 100 plus -30 gives 70.
  for (auto &b : g_stats[p].bank) b[kStatScore] += static_cast<uint32_t>(points);
}
void stats_count_play_frame(int p) { stats_count(p, kStatPlayFrames); }
void stats_count_cover_frame(int p) { stats_count(p, kStatCoverFrames); }
void stats_count_damage(int p) { stats_count(p, kStatDamage); }
void stats_count_continue(int p) { stats_count(p, kStatContinues); }
void stats_count_shot(int p) { stats_count(p, kStatShots); }
void stats_count_hit(int p) { stats_count(p, kStatHits); }
void stats_count_kill_human(int p) { stats_count(p, kStatKillHuman); }
void stats_count_kill_tank(int p) { stats_count(p, kStatKillTank); }
void stats_count_kill_vehicle(int p) { stats_count(p, kStatKillVehicle); }
void stats_count_kill_heli(int p) { stats_count(p, kStatKillHeli); }
void stats_count_special_kill(int p) { stats_count(p, kStatSpecialKill); }
void stats_count_boss(int p) { stats_count(p, kStatBoss); }
void stats_count_critical(int p) { stats_count(p, kStatCritical); }
void stats_count_caution_boss(int p) { stats_count(p, kStatCautionBoss); }
void stats_count_stage_start(int p) { stats_count(p, kStatStageStarts); }
void stats_count_stage_target(int p) { stats_count(p, kStatStageTarget); }

void stats_count_combo(int p) {
  if (!ok(p)) return;
  for (auto &b : g_stats[p].bank) {
    // Each bank runs its own combo and compares it with its own best, since a cleared bank
    // restarts from 0 while the others go on.
    const uint32_t combo = ++b[kStatCombo];
    if (combo != 1 && combo > b[kStatBestCombo]) b[kStatBestCombo] = combo;  // one hit is no combo
  }
}
void stats_reset_combo(int p) {
  if (!ok(p)) return;
  // Only the running combo ends; the best one stays.
  for (auto &b : g_stats[p].bank) b[kStatCombo] = 0;
}

void stats_clear_stage(int p) { clear_bank(p, kBankStage); }
void stats_clear_game(int p) { clear_bank(p, kBankGame); }
void stats_clear_totals(int p) { clear_bank(p, kBankTotal); }
void stats_clear_all_stage() {
  for (int p = 0; p < 4; ++p) stats_clear_stage(p);
}
void stats_clear_all_game() {
  for (int p = 0; p < 4; ++p) stats_clear_game(p);
}
void stats_clear_all_totals() {
  for (int p = 0; p < 4; ++p) stats_clear_totals(p);
}
// Resets every counter of all four players.
void stats_clear_all() {
  stats_clear_all_stage();
  stats_clear_all_game();
  stats_clear_all_totals();
}

uint32_t stats_sum_total_score() {
  uint32_t s = 0;
  // Uses the total bank, so clearing a stage or game bank does not change this sum.
  for (const auto &r : g_stats) s += r.bank[kBankTotal][kStatScore];
  return s;
}
uint32_t stats_sum_special_kills() {
  uint32_t s = 0;
  for (const auto &r : g_stats) s += r.bank[kBankTotal][kStatSpecialKill];
  return s;
}

uint32_t stats_bank_get(int p, int bank, int counter) {
  // A 0 can mean a bad index as well as an empty counter.
  if (!ok(p) || bank < 0 || bank >= kStatBanks || counter < 0 || counter >= kStatCounters) return 0;
  return g_stats[p].bank[bank][counter];
}
// The signed cast brings a score that was pushed below zero back as a negative number.
int32_t stats_get(int p, int counter) { return static_cast<int32_t>(stats_bank_get(p, kBankGame, counter)); }
int32_t stats_get_score(int p) { return stats_get(p, kStatScore); }

// The rules of the results: time rating, skill value, medals, rank, leader, best player, the card
// progress records and the six grades of the game result.
#include "enemy/enemy.h"
#include "game/attract.h"
#include "game/game_flow.h"
#include "game/hud_links.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "gfx/math.h"
#include "stage/stage_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
card_progress g_progress[kPlayers];
int g_grades[kGrades];

bool ok(int p) { return p >= 0 && p < kPlayers; }
uint32_t bank(int p, int b, int c) { return stats_bank_get(p, b, c); }
int emergency_kind() { return stage_emergency_flag(); }

void award(int p, int medal) {
  player_slot *s = player_get_slot(p);
  if (!s || medal < 0 || medal >= 32) return;
  s->medals[medal] = 1;
  g_progress[p].new_medals[medal] = 1;
}
void award_service(int p, int k) {
  player_slot *s = player_get_slot(p);
  if (!s || k < 0 || k >= 8 || s->service_medals[k]) return;
  s->service_medals[k] = 1;
  g_progress[p].new_service_medals[k] = 1;
}

int played_through(int p) {
  return game_run_finished() && static_cast<int>(bank(p, kBankGame, kStatStageStarts)) == game_get_stages_played();
}
}  // namespace

// ---- time rating and skill value --------------------------------------------------------------
int result_time_rating_of(int cleared, int32_t t, int32_t par, int32_t limit) {
  if (!cleared) return 0;
  if (t < par) return 1000;
  if (limit <= par) return 0;
  const int64_t v = 1000 - static_cast<int64_t>(t - par) * 1000 / (limit - par);
  return static_cast<int>(std::clamp<int64_t>(v, 0, 1000));
}

void result_time_rating() {
  run_state *r = game_get_run_state();
  if (emergency_kind() == 2 || r->bonus_flag) return;
  const stage_def *d = stage_get_record(game_get_stage_id());
  r->bonus_score = result_time_rating_of(r->stage_cleared, r->stage_clock, d->par_time, d->time_limit);
}

int result_skill_value_of(const skill_totals *players, int count, int random_0_99) {
  if (count <= 0) return 100 + random_0_99;
  int sum_a = 0, sum_c = 0;
  for (int i = 0; i < count; ++i) {
    const skill_totals &t = players[i];
    sum_a += t.shots ? static_cast<int>(static_cast<uint64_t>(t.hits) * 100 / t.shots) : 0;
    sum_c += t.kills ? static_cast<int>(static_cast<uint64_t>(t.criticals) * 100 / t.kills) : 0;
  }
  const int a = sum_a / count, c = sum_c / count;
  const int ta = a > 20 ? static_cast<int>(std::trunc(0.375 * a - 75)) : -300 - static_cast<int>(std::trunc(-15.0 * a));
  const int tc = c > 40 ? static_cast<int>(std::trunc((10.0 * c - 400) * 0.33333334f))
                        : -200 - static_cast<int>(std::trunc(-5.0 * c));
  const int v = ta + tc + 500;
  return v == 0 ? 100 + random_0_99 : v;
}

void result_skill_value() {
  skill_totals t[kPlayers];
  int n = 0;
  for (int i = 0; i < kPlayers; ++i) {
    if (!player_is_playing(i)) continue;
    const soldier_record *r = soldier_get(i);
    if (player_get_slot(i)->card_present && r)
      t[n++] = skill_totals{r->hit_count, r->bullet_count, r->criticals, r->kill_humans};
    else
      t[n++] = skill_totals{bank(i, kBankGame, kStatHits), bank(i, kBankGame, kStatShots),
                            bank(i, kBankGame, kStatCritical), bank(i, kBankGame, kStatKillHuman)};
  }
  game_get_run_state()->bonus_score = result_skill_value_of(t, n, rnd_below(100));
}

// ---- medals and rank --------------------------------------------------------------------------
void result_award_medals(int p) {
  if (!ok(p)) return;
  const run_state *r = game_get_run_state();
  const int stage = game_get_stage_id();
  const int cleared = r->stage_cleared;
  const int emergency = stage_order_emergency(game_get_route_pos()) != 0;
  const uint32_t bosses = bank(p, kBankStage, kStatBoss);
  if (!emergency) {
    const int s = std::clamp(game_get_regular_cleared(), 0, 7);
    if (cleared && (stage != 9 || stage9_tanks_destroyed() == 0)) award(p, s);
    if (bosses) {
      if (stage == 7) {
        if (bosses == 6) award(p, s + 16), award(p, s + 8);
        else if (bosses == 5) award(p, s + 16);
        else award(p, s + 8);
      } else if (r->bonus_kill) {
        award(p, s + 16);
        award(p, s + 8);
      } else {
        award(p, s + 8);
      }
    }
  } else {
    const int e = std::clamp(game_get_emergency_played(), 0, 3);
    if ((stage == 3 && cleared && !r->target_flag) || ((stage == 5 || stage == 6 || stage == 8) && cleared)) award(p, 24 + e);
  }
  const int through = played_through(p);
  if (through) award(p, 28);
  if (through && bank(p, kBankGame, kStatContinues) == 0) award(p, 29);
  if (through && area_all_cleared()) award(p, 30);
  if (!cardsess_region_has_cards()) {
    if (stats_sum_special_kills() == 8) award(p, 31);
    return;
  }
  if (player_all_items_collected(p)) award(p, 31);
  const int event = game_get_event_value();
  if (event < 1 || event > 8) return;  // the service's event number indexes the eight medals
  bool earned = false;
  switch (event) {
    case 1: earned = through; break;
    case 2: earned = cleared && player_count_playing() == 4; break;
    case 3: earned = r->bonus_kill && bosses > 0; break;
    case 4: earned = through && area_run_clean(); break;
    case 5: earned = bank(p, kBankStage, kStatBestCombo) >= 50; break;
    case 6: earned = bank(p, kBankGame, kStatCritical) >= 100; break;
    case 7: earned = stats_sum_special_kills() == 8; break;
    default: earned = through && bank(p, kBankGame, kStatContinues) == 0; break;
  }
  if (earned) award_service(p, event - 1);
}

int result_rank_for_medals(int n, int cards, int card_rank) {
  if (!cards) return std::min(n, 18);
  if (n >= 31) return card_rank >= 16 && card_rank <= 18 ? card_rank : 15;
  static const int kRank[31] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7,
                                7, 8, 8, 8, 9, 9, 9, 10, 10, 11, 12, 13, 14};
  return kRank[std::clamp(n, 0, 30)];
}

void player_update_rank(int p) {
  player_slot *s = player_get_slot(p);
  if (!s) return;
  int n = 0;
  for (uint8_t m : s->medals) n += m != 0;
  const int cards = cardsess_region_has_cards();
  soldier_record *rec = soldier_get(p);
  const int card_rank = rec && s->card_present ? rec->rank : s->rank;
  const int rank = result_rank_for_medals(n, cards, card_rank);
  s->rank = static_cast<uint8_t>(rank);
  if (!cards) return;
  if (rec) rec->rank = static_cast<uint8_t>(rank);
  if (soldier_totals *t = soldier_totals_get(p)) t->rank = static_cast<uint8_t>(rank);
}

// ---- leader and best player ------------------------------------------------------------------
int result_choose_leader() {
  int best = 0, insignia = -1;
  int64_t score = -1, bosses = -1;
  for (int i = 0; i < kPlayers; ++i) {
    if (!player_is_playing(i)) continue;
    const int in = player_get_slot(i)->insignia;
    const int64_t sc = bank(i, kBankStage, kStatScore), bo = bank(i, kBankStage, kStatBoss);
    if (in > insignia || (in == insignia && (sc > score || (sc == score && bo > bosses)))) {
      best = i;
      insignia = in;
      score = sc;
      bosses = bo;
    }
  }
  return best;
}

int result_best_player() {
  if (!game_run_finished()) return game_get_run_state()->last_player;
  int best = 0;
  int64_t score = -1;
  for (int i = 0; i < kPlayers; ++i) {
    if (!player_is_playing(i)) continue;
    const int64_t sc = bank(i, kBankGame, kStatScore);
    if (sc > score) best = i, score = sc;
  }
  return best;
}

// ---- card progress --------------------------------------------------------------------------
card_progress *cardprog_get(int p) { return ok(p) ? &g_progress[p] : nullptr; }
void cardprog_reset(int p) {
  if (!ok(p)) return;
  g_progress[p] = card_progress{};
  g_progress[p].flag = 1;
  g_progress[p].weapons[0] = 1;
}
void cardprog_reset_all() {
  for (int i = 0; i < kPlayers; ++i) cardprog_reset(i);
}
void cardprog_save(int p) {
  const player_slot *s = player_get_slot(p);
  if (!s) return;
  card_progress &c = g_progress[p];
  for (int w = 1; w < kPlayerWeapons; ++w) c.weapons[w] = s->weapons[w].collected;
  std::memcpy(c.medals, s->medals, sizeof c.medals);
  std::memcpy(c.service_medals, s->service_medals, sizeof c.service_medals);
}
void cardprog_clear_new(int p) {
  if (!ok(p)) return;
  std::memset(g_progress[p].new_medals, 0, sizeof g_progress[p].new_medals);
  std::memset(g_progress[p].new_service_medals, 0, sizeof g_progress[p].new_service_medals);
}

// ---- grades ---------------------------------------------------------------------------------
void result_compute_grades(int out[kGrades], int random_odd) {
  auto sum = [](int b, int c) {
    uint64_t v = 0;
    for (int i = 0; i < kPlayers; ++i) v += stats_bank_get(i, b, c);
    return v;
  };
  auto max_of = [](int b, int c) {
    uint32_t v = 0;
    for (int i = 0; i < kPlayers; ++i) v = std::max(v, stats_bank_get(i, b, c));
    return v;
  };
  const int r = game_get_route_pos();
  // 1: how evenly the players continued.
  int lo = 999, hi = 0;
  for (int i = 0; i < kPlayers; ++i) {
    const int c = static_cast<int>(stats_bank_get(i, kBankGame, kStatContinues));
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  const int k = hi - lo;
  const int t1 = k <= 6 ? 3 - k / 3 : 0;
  out[0] = player_count_playing() * t1 + std::min(r / 2, 4) + 1;
  // 2: score against combo breaks, continues and damage.
  const uint64_t den = (sum(kBankTotal, kStatCombo) + 1) + (sum(kBankTotal, kStatContinues) + 1) + (sum(kBankTotal, kStatDamage) + 1);
  out[1] = static_cast<int>((2 * (sum(kBankTotal, kStatScore) + 1)) / den % 7) + 3 + (random_odd ? 1 : 0);
  // 3: time in cover.
  const double x = static_cast<double>(sum(kBankGame, kStatCoverFrames)) / static_cast<double>(sum(kBankGame, kStatPlayFrames) + 1) + 0.1;
  const int t3 = x >= 0.9 ? 0 : std::min(static_cast<int>(std::trunc(0.9 / (x + 0.01))), 5);
  out[2] = t3 + std::min(r / 2, 4) + 2;
  // 4: perseverance.
  out[3] = static_cast<int>(std::min<uint64_t>(sum(kBankTotal, kStatContinues) / 7, 2) + std::min<uint64_t>(sum(kBankGame, kStatShots) / 456, 2)) -
           static_cast<int>(std::min<uint64_t>(sum(kBankTotal, kStatDamage) / 6, 3)) +
           static_cast<int>(std::min<uint32_t>(max_of(kBankTotal, kStatPlayFrames) / 10800, 3)) + 5;
  // 5: accuracy and the special soldiers.
  const uint64_t shots = sum(kBankTotal, kStatShots);
  int g5 = shots ? static_cast<int>(6 * sum(kBankTotal, kStatHits) / shots) : 0;
  g5 += static_cast<int>(std::min<uint64_t>((sum(kBankTotal, kStatSpecialKill) + 1) / 2, 3));
  if (sum(kBankTotal, kStatStageTarget) < 5) ++g5;
  uint64_t score = sum(kBankGame, kStatScore), digits = 0;
  for (; score; score /= 10) digits += score % 10;
  if (digits % 10 == 3) ++g5;
  out[4] = g5 + 3;
  // 6: progress, combos and kills.
  out[5] = std::min(r / 3, 3) + (max_of(kBankGame, kStatBestCombo) >= 100) + static_cast<int>(std::min<uint64_t>(sum(kBankTotal, kStatKillHuman) / 128, 2)) +
           (sum(kBankTotal, kStatKillTank) >= 10) + (sum(kBankTotal, kStatKillVehicle) >= 15) + 2;
  for (int g = 0; g < kGrades; ++g) out[g] = std::clamp(out[g], 0, 10);
}

const int *result_grades() { return g_grades; }

namespace result_detail {
void store_grades() { result_compute_grades(g_grades, rnd_below(2)); }
}  // namespace result_detail

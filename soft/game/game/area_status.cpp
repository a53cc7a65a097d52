// How each stage of this game ended, and the questions the results and the stage rules ask of it.
#include "stage/stage_table.h"
#include "game/game_flow.h"
#include "game/player.h"
#include "game/screens.h"

namespace {
int32_t g_status[kAreaStatuses];
bool stage_ok(int s) { return s >= 0 && s < kAreaStatuses; }
}  // namespace

void area_status_reset() {
  for (int32_t &s : g_status) s = 0;
}

void area_status_record() {
  const int stage = game_get_stage_id();
  if (!stage_ok(stage)) return;
  const run_state *r = game_get_run_state();
  if (r->stage_cleared) {
    const bool special = (stage == 3 && r->target_flag) || (stage == 7 && r->timeout_end);
    g_status[stage] = special ? 3 : 1;
  } else {
    g_status[stage] = stage_emergency_flag() == 2 ? 4 : 2;
  }
}

int area_status_get(int stage) { return stage_ok(stage) ? g_status[stage] : 0; }

int game_any_stage_failed(int n) {
  for (int pos = 0; pos < n; ++pos) {
    const int stage = stage_order_stage(pos);
    if (stage < 0) break;  // the end of the play order
    if (stage_ok(stage) && g_status[stage] == 2) return 1;
  }
  return 0;
}

int area_all_cleared() {
  static constexpr int kStages[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14};
  for (int s : kStages)
    if (g_status[s] != 1) return 0;
  return 1;
}

int area_run_clean() {
  if (!game_run_finished()) return 0;
  if (game_any_stage_failed(game_get_route_pos())) return 0;
  return area_status_get(game_get_stage_id()) == 1;
}

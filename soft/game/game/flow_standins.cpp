// Minimal bodies of the screens the game flow runs before they land: each ends after a fixed
// number of frames so that a game runs from the attract through its stages to its end.
#include "core/bookkeep.h"
#include "core/settings.h"
#include "game/attract.h"
#include "game/campath.h"
#include "game/ending.h"
#include "game/entry.h"
#include "game/flow_stub.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/play_links.h"
#include "game/player_control.h"
#include "game/ranking.h"
#include "game/results.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "game/weapon.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/matrix_stack.h"

#include <cstring>

namespace {
constexpr int kScreenFrames = 30;  // every stand-in screen ends after this many frames
constexpr int kStageFrames = 90;   // a stand-in stage is cleared after this many frames

// A screen that only counts its frames.
struct timed_screen {
  int frames = 0;
  void init() { frames = 0; }
  int step() { return ++frames >= kScreenFrames ? 1 : 0; }
};
timed_screen g_entry;
}  // namespace

// ---- entry ------------------------------------------------------------------------------------
void entry_screen_init() { g_entry.init(); }
int entry_screen_step() {
  if (!g_entry.step()) return 0;
  if (!stage_event_mode_on()) {
    int mask = 0;
    for (int i = 0; i < kPlayers; ++i)
      if (player_is_playing(i)) mask |= 1 << i;
    bookkeep_start_game(mask);
  }
  return 1;
}

// ---- the players' stage frame -----------------------------------------------------------------
int player_run_stage_frame() {
  run_state *r = game_get_run_state();
  if (r->stage_frames == stage_get_record(game_get_stage_id())->hud_delay) r->hud_hidden = 0;
  hit_frame_end();
  combat_standin_frame();
  ++r->stage_frames;
  if (!r->hud_hidden && player_count_playing() > 0) ++r->stage_clock;
  ++r->play_frames;
  if (player_count_active() == 0) return 3;
  hud_frame();
  if (r->stage_frames >= kStageFrames) {
    r->stage_cleared = 1;
    r->stage_end = 1;
    return 1;
  }
  return 0;
}
void sight_window_create(int) {}
void campath_load_stage() { campath_start(0, 0, 0); }


// ---- soldier records, card session, ending, weapons -------------------------------------------
namespace {
soldier_record g_soldiers[kPlayers];
soldier_totals g_totals[kPlayers];
constexpr weapon_def kWeapons[kWeaponRows] = {
    {"ASSAULT RIFLE", 24, 2},    {"ASSAULT RIFLE SSR", 32, 2}, {"SILENCER", 32, 2},      {"3BURST", 36, 2},
    {"FULL AUTO", 24, 2},        {"MACHINE GUN", 100, 2},      {"SUB MACHINE GUN", 50, 2}, {"SHOT GUN", 7, 30},
    {"AUTO SHOT GUN", 7, 15},    {"ROCKET LUNTHER", 1, 30},    {"ROCKET LUNTHER", 3, 30}, {"20 SCOPE RIFLE", 12, 2},
    {"40 SCOPE RIFLE", 12, 2},   {"HOMING MISSILE 1", 3, 30},  {"HOMING MISSILE 2", 3, 30}, {"HAND GRENADE", 3, 30},
    {"STUN GRENADE", 1, 2},      {"FLARE BOM", 1, 2},          {"SMOKE BOM", 1, 2},       {"XXX", 1, 2},
};
}  // namespace
soldier_record *soldier_get(int p) { return p >= 0 && p < kPlayers ? &g_soldiers[p] : nullptr; }
soldier_totals *soldier_totals_get(int p) { return p >= 0 && p < kPlayers ? &g_totals[p] : nullptr; }
void soldier_clear(int p) {
  if (soldier_record *s = soldier_get(p)) *s = soldier_record{};
}
void soldier_totals_clear(int p) {
  if (soldier_totals *t = soldier_totals_get(p)) *t = soldier_totals{};
}
void cardsess_frame() {}
const weapon_def *weapon_get(int w) { return &kWeapons[w >= 0 && w < kWeaponRows ? w : 0]; }

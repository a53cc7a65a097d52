// Minimal bodies of the screens the game flow runs before they land: each ends after a fixed
// number of frames so that a game runs from the attract through its stages to its end.
#include "core/bookkeep.h"
#include "game/attract.h"
#include "game/campath.h"
#include "game/ending.h"
#include "game/entry.h"
#include "game/flow_stub.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/play_links.h"
#include "game/player_control.h"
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

// A screen that only counts its frames.
struct timed_screen {
  int frames = 0;
  void init() { frames = 0; }
  int step() { return ++frames >= kScreenFrames ? 1 : 0; }
};
timed_screen g_warning, g_entry, g_stage_result, g_game_result, g_game_end, g_game_over;
int g_attract_frames = 0;

struct intro_state {
  int state, frames;
} g_intro;
}  // namespace

// ---- attract ----------------------------------------------------------------------------------
int game_attract_step() {
  for (int i = 0; i < kPlayers; ++i)
    if (player_is_playing(i)) {
      g_attract_frames = 0;
      game_get_flow()->game_frames = 0;
      return 4;
    }
  if (++g_attract_frames >= 4 * 300) {
    g_attract_frames = 0;
    return 2;
  }
  return 3;
}
void attract_drive_lamps() {}
void attract_draw_credits() {}
int32_t game_get_event_value() { return game_get_flow()->event_value; }
void game_reset_event_schedule() {}
void attract_warning_init() {
  g_warning.init();
  g_attract_frames = 0;
}
int attract_warning_step() { return g_warning.step(); }

// ---- between-stage screens --------------------------------------------------------------------
void intro_allow_end() {}
void stage_intro_init() { g_intro = {0, 0}; }
int stage_intro_step() {
  const int stage = game_get_stage_id();
  ++g_intro.frames;
  if (g_intro.state == 0) {
    stage_start_begin(stage);
    g_intro.state = 1;
  }
  if (g_intro.state == 1 && (stage_start_step() == 1 || load_failed())) {  // a failed load is logged
    combat_standin_start();
    game_reset_view();
    g_intro.state = 3;
  }
  return g_intro.state == 3 && g_intro.frames >= kScreenFrames ? 1 : 0;
}
void mission_banner_off() {}
void mission_banner_draw() {}
void game_end_init() { g_game_end.init(); }
int game_end_step() { return g_game_end.step(); }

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

// ---- results ----------------------------------------------------------------------------------
void result_stage_end() {
  area_status_record();
  g_stage_result.init();
}
int result_stage_screen() {
  if (!g_stage_result.step()) return 0;
  return player_count_active() > 0 ? 1 : 3;
}
void result_game_init() { g_game_result.init(); }
int result_game_screen() { return g_game_result.step(); }
int result_choose_leader() {
  for (int i = 0; i < kPlayers; ++i)
    if (player_is_playing(i)) return i;
  return -1;
}
void cardprog_reset_all() {}
void cardprog_reset(int) {}

// ---- HUD --------------------------------------------------------------------------------------
void hud_game_init() {}
void hud_stage_init() {}
void hud_frame() {
  for (int i = 0; i < kPlayers; ++i) player_get_slot(i)->prev_state = player_get_slot(i)->state;
}
int hud_is_hidden() { return game_get_run_state()->hud_hidden; }
void hud_continue_init(int) {}
void hud_reset_item_panel(int) {}
void hud_reset_coin_panel(int) {}
void hud_final_gameover_init() { g_game_over.init(); }
int hud_final_gameover() { return g_game_over.step(); }
int hud_cover_lesson_up() { return 0; }
int hud_reload_lesson_up() { return 0; }

namespace {
int g_training = 0, g_lesson_shown = 0, g_lesson_done = 0;
}
int hud_training_panel_shown() { return g_training; }
void hud_set_training_panel(int on) { g_training = on; }
void caption_show(int) {}
void caption_stop() {}
void hud_draw_common_sprite(const char *, int, int) {}
void hud_lesson_panel_show() { g_lesson_shown = 1; }
void hud_lesson_panel_hide() { g_lesson_shown = 0; }
int hud_lesson_panel_done() { return g_lesson_done; }
int hud_lesson_panel_shown() { return g_lesson_shown; }
void hud_lesson_panel_set_done(int on) { g_lesson_done = on; }

// ---- soldier records, card session, ending ----------------------------------------------------
namespace {
soldier_record g_soldiers[kPlayers];
soldier_totals g_totals[kPlayers];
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
void ending_release() {}

// The game main sequence: the top state machine of game mode and the phases of a game.
#include "game/game_flow.h"

#include <cstdio>
#include <cstring>

#include "core/bookkeep.h"
#include "core/coin.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/movie.h"
#include "core/run_trace.h"
#include "core/sound.h"
#include "core/task.h"
#include "game/attract.h"
#include "game/campath.h"
#include "game/ending.h"
#include "game/entry.h"
#include "stage/difficulty.h"
#include "stage/projectile.h"
#include "stage/stage_map.h"
#include "stage/stage_start.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_control.h"
#include "game/results.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "io/card_units.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "io/wcdio.h"
#include "platform/os/settings.h"
#include "stage/actor.h"
#include "stage/anim_work.h"
#include "stage/stage_table.h"

namespace {
// Runs game mode as two nested state machines whose shared state is g_flow. The task calls
// game_main_run() each frame; it initialises once, then lets game_top_step() move from init
// through the demo pack and warning to the attract, a game, or the test mode. In a game,
// game_play_step() goes through new game, entry, intro, stage, results and ending, and returns the
// top state for the next frame. The stage order turns route_pos into stage_id, and the two change
// together.
game_flow g_flow{};
bool g_trace = false;
char g_last_trace[256];

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Called before the effects that are meant to be heard after a change of mode, since it would cut
// them off too.
void stop_sound() {
  snd_stop_all();
  snd_stop_effects();
  snd_stop_bgm();
}

void clear_route() {
  g_flow.route_pos = g_flow.stage_id = 0;
  g_flow.regular_passed = g_flow.emergency_passed = g_flow.stages_ended = 0;
}

// Leaves the stage at the route position for the next entry; the stage left counts by its mark.
void advance_route() {
  if (stage_order_emergency(g_flow.route_pos) != 0) ++g_flow.emergency_passed;
  else ++g_flow.regular_passed;
  ++g_flow.route_pos;
  g_flow.stage_id = static_cast<int8_t>(stage_order_stage(g_flow.route_pos));
}

// The route position a new game starts at (HB_ROUTE_START, for runs that need the end of a game);
// the route's length starts it past the last stage, straight to the game result.
int8_t route_start() {
  return static_cast<int8_t>(os_setting_int("HB_ROUTE_START", 0, 0, stage_order_count()));
}

// Returns the top state for the caller to store, which sends the machine back through init to the
// attract. sub_state goes back to the new-game phase so that nothing of this game's phase remains.
int32_t end_game() {
  g_flow.step = 0;
  clear_route();
  g_flow.sub_state = kPlayNew;
  player_reset_all();
  // The last stage's actors (a boss kept for the whole stage outlives its area changes) go with
  // the game; their display objects went with the lists already.
  actor_reset_all();
  // Pairs with bookkeep_start_game() at the end of the entry screen, which event mode skips as
  // well.
  if (!stage_event_mode_on()) bookkeep_end_game();
  return kTopInit;
}

void trace_changes() {
  if (!g_trace) return;
  char line[256];
  game_flow_format(line, sizeof line);
  // The frame number differs on every call, so the comparison begins after it; otherwise each
  // frame would be logged.
  const char *tail = std::strstr(line, " top=");  // the frame aside
  if (tail && std::strcmp(tail, g_last_trace) == 0) return;
  std::snprintf(g_last_trace, sizeof g_last_trace, "%s", tail ? tail : "");
  sys_log("%s\n", line);
}
}  // namespace

game_flow *game_get_flow() { return &g_flow; }

void game_flow_format(char *out, int size) {
  int slots[kPlayers], lives[kPlayers], cont[kPlayers];
  for (int i = 0; i < kPlayers; ++i) {
    const player_slot *s = player_get_slot(i);
    slots[i] = s->state;
    lives[i] = s->lives;
    // Rounds frames up to whole seconds: 31 gives 2, 30 gives 1 and 0 stays 0, so a running
    // countdown never reads as 0.
    cont[i] = (s->continue_frames + 29) / 30;
  }
  std::snprintf(out, static_cast<size_t>(size),
                "FLOW f=%d top=%d sub=%d route=%d stage=%d run=%d slots=%d%d%d%d lives=%d,%d,%d,%d "
                "cont=%d,%d,%d,%d credits=%d",
                g_flow.frames, g_flow.top_state, g_flow.sub_state, g_flow.route_pos, g_flow.stage_id,
                game_run_finished(), slots[0], slots[1], slots[2], slots[3], lives[0], lives[1], lives[2],
                lives[3], cont[0], cont[1], cont[2], cont[3], coin_get_credits(0));
}

// node->step is 0 before initialisation, 1 while running and 2 after leaving. The first call only
// initialises, and calls after the end return 1 without running the exit work again.
int32_t game_main_run(task_node *node) {
  if (node->step == 0) {
    game_flow_init();
    node->step = 1;
    trace_changes();
    return 0;
  }
  if (node->step == 2) return 1;
  const int32_t r = game_top_step();
  trace_changes();
  if (r != 0) {
    game_flow_exit();
    node->step = 2;
    if (g_trace && r < 0) sys_log("FLOW leaves for the test mode\n");
  }
  return r;
}

void game_flow_init() {
  // Event and maintenance values have to outlive a restart of game mode, so they are carried over
  // the clearing of g_flow.
  const game_flow kept = g_flow;
  g_flow = game_flow{};
  g_flow.event_value = kept.event_value;
  g_flow.event_duration = kept.event_duration;
  g_flow.maintenance_wait = kept.maintenance_wait;
  g_trace = os_setting_int("HB_TRACE_FLOW", 0, 0, 1) != 0;
  // An empty last line makes the first trace after a restart appear.
  g_last_trace[0] = 0;
  snd_apply_settings();
  coin_reset_coins();
  coin_reset_credits();
  sys_set_screen_gap(1);
  bookkeep_clear_sessions();
}

// Releases what game mode holds, from whichever state it is left: files, movie, views, models,
// display lists, cards and lamps.
void game_flow_exit() {
  file_close_all();
  clear_route();
  snd_set_attract_cycle(-1);
  snd_stop_bgm();
  movie_request_stop();
  player_clear_slots();
  post_end_all_views();
  mdl_unload_nonresident();
  dlist_init();
  cardrw_reset_all();
  wcdio_set_lamps(0);
  ending_release();
  stop_sound();
  snd_play_se(47);
  snd_play_se(283);
  g_flow.server_check = -1;
  gfx_set_clear_color(kOpaqueBlack);
}

int32_t game_top_step() {
  int32_t result = 0;
  // Guns and joining players are served only from the warning on, not while init and the pack load
  // run.
  if (g_flow.top_state >= kTopWarning) {
    player_read_guns();
    player_poll_entry();
  }
  switch (g_flow.top_state) {
    case kTopInit: {
      stop_sound();
      snd_play_se(47);
      snd_play_se(283);
      g_flow.frames = g_flow.step = g_flow.attract_cycles = 0;
      g_flow.seen_coins1 = g_flow.seen_coins2 = g_flow.seen_credits = 0;
      g_flow.online_retry = 27000;
      g_flow.online_ok = g_flow.server_check = -1;
      post_reset_views();
      dlist_init();
      mdl_unload_nonresident();
      player_clear_slots();
      trace_pools();  // what a game left behind shows here (the run's leak check)
      const int demo = mdl_find_pack("DEMO");
      if (demo >= 0) mdl_request_load(demo);
      g_flow.top_state = kTopDemoPack;
    }
      [[fallthrough]];
    case kTopDemoPack:
      if (g_flow.top_state == kTopDemoPack && mdl_is_load_done()) g_flow.top_state = kTopWarning;
      // The warning already runs while the pack is loading.
      [[fallthrough]];
    case kTopWarning:
      if (g_flow.step == 0) {
        g_flow.step = 1;
        attract_warning_init();
        gunsensor_queue_command(2);
      }
      // The warning is stepped first in the condition, so it keeps running even if the load is not
      // done; only then can its end lead to the attract.
      if (attract_warning_step() && g_flow.top_state == kTopWarning) {
        g_flow.step = 0;
        g_flow.sub_state = 0;
        machine_reset_id_view();
        // Set before the call so that game_in_attract() already holds during the attract's first
        // step; the result then replaces it.
        g_flow.top_state = kTopAttract;
        g_flow.top_state = game_attract_step();
      }
      break;
    case kTopAttract:
      g_flow.top_state = game_attract_step();
      break;
    case kTopGame:
      g_flow.top_state = game_play_step();
      break;
    default:
      result = -1;
      break;
  }
  ++g_flow.frames;
  ++g_flow.online_retry;
  attract_drive_lamps();
  attract_draw_credits();
  coin_convert();
  // Comes last to override whatever state the frame chose. The next frame finds no case for it,
  // returns -1, and game_main_run() leaves.
  if (input_test_sw_pressed()) g_flow.top_state = kTopTest;
  return result;
}

int32_t game_play_step() {
  ++g_flow.game_frames;
  hit_frame_end();
  switch (g_flow.sub_state) {
    case kPlayNew:
      // The order has to be chosen before route_start() and stage_order_stage() read it below.
      stage_order_select();
      player_start_game();
      diff_reset();
      mission_banner_off();
      dlist_init();
      obj_reset_anim_work();
      entry_screen_init();
      g_flow.step = 0;
      clear_route();
      // Has to follow clear_route(), which sets the position to 0.
      g_flow.route_pos = route_start();
      g_flow.stage_id = static_cast<int8_t>(stage_order_stage(g_flow.route_pos));
      g_flow.sub_state = kPlayEntry;
      [[fallthrough]];
    case kPlayEntry:
      if (!entry_screen_step()) break;
      if (g_flow.stage_id < 0) {  // started past the route's end: the run is over
        game_finish_run();
        gfx_set_clear_color(kOpaqueBlack);
        dlist_init();
        result_game_init();
        g_flow.sub_state = kPlayGameResult;
        break;
      }
      stage_intro_init();
      g_flow.sub_state = kPlayIntro;
      break;
    case kPlayIntro:
      if (stage_intro_step()) {
        g_flow.step = 0;
        mtx_stack_reset();
        player_begin_stage();
        // The clock is loaded from the stage's record at each stage start, so time left over from
        // one stage is not carried into the next.
        game_get_run_state()->time_left = stage_get_record(g_flow.stage_id)->time_limit;
        proj_pool_reset();
        campath_load_stage();
        g_flow.sub_state = kPlayStage;
        actor_stage_start();
        game_reset_abort_combo();
      }
      break;
    case kPlayStage:
      // Leaves an event game at once, without results. It returns before the banner and card work
      // at the end of the function.
      if (stage_event_mode_on() && game_check_abort_combo()) {
        clear_route();
        g_flow.sub_state = g_flow.step = 0;
        player_reset_all();
        stop_sound();
        snd_play_se(47);
        cardrw_reset_all();
        gfx_set_clear_color(kOpaqueBlack);
        return kTopInit;
      }
      if (player_run_stage_frame() == 3) {
        gfx_set_clear_color(kOpaqueBlack);
        dlist_init();
        // Nobody left: the stage's model objects go now, as the stage result lets them go.
        obj_pool_reset();
        snd_play_se(47);
        snd_play_se(283);
        result_game_init();
        g_flow.sub_state = kPlayGameResult;
      }
      // Model objects stand still while nobody is in play or a lesson is shown; the actors and
      // display lists go on.
      if (player_count_playing() > 0 && !hud_cover_lesson_up() && !hud_reload_lesson_up()) obj_update_all();
      actor_frame();
      dlist_update();
      // The phase is tested again because the players' frame above may just have moved to the game
      // result, which must not be replaced by the stage result.
      if (g_flow.sub_state == kPlayStage && game_get_stage_end()) {
        // Marks the run as finished at the last route position, 4 in a route of 5. It has to
        // happen before the stage result, which reads the mark to choose what follows.
        if (g_flow.route_pos == stage_order_count() - 1) game_finish_run();
        ++g_flow.stages_ended;
        game_clear_stage_running();
        result_stage_end();
        g_flow.sub_state = kPlayStageResult;
      }
      break;
    case kPlayStageResult:
      switch (result_stage_screen()) {
        case 1:
          if (!game_run_finished()) {
            advance_route();
            // Passes over as many emergency stages in a row as are not allowed; a negative
            // stage_id, past the route's end, stops the loop.
            while (g_flow.stage_id >= 0 && stage_order_emergency(g_flow.route_pos) != 0 && !stage_emergency_allowed())
              advance_route();
            stage_intro_init();
            g_flow.sub_state = kPlayIntro;
          } else if (stage_event_mode_on()) {
            hud_final_gameover_init();
            g_flow.sub_state = kPlayGameOver;
          } else {
            result_game_init();
            g_flow.sub_state = kPlayGameResult;
          }
          break;
        // The result screen can also ask to go straight to the game result, without another stage.
        case 3:
          gfx_set_clear_color(kOpaqueBlack);
          dlist_init();
          result_game_init();
          g_flow.sub_state = kPlayGameResult;
          break;
        default:
          break;
      }
      break;
    case kPlayGameResult:
      if (result_game_screen()) {
        // A finished run gets the ending; a game that stopped earlier goes to the game over.
        if (game_run_finished()) {
          game_end_init();
          g_flow.sub_state = kPlayGameEnd;
        } else {
          hud_final_gameover_init();
          g_flow.sub_state = kPlayGameOver;
        }
      }
      break;
    case kPlayGameOver:
      if (hud_final_gameover()) return end_game();
      break;
    case kPlayGameEnd:
      if (game_end_step()) return end_game();
      break;
    default:
      break;
  }
  mission_banner_draw();
  cardsess_frame();
  return kTopGame;
}

int8_t game_get_stage_id() { return g_flow.stage_id; }
int32_t game_get_route_pos() { return g_flow.route_pos; }
int game_get_regular_cleared() { return g_flow.regular_passed; }
int game_get_emergency_played() { return g_flow.emergency_passed; }
int game_get_stages_played() { return g_flow.stages_ended; }
int game_get_online_ok() { return g_flow.online_ok; }
int game_in_attract() { return g_flow.top_state == kTopAttract; }
// Relies on the new-game and entry phases being numbered before all others.
int game_in_play() { return g_flow.top_state == kTopGame && g_flow.sub_state > kPlayEntry; }
int game_in_stage_intro() { return g_flow.top_state == kTopGame && g_flow.sub_state == kPlayIntro; }
int game_in_game_result() { return g_flow.top_state == kTopGame && g_flow.sub_state == kPlayGameResult; }
int game_in_game_over() { return g_flow.top_state == kTopGame && g_flow.sub_state == kPlayGameOver; }
// The attract and the game share sub_state, so a phase number means something only together with
// top_state.
int game_in_ranking_board() { return g_flow.top_state == kTopAttract && g_flow.sub_state == 14; }
int32_t game_get_game_frames() { return g_flow.game_frames; }

// Values are narrowed to 8 bits. The entry screen treats only 1 as reachable, so the initial -1
// counts as offline there.
void game_set_online_ok(int v) {
  g_flow.online_ok = static_cast<int8_t>(v);
  trace_online("service", v);
}
void game_set_server_check(int v) {
  g_flow.server_check = static_cast<int8_t>(v);
  trace_online("server_check", v);
}
void game_set_top_state(int v) { g_flow.top_state = v; }
void game_set_sub_state(int v) { g_flow.sub_state = v; }
void game_reset_sub_state() { g_flow.sub_state = g_flow.step = 0; }

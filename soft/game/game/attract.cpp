// The attract cycle: the online checks, the movie with its captions, the pages and the ranking
// board, four cycles over; the coin prompt, the credit display, the START lamps and the event
// schedule.
#include "game/attract.h"

#include "core/bookkeep.h"
#include "core/clock.h"
#include "core/coin.h"
#include "core/machine.h"
#include "core/movie.h"
#include "core/settings.h"
#include "core/sound.h"
#include "game/caption.h"
#include "game/cardnet.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/ranking.h"
#include "game/rankboard.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "io/gunsensor.h"
#include "io/input.h"
#include "io/wcdio.h"
#include "net/banner.h"
#include "net/client.h"
#include "net/keepalive.h"
#include "net/requests.h"
#include "stage/hit.h"
#include "stage/stage_table.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kEvents = 8;
constexpr uint32_t kQueryInterval = 3600;  // seconds between queries without an event
constexpr int32_t kMaintenanceFrames = 27000;

event_schedule g_sched{};
event_entry g_answer[kEvents];  // the query's buffer: the request's until its poll has ended

// last_query is left alone here, so a failed request does not count as an answer: the hour still
// runs from the last query that was answered.
void clear_schedule() {
  g_sched.end_time = 0;
  g_sched.value = 0;
  g_sched.query_step = 0;
  g_sched.state = 0;
}

void stop_movie_and_music() {
  movie_request_stop();
  snd_stop_bgm();
}

// Starts the page of the cycle after the movie.
void next_page(game_flow *f) {
  dlist_init();
  stop_movie_and_music();
  // The counter modulo four picks the page: 0 and 2 give the story, 1 the ranking page and 3 the
  // maker logo.
  int page = f->attract_cycles % 4;
  // With the score option off, the ranking page's turn goes to the story, because page 0 lands in
  // the default case.
  if (page == 1 && !cfg_get_game_options()[kOptEnableScore]) page = 0;
  switch (page) {
    case 1:
      ranking_attract_init();
      f->sub_state = kAttTop20;
      break;
    case 3:
      attract_logo_init();
      f->sub_state = kAttLogo;
      break;
    default:
      attract_story_init();
      f->sub_state = kAttStory;
      break;
  }
}

void start_board(game_flow *f) {
  rankboard_init(f->attract_cycles == 0 ? 1 : 0);
  f->sub_state = kAttBoard;
}

bool language_japanese() { return hud_lang_is_japanese() != 0; }
const char *common_pack() { return language_japanese() ? "JGCMN" : "UGCMN"; }

// The black copy is printed first, one pixel right and down, so that the white copy over it leaves
// a shadow edge.
void shadowed_text(int mode, uint32_t flags, int x, int y, const char *text) {
  text_print_at(mode, flags, 0xFF000000u, x + 1, y + 1, "%s", text);
  text_print_at(mode, flags, 0xFFFFFFFFu, x, y, "%s", text);
}
}  // namespace

// ---- event schedule ---------------------------------------------------------------------------
const event_schedule *game_get_event_schedule() { return &g_sched; }

void game_reset_event_schedule() {
  // This clears last_query and query_step too, so the next call of game_query_event_schedule sends
  // a request at once.
  g_sched = event_schedule{};
  std::memset(g_answer, 0, sizeof g_answer);
}

int32_t game_get_event_value() { return g_sched.state == 1 ? g_sched.value : 0; }

// Works as a small state machine called once a frame: a running event answers from memory, a
// recent answer is reused for an hour, and otherwise a request is sent in one call and polled in
// the following ones.
int game_query_event_schedule() {
  const uint32_t now = clock_time_now();
  if (g_sched.state == 1) {
    if (now < g_sched.end_time) return 1;
    clear_schedule();
    g_sched.last_query = 0;  // the next frame asks again, however recent the last answer
    // Returning 0 keeps the cycle in its query state, so the new request goes out on the next
    // call.
    return 0;
  }
  // A last_query of 0 means that no answer is held. With last_query at 10000, a call at 13599
  // still goes on without asking, and one at 13600 sends. The query_step test keeps a pending
  // request from being skipped.
  if (g_sched.query_step == 0 && g_sched.last_query != 0 && now - g_sched.last_query < kQueryInterval) return 1;
  game_flow *f = game_get_flow();
  if (g_sched.query_step == 0) {
    std::memset(g_answer, 0, sizeof g_answer);
    if (req_eventschdl_get(g_answer, kEvents) != 0) {
      // A request that cannot be sent lets the cycle go on without an event; as last_query is
      // unchanged, the next visit may try again.
      clear_schedule();
      return 1;
    }
    g_sched.query_step = 1;
    return 0;
  }
  int count = 0;
  const int r = req_eventschdl_get_poll(&count);
  // query_step stays 1 while the answer is pending, so the next call polls again and does not
  // clear the buffer under the request.
  if (r == 0) return 0;
  if (r < 0) {
    clear_schedule();
    return 1;
  }
  // Only the first event counts; a remaining time of 0 or less is no event.
  if (count > 0 && g_answer[0].rs > 0) {
    f->event_value = g_answer[0].dc;
    f->event_duration = g_answer[0].rs;
    // The remaining time counts from the moment the answer is seen: 600 seconds received at 1000
    // end the event at 1600.
    g_sched.end_time = now + static_cast<uint32_t>(f->event_duration);
    g_sched.value = static_cast<uint8_t>(f->event_value);
    g_sched.state = 1;
  } else {
    g_sched.end_time = 0;
    g_sched.value = 0;
    g_sched.state = 0;
  }
  g_sched.query_step = 0;
  // An answer without an event is stamped as well, so an empty schedule is not asked for again
  // within the hour.
  g_sched.last_query = now;
  return 1;
}

// ---- the cycle --------------------------------------------------------------------------------
int game_attract_step() {
  game_flow *f = game_get_flow();
  // A player's start and new coins are looked at from the setup state on; the online states before
  // it run to their end first.
  if (f->sub_state >= kAttCycleSetup) {
    for (int i = 0; i < kPlayers; ++i)
      if (player_is_playing(i)) {
        // Leaving for the game sets the sub-state and step back to 0, so the next attract run
        // begins with a fresh cycle count.
        f->sub_state = f->step = 0;
        const int demo = mdl_find_pack("DEMO");
        if (demo >= 0) mdl_request_unload(demo);
        snd_set_attract_cycle(-1);
        stop_movie_and_music();
        cardsess_reset_globals();
        gunsensor_queue_command(1);
        f->game_frames = 0;
        // 0 is what the poll stores while the server check is still under way, so that check is
        // closed before the game takes over.
        if (f->server_check == 0) gsrv_check_finish();
        f->server_check = -1;
        return kTopGame;
      }
    // Only a rise against the previous frame brings up the title; credits being spent do not.
    // Another coin during the title starts its time again.
    if (coin_get_coins(0) > f->seen_coins1 || coin_get_coins(1) > f->seen_coins2 ||
        coin_get_credits(0) > f->seen_credits) {
      dlist_init();
      stop_movie_and_music();
      caption_stop();
      attract_title_init();
      f->sub_state = kAttTitle;
    }
  }
  // The counts are stored in every state, so a coin inserted during the online checks is already
  // known when the setup state is reached and does not call the title then.
  f->seen_coins1 = coin_get_coins(0);
  f->seen_coins2 = coin_get_coins(1);
  f->seen_credits = coin_get_credits(0);

  switch (f->sub_state) {
    case kAttCycleStart:
      f->attract_cycles = 0;
      f->step = 0;
      f->sub_state = kAttMaintenance;
      [[fallthrough]];
    case kAttMaintenance:
      // The maintenance answer is awaited for at most 150 frames. On a timeout online_retry keeps
      // its value, so the next pass through this state asks again; an answer sets it to 0.
      if (f->online_retry >= kMaintenanceFrames && f->maintenance_wait < 150) {
        ++f->maintenance_wait;
        if (req_servmainte_check() == 0) break;
        f->online_retry = 0;
      }
      f->maintenance_wait = 0;
      // The server check, and the event query behind it, are passed over when the server was
      // reachable and this is not the first cycle of the round.
      f->sub_state = f->online_ok != 0 && f->attract_cycles != 0 ? kAttCycleSetup : kAttServerCheck;
      break;
    case kAttServerCheck: {
      if (f->step == 0 && gsrv_check_start() != 0) {
        f->online_ok = 0;
        f->server_check = -1;
        f->sub_state = kAttCycleSetup;
        break;
      }
      // A step above 0 marks the check as started, so later frames only poll it.
      ++f->step;
      const int r = gsrv_check_poll();
      f->server_check = static_cast<int8_t>(r);
      if (r > 0) {
        f->online_ok = 1;
        f->sub_state = kAttEventQuery;
      } else if (r < 0) {
        f->online_ok = 0;
        f->sub_state = kAttCycleSetup;
      }
      break;
    }
    case kAttEventQuery:
      if (!game_query_event_schedule()) break;
      f->sub_state = kAttCycleSetup;
      [[fallthrough]];
    case kAttCycleSetup:
      f->step = 0;
      net_banner_update();
      snd_set_attract_cycle(f->attract_cycles % 4);
      bookkeep_save();
      f->sub_state = kAttMovieStart;
      [[fallthrough]];
    case kAttMovieStart:
      movie_set_volume(snd_is_enabled() ? -400 : movie_volume_min);
      movie_request_play("hbv0001.tom", 1);
      caption_stop();
      f->movie_frames = 0;
      f->sub_state = kAttMovie;
      net_resume_thread();
      [[fallthrough]];
    case kAttMovie:
      // The cues get the count before it is raised, so the first movie frame is cue time 0.
      caption_attract_cues(f->movie_frames);
      caption_frame();
      ++f->movie_frames;
      if (!movie_is_active()) next_page(f);
      break;
    case kAttTitle:
      // The title returns to the setup without raising attract_cycles, so the interrupted cycle is
      // played again with the same page to follow.
      if (attract_title_step()) f->sub_state = kAttCycleSetup;
      break;
    case kAttLogo:
      if (attract_logo_step()) start_board(f);
      break;
    case kAttStory:
      if (attract_story_step()) start_board(f);
      break;
    case kAttTop20:
      if (ranking_attract_page()) start_board(f);
      break;
    case kAttBoard:
      sys_draw_version_label();
      ++f->step;
      hit_frame_end();
      if (rankboard_step()) {
        f->step = 0;
        ++f->attract_cycles;
        // After the fourth cycle the round ends with the warning notice; the counter itself is
        // cleared when the cycle start state runs next.
        if (f->attract_cycles % 4 != 0) {
          f->sub_state = kAttMaintenance;
        } else {
          f->sub_state = f->step = 0;
          return kTopWarning;
        }
      }
      break;
    default:
      f->sub_state = kAttCycleStart;
      break;
  }

  attract_draw_coin_prompt();
  if (f->sub_state >= kAttMovieStart && f->sub_state != kAttTitle && f->sub_state != kAttBoard) net_banner_draw();
  machine_id_view_step();

  // The switch below skips pages only while no coin or credit is in and free play is off.
  if (coin_is_free_play() || coin_get_credits(0) > 0 || coin_get_coins(0) > 0 || coin_get_coins(1) > 0)
    return kTopAttract;
  if (input_switch_pressed(0)) {
    switch (f->sub_state) {
      case kAttMovie:
        caption_stop();
        next_page(f);
        break;
      case kAttLogo:
      case kAttStory:
      case kAttTop20:
        dlist_init();
        stop_movie_and_music();
        start_board(f);
        break;
      case kAttBoard:
        // The board must have stood for more than 60 frames, so the press that skipped the page
        // before it cannot skip the board as well.
        if (f->step > 60) {
          f->step = 0;
          ++f->attract_cycles;
          dlist_init();
          snd_play_bgm_ex(-1, 0, 0);
          if (f->attract_cycles % 4 != 0) {
            // A skipped board bypasses the maintenance state that a finished board goes to.
            f->sub_state = f->online_ok != 0 ? kAttCycleSetup : kAttServerCheck;
          } else {
            f->sub_state = f->step = 0;
            return kTopWarning;
          }
        }
        break;
      default:
        break;
    }
  }
  return kTopAttract;
}

// ---- prompt, credits, lamps -------------------------------------------------------------------
void attract_draw_coin_prompt() {
  const game_flow *f = game_get_flow();
  const uint8_t *opt = coin_get_options();
  const bool may_start = coin_is_free_play() || coin_get_credits(0) >= opt[kCoinStartPrice];
  const float w = static_cast<float>(gfx_get_total_width());
  // The prompt blinks in a 45-frame period: hidden for remainders 0 to 14, shown for 15 to 44.
  if (f->frames % 45 > 14) {
    const model_handle h = mdl_find_model(common_pack(), may_start ? "ZL_COIN03" : "ZL_COIN02");
    prim2d_queue_model(w / 2 + 1, 377, 0, h, 0xFF000000u, 6);
    prim2d_queue_model(w / 2, 376, 0, h, may_start ? 0xFFFFFF00u : 0xFFFFFFFFu, 6);
  }
  if (may_start) prim2d_fill_rect(0, 361, w, 391, 0x80000000u, 0, 0, 0, 6);
  if (stage_event_mode_on())
    text_print_at(6, text_align_hcentre | text_align_vcentre, f->frames & 4 ? 0xFFFFFF00u : 0xFFFF0000u, 130, 30,
                  "EVENT MODE");
}

int attract_credit_lines(credit_line out[3]) {
  const uint8_t *opt = coin_get_options();
  const int x = gfx_get_total_width() / 2;
  const int credits = coin_get_credits(0);
  constexpr uint32_t kCentred = text_align_hcentre | text_align_vcentre;
  // Fills in the line's place and flags and hands back its text buffer, so each snprintf below
  // completes one entry.
  auto line = [&](int k, int lx, int ly, uint32_t flags) -> char * {
    out[k].x = lx;
    out[k].y = ly;
    out[k].flags = flags;
    return out[k].text;
  };
  const int size = static_cast<int>(sizeof out[0].text);
  if (opt[kCoinStock] > 1) return 0;
  if (coin_is_free_play()) {
    std::snprintf(line(0, x, 455, kCentred), size, "FREE PLAY");
    return 1;
  }
  if (opt[kCoinStock] == 0) {
    std::snprintf(line(0, x, 450, kCentred), size, credits > 1 ? " CREDITS %2d" : " CREDIT %2d", credits);
    return 1;
  }
  // When one coin buys a credit in both slots there is no partial count to show, so the credit
  // line stands alone at 450 instead of moving up to 432 above the two coin lines.
  const bool single = opt[kCoinCoins1] == 1 && opt[kCoinCoins2] == 1;
  std::snprintf(line(0, x - 24, single ? 450 : 432, text_align_vcentre), size,
                credits > 1 ? " CREDITS %2d" : " CREDIT%2d  ", credits);
  if (single) return 1;
  std::snprintf(line(1, x - 24, 447, text_align_vcentre), size, " COIN1 %2d/%d", coin_get_coins(0), opt[kCoinCoins1]);
  std::snprintf(line(2, x - 24, 463, text_align_vcentre), size, " COIN2 %2d/%d", coin_get_coins(1), opt[kCoinCoins2]);
  return 3;
}

void attract_draw_credits() {
  credit_line lines[3];
  const int n = attract_credit_lines(lines);
  for (int i = 0; i < n; ++i) shadowed_text(1, lines[i].flags, lines[i].x, lines[i].y, lines[i].text);
}

uint8_t attract_lamp_byte(int frames) {
  // The lamps blink together: frames 0 to 3 of every eight are lit, 4 to 7 dark.
  if (frames & 4) return 0;
  static constexpr uint8_t kBits[kPlayers] = {0x8, 0x4, 0x2, 0x1};
  uint8_t lamps = 0;
  for (int i = 0; i < kPlayers; ++i) {
    const player_slot *s = player_get_slot(i);
    // Bits add up over the slots: if the first and third players may join, the byte is 0x8 | 0x2 =
    // 0xA.
    if (!player_is_playing(i) && s->may_join) lamps |= kBits[i];
  }
  return lamps;
}

void attract_drive_lamps() { wcdio_set_lamps(attract_lamp_byte(game_get_flow()->frames)); }

// The player slots and the run record: joins, continues, the per-game and per-stage set-up, and
// the getters and setters over them.
#include "game/player.h"

#include <cstring>

#include "core/bookkeep.h"
#include "core/coin.h"
#include "core/region.h"
#include "core/settings.h"
#include "core/sound.h"
#include "stage/difficulty.h"
#include "stage/hit.h"
#include "stage/projectile.h"
#include "stage/stage_table.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player_control.h"
#include "game/player_stats.h"
#include "game/results.h"
#include "game/screens.h"
#include "game/soldier.h"
#include "game/weapon.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/post.h"
#include "io/card_ops.h"

namespace {
player_slot g_slots[kPlayers];
run_state g_run;

bool ok(int i) { return i >= 0 && i < kPlayers; }
int game_option(int k) { return cfg_get_game_options()[k]; }
int coin_byte(int k) { return coin_get_options()[k]; }
// The option is scaled by 30, so a setting of 10 gives 300 frames.
int continue_period_frames() { return game_option(3) * 30; }

// Takes a price from the credits; nothing under free play.
void pay(int price) {
  // The balance is not checked here; player_poll_entry() pays only after may_join has shown that
  // the credits cover the price.
  if (!coin_is_free_play()) coin_add_credits(0, -price);
}

void load_weapon_zero(player_slot &s) {
  const weapon_def *w = weapon_get(0);
  s.weapons[0].rounds = w->magazine;
  s.weapons[0].since_shot = w->fire_interval;
}

void clear_card_bytes(player_slot &s) {
  s.card_state = s.card_present = s.card_online = s.card_number_set = s.card_read = s.card_written = 0;
  s.card_grade = s.card_cleared = 0;
}

// Shared by player_reset_all() and player_clear_slots(). Despite its name, the flag does not touch
// hit_object: it decides whether the sight windows are ended and reserved[1] is cleared. Lives,
// weapons and medals stay as they were.
void clear_slot_states(bool hit_objects) {
  g_run.stage_running = 0;
  g_run.run_finished = 0;
  std::memset(g_run.cleared_together, 0, sizeof g_run.cleared_together);
  for (player_slot &s : g_slots) {
    if (hit_objects) {
      // The window is ended while the slot still holds its pointer; dropping the pointer first
      // would leave nothing to end it with.
      if (s.sight_window) post_end_view(s.sight_window, -1);
      s.sight_window = nullptr;
      s.reserved[1] = 0;
    }
    s.state = s.prev_state = s.ended = 0;
    clear_card_bytes(s);
  }
}

int count_state(int state) {
  int n = 0;
  for (const player_slot &s : g_slots) n += s.state == state;
  return n;
}
}  // namespace

player_slot *player_get_slot(int i) { return ok(i) ? &g_slots[i] : nullptr; }
run_state *game_get_run_state() { return &g_run; }

// ---- lifecycle --------------------------------------------------------------------------------
void player_start_game() {
  area_status_reset();
  hud_game_init();
  stats_clear_all();
  cardprog_reset_all();
  g_run.run_finished = 0;
  g_run.leader = static_cast<uint8_t>(result_choose_leader());
  g_run.play_frames = 0;
  g_run.camera_frozen = 0;
  g_run.bonus_score = 0;
  g_run.spare = 0;
  g_run.game_byte = 0;
  g_run.target_request[0] = g_run.target_request[1] = 0;
  std::memset(g_run.cleared_together, 0, sizeof g_run.cleared_together);
  g_run.start_flag = 1;
  g_run.target_flag = g_run.bonus_kill = g_run.last_player = g_run.flag_unset = 0;
  g_run.hostage_shot = 0;
  for (int i = 0; i < kPlayers; ++i) {
    player_slot &s = g_slots[i];
    std::memset(s.aim_history, 0, sizeof s.aim_history);
    s.raw_x = s.raw_y = s.sight_x = s.sight_y = 0;
    s.shot_pose = pose{};
    s.aim_pull = 0;
    s.aim_radius = 0;
    // The lanes are stripes 320 wide and 480 high, side by side by player: player 0 gets 0 to 320
    // and player 2 gets 640 to 960.
    s.lane[0] = 320 * i;
    s.lane[1] = 0;
    s.lane[2] = 320 * (i + 1);
    s.lane[3] = 480;
    s.colour = kPlayerColours[i];
    s.title = static_cast<uint8_t>(30 + i);
    sight_window_create(i);
    if (s.state != kSlotPlaying) s.state = kSlotIdle;  // a player who paid in the attract stays in
  }
}

// One pass moves each slot through its states: playing without lives becomes continue or idle, an
// expired continue becomes idle, and an idle slot may join. It counts continue_frames down by one
// per call, so it has to run once a frame.
void player_poll_entry() {
  // With one screen only slots 0 and 1 are polled; the others keep their state.
  const int slots = gfx_get_configured_screens() == 1 ? 2 : kPlayers;
  const int blocked = game_in_game_result() || game_in_game_over() || g_run.run_finished;
  const int event = stage_event_mode_on();
  for (int i = 0; i < slots; ++i) {
    player_slot &s = g_slots[i];
    // The price follows the state at the start of the pass. Slots are handled in turn, so a
    // payment by an earlier slot has already been made when the next one's credits are checked.
    const int price = coin_byte(s.state == kSlotContinue ? kCoinContinuePrice : kCoinStartPrice);
    s.may_join = !blocked && (coin_is_free_play() || coin_get_credits(0) >= price);
    bool continue_check = false;
    switch (s.state) {
      case kSlotContinue:
        // The zero test below comes after the decrement, so a count of 300 runs out on the 300th
        // pass. The test here keeps an unsigned count of 0 from wrapping to 65535.
        if (s.continue_frames > 0) --s.continue_frames;
        if (s.continue_frames > 0) {
          if (g_run.run_finished) {
            s.state = kSlotLeaving;
            // Leaves the switch before continue_check is set, so a finished run cannot be
            // continued.
            break;
          }
        } else {
          s.ended = 1;
          s.state = kSlotIdle;
        }
        // Also reached on the pass in which the count runs out. The slot is idle by then, but
        // may_join still stands for the continue price, so a press in that last frame is accepted.
        continue_check = true;
        break;
      case kSlotPlaying:
        if (s.lives > 0) break;
        if (!event) bookkeep_player_leaves(i);
        // Option 1 decides whether running out of lives offers a continue or ends the player's
        // game at once.
        if (game_option(1)) {
          s.state = kSlotContinue;
          // continue_check stays false in this pass, so the first chance to continue comes in the
          // next one, with the continue price worked out.
          s.continue_frames = static_cast<uint16_t>(continue_period_frames());
          hud_continue_init(i);
          diff_player_continue(i);
        } else {
          s.ended = 1;
          s.state = kSlotIdle;
        }
        break;
      case kSlotIdle:
        if (g_run.run_finished) {
          s.state = kSlotLeaving;
        } else if (s.may_join && s.start_pressed && !s.card_present) {
          // Joining takes the start button alone and is refused while a card is present; a
          // continue below accepts the option button too.
          pay(coin_byte(kCoinStartPrice));
          player_join(i);
          if (!event && game_in_play()) bookkeep_player_joins(i, 2);
        }
        break;
      default:
        break;
    }
    if (continue_check && s.may_join && (s.start_pressed || s.option_pressed)) {
      pay(coin_byte(kCoinContinuePrice));
      player_continue(i);
      if (!event) bookkeep_player_joins(i, 1);
    }
  }
}

// Sets a slot up for a new game. It takes no credits, which is the caller's part, and it leaves
// the card_ bytes alone, so a card already present stays so.
void player_join(int i) {
  if (!ok(i)) return;
  // Must run before the state changes below: with this player already marked as playing, the idle
  // count could no longer equal kPlayers and the sessions would not be cleared.
  if (count_state(kSlotIdle) == kPlayers) bookkeep_clear_sessions();
  player_slot &s = g_slots[i];
  s.prev_state = s.state;
  s.title = static_cast<uint8_t>(30 + i);
  s.state = kSlotPlaying;
  s.insignia = 0;
  s.lives = 3;
  s.shield = 50;
  s.sight_alpha = 255;
  s.ended = 0;
  s.burst_count = s.burst_done = s.cycling = s.owned_count = s.owned_index = s.special_on = s.find_index = 0;
  s.rank = 0;
  s.invulnerable = s.damaged = s.last_hit_kind = 0;
  std::memset(s.hit_flag_copy, 0, 4);
  std::memset(s.hit_kind_copy, 0, 4);
  s.invuln_frames = s.control_lock = s.cycle_hold = 0;
  s.frames_played = 0;
  s.weapon = 0;
  s.reserved[0] = s.reserved[1] = 0;
  std::memset(s.medals, 0, sizeof s.medals);
  std::memset(s.service_medals, 0, sizeof s.service_medals);
  cardprog_reset(i);
  // Weapon 0 is owned and collected from the start; load_weapon_zero() then fills the rounds and
  // since_shot that are zero here.
  s.weapons[0] = {1, 1, 0, 0};
  load_weapon_zero(s);
  for (int w = 1; w < kPlayerWeapons; ++w) {
    s.weapons[w].owned = s.weapons[w].collected = s.weapons[w].rounds = 0;
    // The slot has room for kPlayerWeapons records, but weapon_get() is asked only for the first
    // kWeaponRows, so later records have no fire interval to copy.
    if (w < kWeaponRows) s.weapons[w].since_shot = weapon_get(w)->fire_interval;
  }
  hud_reset_item_panel(i);
  hud_reset_coin_panel(i);
  stats_clear_stage(i);
  stats_clear_game(i);
  soldier_clear(i);
  soldier_totals_clear(i);
  diff_player_clear(i);
  // The card calls count players the other way round: player 0 passes 3 and player 3 passes 0.
  cardrw_clear_iduse_flag(3 - i);
  cardrw_clear_death_flag(3 - i);
}

// Restores lives and shield but, unlike player_join(), keeps the owned weapons, medals, rank and
// game statistics. Only weapon 0 is reloaded, and it becomes the current weapon.
void player_continue(int i) {
  if (!ok(i)) return;
  player_slot &s = g_slots[i];
  s.prev_state = s.state;
  s.state = kSlotPlaying;
  s.lives = 3;
  s.shield = 50;
  s.ended = s.gun_offscreen = s.cover_learned = s.cycling = 0;
  s.invulnerable = s.damaged = s.last_hit_kind = 0;
  std::memset(s.hit_flag_copy, 0, 4);
  std::memset(s.hit_kind_copy, 0, 4);
  s.control_lock = 0;
  s.frames_played = 0;
  s.reload_timer = s.special_on = s.weapon = 0;
  s.reserved[1] = 0;
  s.owned_index = s.find_index = 0;
  s.cycle_hold = 0;
  s.invuln_frames = 150;
  load_weapon_zero(s);
  hud_reset_coin_panel(i);
  hud_continue_init(i);
  stats_count_continue(i);
}

void player_begin_stage() {
  stats_clear_all_stage();
  g_run.hud_hidden = 1;
  g_run.stage_running = 1;
  // base_fov is what game_reset_view() read from the camera, so that call has to come before the
  // first stage; until then the value is zero.
  g_run.fov = g_run.fov_copy = g_run.base_fov;
  g_run.final_countdown = 3600;
  g_run.stage_frames = g_run.stage_clock = 0;
  g_run.stage_end = g_run.stage_cleared = g_run.bonus_flag = g_run.stage_byte = 0;
  g_run.phase_move = g_run.phase_hold = 0;
  g_run.path_ended = g_run.camera_frozen = g_run.m_flag = g_run.effect_flag = g_run.sight_block = 0;
  g_run.timeout_end = 0;
  g_run.target_flag = g_run.bonus_kill = g_run.last_player = 0;
  g_run.fade = 250;
  g_run.stage_word = 0;
  for (int v = 0; v < 2; ++v) {
    // Drops hooks left from the previous stage, which could otherwise fire in this one.
    g_run.views[v].hook = g_run.views[v].fx_hook = nullptr;
    g_run.marker_dist[v] = 0xffffff;
    g_run.marker_result[v] = g_run.marker_advance[v] = 0;
  }
  g_run.stage_spare[0] = g_run.stage_spare[1] = 0;
  // All four slots are prepared, playing or not, so someone who joins in mid-stage already has a
  // hit object.
  for (int i = 0; i < kPlayers; ++i) player_init_stage_slot(i);
  hud_stage_init();
  snd_play_bgm(stage_order_bgm(game_get_route_pos()));
}

// Lives, owned weapons and the rounds of weapons other than 0 carry over from the previous stage;
// shield, timers and the current weapon do not.
void player_init_stage_slot(int i) {
  if (!ok(i)) return;
  player_slot &s = g_slots[i];
  s.hit_object = dlist_create_object(nullptr, nullptr, nullptr);
  // Creation may fail and leave null. The position and hit functions below test for that, and new
  // users of hit_object must do the same.
  if (s.hit_object) {
    s.hit_object->bias = 1000.0f;
    // Clears just this one bit, so the object skips the frustum test and keeps its other flags.
    s.hit_object->flags &= ~static_cast<uint32_t>(dobj_frustum_test);
  }
  s.gun_offscreen = s.burst_count = s.burst_done = 0;
  s.shield = 50;
  s.cover_learned = s.cycling = 0;
  s.cycle_hold = 0;
  s.invulnerable = 0;
  s.invuln_frames = 0;
  s.damaged = 0;
  s.control_lock = 0;
  s.last_hit_kind = s.reload_timer = s.special_on = s.weapon = 0;
  s.insignia = 0;
  s.reserved[0] = s.reserved[1] = 0;
  std::memset(s.hit_flag_copy, 0, 4);
  std::memset(s.hit_kind_copy, 0, 4);
  stats_count_stage_start(i);
  load_weapon_zero(s);
  for (int w = 1; w < kWeaponRows; ++w) s.weapons[w].since_shot = weapon_get(w)->fire_interval;
}

void game_reset_view() {
  camera c{};
  gfx_get_camera(&c, camera_of_screen(screen_id{0}));
  // The camera's angle is in radians and the run record keeps degrees: 0.698 becomes about 40.
  g_run.base_fov = c.fov * 180.0f / 3.14159265358979f;
  // A fixed 40 degrees holds until player_begin_stage() puts base_fov in its place.
  g_run.fov = g_run.fov_copy = 40.0f;
  g_run.fade = 250;
  g_run.camera_frozen = g_run.m_flag = g_run.stage_byte = 0;
}

void player_reset_all() { clear_slot_states(true); }
void player_clear_slots() { clear_slot_states(false); }
void game_finish_run() { g_run.run_finished = 1; }

void game_reset_abort_combo() {
  g_run.abort_stage = g_run.abort_presses = 0;
  g_run.abort_frames = 0;
}

// Meant for one call a frame: player 0 holds start while player 1 presses start five times. Once
// complete, it returns 1 on each call, even after the button is released, until
// game_reset_abort_combo() runs.
int game_check_abort_combo() {
  if (g_run.abort_stage == 2) return 1;
  // The counter advances only while start is held, because the left side is tested first. The
  // 151st held call resets the attempt, and if the button is still down the next call begins a new
  // one.
  if (!g_slots[0].start_held || ++g_run.abort_frames > 150) {
    game_reset_abort_combo();
    return 0;
  }
  if (g_run.abort_stage == 0) {
    // This call only arms the combination; a press by player 1 in the same frame is not counted.
    g_run.abort_stage = 1;
  } else if (g_slots[1].start_pressed && ++g_run.abort_presses >= 5) {
    g_run.abort_stage = 2;
    return 1;
  }
  return 0;
}

// ---- queries ----------------------------------------------------------------------------------
int player_is_playing(int i) { return ok(i) && g_slots[i].state == kSlotPlaying; }
int player_count_playing() { return count_state(kSlotPlaying); }
// Anything but idle counts, so players at the continue prompt or leaving are included.
int player_count_active() { return kPlayers - count_state(kSlotIdle); }
int player_count_idle() { return count_state(kSlotIdle); }
int player_count_continuing() { return count_state(kSlotContinue); }
int player_any_start_pressed() {
  for (const player_slot &s : g_slots)
    if (s.start_pressed) return 1;
  return 0;
}
int player_any_join_pressed() {
  for (const player_slot &s : g_slots)
    if (s.start_pressed || s.option_pressed) return 1;
  return 0;
}
int player_any_playing_pressed() {
  for (const player_slot &s : g_slots)
    if (s.state == kSlotPlaying && (s.start_pressed || s.option_pressed)) return 1;
  return 0;
}
// Without a hit object *out is left untouched, so the caller should give it a value beforehand.
void player_get_position(int i, vec3 *out) {
  if (ok(i) && g_slots[i].hit_object) *out = g_slots[i].hit_object->position;
}
// Holds only on the first stage of the route, for its first 2400 frames of stage_clock, and with
// one life or none left.
int player_in_early_grace(int i) {
  return ok(i) && game_get_route_pos() == 0 && g_run.stage_clock < 2400 && g_slots[i].lives <= 1;
}
int player_is_first_timer_last_life(int i) {
  if (!ok(i) || game_get_route_pos() != 0) return 0;
  // A player without a card counts as a first-timer; soldier_get() is consulted only when a card
  // is present.
  const bool first = !g_slots[i].card_present || soldier_get(i)->card_limit == 1;
  return first && g_slots[i].lives <= 1;
}
int player_get_aim_help_level(int i) {
  if (!ok(i)) return 1;
  if (g_slots[i].card_present && soldier_get(i)->card_limit > 10) return 0;
  const uint32_t shots = stats_bank_get(i, kBankGame, kStatShots);
  // The test for zero shots comes first and avoids a division by zero. With 100 shots, 9 hits give
  // level 2 and 10 hits give level 1, since exactly 0.1 is not below the limit.
  if (shots != 0 && static_cast<double>(stats_bank_get(i, kBankGame, kStatHits)) / shots < 0.1) return 2;
  return 1;
}
int player_get_leader() { return g_run.leader; }
void player_set_leader(int i) { g_run.leader = static_cast<uint8_t>(i); }
void player_add_lives(int i, int n) {
  // The sum has no upper limit but is stored in eight signed bits, so it has to stay at 127 or
  // less.
  if (ok(i)) g_slots[i].lives = static_cast<int8_t>(g_slots[i].lives + n);
}
void player_lose_lives(int i, int n) {
  if (!ok(i)) return;
  // The result may fall below zero, which player_poll_entry() treats like zero. The damage is
  // counted once a call, however many lives go.
  g_slots[i].lives = static_cast<int8_t>(g_slots[i].lives - n);
  stats_count_damage(i);
}
void player_add_shield(int i, int n) {
  if (!ok(i)) return;
  const int v = g_slots[i].shield + n;
  g_slots[i].shield = static_cast<int8_t>(v > 50 ? 50 : v);
}
void player_wear_shield(int i, int n) {
  if (!ok(i) || game_option(8) == 0) return;
  const int v = g_slots[i].shield - n;
  // Wear stops at 10: a shield of 15 worn by 8 would be 7 and is stored as 10. Option 8 at zero
  // turns wear off.
  g_slots[i].shield = static_cast<int8_t>(v <= 10 ? 10 : v);
}
int player_is_gun_offscreen(int i) { return ok(i) ? g_slots[i].gun_offscreen : 0; }
// Takes no life itself. It marks the slot's hit object as hit, with the kind as shot type, just as
// if a hit had been recorded there.
void player_take_hit(int i, int kind) {
  if (!ok(i) || !g_slots[i].hit_object) return;
  hit_data &h = g_slots[i].hit_object->hit;
  h.hit_prev = h.hit_now = 1;
  h.record.shot_type = static_cast<uint8_t>(kind);
}
void player_set_control_lock(int i, int n) {
  if (ok(i)) g_slots[i].control_lock = static_cast<uint16_t>(n);
}
void player_set_invulnerable(int i, int n) {
  if (!ok(i)) return;
  g_slots[i].invulnerable = 1;
  g_slots[i].invuln_frames = static_cast<uint16_t>(n);
}
void player_refill_magazine(int i, int w) {
  // The limit is kWeaponRows, not kPlayerWeapons, because the magazine size comes from
  // weapon_get().
  if (ok(i) && w >= 0 && w < kWeaponRows) g_slots[i].weapons[w].rounds = weapon_get(w)->magazine;
}
int player_owns_weapon(int i, int w) { return ok(i) && w >= 0 && w < kPlayerWeapons ? g_slots[i].weapons[w].owned : 0; }
int player_weapon_collected(int i, int w) {
  return ok(i) && w >= 0 && w < kPlayerWeapons ? g_slots[i].weapons[w].collected : 0;
}
// Looks at the first 24 weapon records only, and at whether they were collected, not whether they
// are still owned.
int player_all_items_collected(int i) {
  if (!ok(i)) return 0;
  for (int w = 0; w < 24; ++w)
    if (!g_slots[i].weapons[w].collected) return 0;
  return 1;
}
int game_no_sniper_owned() {
  // Idle slots are checked too, so a weapon 11 or 12 still recorded for someone who has left
  // counts.
  for (const player_slot &s : g_slots)
    if (s.weapons[11].owned || s.weapons[12].owned) return 0;
  return 1;
}
// Also returns 1 when nobody is playing; a caller that needs a player must check for one
// separately.
int player_all_ranks_high() {
  for (const player_slot &s : g_slots)
    if (s.state == kSlotPlaying && s.rank < 8) return 0;
  return 1;
}
int player_has_card_medal_28(int i) { return ok(i) && g_slots[i].card_present && g_slots[i].medals[28]; }
int player_any_card_medal_28() {
  for (int i = 0; i < kPlayers; ++i)
    if (player_is_playing(i) && player_has_card_medal_28(i)) return 1;
  return 0;
}
// Stricter than the other card tests here, which accept any nonzero card_present.
int player_card_active(int i) { return ok(i) && g_slots[i].card_present == 1; }

// ---- session ----------------------------------------------------------------------------------
int game_get_timeout_end() { return g_run.timeout_end; }
// Returns stage_clock, not the stage_frames field the name suggests; the two are separate counters
// in the run record.
int game_get_stage_frames() { return g_run.stage_clock; }
int game_get_play_frames() { return g_run.play_frames; }
int game_get_time_left() { return g_run.time_left; }
int campath_get_phase_frames() { return g_run.phase_move + g_run.phase_hold; }
int game_run_finished() { return g_run.run_finished; }
int game_get_stage_end() { return g_run.stage_end; }
void game_set_stage_end() { g_run.stage_end = 1; }
int game_get_stage_cleared() { return g_run.stage_cleared; }
void game_set_stage_cleared() { g_run.stage_cleared = 1; }
int game_stage_running() { return g_run.stage_running; }
void game_clear_stage_running() { g_run.stage_running = 0; }
int game_get_m_flag() { return g_run.m_flag; }
void game_set_m_flag() { g_run.m_flag = 1; }
void game_clear_m_flag() { g_run.m_flag = 0; }
void hud_hide() { g_run.hud_hidden = 1; }
void hud_show() { g_run.hud_hidden = 0; }
void game_set_bonus_flag() { g_run.bonus_flag = 1; }
int game_get_bonus_score() { return g_run.bonus_score; }
void game_set_target_flag() { g_run.target_flag = 1; }
int game_get_target_flag() { return g_run.target_flag; }
void game_clear_sight_block() { g_run.sight_block = 0; }
void game_clear_effect_flag() { g_run.effect_flag = 0; }
int game_get_start_flag() { return g_run.start_flag; }
int game_get_stage_word() { return g_run.stage_word; }
int game_get_flag_unset() { return g_run.flag_unset; }
int game_hostage_shot() { return g_run.hostage_shot; }
void game_set_hostage_shot() { g_run.hostage_shot = 1; }
void campath_set_fx_hook(int v, pose_hook fn) {
  // Replaces any hook still waiting for that view; campath_run_fx_hook() runs it once and clears
  // it.
  if (v == 0 || v == 1) g_run.views[v].fx_hook = fn;
}
void game_flags_clear() { g_run.m_flag = 0; }

// ---- developer menus and tests ----------------------------------------------------------------
void player_set_count_playing(int n) {
  for (int i = 0; i < kPlayers; ++i) {
    // Only the state and hit object are set. Lives stay as they were, so player_poll_entry() will
    // take a slot with none out of play again.
    g_slots[i].state = i < n ? kSlotPlaying : kSlotIdle;
    g_slots[i].hit_object = i < n ? dlist_create_object(nullptr, nullptr, nullptr) : nullptr;
  }
}
void player_set_position(int i, const vec3 *p) {
  if (ok(i) && g_slots[i].hit_object) g_slots[i].hit_object->position = *p;
}
void player_set_pressed(int on) { g_slots[0].start_pressed = static_cast<uint8_t>(on); }

// ---- cards ------------------------------------------------------------------------------------
int cardsess_region_has_cards() {
  // Cards are limited to machines whose region letter is J or A.
  const char r = machine_get_region_char();
  return r == 'J' || r == 'A';
}

// The four player slots and the record of the game and stage that is running: joins, continues,
// the per-game and per-stage set-up, and the getters and setters the rest of the game uses.
// "MAIN LOOP" only; nothing here is locked.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct display_object;
struct screen_effect;

constexpr int kPlayers = 4;
constexpr int kPlayerWeapons = 40;

enum player_state : uint8_t { kSlotIdle = 0, kSlotTransit = 1, kSlotPlaying = 2, kSlotContinue = 3, kSlotLeaving = 4 };

struct aim_record {
  int16_t x, y;
  pose camera;
};

struct weapon_record {
  uint8_t owned, collected, rounds, since_shot;
};

struct player_slot {
  uint8_t state, prev_state, ended;
  int8_t lives;
  uint8_t rank;
  int8_t insignia, shield;
  uint8_t gun_offscreen, burst_count, burst_done, cover_learned, cycling, owned_count, owned_index,
      special_on, find_index;
  uint8_t reserved[2];  // cleared at join; the second also at a continue and at the session end
  uint8_t entry_mark, weapon, title, sight_alpha, may_join, reload_timer, invulnerable, damaged,
      last_hit_kind;
  uint8_t hit_flag_copy[4], hit_kind_copy[4];
  uint16_t invuln_frames, control_lock, continue_frames, cycle_hold;
  int32_t frames_played;
  uint32_t colour;
  // Gun inputs of this frame: pressed = went down in this frame.
  uint8_t trigger_pressed, trigger_held, option_pressed, option_held, shoulder_pressed, shoulder_held,
      gundata_pressed, gundata_held, start_pressed, start_held;
  // The in-game card session's bytes: state, card present, online status in play, card number
  // assigned, user data read, user data written, grade, record cleared.
  uint8_t card_state, card_present, card_online, card_number_set, card_read, card_written, card_grade,
      card_cleared;
  float aim_pull;
  int32_t aim_radius;
  aim_record aim_history[5];
  int16_t raw_x, raw_y, sight_x, sight_y;
  pose shot_pose;
  screen_effect *sight_window;
  int32_t lane[4];
  display_object *hit_object;
  uint8_t medals[32], service_medals[8];
  uint8_t owned_list[20];
  weapon_record weapons[kPlayerWeapons];
};

using pose_hook = void (*)(pose *);

struct run_view {
  pose pose_now, prev_path_pose, path_pose, marker_pose;
  pose_hook hook, fx_hook;
};

struct run_state {
  float base_fov;
  uint8_t abort_stage, abort_presses;
  uint16_t abort_frames;
  int32_t aim_radius, aim_radius_sq;
  float aim_pull;
  int32_t timeout_end, stage_frames, stage_clock, time_left, play_frames, final_countdown;
  int32_t stage_spare[2];
  int32_t phase_move, phase_hold;
  float fov;
  run_view views[2];
  int32_t marker_result[2], marker_dist[2], marker_advance[2];
  uint8_t path_ended;
  uint8_t run_finished, stage_end, stage_cleared, stage_running, start_flag, leader, spare,
      camera_frozen, hud_hidden, game_byte, target_request[2], m_flag, flag_unset, bonus_flag,
      effect_flag, sight_block, stage_byte, target_flag, bonus_kill, last_player, cleared_together[4];
  uint8_t hostage_shot;
  int32_t bonus_score, fade, stage_word;
  float fov_copy;
};

player_slot *player_get_slot(int i);  // null outside 0..3
run_state *game_get_run_state();
constexpr uint32_t kPlayerColours[kPlayers] = {0xff0284c1u, 0xffc24c00u, 0xff589230u, 0xffe7b800u};

// Lifecycle (the game main sequence and the service mode's stage tests).
void player_start_game();
void player_poll_entry();
void player_join(int i);
void player_continue(int i);
void player_begin_stage();
void player_init_stage_slot(int i);
void game_reset_view();
void player_reset_all();
void player_clear_slots();
void game_finish_run();
void game_reset_abort_combo();
int game_check_abort_combo();

// Queries and changes by player index.
int player_is_playing(int i);
int player_count_playing();
int player_count_active();
int player_count_idle();
int player_count_continuing();
int player_any_start_pressed();
int player_any_join_pressed();
int player_any_playing_pressed();
void player_get_position(int i, vec3 *out);
int player_in_early_grace(int i);
int player_is_first_timer_last_life(int i);
int player_get_aim_help_level(int i);
int player_get_leader();
void player_set_leader(int i);
void player_add_lives(int i, int n);
void player_lose_lives(int i, int n);
void player_add_shield(int i, int n);
void player_wear_shield(int i, int n);
int player_is_gun_offscreen(int i);
void player_take_hit(int i, int kind);
void player_set_control_lock(int i, int n);
void player_set_invulnerable(int i, int n);
void player_refill_magazine(int i, int w);
int player_owns_weapon(int i, int w);
int player_weapon_collected(int i, int w);
int player_all_items_collected(int i);
int game_no_sniper_owned();
int player_all_ranks_high();
int player_has_card_medal_28(int i);
int player_any_card_medal_28();
int player_card_active(int i);  // card_present is 1

// Session getters and setters.
int game_get_timeout_end();
int game_get_stage_frames();
int game_get_play_frames();
int game_get_time_left();
int campath_get_phase_frames();
int game_run_finished();
int game_get_stage_end();
void game_set_stage_end();
int game_get_stage_cleared();
void game_set_stage_cleared();
int game_stage_running();
void game_clear_stage_running();
int game_get_m_flag();
void game_set_m_flag();
void game_clear_m_flag();
inline int game_m_flag() { return game_get_m_flag(); }
int hud_is_hidden();
void hud_hide();
void hud_show();
void game_set_bonus_flag();
int game_get_bonus_score();
void game_set_target_flag();
int game_get_target_flag();
void game_clear_sight_block();
void game_clear_effect_flag();
int game_get_start_flag();
int game_get_stage_word();
int game_get_flag_unset();
int game_hostage_shot();
void game_set_hostage_shot();
void campath_set_fx_hook(int v, pose_hook fn);

// Developer menus and tests: slots 0..n-1 playing, the rest idle.
void player_set_count_playing(int n);
void player_set_position(int i, const vec3 *p);  // moves the slot's hit object (none: ignored)
void player_set_pressed(int on);                 // slot 0's start pressed in this frame

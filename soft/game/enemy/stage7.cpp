// Stage 7: the last stage's timeline, the last boss's part set, and the final phase: after the
// first defeat a short escape (event mode or a failed stage) or the timed fight with the second
// form that the game flow's countdown bounds.
#include "enemy/enemy.h"
#include "enemy/stage7_local.h"
#include "enemy/stage_script.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "game/stage_links.h"
#include "gfx/dlist.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/stage_table.h"

namespace {

// Runs the last stage from a timeline and a small state machine that share g_s7. The timeline
// callbacks pick camera branches, play sounds and rebuild the boss's part table; stage7_frame then
// reads the body hit points from that table to move final_state from 0 to 5. State 1 waits on path
// 19 or 20, state 2 is the second fight, state 3 its finale, and states 4 and 5 close the stage. A
// short ending goes from 1 straight to 4. The timeline has to run before the state switch, so that
// a table built in this frame is the one tested.
stage7_state g_s7;

void music_change() { snd_play_bgm_ex(-2, 0, 0); }

// Player 0's stage counter 19 (counter 18 is 1 after every stage start).
void cb_branch() {
  // A count of 2 or more takes branch 0 with sound 36, a lower one takes branch 1. The area is
  // forced on in both cases, after the branch is chosen.
  if (stats_bank_get(0, kBankStage, 19) >= 2) {
    snd_play_se(36);
    campath_select_branch(0, 0);
  } else {
    campath_select_branch(0, 1);
  }
  actor_area_force_next();
  stage_trace("SCRIPT 7 branch counter %u", stats_bank_get(0, kBankStage, 19));
}
void cb_panel() { hud_warn8_start(); }
void cb_music_22() {
  music_change();
  snd_play_se(36);
  snd_play_bgm(22);
}
// Replaces the table that the hit point tests in stage7_frame read, so a pointer kept from before
// the call no longer names the current set.
void rebuild(int set) {
  g_s7.part_set = set;
  g_s7.boss_parts = parts_table_build(set);
  stage_trace("SCRIPT 7 part set %d", set);
}
void cb_part_set() { rebuild(stage7_part_set_for(player_count_playing(), g_s7.part_set)); }
void cb_sounds_249_250() {
  snd_play_se(249);
  snd_play_se(250);
}
void cb_sound_251() { snd_play_se(251); }
void cb_second_form() { rebuild(20); }
void cb_music_274() {
  music_change();
  snd_play_se(274);
}
bool in_area(int area) { return actor_stage_progress().cur_area == area; }
void cb_area45_36() {
  if (in_area(45)) snd_play_se(36);
}
void cb_area45_275() {
  if (in_area(45)) snd_play_se(275);
}
void cb_area45_276() {
  if (in_area(45)) snd_play_se(276);
}
// Its row has no closing area, so the check keeps the music from starting once area 46 has been
// left.
void cb_area46_bgm4() {
  if (in_area(46)) snd_play_bgm(4);
}
// Its row has no done bit and runs again in each frame of area 48, so both conditions are polled
// until the camera reaches the marker with the countdown expired.
void cb_timeout_escape() {
  if (actor_stage_progress().marker_distance == 0 && game_get_timeout_end()) {
    actor_camera_path_start(26);
    campath_select_branch(0, 1);
  }
}
void cb_caption61() {
  if (!game_get_timeout_end()) caption_start(61, 50);
}
void cb_timeout_end() {
  if (game_get_timeout_end() && actor_stage_progress().marker_distance == 0) game_set_stage_end();
}

// The timeline uses bits 0 to 30 of the 32-bit done mask, one for each row that fires once. A new
// row needs a bit of its own: with a shared bit, the first row to fire would mark the other as
// done.
constexpr uint32_t B(int k) { return 1u << k; }
// Exact windows open and close at the same frame; open windows have no closing area.
constexpr stage_event X(int area, int frame, int bit, int sound, int caption, int frames, void (*cb)()) {
  return stage_event{static_cast<int16_t>(area), static_cast<int16_t>(frame), static_cast<int16_t>(area),
                     static_cast<int16_t>(frame), bit < 0 ? 0u : B(bit), 0, 0, sound,
                     static_cast<int16_t>(caption), static_cast<int16_t>(frames), cb};
}
constexpr stage_event O(int area, int frame, int bit, void (*cb)()) {
  return stage_event{static_cast<int16_t>(area), static_cast<int16_t>(frame), -1, 0, bit < 0 ? 0u : B(bit), 0, 0, 0,
                     -1, 0, cb};
}
// Every frame of one area from its frame on.
constexpr stage_event A(int area, int frame, void (*cb)()) {
  return stage_event{static_cast<int16_t>(area), static_cast<int16_t>(frame), static_cast<int16_t>(area), 32767, 0,
                     0, 0, 0, -1, 0, cb};
}

constexpr stage_event kTimeline[] = {
    X(21, 1, 0, 0, -1, 0, cb_branch),         X(16, 190, 1, 0, -1, 0, cb_panel),
    X(17, 40, 2, 280, -1, 0, nullptr),        X(17, 117, 3, 281, -1, 0, nullptr),
    X(22, 1, 4, 271, -1, 0, nullptr),         X(22, 60, 5, 271, -1, 0, nullptr),
    X(27, 27, 6, 271, -1, 0, nullptr),        O(30, 1, 7, cb_music_22),
    O(30, 1, 8, cb_part_set),                 X(30, 40, 9, 271, -1, 0, nullptr),
    X(31, 75, 10, 272, -1, 0, nullptr),       X(31, 105, 11, 273, -1, 0, nullptr),
    X(31, 130, 12, 0, -1, 0, cb_sounds_249_250), X(32, 208, 13, 0, -1, 0, cb_sound_251),
    X(33, 1, 14, 0, 59, 240, nullptr),        O(44, 1, 15, cb_second_form),
    O(44, 2, 16, cb_music_274),               X(45, 1, 17, 0, -1, 0, cb_area45_36),
    X(45, 2, 18, 0, 74, 240, nullptr),        X(45, 40, 19, 0, -1, 0, cb_sounds_249_250),
    X(45, 180, 20, 0, -1, 0, cb_area45_275),  X(45, 270, 21, 0, -1, 0, cb_area45_276),
    O(46, 1, 22, cb_area46_bgm4),             X(46, 640, 23, 37, -1, 0, nullptr),
    X(47, 120, 24, 286, -1, 0, nullptr),      A(48, 0, cb_timeout_escape),
    X(48, 125, 25, 0, -1, 0, cb_caption61),   X(49, 65, 26, 0, 62, 180, nullptr),
    X(50, 50, 27, 0, 63, 40, nullptr),        X(51, 1, 28, 0, 64, 180, nullptr),
    X(52, 30, 29, 0, 66, 60, nullptr),        X(52, 90, 30, 0, 67, 180, nullptr),
    A(52, 0, cb_timeout_end),
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};
static_assert(std::size(kTimeline) == 34, "33 rows and the end row");

bool short_ending() { return stage_event_mode_on() || game_any_stage_failed(game_get_route_pos()); }

// Effects may have ended and freed themselves: free only the object that was taken.
void free_object(display_object *&d, uint32_t generation) {
  if (lastboss_object_alive(d, generation)) dlist_free_object(d);
  d = nullptr;
}

// Changes the state before tracing, so the trace line shows the new phase beside the path and area
// where it began.
void set_state(int st) {
  g_s7.final_state = static_cast<int16_t>(st);
  const stage_progress p = actor_stage_progress();
  stage_trace("SCRIPT 7 path %d area %d phase %d hp %d", p.cur_path, p.cur_area, st, parts_body_hp(g_s7.boss_parts));
}

}  // namespace

stage7_state *stage7_get() { return &g_s7; }

// One player gives set 14, two 17, three 18 and four 19. Other counts keep the current set, so
// entry 0 of the array is not read.
int stage7_part_set_for(int playing, int current) {
  static constexpr int kSets[5] = {0, 14, 17, 18, 19};
  return playing >= 1 && playing <= 4 ? kSets[playing] : current;
}

// States 1, 4 and 5 are shared by both endings, so the two flags decide there: mode 2 for the full
// fight, 1 for the short ending. States 2 and 3 are reached through the full fight alone and need
// no flags.
int stage7_mode_for(int final_state, int event_mode, int failed, int stage_id) {
  if (stage_id != 7) return 0;
  switch (final_state) {
  case 0: return 1;
  case 1:
  case 4:
  case 5: return !event_mode && !failed ? 2 : 1;
  case 2:
  case 3: return 2;
  default: return 0;
  }
}

int boss_last_stage_mode() {
  if (game_get_stage_id() != 7) return 0;
  return stage7_mode_for(g_s7.final_state, stage_event_mode_on(), game_any_stage_failed(game_get_route_pos()), 7);
}

// Not an exact inverse of boss_last_stage_mode: state 4 can read as mode 2, but setting mode 2
// gives state 2. Any mode other than 2 goes back to state 0.
void boss_last_stage_mode_set(int mode) { g_s7.final_state = static_cast<int16_t>(mode == 2 ? 2 : 0); }

// Ends the boss from outside the state machine and leaves final_state as it is. The two effects go
// through free_object because they may already have freed themselves and their memory may hold
// another object.
void stage7_boss_clear() {
  snd_play_se(282);
  stage7_state &s = g_s7;
  if (s.last_boss) {
    s.last_boss->hit_points = 0;
    lastboss_free_gauge(s.last_boss);
  }
  free_object(s.flash, s.flash_generation);
  free_object(s.finale_blast, s.blast_generation);
  stage_trace("SCRIPT 7 boss clear");
}

// The reset clears the part table pointer, so the rebuild has to follow it; state 0 tests the body
// hit points from the first frame on.
void stage7_init() {
  g_s7 = stage7_state{};
  rebuild(14);
}

void stage7_frame() {
  stage7_state &s = g_s7;
  stage_script_timeline(kTimeline, &s.timeline_done);
  stage_demo_skip(30, 32, 10);
  stage_progress p = actor_stage_progress();
  if (p.cur_path == 8 && p.marker_distance == 0) actor_camera_path_start(9);
  // Taken before the switch. After the fall through from state 0, state 1 therefore still sees the
  // path from before the call that starts path 19.
  const int path = p.cur_path;
  switch (s.final_state) {
  case 0:
    if (parts_body_hp(s.boss_parts) > 0) break;
    actor_camera_path_start(19);
    set_state(1);
    [[fallthrough]];
  case 1:
    if (path == 19) {
      if (short_ending()) {
        game_finish_run();
        // Path 19 plays for 450 area frames before the short ending leaves it. This skips states 2
        // and 3, so the second form is not fought and no finale blast is made.
        if (p.area_frame >= 450) {
          actor_camera_path_start(22);
          snd_play_se(282);
          set_state(4);
        }
      }
    } else if (path == 20) {
      set_state(2);
    }
    break;
  case 2:
    if (parts_body_hp(s.boss_parts) > 0) break;
    game_finish_run();
    free_object(s.flash, s.flash_generation);
    snd_play_se(285);
    actor_camera_path_start(21);
    set_state(3);
    s.finale_blast = fx_spawn_fire_engulf(0);
    // The generation is kept with the pointer, since the pointer alone cannot tell this effect
    // from a later object in the same place.
    if (s.finale_blast) s.blast_generation = s.finale_blast->generation;
    break;
  case 3:
    // Leaving path 21 is the signal that the finale has played, so cur_path has to read 21 already
    // in the frame after state 2 started it.
    if (path == 21) break;
    actor_camera_path_start(22);
    campath_select_branch(0, 0);
    snd_play_se(282);
    set_state(4);
    free_object(s.finale_blast, s.blast_generation);
    break;
  case 4:
    // Repeated in each frame of state 4 until path 25 reaches its marker. State 5 then follows in
    // the same frame.
    hud_hide();
    actor_set_ceasefire();
    if (path != 25 || p.marker_distance != 0) break;
    set_state(5);
    [[fallthrough]];
  case 5:
    game_set_stage_cleared();
    game_set_stage_end();
    break;
  default: break;
  }
}

// Stage 9 ("MOUNTAIN"): the escort script. One-frame flags for the tanks, the 30-row timeline and
// the end on one of the two ending paths.
#include "enemy/stage9.h"

#include "core/sound.h"
#include "enemy/enemy.h"
#include "enemy/stage_script.h"
#include "game/caption.h"
#include "game/hud.h"
#include "game/player.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/enemy_set.h"
#include "stage/stage_timeline.h"

namespace {

// Scripts the escort with a timeline and short-lived flags in g_s9 that the tanks read.
// stage9_frame first drops the flags of the frame before, then promotes a requested report, and
// last runs the timeline, whose callbacks may raise the flags again. A flag therefore stands from
// one call of stage9_frame to the next, and a reader has to look once in that span. The stage ends
// when the camera reaches the marker in area 40 or 41.
stage9_state g_s9{};

void boss_music_cue() {
  snd_play_bgm_ex(-2, 0, 0);
  snd_play_se(36);
}

constexpr uint32_t bit(int k) { return 1u << k; }
// Narrows the arguments to the 16-bit fields of the event. A done value of 0 gives a row that is
// not marked as finished and so runs again in each frame of its window.
constexpr stage_event ev(int fa, int ff, int ta, int tf, uint32_t done, int sound, int row, int frames,
                         void (*cb)()) {
  return stage_event{static_cast<int16_t>(fa), static_cast<int16_t>(ff), static_cast<int16_t>(ta),
                     static_cast<int16_t>(tf), done, 0, 0, sound, static_cast<int16_t>(row),
                     static_cast<int16_t>(frames), cb};
}
constexpr int open = -1;

// Bits 0 to 27 are taken, one for each row that fires once. The two stage9_end_on_arrival rows
// have none, because they must keep polling the marker. Rows are not sorted by area: the one for
// area 17 comes last, with bit 27.
const stage_event kTimeline[] = {
    ev(0, 0, open, 0, bit(0), 257, -1, 0, nullptr),
    ev(0, 50, open, 0, bit(1), 260, -1, 0, nullptr),
    ev(0, 90, open, 0, bit(2), 708, -1, 0, hud_tank_panel_start),
    ev(5, 56, open, 0, bit(3), 0, 81, 60, nullptr),
    ev(5, 82, open, 0, bit(4), 0, 82, 30, nullptr),
    ev(5, 150, open, 0, bit(5), 0, 83, 60, nullptr),
    ev(5, 200, open, 0, bit(6), 256, -1, 0, nullptr),
    ev(9, 40, open, 0, bit(7), 746, 84, 60, nullptr),
    ev(9, 77, open, 0, bit(8), 0, 85, 60, nullptr),
    ev(9, 180, open, 0, bit(9), 67, -1, 0, nullptr),
    ev(9, 200, open, 0, bit(10), 0, 86, 60, nullptr),
    ev(9, 240, open, 0, bit(11), 0, 87, 30, nullptr),
    ev(21, 1, open, 0, bit(12), 0, -1, 0, stage9_tank_results),
    ev(21, 30, open, 0, bit(13), 0, -1, 0, stage9_tanks_leave),
    ev(22, 0, open, 0, bit(14), 0, 88, 50, nullptr),
    ev(25, 1, open, 0, bit(15), 0, -1, 0, stage9_tank_results),
    ev(25, 45, open, 0, bit(16), 0, -1, 0, stage9_tanks_leave),
    ev(28, 0, open, 0, bit(17), 0, -1, 0, mission_target_start),
    ev(28, 1, open, 0, bit(18), 0, 89, 45, boss_music_cue),
    ev(29, 0, open, 0, bit(19), 0, -1, 0, stage9_bgm5),
    ev(29, 30, open, 0, bit(20), 0, 77, 120, nullptr),
    ev(30, 0, open, 0, bit(21), 0, -1, 0, caption_stop),
    ev(40, 0, open, 0, 0, 0, -1, 0, stage9_end_on_arrival),
    ev(40, 20, 40, 20, bit(22), 0, 78, 60, nullptr),
    ev(41, 0, open, 0, 0, 0, -1, 0, stage9_end_on_arrival),
    ev(41, 10, open, 0, bit(23), 0, 79, 60, nullptr),
    ev(41, 70, open, 0, bit(24), 0, 80, 60, nullptr),
    ev(40, 0, open, 0, bit(25), 0, -1, 0, stage9_delete_objects),
    ev(41, 0, open, 0, bit(26), 0, -1, 0, stage9_delete_objects),
    ev(17, 0, open, 0, bit(27), 708, -1, 0, hud_tank_panel_start),
    ev(-1, 0, -1, 0, 0, 0, -1, 0, nullptr),
};

}  // namespace

stage9_state *stage9_state_get() { return &g_s9; }

void stage9_init() { g_s9 = stage9_state{}; }

void stage9_frame() {
  if (!g_s9.traced && stage_trace_on()) {
    g_s9.traced = 1;
    stage_trace("SCRIPT 9 first frame area %d frame %d", actor_stage_progress().cur_area,
                actor_stage_progress().area_frame);
  }
  stage_demo_skip(17, 18, 19);
  stage_demo_skip(28, 29, 30);
  if (g_s9.tank_results_now) g_s9.tank_results_now = 0;
  // Comes after the flag is cleared; the other way round, the report would be wiped before a tank
  // could see it. A request made in frame 10 is visible after the call in frame 11 and gone after
  // the one in frame 12.
  if (g_s9.tank_results_next) {
    g_s9.tank_results_now = 1;
    g_s9.tank_results_next = 0;
  }
  if (g_s9.tanks_leave) g_s9.tanks_leave = 0;
  // Has to stay below the clearing above, or the flags that the callbacks raise would be lost in
  // the same call.
  stage_script_timeline(kTimeline, &g_s9.timeline_done);
  if (stage_trace_on() && (g_s9.tank_results_now || g_s9.tanks_leave))
    stage_trace("SCRIPT 9 results %d leave %d", g_s9.tank_results_now, g_s9.tanks_leave);
}

int stage9_tanks_destroyed() { return g_s9.tanks_destroyed; }
// Puts the report off to the next script frame, while stage9_tank_results raises it at once.
void stage9_set_tank_results_next() { g_s9.tank_results_next = 1; }
void stage9_count_destroyed() {
  // Stops at 255, because the 8-bit count would wrap to 0 and report no losses.
  if (g_s9.tanks_destroyed < 255) ++g_s9.tanks_destroyed;
}

void stage9_tank_results() { g_s9.tank_results_now = 1; }
void stage9_tanks_leave() { g_s9.tanks_leave = 1; }
void stage9_bgm5() { snd_play_bgm(5); }
// Polled from its two timeline rows. A marker distance of exactly 0 means the camera has arrived.
void stage9_end_on_arrival() {
  if (actor_stage_progress().marker_distance == 0) {
    if (stage_trace_on()) stage_trace("SCRIPT 9 end on path %d", actor_stage_progress().cur_path);
    game_set_stage_end();
  }
}
void stage9_delete_objects() { actor_delete_by_id(cat_eo, -1); }

// Stage 13 ("FACTRY 2"): the chase after the target figure. Its hit counting, the end on path 18
// to a black screen, and the flags for the waiting objects.
#include "enemy/stage13.h"

#include "core/sound.h"
#include "enemy/enemy.h"
#include "enemy/stage_script.h"
#include "game/hud.h"
#include "game/player.h"
#include "game/player_stats.h"
#include "gfx/dlist.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"
#include "stage/stage_timeline.h"
#include "testmode/dev_tools.h"

namespace {

// Runs the timeline each frame, then one of three end phases: the chase, a short wait, and the
// ride on path 18 to the black screen. Hits come in separately through stage13_target_hit, which
// lowers hits_left; the frame step sees it reach zero through stage13_target_beaten and leaves the
// chase. Both work on g_s13, whose frames counter rises every frame and goes back to 0 on a
// counted hit. stage13_init has to run first, because a zeroed hits_left already reads as beaten.
stage13_state g_s13{};

constexpr uint32_t bit(int k) { return 1u << k; }
// k is a bit number in timeline_done, so it must stay below 32, and a new row needs one that is
// not taken yet (0 to 9 are in use).
constexpr stage_event at(int area, int frame, int k, int sound, int row, int frames, void (*cb)()) {
  return stage_event{static_cast<int16_t>(area), static_cast<int16_t>(frame), -1, 0, bit(k), 0, 0, sound,
                     static_cast<int16_t>(row), static_cast<int16_t>(frames), cb};
}
const stage_event kTimeline[] = {
    at(0, 80, 0, 0, 99, 60, nullptr),   at(0, 140, 1, 0, 100, 60, nullptr),
    at(2, 1, 2, 46, -1, 0, nullptr),    at(3, 1, 3, 211, -1, 0, nullptr),
    at(11, 1, 4, 44, -1, 0, nullptr),   at(11, 1, 5, 0, -1, 0, stage13_music),
    at(11, 100, 6, 0, 101, 60, nullptr), at(11, 170, 7, 0, 97, 180, nullptr),
    at(21, 1, 8, 44, -1, 0, nullptr),   at(21, 1, 9, 0, -1, 0, actor_delete_other_areas),
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

// The black screen: the actors go first (they hold display objects), then the lists; the
// playing slots take their hit objects again as at a stage start.
void clear_to_black() {
  actor_delete_all();
  dev_clear_scene();
  for (int i = 0; i < 4; ++i) {
    player_slot *s = player_get_slot(i);
    if (!s || !player_is_playing(i)) continue;
    s->hit_object = dlist_create_object(nullptr, nullptr, nullptr);
    // Creation can return null; the slot then simply stays without a hit object.
    if (s->hit_object) {
      s->hit_object->bias = 1000.0f;
      s->hit_object->flags &= ~static_cast<uint32_t>(dobj_frustum_test);
    }
  }
}

void set_phase(int p) {
  g_s13.end_phase = static_cast<int16_t>(p);
  if (stage_trace_on()) stage_trace("SCRIPT 13 end phase %d", p);
}

}  // namespace

stage13_state *stage13_state_get() { return &g_s13; }

void stage13_init() {
  g_s13 = stage13_state{};
  g_s13.hits_per_flight = 3;
  g_s13.hits_left = 12;
}

void stage13_frame() {
  // If tracing is off at the start, the line is written in the first frame that finds it on.
  if (!g_s13.traced && stage_trace_on()) {
    g_s13.traced = 1;
    stage_trace("SCRIPT 13 first frame area %d frame %d", actor_stage_progress().cur_area,
                actor_stage_progress().area_frame);
  }
  stage_script_timeline(kTimeline, &g_s13.timeline_done);
  const stage_progress sp = actor_stage_progress();
  switch (g_s13.end_phase) {
    case 0:
      // The block is renewed every frame on path 16, so the chase cannot run past it while the
      // target still has hits left.
      if (sp.cur_path == 16) actor_area_block();
      ++g_s13.frames;
      if (stage13_target_beaten()) set_phase(1);
      break;
    case 1:
      actor_area_block();
      // The count is raised before the test: 30 frames give 1 to 30, and path 18 starts in the
      // 31st.
      if (++g_s13.end_wait > 30) {
        actor_camera_path_start(18);
        set_phase(2);
      }
      ++g_s13.frames;
      break;
    default:
      // Until the camera is really on path 18 this phase does nothing but count frames.
      if (sp.cur_path == 18) {
        actor_area_block();
        hud_hide();
        actor_set_ceasefire();
        if (stage13_camera_arrived()) {
          if (stage_trace_on()) stage_trace("SCRIPT 13 black screen");
          clear_to_black();
          game_set_stage_cleared();
          game_set_stage_end();
        }
      }
      ++g_s13.frames;
      break;
  }
}

// Returns 1 when the hit ends the current flight or the whole chase, 0 when the target flies on.
int32_t stage13_target_hit(actor *a) {
  // Head hits count even when the hit itself comes too early to lower hits_left; the fifth ends
  // the chase whatever is left.
  if (actor_head_hit(a)) ++g_s13.head_hits;
  const int player = a->display ? a->display->hit.record.shooter : 0;
  if (g_s13.head_hits < 5) {
    if (g_s13.hit_now) {
      g_s13.hit_now = 0;
      g_s13.hits_per_flight = 0;
      --g_s13.hits_left;
      // A counted hit needs more than 30 frames since the last one: 20 frames after it a hit
      // changes neither counter, 31 frames after it takes one from both. hit_now skips this wait
      // and ends the flight at once.
      g_s13.frames = 0;
    } else if (g_s13.frames > 30) {
      --g_s13.hits_per_flight;
      --g_s13.hits_left;
      g_s13.frames = 0;
    }
    if (stage_trace_on())
      stage_trace("SCRIPT 13 target hit: left %d per flight %d head %d", g_s13.hits_left, g_s13.hits_per_flight,
                  g_s13.head_hits);
    if (g_s13.hits_left > 0) {
      vec3 p = a->base.pos;
      if (g_s13.hits_per_flight > 0) {
        hud_popup_target_hit(&p);
        return 0;
      }
      // p is a copy, so the raised popup does not move the target.
      p.y += 2.0f;
      hud_popup_target_hit(&p);
      g_s13.hits_per_flight = 3;
      actor_area_force_next();
      return 1;
    }
    g_s13.hits_per_flight = 0;
    hud_show_boss_comment(0);
    hud_announce_boss_kill(player);
  } else {
    if (stage_trace_on()) stage_trace("SCRIPT 13 target hit: head %d ends the chase", g_s13.head_hits);
    hud_show_boss_comment(1);
    hud_announce_boss_kill(player);
    // Zeroing hits_left makes stage13_target_beaten true, which is what moves the frame step out
    // of phase 0.
    g_s13.hits_left = 0;
    g_s13.hits_per_flight = 0;
    a->hit_points = 0;
    stats_add_score(player, 8000);
  }
  hud_hide();
  return 1;
}

// Three or more playing need 3 hits to end a flight, one or two need 2.
void stage13_reset_hits_per_flight() { g_s13.hits_per_flight = player_count_playing() > 2 ? 3 : 2; }
int stage13_train_flag() { return g_s13.train_flag; }
void stage13_set_train_flag() { g_s13.train_flag = 1; }
void stage13_train_flag_clear() { g_s13.train_flag = 0; }
void stage13_set_hit_now() { g_s13.hit_now = 1; }
void stage13_clear_hit_now() { g_s13.hit_now = 0; }
int stage13_target_beaten() { return g_s13.hits_left <= 0; }
int stage13_camera_arrived() { return actor_stage_progress().marker_distance < 10; }
void stage13_music() {
  snd_play_bgm_ex(-2, 0, 0);
  snd_play_se(36);
  snd_play_bgm(5);
}

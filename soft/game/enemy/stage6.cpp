// Stage 6: the desert ride. Path-mode markers tell how each camera path ends; the script switches
// and smooths the camera, sways it, kicks up dust, and ends the stage after path 8's finale.
#include "enemy/enemy.h"
#include "enemy/stage6_local.h"
#include "enemy/stage_script.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "platform/sound/sound.h"
#include "stage/actor.h"
#include "stage/area_progress.h"

#include <cmath>

namespace {

// Drives the ride in two halves that share g_s6. The per-frame script decides when a camera path
// is over, starts or smooths the change to the next one, and carries the finale through end_phase.
// The camera hook then reshapes the pose it is given: it eases between paths, adds the sway and
// keeps the result in last, which the script uses to place the dust. stage6_set_path_mode has to
// be called for a new path first, because the path-end test is skipped until mode_path equals the
// current path.
stage6_state g_s6;

constexpr stage_event kTimeline[] = {
    {0, 1, -1, 0, 1, 0, 0, 0, 56, 60, nullptr},   {1, 1, -1, 0, 2, 0, 0, 45, 55, 60, nullptr},
    {1, 80, -1, 0, 4, 0, 0, 0, 53, 60, nullptr},  {6, 0, -1, 0, 8, 0, 0, 264, -1, 0, nullptr},
    {6, 100, -1, 0, 16, 0, 0, 44, -1, 0, nullptr}, {6, 160, -1, 0, 32, 0, 0, 0, 54, 60, nullptr},
    {10, 1, -1, 0, 64, 0, 0, 44, -1, 0, nullptr},  {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

bool riding(const stage_progress &p) {
  return p.cur_path > 0 && p.cur_area != 6 && p.cur_path == g_s6.mode_path;
}

void ride_hook(pose *camera) { stage6_ride_apply(camera); }

// Path 8 leaves advanced at 0, as end_phase 1 already stops the path-end test. The other paths set
// advanced, so a path is not ended again in the next frame while the camera is still on it.
void end_path(stage6_state &s, int e, int how) {
  s.next_path = e + 1;
  if (e == 8) {
    s.end_phase = 1;
    stage_trace("SCRIPT 6 path 8 phase 1 finale");
    return;
  }
  s.advanced = 1;
  if (how & s6_switch) actor_camera_path_start(e + 1);
  if (how & s6_smooth) {
    snd_play_se(46);
    s.transition = s.transition_length = 150;
  } else {
    s.transition = 0;
  }
  s.clear_wait = 0;
  stage_trace("SCRIPT 6 path %d ends mode %d switch %d smooth %d", e, s.path_mode, (how & s6_switch) != 0,
              (how & s6_smooth) != 0);
}

}  // namespace

stage6_state *stage6_get() { return &g_s6; }

// The s6_end bit makes the result non-zero even when no camera change is wanted: mode 0 gives 1,
// so end_path runs but neither switches nor smooths. Mode 2 ignores the marker and waits for the
// long clear.
int stage6_path_end(int mode, int at_marker, int clear_long) {
  switch (mode) {
  case 0: return at_marker ? s6_end : 0;
  case 1: return at_marker || clear_long ? s6_end | s6_switch | s6_smooth : 0;
  case 2: return clear_long ? s6_end | s6_switch | s6_smooth : 0;
  case 3: return at_marker || clear_long ? s6_end | s6_switch : 0;
  case 4: return at_marker ? s6_end | s6_smooth : 0;
  default: return 0;
  }
}

// Half a sine wave from -90 to 90 degrees. With length 150, t 150 gives 0, t 75 gives 0.5 and t 50
// gives sin(30) = 0.5, so 0.75. A length of zero or less counts as finished, which also avoids the
// division.
float stage6_ease(int t, int length) {
  if (length <= 0) return 1.0f;
  const float deg = (1.0f - static_cast<float>(t) / length) * 180.0f - 90.0f;
  return (std::sin(deg * 0.017453292f) + 1.0f) * 0.5f;
}

void stage6_init() {
  g_s6 = stage6_state{};
  g_s6.weight = 1.0f;
  g_s6.path_mode = g_s6.mode_path = -1;
  g_s6.spawn_area = -1;
  actor_sway_init(&g_s6.ride_sway, 6);
}

// Repeating the current path id changes nothing, not even the mode. Clearing advanced on a repeat
// would let a path that has already ended end again.
void stage6_set_path_mode(int path_id, int mode) {
  if (path_id == g_s6.mode_path) return;
  g_s6.mode_path = static_cast<int16_t>(path_id);
  g_s6.path_mode = static_cast<int16_t>(mode);
  g_s6.advanced = 0;
  stage_trace("SCRIPT 6 path %d mode %d", path_id, mode);
}

// Numbers the spawns of one area 0, 1, 2 and so on. Just the latest area is remembered, so coming
// back to an earlier one starts again at 0.
int stage6_spawn_index(actor *a) {
  if (game_get_stage_id() != 6 || actor_get_ceasefire()) return 0;
  if (a->spawn_area != g_s6.spawn_area) {
    g_s6.spawn_area = a->spawn_area;
    g_s6.spawn_index = 0;
  }
  return g_s6.spawn_index++;
}

void stage6_walker_killed(actor *a) {
  if (game_get_stage_id() != 6 || actor_get_ceasefire()) return;
  hud_announce_boss_kill(kill_player(a->kill_record));
}

void stage6_frame() {
  stage6_state &s = g_s6;
  stage_demo_skip(0, 1, 1);
  stage_demo_skip(6, 6, 6);
  stage_script_timeline(kTimeline, &s.timeline_done);
  const stage_progress p = actor_stage_progress();
  if (s.end_phase == 0 && p.cur_path == s.mode_path) {
    if (p.area_frame % 3 == 0) fx_spawn_ground_dust(&s.last.pos, 0, 1);
    if (!s.advanced) {
      int clear_long = 0;
      // The old count is compared before the increment, so the 92nd clear frame is the first to
      // pass. Frames that are not clear keep the count; end_path resets it.
      if (actor_area_clear()) clear_long = s.clear_wait++ > 90;
      const int how = stage6_path_end(s.path_mode, p.marker_distance == 0, clear_long);
      if (how) end_path(s, p.cur_path, how);
    }
  }
  if (s.end_phase == 1 && p.cur_path == s.next_path) {
    actor_area_block();
    hud_hide();
    actor_set_ceasefire();
    if (p.marker_distance == 0) {
      s.end_phase = 2;
      stage_trace("SCRIPT 6 path %d phase 2", p.cur_path);
    }
  }
  if (s.end_phase == 2) {
    game_set_stage_cleared();
    game_set_stage_end();
  }
  campath_set_hook(0, ride_hook);
  // Counted here and not in the hook, so the length is in script frames. A transition set to 150
  // above is already 149 when this frame's script ends.
  if (s.transition > 0) --s.transition;
}

void stage6_ride_apply(pose *camera) {
  stage6_state &s = g_s6;
  const stage_progress p = actor_stage_progress();
  if (riding(p) && s.transition < 60) {
    snd_play_se(42);
    SetPanpot(42, 64);
    SetVolume(42, -300);
  }
  if (s.transition > 0) {
    const float e = stage6_ease(s.transition, s.transition_length);
    // The old motion carries on at (1 - e) of its speed, so it fades out while the new path takes
    // over.
    s.coast.pos = vec3{s.coast.pos.x + (1 - e) * s.coast_velocity.x, s.coast.pos.y + (1 - e) * s.coast_velocity.y,
                       s.coast.pos.z + (1 - e) * s.coast_velocity.z};
    matrix44 a, b;
    g_math.pose_zxy(&a, &s.coast.pos, &s.coast.rot);
    g_math.pose_zxy(&b, &camera->pos, &camera->rot);
    g_math.blend(e, &a, &b);
    vec3 rot;
    g_math.euler_zxy(&rot, &a);
    camera->pos = vec3{s.coast.pos.x + (camera->pos.x - s.coast.pos.x) * e,
                       s.coast.pos.y + (camera->pos.y - s.coast.pos.y) * e,
                       s.coast.pos.z + (camera->pos.z - s.coast.pos.z) * e};
    camera->rot = rot;
  } else {
    // The velocity needs the previous coast pose, so it is taken before coast is overwritten. Both
    // come from the pose before the sway, which keeps the sway out of the coasting motion.
    s.coast_velocity = vec3{camera->pos.x - s.coast.pos.x, camera->pos.y - s.coast.pos.y,
                            camera->pos.z - s.coast.pos.z};
    s.coast = *camera;
  }
  if (riding(p)) {
    const pose base = *camera;
    actor_sway_apply(&s.ride_sway, &base, camera);
  }
  s.last = *camera;
}

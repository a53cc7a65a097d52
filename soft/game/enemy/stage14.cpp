// Stage 14 ("SOMALIA 2"): the walker fought area by area, the ride over areas 28-29 and the
// leave for path 2, the end phases and the camera's shakes and defeat orbit.
#include "enemy/stage14.h"

#include "core/sound.h"
#include "enemy/enemy.h"
#include "enemy/stage_script.h"
#include "game/campath.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_links.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "stage/stage_timeline.h"

#include <cmath>

namespace {

// Drives the walker fight from stage14_frame: timeline, the ride over areas 28 and 29, then the
// end phases. The phases wait first for the body's hit points in boss_parts to run out, then for
// boss_done, and then end the stage. The camera hooks work apart from that and meet the shake
// functions in g_s14.osc: a shake loads the oscillator, and the boss and orbit hooks play it out.
// stage14_init must come first, as it builds the part table and clears the oscillator.
stage14_state g_s14{};
constexpr float kDeg = 3.14159265358979f / 180.0f;
constexpr uint32_t bit(int k) { return 1u << k; }

void boss_music_cue() {
  snd_play_bgm_ex(-2, 0, 0);
  snd_play_se(36);
}

constexpr stage_event win(int a, int f, int ta, int tf, uint32_t done, int bgm, int sound, int row, int frames,
                          void (*cb)()) {
  return stage_event{static_cast<int16_t>(a), static_cast<int16_t>(f), static_cast<int16_t>(ta),
                     static_cast<int16_t>(tf), done, 0, bgm, sound, static_cast<int16_t>(row),
                     static_cast<int16_t>(frames), cb};
}
// The areas 18 and 19 rows share done bit 8, so music 4 starts in whichever of the two is reached
// first and is not started again in the other.
const stage_event kTimeline[] = {
    win(0, 0, 0, 1, bit(0), 0, 43, 106, 90, nullptr),
    win(1, 0, 1, 1, bit(1), 0, 44, -1, 0, nullptr),
    win(2, 0, 2, 1, bit(2), 0, 0, -1, 0, actor_delete_other_areas),
    win(2, 0, 2, 1, bit(3), 0, 44, -1, 0, nullptr),
    win(3, 0, 3, 1, bit(4), 0, 46, 107, 60, nullptr),
    win(17, 0, 17, 1, bit(5), 0, 0, -1, 0, boss_music_cue),
    win(17, 0, 17, 1, bit(6), 0, 0, -1, 0, actor_delete_other_areas),
    win(17, 20, 17, 20, bit(7), 0, 0, 108, 60, nullptr),
    win(19, 0, 19, 1, bit(8), 4, 0, 104, 150, nullptr),
    win(18, 0, 18, 1, bit(8), 4, 0, -1, 0, nullptr),
    win(18, 70, 18, 70, bit(11), 0, 0, 109, 60, nullptr),
    win(29, 0, 29, 1, bit(12), 0, 0, -1, 0, stage14_delete_riders),
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

void set_phase(int p) {
  g_s14.end_phase = static_cast<int16_t>(p);
  if (stage_trace_on()) stage_trace("SCRIPT 14 end phase %d", p);
}

vec3 camera_pos() {
  pose c{};
  gfx_get_camera_pose(&c, camera_id{0});
  return c.pos;
}

// Each call moves the oscillator on by one step, so call it once per camera frame; a second call
// would play the shake twice as fast. Its values are degrees, the camera's angles radians.
void add_osc(pose *camera) {
  actor_osc_step(&g_s14.osc);
  float a = 0, b = 0;
  actor_osc_value(&g_s14.osc, &a, &b);
  camera->rot.x += a * kDeg;
  camera->rot.z += b * kDeg;
}

void shake(float c, int footsteps) {
  ++g_s14.shakes;
  stage_shake_by_distance(&g_s14.osc, stage_camera_row_for(14), c, footsteps);
}

}  // namespace

stage14_state *stage14_state_get() { return &g_s14; }

void stage14_init() {
  // The reset has to stay ahead of the lines below, or it would wipe the part table pointer and
  // the crew draw (0 to 2).
  g_s14 = stage14_state{};
  g_s14.crew_draw = static_cast<uint8_t>(rnd_below(3));
  g_s14.crew_group = 255;
  g_s14.boss_parts = parts_table_build(9);
  actor_sway_init(&g_s14.ride, 14);
  actor_osc_clear(&g_s14.osc);
}

void stage14_frame() {
  if (!g_s14.traced && stage_trace_on()) {
    g_s14.traced = 1;
    stage_trace("SCRIPT 14 first frame area %d frame %d", actor_stage_progress().cur_area,
                actor_stage_progress().area_frame);
  }
  stage_demo_skip(17, 17, 5);
  stage_demo_skip(19, 19, 5);
  stage_demo_skip(27, 27, 5);
  stage_script_timeline(kTimeline, &g_s14.timeline_done);
  const stage_progress sp = actor_stage_progress();
  if (sp.cur_area == 28 || sp.cur_area == 29) {
    campath_set_hook(0, stage14_ride_hook);
    if (actor_area_clear()) {
      // Counts clear frames without ever going back to 0, so they need not be consecutive. Path 2
      // starts in the 61st.
      ++g_s14.leave_wait;
      // Path 2 starts once; the areas may stay clear for many more frames.
      if (g_s14.leave_wait > 60 && !g_s14.left) {
        g_s14.left = 1;
        actor_camera_path_start(2);
        if (stage_trace_on()) stage_trace("SCRIPT 14 leave for path 2");
      }
    }
  }
  switch (g_s14.end_phase) {
    case 0:
      if (stage14_boss_beaten()) set_phase(1);
      break;
    case 1:
      actor_area_block();
      hud_hide();
      actor_set_ceasefire();
      // Running out of hit points is not enough: the area stays blocked, the HUD hidden and the
      // guns silent until boss_done is set.
      if (g_s14.boss_done) set_phase(2);
      break;
    default:
      game_set_stage_cleared();
      game_set_stage_end();
      break;
  }
}

int stage14_boss_beaten() { return parts_body_hp(g_s14.boss_parts) <= 0; }

// The sound follows the camera in both ride areas, but the sway is added in area 29 only.
void stage14_ride_hook(pose *camera) {
  actor_sound_falloff(42, &camera->pos, 10.0f, 300.0f);
  if (actor_stage_progress().cur_area == 29) {
    // The sway reads its base from a copy because it writes its result into the camera.
    const pose base = *camera;
    actor_sway_apply(&g_s14.ride, &base, camera);
  }
}

void stage14_boss_hook(pose *camera) {
  // Area 19 leaves the pose as it is and does not step the oscillator either, so a shake begun
  // there waits.
  if (actor_stage_progress().cur_area != 19) add_osc(camera);
}

void stage14_defeat_orbit_hook(pose *camera) {
  // The orbit pose comes first so that the shake is added on top of it. The frame count rises
  // after use, so the orbit starts at frame 0.
  stage_orbit_pose(stage_camera_row_for(14), &g_s14.defeat_point, g_s14.orbit_frames, camera);
  add_osc(camera);
  ++g_s14.orbit_frames;
}

void stage14_defeat_point_set(const pose *p) {
  g_s14.defeat_point = p->pos;
  g_s14.orbit_frames = 0;
}
// Moves the orbit's centre to the hip joint without touching orbit_frames, unlike
// stage14_defeat_point_set, so a running orbit keeps its angle. With no actor or model the old
// point stays.
void stage14_defeat_point_from_hip(actor *a) {
  if (a && a->model) actor_links_joint_pos(a->model, "N_hip", &g_s14.defeat_point);
}

void stage14_shake_at(const vec3 *point) {
  const vec3 c = camera_pos();
  const float dx = c.x - point->x, dy = c.y - point->y, dz = c.z - point->z;
  shake(std::sqrt(dx * dx + dy * dy + dz * dz), 0);
}
void stage14_shake_by_actor(actor *a) { shake(actor_camera_distance(a), 1); }

void stage14_set_crew_kill() { g_s14.crew_kill = 1; }
int stage14_crew_kill() { return g_s14.crew_kill; }
void stage14_set_boss_done() { g_s14.boss_done = 1; }
int stage14_boss_done() { return g_s14.boss_done; }
void stage14_delete_riders() {
  actor_delete_by_id(cat_pr, -1);
  actor_delete_by_id(cat_nr, -1);
}

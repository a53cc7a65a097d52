// Stage 12 ("SOMALIA 1"): the helicopter fight. Timeline, end phases and the camera that watches
// the helicopter (look-at blend, the move toward it during the fall, shakes).
#include "enemy/stage12.h"

#include "core/sound.h"
#include "enemy/enemy.h"
#include "enemy/stage_script.h"
#include "game/campath.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"
#include "stage/stage_timeline.h"

#include <cmath>

namespace {

// Runs the helicopter fight from one shared state: each frame steps the timeline, then the end
// phases, then the watching camera. Phase 0 lasts until the boss's body has no hit points left,
// phase 1 brings the camera to path 13 and waits for boss_done, and phase 2 ends the stage. The
// look-at setters only store targets and rates; stage12_lookat_step eases toward them, and the
// hook applies the result to the camera pose.
stage12_state g_s12{};

constexpr uint32_t bit(int k) { return 1u << k; }

void boss_music_cue() {
  snd_play_bgm_ex(-2, 0, 0);
  snd_play_se(36);
}

// One frame (a, f), or the window (a, f)..(ta, tf).
constexpr stage_event at(int a, int f, uint32_t done, int bgm, int sound, int row, int frames, void (*cb)(),
                         int ta = -2, int tf = -2) {
  // The default -2 means no window was given, so the end becomes the start: at(0, 1, ...) covers
  // area 0, frame 1 alone.
  return stage_event{static_cast<int16_t>(a), static_cast<int16_t>(f), static_cast<int16_t>(ta == -2 ? a : ta),
                     static_cast<int16_t>(tf == -2 ? f : tf), done, 0, bgm, sound,
                     static_cast<int16_t>(row), static_cast<int16_t>(frames), cb};
}
// Two events may share one done bit: the music cues for areas 31 and 16 both use bit 25, and music
// 5 for areas 14 and 16 uses bit 8. Events with 0 have no done mark, which suits the strafe, whose
// window covers frames 1 to 15 of area 31.
const stage_event kTimeline[] = {
    at(0, 1, bit(20), 0, 256, -1, 0, nullptr),
    at(1, 1, bit(21), 0, 264, -1, 0, nullptr),
    at(2, 1, bit(22), 0, 47, -1, 0, nullptr),
    at(4, 278, bit(24), 0, 256, -1, 0, nullptr),
    at(31, 1, bit(25), 0, 0, -1, 0, boss_music_cue),
    at(0, 1, bit(0), 0, 0, 92, 60, nullptr),
    at(3, 1, bit(1), 0, 0, -1, 0, stage12_delete_old_70),
    at(3, 1, bit(2), 0, 0, -1, 0, stage12_delete_old_objects),
    at(4, 80, bit(3), 0, 0, -1, 0, stage12_delete_old_71),
    at(5, 11, bit(4), 0, 0, -1, 0, stage12_delete_old_objects),
    at(6, 1, bit(5), 0, 0, -1, 0, stage12_delete_old_objects),
    at(10, 1, 0, 0, 0, -1, 0, stage12_delete_other_areas),
    at(11, 1, 0, 0, 0, -1, 0, stage12_delete_other_areas),
    at(14, 1, bit(8), 5, 43, -1, 0, nullptr),
    at(15, 1, 0, 0, 0, -1, 0, stage12_delete_other_areas),
    at(15, 10, bit(10), 0, 0, 90, 60, nullptr),
    at(16, 1, bit(8), 5, 0, -1, 0, stage12_delete_other_areas),
    at(16, 1, bit(25), 0, 0, -1, 0, boss_music_cue),
    at(16, 1, bit(11), 0, 46, -1, 0, nullptr),
    at(16, 70, bit(12), 0, 0, 94, 60, nullptr),
    at(17, 1, bit(13), 0, 44, -1, 0, nullptr),
    at(17, 1, 0, 0, 0, -1, 0, stage12_delete_old_70),
    at(31, 1, 0, 0, 0, -1, 0, stage12_delete_other_areas),
    at(31, 1, 0, 0, 0, -1, 0, stage12_scripted_strafe, 31, 15),
    at(31, 30, bit(15), 0, 0, 93, 60, nullptr),
    at(30, 10, bit(16), 0, 0, 91, 60, nullptr),
    at(4, 280, bit(17), 0, 0, 95, 60, nullptr),
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

void set_phase(int p) {
  g_s12.end_phase = static_cast<int16_t>(p);
  if (stage_trace_on()) stage_trace("SCRIPT 12 end phase %d", p);
}

// Sets the hook again each frame, so it is in place whatever path was started before.
void camera_work() {
  campath_set_hook(0, stage12_lookat_hook);
  stage12_lookat_step();
}

}  // namespace

stage12_state *stage12_state_get() { return &g_s12; }

void stage12_init() {
  g_s12 = stage12_state{};
  // A blend of 1 keeps the path's own rotation. The cleared 0 would turn the camera fully to the
  // look-at point from the start.
  g_s12.blend = g_s12.blend_target = 1.0f;
  // Has to follow the reset, which would otherwise wipe the table pointer that the beaten test
  // reads.
  g_s12.boss_parts = parts_table_build(13);
}

void stage12_frame() {
  // Traces once per stage start, since stage12_init clears the mark.
  if (!g_s12.traced && stage_trace_on()) {
    g_s12.traced = 1;
    stage_trace("SCRIPT 12 first frame area %d frame %d", actor_stage_progress().cur_area,
                actor_stage_progress().area_frame);
  }
  stage_demo_skip(14, 14, 9);
  stage_demo_skip(15, 15, 9);
  stage_demo_skip(31, 31, 9);
  stage_script_timeline(kTimeline, &g_s12.timeline_done);
  if (g_s12.end_phase == 0) {
    if (!stage12_boss_beaten()) {
      camera_work();
      return;
    }
    // Both values are set, so the view returns to the path's rotation at once instead of easing
    // back.
    g_s12.blend = g_s12.blend_target = 1.0f;
    actor_camera_path_start(13);
    // The code runs on into phase 1 within the same frame.
    set_phase(1);
  }
  if (g_s12.end_phase == 1) {
    // Path 13 is asked for again each frame until the progress shows it. Only then are the area
    // blocked, the HUD hidden and the enemies' fire stopped.
    if (actor_stage_progress().cur_path == 13) {
      actor_area_block();
      hud_hide();
      actor_set_ceasefire();
      // The stage can't end before stage12_set_boss_done has been called, even when the body has
      // long been at zero.
      if (g_s12.boss_done) {
        set_phase(2);
        game_set_stage_cleared();
        game_set_stage_end();
      }
    } else {
      actor_camera_path_start(13);
    }
  } else {
    game_set_stage_cleared();
    game_set_stage_end();
  }
  camera_work();
}

int stage12_boss_beaten() { return parts_body_hp(g_s12.boss_parts) <= 0; }
int stage12_core_destroyed() { return parts_core_destroyed(g_s12.boss_parts); }
void stage12_set_boss_done() { g_s12.boss_done = 1; }
int stage12_boss_done() { return g_s12.boss_done; }

void stage12_shake(const vec3 *point) {
  pose cam{};
  gfx_get_camera_pose(&cam, camera_id{0});
  // The full three-dimensional distance from camera 0 to the point goes into the shake, together
  // with stage 12's camera row.
  const float dx = cam.pos.x - point->x, dy = cam.pos.y - point->y, dz = cam.pos.z - point->z;
  const float c = std::sqrt(dx * dx + dy * dy + dz * dz);
  ++g_s12.shakes;
  stage_shake_by_distance(&g_s12.osc, stage_camera_row_for(12), c, 0);
}

// Changes the goal, not the blend itself, so the view doesn't jump. A rate of 1 would reach the
// target in one step, and 0 holds the blend still.
void stage12_lookat_set_blend(float target, float rate) {
  g_s12.blend_target = target;
  g_s12.blend_rate = rate;
}
// The distance takes effect at once; only the weight with which it pulls the camera is eased.
void stage12_lookat_set_move(float distance, float weight_target, float weight_rate) {
  g_s12.move_distance = distance;
  g_s12.move_target = weight_target;
  g_s12.move_rate = weight_rate;
}
void stage12_lookat_set_point(float x, float y, float z) { g_s12.look_point = vec3{x, y, z}; }
void stage12_lookat_step() {
  // Covers a fixed share of what is left each frame. From 1 toward 0 at rate 0.1, the blend goes
  // to 0.9, then 0.81, slowing as it nears the target.
  g_s12.blend += (g_s12.blend_target - g_s12.blend) * g_s12.blend_rate;
  g_s12.move_weight += (g_s12.move_target - g_s12.move_weight) * g_s12.move_rate;
}

// Turns the camera toward the look-at point by 1 - blend (blend 1 keeps the path's rotation),
// moves it toward a distance from the point by the move weight, and adds the shake.
void stage12_lookat_hook(pose *camera) {
  // Steps the shake here, so it advances with each call of the hook and not with
  // stage12_lookat_step.
  actor_osc_step(&g_s12.osc);
  stage_lookat_apply(camera, &g_s12.look_point, g_s12.blend, g_s12.move_weight, g_s12.move_distance, &g_s12.osc);
}

void stage12_delete_other_areas() { actor_delete_other_areas(); }
void stage12_delete_old_objects() { actor_delete_old_by_id(cat_eo, -1); }
void stage12_delete_old_70() { actor_delete_old_by_id(cat_po, 70); }
void stage12_delete_old_71() { actor_delete_old_by_id(cat_po, 71); }

void stage12_scripted_strafe() {
  // The timeline calls this on frames 1 to 15 of area 31, so t runs from 1/15 to 1.
  const float t = static_cast<float>(actor_stage_progress().area_frame) / 15.0f;
  // The start point sweeps while its height stays at 5.029: x goes from about 3.09 on frame 1 to
  // -18.376 on frame 15, and z from about -3.26 to -0.461.
  const vec3 start{4.624f - 23.0f * t, 5.029f, 3.0f * t - 3.461f};
  // The length of (-23, -5, 3), about 23.73, makes dir a unit vector of roughly (-0.97, -0.21,
  // 0.13). All tracers thus run parallel and slightly downward.
  const float n = std::sqrt(23.0f * 23.0f + 5.0f * 5.0f + 3.0f * 3.0f);
  const vec3 dir{-23.0f / n, -5.0f / n, 3.0f / n};
  stage12_fire_tracer(&start, 0, &dir, 2.0f);
}

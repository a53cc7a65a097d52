// Stage 2 ("BASE CAMP"): timeline with the boss areas' forced advances, the lesson step on a near
// marked shot, the end sequence and the walker's camera hooks.
#include "enemy/stage2.h"

#include "core/sound.h"
#include "enemy/enemy.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

namespace {
stage2_state g_s2{};

constexpr uint32_t bit(int k) { return 1u << k; }
// Rows without a done bit fire in both frames of their window.
constexpr stage_event force(int16_t area) { return {area, 0, area, 1, 0, 0, 0, 0, -1, 0, stage2_area_force_next}; }
constexpr stage_event kTimeline[] = {
    {0, 1, -1, -1, bit(0), 0, 0, 0, 38, 60, nullptr},
    {0, 60, -1, -1, bit(1), 0, 0, 0, 39, 60, nullptr},
    {9, 1, -1, -1, bit(2), 0, 0, 0, 40, 60, stage2_boss_music},
    {10, 1, -1, -1, bit(3), 0, 5, 0, 41, 60, nullptr},
    force(11), force(12), force(15), force(16), force(19), force(20), force(21),
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};
}  // namespace

stage2_state *stage2_get_state() { return &g_s2; }

void stage2_init() {
  g_s2 = stage2_state{};
  stage_camera_reset(&g_s2.cam, 2);
  g_s2.c.boss_parts = parts_table_build(0);
  actor_lesson_reset();
}

void stage2_area_force_next() { actor_area_force_next(); }

void stage2_boss_music() {
  snd_play_bgm_ex(-2, 0, 0);
  snd_play_se(36);
}

int stage2_boss_beaten() { return g_s2.c.boss_parts && parts_body_hp(g_s2.c.boss_parts) <= 0; }

void stage2_frame() {
  if (stage_demo_skip(9, 10, 5)) stage_trace("script 2 skip to path 5");
  stage_script_timeline(kTimeline, &g_s2.c.timeline_done);
  if (eshot_lesson_shot_near()) {
    actor_lesson_step();
    stage_trace("script 2 lesson step");
  }
  stage_end_step(&g_s2.c, stage2_boss_beaten(), stage_end_actions{false, true, false, false, nullptr});
}

void stage2_lookat_hook(pose *camera) { stage_camera_lookat(&g_s2.cam, camera); }
void stage2_defeat_orbit_hook(pose *camera) { stage_camera_orbit(&g_s2.cam, camera); }
void stage2_footstep_shake(const vec3 *point) { stage_camera_shake_at(&g_s2.cam, point, 1); }

// Stage 5 ("BRIDGE"): a defence. A breakthrough freezes the fight, turns the camera onto the
// enemy that got through and ends the stage uncleared; clearing the area ends it cleared.
#include "core/sound.h"
#include "enemy/enemy.h"
#include "enemy/stage_script.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/enemy_set.h"

namespace {
// Takes the defence through the phases in g_s5, where defending leads to phase 3 either directly,
// when the area is clear, or by way of the breakthrough shot. stage5_breakthrough merely stores a
// flag and a position; stage5_frame picks them up while defending, freezes the actors and turns
// the camera there. The leave runs on path 2 after a clear and on path 3 after a breakthrough, and
// the flag alone decides at the end whether the stage counts as cleared.
struct stage5_state {
  uint8_t phase;  // 0 waiting for the first area, 1 defending, 2 breakthrough shown, 3 leaving, 4 over
  uint8_t breakthrough;
  vec3 breaker;  // where the enemy broke through (copied when reported: the actor may go)
  uint32_t timeline_done;
  stage_boss_camera cam;  // look-at weight and approach
};
stage5_state g_s5{};

constexpr stage_event kTimeline[] = {
    {0, 60, -1, -1, 1, 0, 0, 0, 50, 60, nullptr},
    {0, 120, -1, -1, 2, 0, 0, 0, 51, 60, nullptr},
    {1, 65, -1, -1, 4, 0, 0, 0, -1, 0, hud_warn6_start},
    {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, nullptr},
};

void approach_hook(pose *camera) { stage_camera_lookat(&g_s5.cam, camera); }

void hold_fire() {
  actor_area_block();
  hud_hide();
  actor_set_ceasefire();
}
}  // namespace

void stage5_init() {
  g_s5 = stage5_state{};
  stage_camera_reset(&g_s5.cam, 5);
  g_s5.cam.approach_distance = 0;
}

void stage5_breakthrough(actor *a) {
  // Reports from another stage, or without an actor, are dropped before they can touch this state.
  if (game_get_stage_id() != 5 || !a) return;
  g_s5.breakthrough = 1;
  g_s5.breaker = a->world_pos;
  stage_trace("script 5 breakthrough by %d at %.1f %.1f %.1f", a->placement.id, a->world_pos.x, a->world_pos.y,
              a->world_pos.z);
}

void stage5_enemy_killed(actor *a) {
  if (game_get_stage_id() != 5 || !a) return;
  // The player number sits in bits 2 to 4 of the record: 13 gives 3.
  hud_announce_boss_kill(static_cast<int>((a->kill_record >> 2) & 7));
}

void stage5_frame() {
  stage_script_timeline(kTimeline, &g_s5.timeline_done);
  const stage_progress p = actor_stage_progress();
  const uint8_t phase = g_s5.phase;
  if (g_s5.phase == 0 && p.cur_area != 0) g_s5.phase = 1;
  if (g_s5.phase == 1) {
    // Tested before the clear area, so a breakthrough in the same frame wins and the stage ends
    // uncleared.
    if (g_s5.breakthrough) {
      actor_freeze();
      snd_play_se(701);
      stage_camera_set_blend(&g_s5.cam, 0.0f, 0.2f);
      stage_camera_set_point(&g_s5.cam, g_s5.breaker.x, g_s5.breaker.y + 1.5f, g_s5.breaker.z);
      g_s5.phase = 2;
    } else if (actor_area_clear()) {
      actor_camera_path_start(2);
      g_s5.phase = 3;
    }
  } else if (g_s5.phase == 2) {
    hold_fire();
    // The approach waits until the turn is nearly done (blend under 0.05); the leave then waits
    // for the approach to reach 0.9.
    if (g_s5.cam.blend < 0.05f) stage_camera_set_approach(&g_s5.cam, 1.0f, 0.2f, 8.0f);
    if (g_s5.cam.approach >= 0.9f) {
      actor_unfreeze();
      actor_camera_path_start(3);
      g_s5.phase = 3;
    }
  } else if (g_s5.phase == 3) {
    // Path 1 can still be current after the new path was asked for, so the look-at is kept up
    // until the change. The return avoids a second blend step at the end of the function.
    if (p.cur_path == 1) {
      campath_set_hook(0, approach_hook);
      stage_camera_blend_step(&g_s5.cam);
      return;
    }
    if (p.cur_path >= 2) {
      hold_fire();
      if (p.marker_distance == 0) g_s5.phase = 4;
    }
  }
  if (g_s5.phase == 4) {
    if (!g_s5.breakthrough) game_set_stage_cleared();
    game_set_stage_end();
  }
  if (g_s5.phase != phase) stage_trace("script 5 phase %d", g_s5.phase);
  if (p.cur_path == 1) {
    campath_set_hook(0, approach_hook);
    stage_camera_blend_step(&g_s5.cam);
  }
}

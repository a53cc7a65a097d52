// Stage 2: the script block the walker boss shares with the script.
#pragma once
#include "enemy/stage_script.h"

#include <cstdint>

struct stage2_state {
  stage_script_common c;
  int16_t boss_count;  // bosses started: only the first placement becomes the boss
  int16_t crew_kill;
  stage_boss_camera cam;  // look-at point, blend, defeat point and orbit, footstep shake
};
stage2_state *stage2_get_state();
int stage2_boss_beaten();
void stage2_area_force_next();
void stage2_boss_music();
void stage2_lookat_hook(pose *camera);
void stage2_defeat_orbit_hook(pose *camera);
void stage2_footstep_shake(const vec3 *point);

// Stage 6: the ride's script state, for the script, its walkers and tests.
#pragma once
#include "gfx/math.h"
#include "stage/actor_toolkit.h"

#include <cstdint>

struct stage6_state {
  int16_t end_phase;
  uint32_t timeline_done;
  int32_t next_path, clear_wait;
  sway ride_sway;
  int16_t spawn_area, spawn_index;
  int16_t path_mode, mode_path;
  uint8_t advanced;
  int16_t transition, transition_length;
  float weight;
  pose coast;
  vec3 coast_velocity;
  pose last;
};
stage6_state *stage6_get();

// How a path ends under a path mode: 0 not yet; else bit 0 with a camera switch, bit 1 smoothed.
enum : int { s6_end = 1, s6_switch = 2, s6_smooth = 4 };
int stage6_path_end(int mode, int at_marker, int clear_long);
// The transition's ease for t frames left of L: 0 at the start, 1 at the end.
float stage6_ease(int t, int length);
// The ride camera hook's pose change.
void stage6_ride_apply(pose *camera);

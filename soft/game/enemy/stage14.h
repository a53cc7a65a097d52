// Stage 14: the walker fight's script state, shared by the boss's appearances, and its camera.
#pragma once
#include "gfx/math.h"
#include "stage/actor_toolkit.h"

#include <cstdint>

struct actor;
struct part_table;

struct stage14_state {
  int16_t crew_kill, end_phase, boss_done, leave_wait;
  uint8_t crew_count, crew_draw, crew_group;
  uint8_t left;  // path 2 started from areas 28-29
  uint32_t timeline_done;
  part_table *boss_parts;
  const void *route_table;
  sway ride;
  vec3 defeat_point;
  int16_t orbit_frames;
  oscillator osc;
  int32_t shakes;  // shakes started since the init
  uint8_t traced;  // the first frame's trace line was written
};
stage14_state *stage14_state_get();

int stage14_boss_beaten();
void stage14_ride_hook(pose *camera);
void stage14_boss_hook(pose *camera);
void stage14_defeat_orbit_hook(pose *camera);
void stage14_defeat_point_set(const pose *p);
void stage14_defeat_point_from_hip(actor *a);
void stage14_shake_by_actor(actor *a);
void stage14_set_crew_kill();
int stage14_crew_kill();
void stage14_set_boss_done();
int stage14_boss_done();
void stage14_delete_riders();

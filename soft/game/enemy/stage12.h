// Stage 12: the helicopter fight's script state and camera work.
#pragma once
#include "gfx/math.h"
#include "stage/actor_toolkit.h"

#include <cstdint>

struct actor;
struct part_table;

struct stage12_state {
  int16_t end_phase, boss_done;
  int32_t last_hitter;
  part_table *boss_parts;
  uint32_t timeline_done;
  vec3 look_point;
  float blend_rate, blend, blend_target;
  float move_distance, move_weight, move_target, move_rate;
  oscillator osc;
  int32_t shakes;  // stage12_shake calls since the init
  uint8_t traced;  // the first frame's trace line was written
};
stage12_state *stage12_state_get();

int stage12_boss_beaten();
int stage12_core_destroyed();
void stage12_set_boss_done();
int stage12_boss_done();
void stage12_lookat_set_blend(float target, float rate);
void stage12_lookat_set_move(float distance, float weight_target, float weight_rate);
void stage12_lookat_set_point(float x, float y, float z);
void stage12_lookat_step();
void stage12_lookat_hook(pose *camera);  // angles in radians

void heli12_fall(actor *a);  // DEAD, and MAIN of the helicopter placed on the fall path

// Timeline callbacks.
void stage12_delete_other_areas();
void stage12_delete_old_objects();
void stage12_delete_old_70();
void stage12_delete_old_71();
void stage12_scripted_strafe();
// A tracer of the helicopter's guns; the scripted one skips the cease-fire test.
void heli12_fire_tracer(const vec3 *start, int kind, const vec3 *direction, float speed);
void stage12_fire_tracer(const vec3 *start, int kind, const vec3 *direction, float speed);
// Where one of them strikes (d: the point's horizontal distance from camera 0).
void heli12_tracer_strike(const vec3 &point, float d);

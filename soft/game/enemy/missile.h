// Guided missiles: the homing turn, the 16 missile slots of the stage and the flight programs of
// the stage-1 boss (A) and the stage-14 boss (C). "MAIN LOOP" only; angles in degrees.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct display_object;

struct homing_target {
  vec3 target;
  float speed;     // units per frame
  float max_turn;  // degrees per frame
};

constexpr int missile_slot_count = 16;

struct missile_slot {
  int16_t used, variant, lane, phase, phase_frames, flight_frames;
  homing_target homing;
  actor *launcher;
  pose flight;  // position and rotation of the flight path
  float spiral[6];  // x offset, 0.6, z offset, x turn, y turn, roll
  vec3 heading;
  vec3 aim_offset;  // camera space
  int16_t offset_count;
  uint8_t program;  // 'A' or 'C'
  uint8_t start_area;
  int16_t start_path;
};

// Speed given in km/h at 30 frames per second.
void homing_init(homing_target *h, const vec3 *point, float speed, float max_turn);
int homing_step(pose *p, const homing_target *h, float radius);  // 1 within the radius
int homing_step(const homing_target *h, pose *p, float radius);

missile_slot *missile_slot_alloc();  // null when all 16 fly
void missile_slot_free(missile_slot *s);
missile_slot *missile_slot_get(int i);  // null outside 0..15
int missile_count();
void missile_stop_all();
int missile_stop_flag();
void missile_stage_reset();

display_object *missile_spawn_a(const pose *p, int variant, int lane);  // null when dropped
display_object *missile_spawn_c(actor *launcher, const pose *p, int variant, int lane);

// The lane table (camera-space x at depth -1) and the player whose screen quarter holds x
// (0..3; screen x of both screens 0..1279).
float missile_lane_x(int lane);
int missile_quarter_player(int screen_x);
// Program C's random offset for a variant (0..3) and offset count.
void missile_table_offset(int variant, int count, vec3 *out);
// Program A's lift factor near the camera.
float missile_lift_fade(float lift, float distance);
// The camera-relative point of a camera-space offset.
void missile_camera_point(const vec3 *offset, vec3 *out);

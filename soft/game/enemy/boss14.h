// The stage-14 walker's work record and gesture programs (shared with the tests).
#pragma once
#include "gfx/motion_script.h"

#include <cstdint>

struct actor;
struct display_object;
struct motion_process;

enum : uint16_t {
  b14_left_lost = 1u << 0,
  b14_right_lost = 1u << 1,
  b14_track = 1u << 3,
  b14_on_target = 1u << 4,
  b14_volley_track = 1u << 7,
  b14_aim = 1u << 8,
  b14_aim_request = 1u << 9,
};

struct boss14_arm {
  uint8_t program, recoil;
  int16_t frame;
};
struct boss14_work {
  display_object *gauge, *markers;
  uint16_t control;
  int8_t foot[2];
  int8_t rhythm;  // the missile rhythm, also the volley counter
  uint8_t volley, bounce, wait;
  boss14_arm arm[2];  // 0 left, 1 right
  float body_yaw;
  float angle[2][4];  // cover Y, cover P, forearm F, hand roll
  float saved[2][3];
  display_object *rider;
  motion_process *channel;
  process_motion_script script;
  const process_motion_step *choreography;
  uint8_t wobble[3];
  int32_t dead_frames;
  int32_t missiles;  // fired since INIT
};
boss14_work *boss14_work_of(actor *a);

// Angles (Y, P, F) of a gesture program at frame t for the left (0) or right (1) arm; 1 at its end.
// Program 100 (aim hold) only gives Y and P here and ends with the aim mode.
int boss14_arm_angles(int program, int arm, int t, float out[3]);
// The choreography of an area (null: no row, or the area without one).
const process_motion_step *boss14_choreography(int area, int *found);
// The missile rhythm for one frame: the socket fired (0..3) or -1.
int boss14_rhythm_socket(int8_t counter);

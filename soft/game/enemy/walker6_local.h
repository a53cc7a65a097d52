// The stage-6 walker's record and its pieces, for its code and tests.
#pragma once
#include "enemy/robot_head.h"
#include "gfx/motion_script.h"

#include <cstdint>

struct actor;

struct walker6_work {
  robot_head head;  // gauge, wobble counters, set word (part set 15 in bits 1-6), markers
  uint8_t flags;    // bit 0 no attacks, bit 1 hops allowed
  int8_t foot[2];
  uint8_t part_set;
  uint8_t phase, shots, burst, attack_frames, interval;
  int8_t target;
  int16_t cooldown;
  float trunk_yaw, arm_x, arm_y;
  int8_t hop_countdown;
  uint8_t hop_side;  // 0 centre, 1 and 255 the two sides
  uint8_t done;
  int8_t walk_target;
  uint8_t walk_mode;  // 0 direct, 1 forward, 2 backward
  int8_t goal;
  uint8_t turn_frames;
  int8_t direction;
  float speed, speed_sync;
  uint32_t cursor;
  motion_process *channel;
  process_motion_script player, death;
  int32_t dead_frames;
};

float walker6_speed_factor(int value);  // 7 and above: 3.0
int walker6_burst(int level);            // shots per burst less one, by boss level 0..7
// Hop checks A and B on a record (the next step, -1 for the row's own).
int walker6_hop_a(walker6_work *w);
int walker6_hop_b(walker6_work *w);
// Point walking on the actor's path points: start, then one frame (1 when the goal is reached).
void walker6_point_start(actor *a, int mode, int goal, float speed);
int walker6_point_step(actor *a);
// The random goal for a walker at point `current` of `points`, from the draw r in 0..points-2.
int walker6_random_goal(int r, int current);
// Speed sync from the distance moved and the root step's horizontal length.
float walker6_speed_sync(float moved, float root_step, float previous);

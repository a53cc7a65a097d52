// The walking robots: the route record and the leg machine that walks it, and the robot's work
// record (it starts with the walking machines' record head).
#pragma once
#include "enemy/robot_head.h"
#include "gfx/math.h"
#include "gfx/motion_script.h"

#include <cstdint>

struct actor;
struct angle_row;
struct motion_process;

enum robot_gait : uint8_t { gait_toe = 0, gait_quad = 2 };

struct robot_route {
  uint8_t gait, root_mode, cont, no_stop, arrived;
  int8_t target, last;
  uint8_t smoothing;
  float facing_offset, walk_speed;
  float turn;  // of the leg's start or the turn being played
  motion_process *channel;
  process_motion_script script;
  actor *owner;
};

// Control word (the head's set word).
enum : uint32_t {
  rc_loop = 1u << 0,
  rc_set_shift = 1,
  rc_burst_shift = 7,
  rc_target_shift = 11,
  rc_target_mode = 1u << 19,
  rc_aim_shift = 20,
  rc_on_target_shift = 22,  // body, left cover, right cover, left forearm, right forearm
  rc_lock_shift = 27,       // the same order
};

struct robot_work {
  robot_head head;
  robot_route route;
  uint8_t wobble[3];
  float wobble_a, wobble_b;
  // Left cover x, y; right cover x, y; left forearm x, y; left hand roll; right forearm x, y.
  float arm[9];
  float body_yaw;
  uint8_t target, delete_at_end;
  int8_t foot[2];
  int16_t program_step;  // the movement program's own step
  int32_t counter;       // frames of the attack's current step
  int32_t burst_counter;
};
robot_work *robot_work_of(actor *a);

float robot_speed_of_byte(int speed_byte);  // 1.0, 0.25, 0.5 .. 3.0
float robot_walk_speed(actor *a);
void robot_face_route(actor *a);
const angle_row *robot_turn_table(int gait);  // the turns on the spot, by gait
int robot_point_quadrant(int point, float *facing_offset, actor *a);
int robot_needs_stop(robot_route *r, int point);
int robot_step_to_point(actor *a, int point, float facing_offset);
void robot_apply_root_motion(actor *a);
int robot_leg_walk(robot_route *r, int point, int cont);
int robot_leg_run(robot_route *r, int point, int cont);
int robot_walk_step_test(int32_t user);
int robot_move_program(actor *a);  // one frame of the placement's MOVE program

// The walking robot's attack and aim (its own file).
int robot_attack(actor *a);
int robot_attack_burst(actor *a);
void robot_attack_reset(actor *a);
void robot_attack_burst_reset(actor *a);
void robot_aim_joints(actor *a);
int robot_fall_side(actor *a);
int robot_side_clear(actor *a, int side);
int robot_pick_target_actor(actor *a);
void robot_turn_in_place(actor *a, float turn);
void robot_fire_tracer(int right, const vec3 *start, const vec3 *direction, float speed);
void robot_tracer_strike(const vec3 &point, float camera_distance);  // where one of them strikes
int actor_not_object(const actor *a);
int actor_target_point(actor *target, vec3 *out);  // its root joint; 0 without one

// The robot's level row: shots per burst, interval and pause in frames.
void robot_level(int level, int *shots, int *interval, int *pause);

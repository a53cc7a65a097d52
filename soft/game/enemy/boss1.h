// The stage-1 four-legged boss: its work record and the routines its tests drive.
#pragma once
#include "gfx/motion_script.h"

#include <cstdint>

struct actor;
struct display_object;
struct motion_process;
struct stage1_route_row;

enum : uint16_t {
  boss1_right_arm = 1u << 0,  // part group 1, the flamethrower
  boss1_left_arm = 1u << 1,   // group 0, the arm gun
  boss1_main_gun = 1u << 2,   // group 2
  boss1_burst_request = 1u << 3,
  boss1_shot_request = 1u << 4,
  boss1_turn_fast = 1u << 5,
  boss1_locked_on = 1u << 6,
  boss1_turn_frozen = 1u << 7,
  boss1_arms_track = 1u << 8,
};

struct boss1_work {
  uint32_t control;  // bits 0-4 pattern, 5-8 missile request (socket + 1), 11-14 runner state
  uint16_t flags;
  uint8_t attack_state, shots, shots_per_attack, interval;
  int16_t runner_counter, aim_counter;
  int8_t foot[4];
  float body_yaw, lcv_yaw, rcv_yaw;
  float lhand[3], rhand[2];
  display_object *rider, *gauge, *markers, *flame;
  const stage1_route_row *row;
  motion_process *channel;
  const process_motion_step *choreo;
  process_motion_script player;
  float recoil;
  uint8_t wobble[3];
  int32_t dead_frames;
};

inline int boss1_pattern(const boss1_work *w) { return static_cast<int>(w->control & 31u); }
inline int boss1_missile_request(const boss1_work *w) { return static_cast<int>((w->control >> 5) & 15u); }
inline int boss1_runner_state(const boss1_work *w) { return static_cast<int>((w->control >> 11) & 15u); }
boss1_work *boss1_get_work(actor *a);

void boss1_init(actor *a);
void boss1_main(actor *a);
void boss1_dead(actor *a);
void boss1_delete(actor *a);
int32_t boss1_hit(actor *a);

void boss1_update_damage(actor *a);
void boss1_run_script(actor *a);
void boss1_flame_timing(actor *a, int pattern, int f);  // patterns 2 and 3, area frame f
// The scripted flame hits: the player hit at area frame f (-1 none or not playing).
int boss1_flame_hits(int pattern, int f);
struct boss1_flame {
  int mode, aux_b, aux_a, firing, sound;
};
boss1_flame boss1_flame_setting(int pattern, int f);
void boss1_request_missile(actor *a, int index);
void boss1_launch_missile(actor *a);
void boss1_speed_up(actor *a, int f);
void boss1_attack_setup(actor *a);
void boss1_fall(actor *a);
void boss1_crew_kill(actor *a);
// The choreography of a pattern (null for pattern 0 and outside 1..10).
const process_motion_step *boss1_choreography(int pattern);

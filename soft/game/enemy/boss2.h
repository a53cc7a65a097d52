// The stage-2 walker boss: its work record and the routines its tests drive.
#pragma once
#include "gfx/motion_script.h"

#include <cstdint>

struct actor;
struct display_object;
struct motion_process;

enum : uint8_t {
  boss2_opening_played = 1u << 0,
  boss2_right_arm = 1u << 1,  // part group 0
  boss2_main_gun = 1u << 2,   // part group 1
  boss2_burst_request = 1u << 3,
  boss2_shot_request = 1u << 4,
  boss2_sweeping = 1u << 5,
};
enum : uint8_t { boss2_aimed_attack = 1u << 0, boss2_body_tracking = 1u << 1 };

struct boss2_work {
  display_object *markers, *gauge;
  uint8_t flags;
  int8_t foot[2];
  uint8_t aim_bits;
  uint8_t attack_state, shots, shots_per_attack, aim_counter, interval, target;
  uint8_t crew_draw, crew_group, crew_count;
  int16_t wait_counter, sweep_counter, sweep_pattern;
  float body[2], gun[2], hand[3], recoil;
  display_object *crew;
  motion_process *channel;
  process_motion_script player;
  const process_motion_step *choreo;
  uint8_t wobble[3];
  int32_t dead_frames;
};
boss2_work *boss2_get_work(actor *a);

void boss2_init(actor *a);
void boss2_main(actor *a);
void boss2_appear_main(actor *a);
void boss2_dead(actor *a);
void boss2_delete(actor *a);
int32_t boss2_hit(actor *a);
void boss2_event(actor *a, int code);
void boss2_guns(actor *a);
void boss2_fall(actor *a);
void boss2_crew_kill(actor *a);
// The trigger choice at the camera's (area, frame): 1 when a choreography was chosen.
int boss2_choose(actor *a);
// The sweep's gun angles (degrees) for a pattern at a count.
void boss2_sweep_angles(int pattern, int count, float *x, float *y);

// Choreographies: the opening, then A and B of each trigger (areas 12, 13, 15, 20); the death.
enum { boss2_trigger_count = 4 };
const process_motion_step *boss2_opening();
const process_motion_step *boss2_choreography(int trigger, int b);
const process_motion_step *boss2_death_moves();
// The death effect script on the walker's joints (the stage-14 boss runs the same rows).
struct effect_script_entry;
const effect_script_entry *boss2_death_script();

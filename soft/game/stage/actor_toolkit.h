// The kinds' toolkit: hand weapons, movement along path points, aiming, effect scripts,
// positional sounds, wobbles, oscillators and the camera sway. Angles in degrees unless named.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct model_object;

// Hand weapons: 16 rows of model name and muzzle offset ("GUNS" package).
constexpr int weapon_model_rows = 16;
struct weapon_model_row {
  const char *model;
  float spare;
  vec3 muzzle;
};
const weapon_model_row *weapon_model_table();
const char *weapon_model_name(int row);  // null outside 0..15 (no model)

// Joint "N_lweapon" gets row `left` (turned 180 degrees about z), "N_rweapon" row `right`;
// rows outside 0..15 give no model.
void actor_weapons_attach(model_object *model, int left, int right);
// Muzzle of a hand's weapon row: position and direction (the negated first axis). 0 when the
// joint is missing.
int actor_muzzle_pose(model_object *model, int right_hand, int row, vec3 *pos, vec3 *dir);

// The camera path and the demo skip: 1 when a playing player skipped the scene this frame.
void actor_camera_path_start(int path);
int stage_demo_skip(int from_area, int to_area, int path);

// Path points of the placement.
int actor_path_count(const actor *a);                               // N; 0 without points
int actor_path_point_pos(const actor *a, int i, float *x, float *y, float *z);  // 0 outside
int actor_path_point_rot(const actor *a, int i, float *x, float *y, float *z);

// Path cursor word: bit 0 reverse, bit 1 loop, bits 2-23 position in 1/16 points, bits 24-31
// speed byte (1/16 points per step).
uint32_t actor_path_cursor_clear();
uint32_t actor_path_cursor_set(const actor *a, uint32_t cursor, int start, float speed, int reverse,
                               int loop);
// Speed argument that moves `points` path points per step (one point per step is 0.5).
constexpr float actor_path_speed_points(float points) { return points * 0.5f; }
int actor_path_cursor_position(uint32_t cursor);
int actor_path_cursor_step(const actor *a, uint32_t *cursor);  // 1 when it stopped at an end
int actor_path_cursor_pose(const actor *a, uint32_t cursor, pose *out);  // 0 without points

// Aiming.
void actor_aim_angles(const vec3 *from, const vec3 *to, vec3 *out);
float actor_yaw_to(const pose *p, const vec3 *target);
float actor_yaw_delta(pose *p, const vec3 *target);
float actor_yaw_delta_offset(pose *p, const vec3 *target, float offset);
float actor_rand_shot_speed();
void actor_aim_dir_to_player(int player, const vec3 *from, vec3 *out);
// The playing player nearest the direction (within 8 degrees, on a coin toss): its position as
// the target and its number; else the point 50 units ahead and -1.
int actor_aim_player_or_ahead(const actor *a, const vec3 *from, const vec3 *dir, vec3 *target);
float actor_camera_distance(const actor *a);

// Effect scripts: entries end at a negative start frame.
struct effect_script_entry {
  int16_t start, end, step, kind, id;
  const char *joint;  // null: the model's root
};
// 1 when the entry fires at the frame: start <= frame, (end < 0 or frame <= end), frame a
// multiple of the step.
int actor_effect_script_fires(const effect_script_entry *e, int frame);
void actor_effect_script_run(actor *a, const effect_script_entry *script, int frame);

// Positional sounds (sub-audio form while the M flag is set).
int actor_sound_near_far(int near_sound, int far_sound, const vec3 *point, float radius);
// Returns 0 when the point is behind the camera; else plays with pan and volume (0 at near,
// -10000 at far) and returns the volume.
int actor_sound_falloff(int sound, const vec3 *point, float near_dist, float far_dist);
int actor_sound_falloff_volume(float distance, float near_dist, float far_dist);

// Recoil wobbles: three counters (types 0, 1, 2).
void actor_wobble_start(uint8_t counters[3], int type);
void actor_wobble_angles(uint8_t counters[3], float *a, float *b);

struct oscillator {
  float amp_a, amp_b, decay_a, decay_b, phase_a, phase_b, rate_a, rate_b, prev_a, prev_b;
  int16_t blend, blend_length;
};
void actor_osc_clear(oscillator *o);
void actor_osc_value(const oscillator *o, float *a, float *b);
// Only a stronger swing (|amp a| larger than the running one) replaces the running one.
void actor_osc_start(oscillator *o, float amp_a, float decay_a, float phase_a, float rate_a,
                     float amp_b, float decay_b, float phase_b, float rate_b);
void actor_osc_step(oscillator *o);

struct sway_channel {
  float amplitude, decay, phase, rate;
};
struct sway {
  sway_channel channel[5];
  oscillator osc[2];
};
void actor_sway_init(sway *s, int stage_id);
void actor_sway_apply(sway *s, const pose *base, pose *out);  // angles of base and out in radians

// The footstep counter: `below` while the null is under the base height. 1 in the frame the
// count goes from 2 to 3 (the step sound plays then).
int actor_footstep_count(int8_t *counter, int below);
int actor_footstep_sound(actor *a, const char *null_name, int8_t *counter, int sound,
                         float near_dist, float far_dist);
int actor_ground_kind();  // 16 on stages 2 and 5, 4 on stage 4, else 2
int actor_joint_dust(actor *a, const char *null_name, int id);  // 0 when the null is missing

int actor_head_hit(actor *a);  // an "er" actor hit this frame on "N_head"
// The override angles (x pitch, y yaw, z 0; degrees) that turn the joint toward the target in its
// parent's frame; 0 (angles 0) when the model or the joint is missing.
int actor_joint_aim_angles(model_object *model, const char *joint, const vec3 *target, vec3 *out);

// Stage 7: the last stage's script state, shared by the script and the last boss.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct display_object;
struct part_table;

struct stage7_state {
  uint8_t foot_trail, trunk_gun;
  int16_t final_state;  // 0..5
  int32_t part_set;
  vec3 trail[4];
  actor *last_boss;
  part_table *boss_parts;
  display_object *flash, *finale_blast;
  uint32_t flash_generation, blast_generation;
  uint32_t timeline_done;
  int32_t volley_count;
  int32_t launch_toggle;
};
stage7_state *stage7_get();
// The part set by the number of playing players (1..4); 0 keeps `current`.
int stage7_part_set_for(int playing, int current);
// The regime by final state, event mode, an earlier failed stage and the stage id.
int stage7_mode_for(int final_state, int event_mode, int failed, int stage_id);

// The last boss's per-area choreography.
struct lastboss_motion_event {
  int32_t frame;  // -1 ends a table
  const char *motion;
  float speed;
  int32_t random_side;
  int32_t loop;  // kind 3: the placement id to kill
  int32_t kind;
};
struct lastboss_attack_event {
  int32_t frame;  // -1 ends a table
  uint32_t word;  // 2 keeps the current word
  uint8_t aim_mark;
};
// The tables of an area 35..55 (47..55 hold none but the end rows); null outside.
const lastboss_motion_event *lastboss_motion_table(int area);
const lastboss_attack_event *lastboss_attack_table(int area);
// The player-count intervals of the volley and tail shots (1..4 players).
int lastboss_interval_m(int playing);
int lastboss_interval_t(int playing);
// The next playing player after `from` in cyclic order; -1 when four tries find none.
int lastboss_next_player(int from);
// Frees the boss's life gauge and marker chain (the countdown's clear).
void lastboss_free_gauge(actor *a);
// A display object still the one taken at `generation` (effects free themselves).
bool lastboss_object_alive(const display_object *d, uint32_t generation);

// The rider's record in the actor's kind work area and its script tables.
#pragma once
#include "enemy/enemy.h"
#include "gfx/math.h"
#include "gfx/motion_script.h"

#include <cstdint>

struct display_object;

// Attack scripts by aim: the first whose pitch limit (degrees) exceeds the pitch; null ends.
struct rider_aim {
  float limit;
  const motion_step *script;
};

struct rider_record {
  thrown_state thrown;  // the script player and the thrown-off velocity lead every figure's record
  int16_t attack_started, shot_count, pause, weapon;
  vec3 last_pos;
  const motion_step *idle_script, *attack_script;
  actor *leader;
  const rider_aim *attack_table;
  display_object *markers;
};

const motion_step *rider_pick_script(const rider_aim *table, float pitch);
const motion_step *rider_idle_script(int move);  // null outside MOVE 0..3
const rider_aim *rider_attack_table(int move);

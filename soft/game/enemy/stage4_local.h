// Stage 4: the maze chase's script state, shared by the script and its walking boss.
#pragma once
#include "gfx/math.h"
#include "gfx/motion_script.h"
#include "enemy/stage_script.h"
#include "stage/stage_timeline.h"

#include <cstdint>

struct actor;

// One maze path: its follow-on branches in branch order and the boss's route scripts ('A'..'Q',
// 0 none; a second letter means one of the two is drawn).
struct stage4_route {
  int16_t path;  // -1 ends the table
  int16_t branch_count;
  char script_a, script_b;
  int16_t branch[4];
};

struct stage4_state {
  stage_script_common common;  // end phase, boss done, timeline, the boss's part table
  int16_t rider_kill;
  uint8_t crew_draw, slide_count, last_group;
  const stage_event *timeline;
  uint32_t visited;  // bit (path - 9) once the maze path was entered
  int32_t chosen_branch, last_path;
  const stage4_route *routes, *route;
  vec3 look;
  float weight, weight_target, weight_rate;
  vec3 orbit_centre;
  int16_t orbit_frames;
  int16_t hold, hold_frames;
};

stage4_state *stage4_get();
const stage4_route *stage4_route_table();
const stage4_route *stage4_route_of(int path);  // null: no row
// The branch a path's row takes: the d-th unvisited branch for d = draw mod the unvisited count,
// else draw mod the branch count. Marks nothing.
int stage4_pick_branch(const stage4_route *row, uint32_t visited, int draw);
// Operations the boss uses.
void stage4_set_look(const vec3 *point, float target, float rate);
void stage4_hold_start();
void stage4_boss_killed(actor *a);  // the boss-killed reset
// The look-at hook's pose change and the death orbit (camera angles in radians).
void stage4_look_apply(pose *camera);
void stage4_orbit_apply(pose *camera);

// The boss's route scripts by letter ('A'..'Q'; null otherwise) and its death script.
const process_motion_step *boss4_script(char letter);
const process_motion_step *boss4_death_script();
int boss4_script_rows(char letter);  // rows before the end row; 0 for an unknown letter

// Stage 1: the boss route network, the shared boss state and the camera work of the four-legged
// boss's appearances, and the kept hit points of the stage's walking robots.
#pragma once
#include "enemy/stage_script.h"

#include <cstdint>

struct actor;

// One row per camera path of the boss network: three patterns with the damage flags that rule
// each out (bit 0 right arm, bit 1 left arm, bit 2 main gun), then the follow-on paths.
struct stage1_route_row {
  int16_t pattern[3], mask[3];
  int16_t path, branch_count, branch[3];
};
const stage1_route_row *stage1_route_table();  // ended by a row whose first pattern is negative

struct stage1_state {
  stage_script_common c;
  int16_t crew_kill;
  uint32_t visited_paths;  // bit p - 1 for path p
  int32_t chosen_branch, last_path;
  uint8_t crew_draw, crew_count, crew_group;  // the rider pop-up shared by every appearance
  const stage1_route_row *route_table, *route_row;
  stage_boss_camera cam;
  int32_t boss_start_frame;
  int16_t hp_keep[10];  // walking robots' hit points by placement id, -1 none
};
stage1_state *stage1_get_state();

const stage1_route_row *stage1_area_row();  // the row of the current camera path, null none
int stage1_boss_beaten();
// Chooses the follow-on branch once per path (prefers paths not visited nor ruled out by the
// damage flags); called every frame of the boss's MAIN.
void stage1_choose_branch(int damage_flags);
void stage1_mark_boss_start();
int stage1_boss_frames();
void stage1_set_crew_kill();
int stage1_crew_kill();
void stage1_set_boss_done();
int stage1_boss_done();
int stage1_restore_hp(actor *a);  // 1: the robot was destroyed before (it goes at once)
void stage1_boss_music();

// Camera helpers of the boss.
void stage1_lookat_set_blend(float target, float rate);
void stage1_lookat_set_point(float x, float y, float z);
void stage1_lookat_blend_step();
void stage1_lookat_hook(pose *camera);
void stage1_defeat_point_set(const pose *p);
void stage1_defeat_orbit_hook(pose *camera);
void stage1_shake(const vec3 *point);

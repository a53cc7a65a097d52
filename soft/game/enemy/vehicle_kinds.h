// Helpers of the vehicle kinds that their tests and the other kinds reach.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct display_object;

void armcar_turret(actor *a);
int armcar_fire_due(int shot_count, float level, int stage_id);  // the fire schedule
void armcar_recoil(float turret_yaw, float *pitch, float *roll);
void gunship_guns(actor *a);
void gunship_flare_point(actor *a, vec3 *out);
int gunship_window_open(int move, int program_count);  // MOVE outside 0..6: never
// The first playing player within 2 degrees of the gunship's yaw (hits 1), else the nearest in
// angle (hits 2); -1 when nobody plays.
void gunship_pick_target(const actor *a, const vec3 *muzzle, int *target, int *hits);

// "SHIP" objects and the tank body.
int ship_gravity_hp(int playing);  // hit points of a "GRAVITY" object by playing players
uint32_t ship_approach_count();
void ship_approach_count_set(uint32_t n);  // tests
int ship_approach_sound();  // takes the next approach sound: 212 the first time, then 216
int32_t tankbody_follow(display_object *d);  // the follower object: freed once its actor is gone

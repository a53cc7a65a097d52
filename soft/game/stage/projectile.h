// The projectile pool: a record for every shot in flight (512, on a used and a free list), and
// the impact sounds by surface kind. "MAIN LOOP" only.
#pragma once
#include "gfx/math.h"

#include <cstdint>

constexpr int proj_count = 512;

struct projectile {
  uint8_t in_use;
  uint8_t weapon;
  uint8_t kind;   // shot type of the collision test: 1 the players' shots
  uint8_t owner;  // shooter: the player 0..3 for the players' shots
  vec3 position;  // at launch
  vec3 velocity;  // per frame, at launch
  projectile *next, *prev;
};

// All records free in array order, the used list empty.
void proj_pool_reset();
// The head of the free list moved to the head of the used list; null when none is free (the shot
// flies without a record).
projectile *proj_alloc(int kind, int owner, int weapon, const vec3 *position, const vec3 *velocity);
void proj_free(projectile *p);  // null or a free record is ignored
int proj_count_used();
const projectile *proj_used_first();
const projectile *proj_pool();  // the 512 records

// Impact sound of a surface kind; the positional near/far pair at a point (radius 15).
void hit_surface_sound(int surface_kind);
void hit_surface_sound_at(int surface_kind, const vec3 *point);
// The sounds those pick (for a random value r); 0 when none. Near and far of the pair.
int hit_surface_sound_id(int surface_kind);
int hit_surface_sound_pair(int surface_kind, int r, int *far_sound);

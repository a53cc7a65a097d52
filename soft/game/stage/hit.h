// Collision: the hit fields every display object carries and the per-frame hit events.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct display_object;
struct hit_event;

// Written into the struck object when a hit is registered.
struct hit_record {
  vec3 offset;  // hit point minus the object's position
  uint8_t shot_type, shooter, weapon, blast, joint;  // joint 255 for a mesh hit
  vec3 shot;    // the shot's step, or for a blast the vector from its centre
};

struct hit_data {
  float bounding_radius;
  float sphere[7];  // centre offset (model space), three values not read, radius
  const uint8_t *triangles;
  int32_t triangle_count;
  uint8_t surface_kind, hit_class, byte14, volume_mode, ground_attribute, byte18, byte19;
  hit_event *events;
  uint8_t hit_prev, hit_now, stood_prev, stood_now;
  uint8_t hit_mode;  // 0 none, 1 mesh, 2 hit shapes
  uint8_t hittable, alert;
  hit_record record;
};

void hit_event_list_free(display_object *object);  // returns the object's hit events to the pool
// Publishes a hit shape on the object for this frame: point a (centre), point b (orientation in
// radians), shape (1 sphere), surface kind, hit class, volume mode, joint index, size and radius.
void hit_event_add(display_object *object, const vec3 *a, const vec3 *b, int shape, int surface_kind, int hit_class,
                   int volume_mode, int joint, const vec3 *size, float radius);
// Plays the near or far impact sound of a surface kind at a point (the whole flags word of a
// surface hit is passed as the kind).
void hit_surface_sound_at(uint32_t kind, const vec3 *point);
// 200 units along a unit direction: 0 no hit, 2 when the struck object's class is 2, else 1
// (minimal: nothing is hit).
#include "gfx/math.h"
int hit_ray_cast(const vec3 *start, const vec3 *direction, vec3 *out_point);

// Ground probes in the actors' shorthand: a point as three floats and the result in one record.
#pragma once
#include <cstdint>

struct display_object;
struct vec3;

struct ground_hit {
  float height;
  float slope[2];  // pitch, roll (radians)
  uint8_t material;  // the surface kind
};

// 1 and the ground below (x, y, z) when found, skipping `self`; 0 when nothing is below.
int hit_ground_probe(float x, float y, float z, const display_object *self, ground_hit *out);
// The same with the highest surface at (x, z).
int hit_top_probe(float x, float y, float z, const display_object *self, ground_hit *out);
// Registers a sphere hit shape of `radius` at (x, y, z) on the object for this frame.
void hit_event_add(display_object *d, int surface_kind, int hit_class, int volume_mode, int joint,
                   float sx, float sy, float sz, float radius, float x, float y, float z);
// A flying missile's hit box for this frame: at `pos`, turned by `rot` (radians), half extents
// (0.4 g, 0.4 g, 1.6 g), attribute 10, class 2, volume mode 1. The object takes shots from then on
// even though its model has no collision mesh.
void hit_missile_box(display_object *d, const vec3 *pos, const vec3 *rot, float g);

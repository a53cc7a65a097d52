// Ground and line probes against the collision meshes.
#pragma once
#include <cstdint>

struct display_object;

struct ground_hit {
  float height;
  float slope[2];
  uint8_t material;
};

// 1 and the ground below (x, y, z) when found, skipping `self`; 0 when nothing is below.
int hit_ground_probe(float x, float y, float z, const display_object *self, ground_hit *out);
// The same with the highest surface at (x, z).
int hit_top_probe(float x, float y, float z, const display_object *self, ground_hit *out);
// 1 when nothing blocks the line between the two points.
int hit_line_of_sight(float x0, float y0, float z0, float x1, float y1, float z1);
// Registers a hit-event volume on the object for the next frame.
void hit_event_add(display_object *d, int surface_kind, int hit_class, int volume_mode, int joint,
                   float sx, float sy, float sz, float radius, float x, float y, float z);

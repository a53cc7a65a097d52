// The actors' shorthand over the collision tests.
#include "stage/hit_probe.h"

#include "gfx/dlist.h"
#include "stage/hit.h"

namespace {
// The probes below zero their results, call the pointer-argument overload of the same name and
// pass its answer here to be packed. On a miss the slope and surface are forced to 0 but the
// height stays as the test left it, so callers must go by the return value. A null `out` is
// accepted.
int fill(int found, float h, float pitch, float roll, uint8_t surface, ground_hit *out) {
  if (out) *out = ground_hit{h, {found ? pitch : 0.0f, found ? roll : 0.0f}, found ? surface : uint8_t{0}};
  return found;
}
}  // namespace

int hit_ground_probe(float x, float y, float z, const display_object *self, ground_hit *out) {
  const vec3 p{x, y, z};
  float h = 0, pitch = 0, roll = 0;
  uint8_t surface = 0;
  const int found = hit_ground_probe(self, &p, &h, &pitch, &roll, nullptr, &surface);
  return fill(found, h, pitch, roll, surface, out);
}

int hit_top_probe(float x, float y, float z, const display_object *self, ground_hit *out) {
  const vec3 p{x, y, z};
  float h = 0, pitch = 0, roll = 0;
  uint8_t surface = 0;
  const int found = hit_top_probe(self, &p, &h, &pitch, &roll, nullptr, &surface);
  return fill(found, h, pitch, roll, surface, out);
}

void hit_event_add(display_object *d, int surface_kind, int hit_class, int volume_mode, int joint, float sx, float sy,
                   float sz, float radius, float x, float y, float z) {
  const vec3 a{x, y, z}, b{0, 0, 0}, size{sx, sy, sz};
  hit_event_add(d, &a, &b, 1, surface_kind, hit_class, volume_mode, joint, &size, radius);
}

void hit_missile_box(display_object *d, const vec3 *pos, const vec3 *rot, float g) {
  if (!d) return;
  const vec3 size{0.4f * g, 0.4f * g, 1.6f * g};
  d->hit.hittable = 1;
  // Comes to 2 g: with g = 0.5 the half extents are 0.2, 0.2 and 0.8 and the radius is 1.0. A
  // corner lies about 1.7 g from the centre, so the sphere encloses the box at any rotation.
  d->hit.bounding_radius = size.z + size.x;
  hit_event_add(d, pos, rot, 0, 10, 2, 1, 0, &size, 0.0f);
}

// Stage props (the crusher points so far).
#include "stage/prop.h"

namespace {
// Holds the last pose published for each of the four crusher points, with a flag telling whether
// it was published since the last frame reset; the reset leaves the poses in place.
bool g_crusher_moved[4];
}

void prop_crusher_frame_reset() {
  for (bool &m : g_crusher_moved) m = false;
}

namespace {
vec3 g_crusher_pos[4], g_crusher_rot[4];
}
void prop_crusher_set(const vec3 *position, const vec3 *rotation, int slot) {
  if (slot < 0 || slot > 3) return;
  // A null argument keeps the old value.
  if (position) g_crusher_pos[slot] = *position;
  if (rotation) g_crusher_rot[slot] = *rotation;
  g_crusher_moved[slot] = true;
}
int prop_crusher_get(vec3 *out_position, vec3 *out_rotation, vec3 *out_movement, int slot) {
  if (slot < 0 || slot > 3) return 0;
  if (out_position) *out_position = g_crusher_pos[slot];
  if (out_rotation) *out_rotation = g_crusher_rot[slot];
  if (out_movement) *out_movement = vec3{0, 0, 0};
  return g_crusher_moved[slot] ? 1 : 0;
}

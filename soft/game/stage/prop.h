// Stage props: the crushers' per-frame moved flags.
#pragma once

void prop_crusher_frame_reset();  // clears the four moved flags, once per rendered frame
// Crusher points: a moving body's pose (minimal: stored, no movement).
#include "gfx/math.h"
void prop_crusher_set(const vec3 *position, const vec3 *rotation, int slot);  // slot outside 0..3 ignored
int prop_crusher_get(vec3 *out_position, vec3 *out_rotation, vec3 *out_movement, int slot);  // moved flag

// Internals shared by the object, motion and drawing files.
#pragma once
#include "gfx/object.h"

struct display_object;

// The work block of a joint follower.
struct follower_work {
  model_object *object;
  model_joint *joint;
};

// Where hit parts go (hit_event_add unless a test records them).
using obj_hit_sink = void (*)(display_object *d, const vec3 *a, const vec3 *b, int shape, int surface_kind,
                              int hit_class, int volume_mode, int joint, const vec3 *size, float radius);
void obj_set_hit_sink(obj_hit_sink sink);

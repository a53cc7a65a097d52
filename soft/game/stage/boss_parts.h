// Boss parts and the life gauge, as the actor framework uses them.
#pragma once
#include "gfx/math.h"

struct actor;
struct display_object;
struct model_joint;

// The part set of a number (0..63); null when the stage has none.
const void *parts_set_get(int number);
void parts_hit_cooldown_start(actor *a);
// 0 when the actor's display object was not hit this frame; else the hit and 1.
int parts_hit_info(actor *a, const void *set, model_joint **joint, int *joint_index, int *damage,
                   vec3 *point);
int parts_hit_info_any(actor *a, const void *set, model_joint **joint, int *joint_index,
                       int *damage, vec3 *point);
void parts_gauge_hit(display_object *gauge);

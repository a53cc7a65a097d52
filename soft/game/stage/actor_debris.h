// Debris thrown off an actor's model parts, and joint effects that follow a joint.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct display_object;
struct model_joint;
struct model_object;

// A null-ended list of {name, value} pairs.
struct name_value {
  const char *name;
  int32_t value;
};
const name_value *name_list_find(const name_value *list, const char *name);  // null when absent

// Every joint of the model whose model name is listed flies off (mode 0: 150 frames; mode 1:
// until the camera's marker changes).
void actor_debris_throw(actor *a, const name_value *names);
void actor_debris_throw_keep(actor *a, const name_value *names);
void actor_debris_spawn(actor *a, const name_value *names, int mode);
// One piece drawing `model` from a pose (angles in degrees); null when no object is free.
display_object *actor_debris_init(uint32_t model, const pose *from, int mode);
int32_t actor_debris_update(display_object *d);  // 1 when the piece ends

// Joint effects: gunfire at a joint every frame for 30 frames.
void actor_hit_spark_start(model_object *m, model_joint *hit_joint, const name_value *list);
void actor_joint_effects_start(model_object *m, const name_value *list);
void actor_joint_effects_once(model_object *m, const name_value *list);
display_object *actor_joint_effect_init(model_object *m, model_joint *j, int type);
int32_t actor_joint_effect_update(display_object *d);

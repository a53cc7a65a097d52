// Effects of the later families: each call is recorded, nothing happens yet.
#include "effect/fx_local.h"

display_object *fx_spawn_debris_burst(const vec3 *pos, const vec3 *, int type) {
  fx_record("debris_burst", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
  return nullptr;
}
display_object *fx_attach_model_effect(model_object *) { return nullptr; }

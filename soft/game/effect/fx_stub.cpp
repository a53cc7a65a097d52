// Effects of the later families: each call is recorded, nothing happens yet.
#include "effect/fx_local.h"

display_object *fx_spawn_debris_burst(const vec3 *pos, const vec3 *, int type) {
  fx_record("debris_burst", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
  return nullptr;
}
void fx_spawn_ground_dust(const vec3 *pos, int tint, int variant) {
  fx_record("ground_dust", pos ? pos->x : 0, pos ? pos->y : 0, tint, variant);
}
void fx_spawn_ground_decal(const vec3 *pos, const vec3 *, int type) {
  fx_record("ground_decal", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, type);
}
void fx_spawn_joint_spray(const vec3 *pos, const vec3 *, const matrix44 *, int ground_kind, int style) {
  fx_record("joint_spray", pos ? pos->x : 0, ground_kind, style);
}
display_object *fx_attach_model_effect(model_object *) { return nullptr; }

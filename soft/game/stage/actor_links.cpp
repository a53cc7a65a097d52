// Minimal model-object calls for the actor framework (no model objects exist yet).
#include "stage/actor_links.h"

void obj_pause(model_object *) {}
void obj_resume(model_object *) {}
void obj_freeze_all() {}
void obj_unfreeze_all() {}
void obj_update_tree(model_object *) {}
void obj_set_pos_rot(model_object *, float, float, float, float, float, float) {}
void obj_add_hit_spheres_mode(model_object *, display_object *, int, int) {}
void actor_links_root_pos(model_object *, vec3 *out) { *out = vec3{0, 0, 0}; }
const char *actor_links_type_name(const model_object *) { return nullptr; }
int actor_links_hit_joint_is(model_object *, display_object *, const char *) { return 0; }
int obj_delete(model_object *) { return 0; }
int actor_links_joint_pos(model_object *, const char *, vec3 *) { return 0; }

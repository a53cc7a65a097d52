// Adapters of the actor framework over model objects and motion, minimal until their users land.
#include "stage/actor_links.h"

void actor_links_root_pos(model_object *, vec3 *out) { *out = vec3{0, 0, 0}; }
const char *actor_links_type_name(const model_object *) { return nullptr; }
int actor_links_hit_joint_is(model_object *, display_object *, const char *) { return 0; }
int actor_links_joint_pos(model_object *, const char *, vec3 *) { return 0; }
int actor_links_point_of(model_object *, const char *, vec3 *, vec3 *) { return 0; }
motion_task *actor_links_current_task(motion_process *) { return nullptr; }
int actor_links_null_world(model_object *, const char *, pose *) { return 0; }
model_joint *actor_links_joint_at(model_object *, int) { return nullptr; }
const char *actor_links_joint_model_name(const model_joint *) { return nullptr; }
uint32_t actor_links_joint_model(const model_joint *) { return 0xFFFFFFFFu; }
int actor_links_joint_world(model_object *, model_joint *, pose *) { return 0; }
int actor_links_joint_matrix(model_object *, model_joint *, matrix44 *) { return 0; }
void actor_links_joint_hide(model_joint *) {}
model_object *actor_links_create_crew(model_object *, const char *, const char *, const char *) {
  return nullptr;
}
void actor_links_crew_pose(model_object *, float, float) {}
void actor_links_draw_model(model_object *) {}

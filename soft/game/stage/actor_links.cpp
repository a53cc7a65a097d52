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
int actor_links_point_of(model_object *, const char *, vec3 *, vec3 *) { return 0; }
void obj_get_pos_rot(const model_object *, pose *out) { *out = pose{}; }
model_joint *obj_find_joint(model_object *, const char *) { return nullptr; }
void joint_set_override_mode(model_object *, model_joint *, int, int) {}
model_joint *joint_set_override_rot(model_object *, model_joint *j, float, float, float) { return j; }
void joint_start_shake(model_joint *) {}
motion_task *actor_links_current_task(motion_process *) { return nullptr; }
motion_task *motion_play_on(model_object *, motion_process *, const char *, const char *) { return nullptr; }
motion_task *motion_play_on_blend(model_object *, motion_process *, const char *, int, int, const char *) {
  return nullptr;
}
motion_task *motion_add_layer(model_object *, motion_process *, const char *, int, int, float, const char *) {
  return nullptr;
}
motion_task *motion_set_loop(model_object *, motion_task *t, int) { return t; }
void motion_set_mirror_mode(model_object *, motion_task *, int) {}
void motion_set_root_trans_mode(model_object *, motion_task *, int) {}
void motion_set_root_rot_mode(model_object *, motion_task *, int) {}
void motion_set_reverse(model_object *, motion_task *, int) {}
void motion_set_frame(model_object *, motion_task *, int) {}
int motion_get_frame_count(model_object *, motion_task *) { return 0; }
model_joint *obj_set_joint_flip(model_object *, const char *, int) { return nullptr; }
model_joint *obj_set_joint_model(model_object *, const char *, uint32_t) { return nullptr; }
int obj_get_joint_matrix(model_object *, const char *, matrix44 *) { return 0; }
int obj_get_null_matrix(model_object *, const char *, matrix44 *) { return 0; }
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

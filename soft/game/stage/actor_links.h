// The model-object calls the actor framework makes: the model objects' own calls, and adapters
// (actor_links_*) in the terms the actors use.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct display_object;
struct model_object;

// Room for an actor's motion script, cleared with the actor.
struct motion_script_store {
  alignas(8) uint8_t bytes[96];
};

void obj_pause(model_object *o);
void obj_resume(model_object *o);
void obj_freeze_all();
void obj_unfreeze_all();
void obj_update_tree(model_object *o);
void obj_set_pos_rot(model_object *o, float x, float y, float z, float rx, float ry, float rz);
void obj_add_hit_spheres_mode(model_object *o, display_object *d, int hit_class, int flag);
// World position of the model's root joint; the model's position when it has no joints.
void actor_links_root_pos(model_object *o, vec3 *out);
// The model type's name; null without a type.
const char *actor_links_type_name(const model_object *o);
// 1 when the joint hit this frame carries a model named name.
int actor_links_hit_joint_is(model_object *o, display_object *d, const char *name);
int obj_delete(model_object *o);
// World position of a named joint; 0 (out unchanged) when the model has none.
int actor_links_joint_pos(model_object *o, const char *name, vec3 *out);
// The world position and third axis of a named joint's matrix, or of the model's world matrix
// for a null name; 0 when the model or the joint is missing.
int actor_links_point_of(model_object *o, const char *joint, vec3 *pos, vec3 *axis_z);
struct model_joint;
void obj_get_pos_rot(const model_object *o, pose *out);
model_joint *obj_find_joint(model_object *o, const char *name);
void joint_set_override_mode(model_object *o, model_joint *j, int mode, int sub_mode);
model_joint *joint_set_override_rot(model_object *o, model_joint *j, float x, float y, float z);
void joint_start_shake(model_joint *j);

// Motion playback.
struct motion_process;
struct motion_task;
motion_task *actor_links_current_task(motion_process *p);  // the process's current task
motion_task *motion_play_on(model_object *o, motion_process *p, const char *name, const char *mask);
motion_task *motion_play_on_blend(model_object *o, motion_process *p, const char *name, int mode,
                                  int frames, const char *mask);
motion_task *motion_add_layer(model_object *o, motion_process *p, const char *name, int fade_mode,
                              int frames, float weight, const char *mask);
motion_task *motion_set_loop(model_object *o, motion_task *t, int on);
void motion_set_mirror_mode(model_object *o, motion_task *t, int mode);
void motion_set_root_trans_mode(model_object *o, motion_task *t, int mode);
void motion_set_root_rot_mode(model_object *o, motion_task *t, int mode);
void motion_set_reverse(model_object *o, motion_task *t, int on);
void motion_set_frame(model_object *o, motion_task *t, int frame);
int motion_get_frame_count(model_object *o, motion_task *t);

model_joint *obj_set_joint_flip(model_object *o, const char *name, int on);
model_joint *obj_set_joint_model(model_object *o, const char *name, uint32_t model);
int obj_get_joint_matrix(model_object *o, const char *name, matrix44 *out);
int obj_get_null_matrix(model_object *o, const char *name, matrix44 *out);
// World pose of a named null; 0 when missing.
int actor_links_null_world(model_object *o, const char *name, pose *out);
// Joints by index (null past the last), their model's name and handle, world pose (degrees)
// and matrix; hiding a joint's model (joint flag bit 3).
model_joint *actor_links_joint_at(model_object *o, int i);
const char *actor_links_joint_model_name(const model_joint *j);
uint32_t actor_links_joint_model(const model_joint *j);
int actor_links_joint_world(model_object *o, model_joint *j, pose *out);
int actor_links_joint_matrix(model_object *o, model_joint *j, matrix44 *out);
void actor_links_joint_hide(model_joint *j);
// The crew figure's model: an object of the type playing the motion, attached at the null of
// the vehicle's model; null when it cannot be made. Its pose per frame, and its draw.
model_object *actor_links_create_crew(model_object *vehicle, const char *type_name,
                                      const char *motion, const char *null_name);
void actor_links_crew_pose(model_object *crew, float height, float head_pitch);
void actor_links_draw_model(model_object *o);

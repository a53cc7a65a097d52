// Model objects and joints: animated instances of a model type, with their joint chains, motion
// channels, hierarchy, named nulls, hit parts and joint followers. Four fixed pools. "MAIN LOOP".
#pragma once
#include "gfx/load.h"
#include "gfx/math.h"

#include <cstdint>

// Lays out the records and flag words for animated models and declares the calls that work on
// them. An object owns no arrays: it reaches its joints through first_joint and its motion
// channels through a first and last pointer, with these records, like the objects themselves,
// handed out by the alloc functions and given back through the matching free functions. Small
// values such as joint count, variation, joint index and override mode are packed into the flags
// words, so they must be read and written through their masks. Objects also form a tree, in which
// a child can hang from one joint of its parent.
struct display_object;
struct motion_process;
struct motion_task;

// Single-bit switches share this word with two packed numbers. The joint count fills bits 4 to 13,
// so it can reach 1023; a larger value would spill into obj_root_written at bit 14. The variation
// fills bits 19 to 21 and ranges from 0 to 7. Clear a field with its mask before writing a new
// value, or old bits remain mixed in.
enum : uint32_t {
  obj_paused = 1u << 0,
  obj_no_update = 1u << 1,
  obj_pose_valid = 1u << 2,
  obj_joint_count_shift = 4,
  obj_joint_count_mask = 0x3FFu << 4,
  obj_root_written = 1u << 14,
  obj_fixed_lod = 1u << 17,
  obj_b_type = 1u << 18,
  obj_variation_shift = 19,
  obj_variation_mask = 7u << 19,
};

// joint_written_mask covers bits 0 to 2 together and so includes joint_written_motion; testing the
// mask asks whether any of the three is set. The index fills bits 21 to 28 and can hold 0 to 255.
// It sits directly between joint_flip and joint_hits_off, so an unmasked write would change both
// neighbours.
enum : uint32_t {
  joint_written_mask = 7u,
  joint_written_motion = 1u << 1,
  joint_hidden = 1u << 3,
  joint_override_shift = 10,
  joint_override_sub_shift = 13,
  joint_flip = 1u << 20,
  joint_index_shift = 21,
  joint_index_mask = 0xFFu << 21,
  joint_hits_off = 1u << 29,
  joint_model_off = 1u << 30,
  joint_red = 1u << 31,
};

// Override modes (bits 10-12 of a joint's flags).
enum joint_override : int {
  // Zero means that a joint whose flags were just cleared has no override.
  override_none = 0,
  override_replace = 1,  // the override pose replaces the motion
  override_add = 2,      // the override pose on top of the motion
  // 3..7 replace as 1
};

struct model_joint {
  const joint_def *def;
  display_object *follower;
  uint32_t flags;
  model_handle attached;
  model_handle alternate;
  int16_t shake;
  // Motion samples and override values are stored separately because override_add needs both at
  // once.
  vec3 sampled_rot, sampled_pos;
  vec3 override_rot, override_pos;
  matrix44 local, prev_local, override_mtx, world, raw_local;
  float scale;
  // This pair is separate from the tree links below, so a joint can be in a flat list and in the
  // parent and child tree at the same time.
  model_joint *next, *prev;
  model_joint *parent, *first_child, *next_sibling, *prev_sibling;
};

struct model_object {
  uint32_t flags;
  uint32_t update_count;
  int16_t fixed_lod;
  uint32_t attachment_word;
  model_joint *first_joint;
  motion_process *first_channel, *last_channel;
  model_type *type;
  display_object *owner;
  vec3 position, rotation;
  float vertical_offset;
  matrix44 world, fading_root;
  pose root_pose, root_delta, fading_root_delta, motion_root_delta;
  // Names the joint of the parent object that this one hangs from; the parent object itself is the
  // next field.
  model_joint *parent_joint;
  model_object *parent;
  // Sibling links run in both directions, so a child can be unlinked without walking its parent's
  // list. The next and prev pair below is independent of the tree.
  model_object *first_child, *next_sibling, *prev_sibling;
  model_object *next, *prev;
};

// The limits are shared by all objects. With 100 objects alive, 2000 joints leave an average of 20
// each, so detailed models can use up joints before objects run out.
constexpr int obj_pool_size = 100, joint_pool_size = 2000, task_pool_size = 400, process_pool_size = 100;

// Masks before shifting so that higher flags don't leak into the count. For flags 0x20151, the
// mask leaves 0x150 and the shift gives 0x15, or 21 joints.
inline int obj_joint_count(const model_object *o) {
  return static_cast<int>((o->flags & obj_joint_count_mask) >> obj_joint_count_shift);
}

// Pools.
void obj_pool_reset();
void joint_pool_reset();
void task_pool_reset();
void process_pool_reset();
model_object *obj_alloc();
model_joint *joint_alloc();
motion_task *task_alloc();
motion_process *process_alloc();
model_joint *joint_alloc_chain(int n);  // null (nothing taken) when fewer than n are free
void obj_free(model_object *o);
void joint_free(model_joint *j);
void task_free(motion_task *t);
void process_free(motion_process *p);
void joint_free_chain(model_joint *head);
void task_free_chain(motion_task *head);
int obj_free_count();
int joint_free_count();
int motion_task_free_count();
int process_free_count();
model_object *obj_get_root_list();
void obj_freeze_all();
void obj_unfreeze_all();
int obj_is_frozen();

// Creation and types.
model_object *obj_create_by_type(const char *type_name);
int obj_delete(model_object *o);
int obj_change_type(model_object *o, const char *type_name);
int obj_change_type_reset(model_object *o, const char *type_name);
int obj_switch_to_b_type(model_object *o);
int joint_set_b_model(model_object *o, model_joint *j);

// Hierarchy.
void obj_attach(model_object *parent, model_joint *joint, model_object *child);
void obj_attach_to_joint(model_object *parent, const char *joint_name, model_object *child);
void obj_detach(model_object *o);

void obj_pause(model_object *o);
void obj_resume(model_object *o);
void obj_set_variation(model_object *o, int n);
bool obj_has_variation(const model_object *o, int n);
void obj_set_random_variation(model_object *o);
int obj_get_variation(const model_object *o);
void obj_set_fixed_lod(model_object *o, int index);
void obj_set_pos_rot(model_object *o, float x, float y, float z, float rx, float ry, float rz);
void obj_get_pos_rot(const model_object *o, pose *out);

// Joints.
model_joint *obj_find_joint(model_object *o, const char *name);
model_joint *obj_get_joint(model_object *o, int n);
int joint_index(const model_joint *j);
int obj_get_joint_matrix(model_object *o, const char *name, matrix44 *out);
int obj_get_joint_matrix2(model_object *o, const char *name, matrix44 *out);
int obj_get_joint_pos_rot(model_object *o, const char *name, pose *out);
model_joint *obj_set_joint_scale(model_object *o, const char *name, float scale);
void obj_enable_joint_hits(model_object *o);
void obj_disable_joint_hits(model_object *o);
model_joint *obj_set_joint_flip(model_object *o, const char *name, int on);
model_joint *obj_set_joint_model(model_object *o, const char *name, model_handle model);
void joint_set_override_mode(model_object *o, model_joint *j, int mode, int sub_mode);
model_joint *joint_set_override_rot(model_object *o, model_joint *j, float x, float y, float z);
void joint_set_override_pos(model_object *o, model_joint *j, float x, float y, float z);
void obj_set_joint_override_mode(model_object *o, const char *name, int mode, int sub_mode);
void obj_set_joint_override_rot(model_object *o, const char *name, float x, float y, float z);
void obj_set_joint_override_pos(model_object *o, const char *name, float x, float y, float z);
void joint_start_shake(model_joint *j);

// Named nulls.
const mt_null *obj_find_null(const model_object *o, const char *name);
int obj_get_null_matrix(model_object *o, const char *name, matrix44 *out);
int obj_get_null_pos_rot(model_object *o, const char *name, pose *out);
int obj_get_null_local(model_object *o, const char *name, pose *out, model_joint **out_joint);

// Hit shapes and followers.
void obj_add_hit_spheres(model_object *o, display_object *d, int hit_class);
void obj_add_hit_spheres_mode(model_object *o, display_object *d, int hit_class, int flag);
void obj_spawn_joint_followers(model_object *o);

// Rest pose and the world pass.
void obj_reset_pose(model_object *o);
void obj_build_rest_world(model_object *o);
void obj_world_pass(model_object *o);

// Motion playback and blending: channels of tasks sampled into the joints each update, with
// blends, weighted layers, mirroring, root motion and joint overrides. Positions count 1/16 frames.
#pragma once
#include "gfx/object.h"

// Declares the state that playback keeps and the calls that drive it. A channel holds two chains
// of tasks: current, which is played, and fading, the one it replaced. The start calls return a
// task, the setters adjust it, and obj_update_all then samples what the channels hold. A task's
// flag word packs a fade mode in the low four bits, three shifted mode fields and single-bit
// switches, so a new mode must be cut to its field's width or it would spill into its neighbours.
enum : uint32_t {
  task_fade_mask = 0xFu,
  task_mirror_shift = 8,
  task_mirror_mask = 3u << 8,
  task_reverse = 1u << 10,
  task_root_trans_shift = 11,
  task_root_trans_mask = 0xFu << 11,
  task_root_rot_shift = 15,
  task_root_rot_mask = 0xFu << 15,
  task_loop = 1u << 19,
  task_stopped = 1u << 20,
  task_weighted = 1u << 21,
  // This and task_end come from the latest sample; the next one clears them before it advances.
  task_wrapped = 1u << 22,
  task_end = 1u << 23,
};

// One motion being played, linked into a chain of its channel. Chain order is blending order: a
// weighted task is mixed over those before it.
struct motion_task {
  motion_data *motion;
  uint32_t flags;
  // Read only with task_weighted; other tasks count as 1.
  float weight;
  // Counted in updates, from fade_length down to 0.
  int16_t fade_counter, fade_length;
  int32_t position, step;  // 32-bit so that no speed can overflow them
  int16_t frame, frame_count;
  int32_t prev_position;
  int16_t prev_frame;
  // Zero until the first sample, which tells root_step that there is no earlier root pose.
  int32_t sample_count;
  // Maps a joint index to the one to read; a negative entry leaves the joint alone.
  le16_table mask;
  const char *mask_name;
  motion_task *next, *prev;
  // root_delta is the movement between the other two, corrected at a loop seam, with angles in
  // degrees.
  pose root_pose, prev_root_pose, root_delta;
};

// Owns both chains. The fading one is freed when the next main motion starts or the channel is
// removed.
struct motion_process {
  motion_task *fading, *current, *last;
  uint8_t paused;
  uint8_t blend_mode;  // 0 none, 1 from the previous pose, 2 cross-fade
  // The counter drops by one per update while a blend mode is set and the channel is not paused.
  int16_t blend_counter, blend_length;
  // While this is zero, a requested blend is dropped and the motion starts at once.
  int16_t play_count;
  motion_process *next, *prev;
};

// Channels.
motion_process *motion_add_process(model_object *o);  // null when the pool is empty
void motion_remove_process(model_object *o, motion_process *p);
motion_process *motion_get_first_process(model_object *o);
motion_task *motion_get_cur_task(model_object *o);
void motion_pause_process(model_object *o, motion_process *p);
void motion_resume_process(model_object *o, motion_process *p);

// Task setters and getters (null task: the first channel's last task).
void motion_stop(model_object *o, motion_task *t);
void motion_set_frame(model_object *o, motion_task *t, int frame);
void motion_set_mirror_mode(model_object *o, motion_task *t, int mode);
void motion_set_reverse(model_object *o, motion_task *t, int on);
void motion_set_root_trans_mode(model_object *o, motion_task *t, int mode);
void motion_set_root_rot_mode(model_object *o, motion_task *t, int mode);
motion_task *motion_set_loop(model_object *o, motion_task *t, int on);
int motion_set_speed(model_object *o, motion_task *t, float factor);
int motion_get_frame(model_object *o, motion_task *t);
int motion_get_frame_count(model_object *o, motion_task *t);
int motion_is_end(model_object *o, motion_task *t);
void motion_set_cur_frame(model_object *o, int frame);
void motion_set_cur_mirror_mode(model_object *o, int mode);
void motion_set_cur_reverse(model_object *o, int on);
void motion_set_cur_root_trans(model_object *o, int mode);
motion_task *motion_set_cur_loop(model_object *o, int on);
int motion_set_cur_speed(model_object *o, float factor);
int motion_get_cur_frame(model_object *o);
int motion_get_cur_frame_count(model_object *o);
int motion_cur_is_end(model_object *o);
void motion_set_joint_mask(model_object *o, motion_task *t, const char *mask_name);

// Starting motions.
motion_task *motion_play_on(model_object *o, motion_process *p, const char *name, const char *mask);
motion_task *motion_play_on_blend(model_object *o, motion_process *p, const char *name, int mode, int frames,
                                  const char *mask);
motion_task *motion_add_layer(model_object *o, motion_process *p, const char *name, int fade_mode, int frames,
                              float weight, const char *mask);
motion_task *motion_play(model_object *o, const char *name);
motion_task *motion_play_fade(model_object *o, const char *name);
motion_task *motion_play_blend(model_object *o, const char *name, int mode, int frames);

// Root motion.
void motion_get_root_world_pos(model_object *o, vec3 *out);
void motion_get_root_world_rot(model_object *o, vec3 *out);
void motion_get_root_delta(model_object *o, vec3 *out_pos, vec3 *out_rot);
void motion_get_root_delta_rot(model_object *o, float x, float y, float z, vec3 *out);
int motion_calc_root_step(model_object *o, motion_task *t, pose *out);

// Motion data.
struct motion_key {
  // These point into the motion's own data, so a key must not outlive it.
  const uint8_t *frame_word, *positions, *rotations, *nulls;  // absent parts null
};
motion_key motion_get_key(const motion_data *m, int frame);
uint32_t motion_key_word(const motion_key &k);
vec3 motion_key_vec(const uint8_t *p, int index);  // the index-th 3-float group
int motion_find_null_track(const motion_task *t, int id);
int motion_read_null_track(model_object *o, motion_task *t, int id, pose *out, int frame);
motion_data *motion_find(model_object *o, const char *name);

// Per frame.
void obj_update_all();
void obj_update_tree(model_object *o);
void obj_update(model_object *o);

// Helpers shared with the tests.
void pose_lerp(pose *a, pose *b, float t, pose *out);  // a and b brought into 0..360 in place
float motion_wrap360(float a);
float motion_wrap180(float d);

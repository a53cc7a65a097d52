// Motion descriptors of the kinds and the blend over an angle table of motions.
#pragma once
#include <cstdint>

struct model_object;
struct motion_process;

struct motion_desc {
  const char *motion;
  int16_t mirror, root_rot, root_trans, loop, reverse;
  const char *mask;  // joint mask; null: all joints
};

// Ended by a row whose motion name is null; keys ascending.
struct angle_row {
  float key;
  motion_desc desc;
};

void step_motion_apply(motion_process *p, const motion_desc *d, model_object *m);
void step_motion_play(model_object *m, motion_process *p, const motion_desc *d);
void step_motion_blend(model_object *m, motion_process *p, const motion_desc *d, int unused,
                       const char *mask);
void step_motion_layer(model_object *m, motion_process *p, const motion_desc *d, float weight,
                       const char *mask);
float step_motion_blend_angle(float angle, model_object *m, motion_process *p,
                              const angle_row *table);
float step_angle_table_play(const angle_row *table, model_object *m, float angle,
                            motion_process *p, const char *mask);
// The rows an angle plays: `lower` alone (upper -1), or lower blended with upper as a layer of
// weight 1 - w. Returns the angle used; -1 rows for an empty table.
float step_angle_table_pick(const angle_row *table, float angle, int *lower, int *upper, float *w);
float step_angle_weight(float a, float b, float c);  // degrees

// Walker legs: the part-set hit handler, the five-probe ground fit and the leg fitting.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct display_object;
struct model_object;
struct model_joint;

// The start of a walker's kind work area, as the hit handler reads it.
struct walker_work {
  display_object *gauge;  // life gauge; null: any hit kills
  uint8_t wobble[3];
  uint32_t set_word;  // bits 1..6: part set number
};

int32_t walker_hit_handler(actor *a);  // non-zero when the hit kills
// Pitch and roll (degrees) and height of the ground under the model; all 0 when no foot probe
// finds ground.
void walker_ground_fit(model_object *model, display_object *self, float *pitch, float *roll,
                       float *height);
// The fit from probed heights: centre G, the four feet (model-space order) in world space with
// found flags. Returns the number of feet that found ground.
int walker_fit_heights(float centre, const vec3 feet[4], const int found[4], float *pitch,
                       float *roll, float *height);
void actor_leg_ik(actor *a, int mode, float pitch_offset, float roll_offset);  // mode 2: nothing
void joint_set_override(model_joint *j, model_object *model, float x, float y, float z);
float actor_yaw_delta_to_pos(const vec3 *point, actor *a);

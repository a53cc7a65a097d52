// Motion descriptors and the angle-table blend.
#include "stage/step_motion.h"

#include "stage/actor_links.h"

#include <cmath>

namespace {
// Plays motions from descriptors and mixes two neighbouring rows of an angle table. A motion is
// started first and its descriptor's modes are then set on the task that start made current. For a
// table, step_angle_table_pick chooses the rows, the lower one is blended in as the base and the
// upper one is laid over it.
constexpr float kRad = 3.1415927f / 180.0f;

void apply_to(motion_task *t, const motion_desc *d, model_object *m) {
  if (!t || !d) return;
  motion_set_loop(m, t, d->loop);
  motion_set_mirror_mode(m, t, d->mirror);
  motion_set_root_trans_mode(m, t, d->root_trans);
  motion_set_root_rot_mode(m, t, d->root_rot);
  motion_set_reverse(m, t, d->reverse);
  // A reversed motion has to begin on its last frame, count - 1.
  if (d->reverse) motion_set_frame(m, t, motion_get_frame_count(m, t) - 1);
}
}  // namespace

void step_motion_apply(motion_process *p, const motion_desc *d, model_object *m) {
  apply_to(actor_links_current_task(p), d, m);
}

void step_motion_play(model_object *m, motion_process *p, const motion_desc *d) {
  if (!d || !p) return;
  motion_play_on(m, p, d->motion, d->mask);
  step_motion_apply(p, d, m);
}

// The mask argument is used here and the descriptor's own mask is ignored.
void step_motion_blend(model_object *m, motion_process *p, const motion_desc *d, int,
                       const char *mask) {
  if (!d || !p) return;
  motion_play_on_blend(m, p, d->motion, 1, 10, mask);
  step_motion_apply(p, d, m);
}

void step_motion_layer(model_object *m, motion_process *p, const motion_desc *d, float weight,
                       const char *mask) {
  if (!d || !p) return;
  // The descriptor's modes (mirror, root tracks) go to the layer, not to the motion under it.
  apply_to(motion_add_layer(m, p, d->motion, 0, 0, weight, mask), d, m);
}

// Gives the share of the lower key b for angle a: 1 at b, 0 at c. It follows sines, not a straight
// line: between 0 and 90, 45 gives 0.5 but 30 gives about 0.63.
float step_angle_weight(float a, float b, float c) {
  const float t = (a - b) * kRad, d = (c - b) * kRad;
  const float s = std::sin(t), e = std::cos(t);
  const float f = e - std::tan(3.1415927f / 2 - d) * s;
  const float den = f + std::cos(d) * (e - f) + s * std::cos(3.1415927f / 2 - d);
  if (!std::isfinite(f) || !std::isfinite(den) || den == 0.0f) return 1.0f;
  return f / den;
}

float step_angle_table_pick(const angle_row *table, float angle, int *lower, int *upper,
                            float *w) {
  *lower = *upper = -1;
  *w = 1.0f;
  if (!table || !table[0].desc.motion) return angle;
  // Angles outside the keys are held at the end row. With keys 0, 45 and 90, 60 picks rows 1 and
  // 2, while 100 picks row 2 alone and returns 90.
  if (table[0].key >= angle) {
    *lower = 0;
    return table[0].key;
  }
  int i = 1;
  for (; table[i].desc.motion; ++i) {
    if (table[i - 1].key < angle && angle <= table[i].key) {
      *lower = i - 1;
      *upper = i;
      *w = step_angle_weight(angle, table[i - 1].key, table[i].key);
      return angle;
    }
  }
  *lower = i - 1;
  return table[i - 1].key;
}

float step_angle_table_play(const angle_row *table, model_object *m, float angle,
                            motion_process *p, const char *mask) {
  int lo, hi;
  float w;
  const float used = step_angle_table_pick(table, angle, &lo, &hi, &w);
  if (lo >= 0) step_motion_blend(m, p, &table[lo].desc, 0, mask);
  // w belongs to the lower row, so the layer gets the rest.
  if (hi >= 0) step_motion_layer(m, p, &table[hi].desc, 1.0f - w, mask);
  return used;
}

float step_motion_blend_angle(float angle, model_object *m, motion_process *p,
                              const angle_row *table) {
  return step_angle_table_play(table, m, angle, p, nullptr);
}

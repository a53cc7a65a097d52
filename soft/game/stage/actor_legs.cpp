// Walker legs.
#include "stage/actor_legs.h"

#include "enemy/enemy.h"
#include "game/game_flow.h"
#include "stage/actor.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {
// Points 0 and 1 share z -1.5, and points 0 and 2 share x -1.5. walker_fit_heights pairs the feet
// by these indices, so reordering the points would swap or flip pitch and roll.
constexpr vec3 kFeet[4] = {{-1.5f, 1.5f, -1.5f}, {1.5f, 1.5f, -1.5f}, {-1.5f, 1.5f, 1.5f},
                           {1.5f, 1.5f, 1.5f}};
// With the centre ground at 0, a foot probed at 1.5 keeps its height, while one at 2.0 is taken as
// level with the centre.
constexpr float kFootTolerance = 1.8f;
constexpr float kHipLift = 0.05f;
constexpr float kToDeg = 57.295776f;

// Stages 5, 6 and 9 use the top probe and the rest use the ground probe. A miss writes 0 to
// height, so only the return value tells it from ground at 0.
int probe(float x, float y, float z, const display_object *self, float *height) {
  ground_hit g{};
  const int stage = game_get_stage_id();
  const int found = stage == 5 || stage == 6 || stage == 9 ? hit_top_probe(x, y, z, self, &g)
                                                           : hit_ground_probe(x, y, z, self, &g);
  *height = found ? g.height : 0.0f;
  return found;
}
}  // namespace

// The category is tested before the work area is read, because walker_work describes only that
// category's layout. Hit points fall only on a part hit, and the killing hit returns before the
// joint shake.
int32_t walker_hit_handler(actor *a) {
  if (a->category != cat_eo) return 0;
  walker_work *w = actor_work<walker_work>(a);
  if (!w->gauge) return 1;
  const int set = static_cast<int>((w->set_word >> 1) & 63u);
  model_joint *joint = nullptr;
  int joint_index = 0, damage = 0;
  vec3 point{};
  const int stage = game_get_stage_id();
  const part_set *set_ref = parts_set_get(set);
  const int part_hit = stage == 5 || stage == 6
                           ? parts_hit_info(a, set_ref, &joint, &joint_index, &damage, &point)
                           : parts_hit_info_any(a, set_ref, &joint, &joint_index, &damage, &point);
  if (part_hit) {
    actor_wobble_start(w->wobble, 0);
    parts_gauge_hit(w->gauge);
    a->hit_points = static_cast<int16_t>(a->hit_points - damage);
    stage1_keep_hp(a);
    if (a->hit_points <= 0) return 1;
  }
  // Reached by any hit that did not kill, so a joint reported without a part hit still shakes but
  // costs no hit points.
  if (joint) joint_start_shake(joint);
  return 0;
}

// Evens out feet too far from the centre height g, then takes each slope as the rise between two
// opposite edge midpoints over their level distance.
int walker_fit_heights(float g, const vec3 feet_in[4], const int found[4], float *pitch,
                       float *roll, float *height) {
  int n = 0;
  for (int i = 0; i < 4; ++i) n += found[i] ? 1 : 0;
  if (n == 0) {
    *pitch = *roll = *height = 0;
    return 0;
  }
  vec3 f[4];
  for (int i = 0; i < 4; ++i) {
    f[i] = feet_in[i];
    if (std::fabs(f[i].y - g) > kFootTolerance) f[i].y = g;
  }
  auto mid = [](const vec3 &a, const vec3 &b) {
    return vec3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
  };
  // With feet 0 and 1 at height 1, feet 2 and 3 at 0 and the edges 3 apart, pitch is atan2(1, 3),
  // about 18.4 degrees, roll is 0 and height is 0.5.
  const vec3 back = mid(f[0], f[1]), front = mid(f[2], f[3]);
  const vec3 neg = mid(f[0], f[2]), pos = mid(f[1], f[3]);
  auto flat = [](const vec3 &a, const vec3 &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
  };
  *pitch = std::atan2(back.y - front.y, flat(back, front)) * kToDeg;
  *roll = std::atan2(pos.y - neg.y, flat(pos, neg)) * kToDeg;
  *height = (back.y + front.y + neg.y + pos.y) / 4;
  return n;
}

void walker_ground_fit(model_object *model, display_object *self, float *pitch, float *roll,
                       float *height) {
  pose p{};
  obj_get_pos_rot(model, &p);
  matrix34 m;
  mtx_set_pos_ypr_deg(&m, p.pos.x, p.pos.y, p.pos.z, p.rot.y, p.rot.x, p.rot.z);
  vec3 c{0, 0, 0};
  mtx_transform_vec(&m, &c);
  float g = 0;
  probe(c.x, c.y, c.z, self, &g);
  vec3 feet[4];
  int found[4];
  for (int i = 0; i < 4; ++i) {
    feet[i] = kFeet[i];
    mtx_transform_vec(&m, &feet[i]);
    // The foot's y goes in by value as the probe's start and is then overwritten with the ground
    // height.
    found[i] = probe(feet[i].x, feet[i].y, feet[i].z, self, &feet[i].y);
  }
  walker_fit_heights(g, feet, found, pitch, roll, height);
}

// A null joint is ignored, so actor_leg_ik can pass its lookups on unchecked.
void joint_set_override(model_joint *j, model_object *model, float x, float y, float z) {
  if (!j) return;
  joint_set_override_mode(model, j, 2, 0);
  joint_set_override_rot(model, j, x, y, z);
}

void actor_leg_ik(actor *a, int mode, float pitch_offset, float roll_offset) {
  if (mode == 2 || !a->model) return;
  float p, r, h;
  walker_ground_fit(a->model, a->display, &p, &r, &h);
  // The slope keeps the measured ground angles in radians, so it must be stored before the offsets
  // are added below.
  a->slope[0] = p * 0.017453292f;
  a->slope[1] = r * 0.017453292f;
  p = actor_angle_wrap180(p + pitch_offset);
  r = actor_angle_wrap180(r + roll_offset);
  model_object *m = a->model;
  model_joint *trunk = obj_find_joint(m, "N_trunkB"), *hip = obj_find_joint(m, "N_hip");
  model_joint *lfoot = obj_find_joint(m, "N_lfoot"), *rfoot = obj_find_joint(m, "N_rfoot");
  model_joint *lthigh = obj_find_joint(m, "N_lthigh"), *rthigh = obj_find_joint(m, "N_rthigh");
  model_joint *lcalf_a = obj_find_joint(m, "N_lcalfA"), *lcalf_b = obj_find_joint(m, "N_lcalfB");
  obj_find_joint(m, "N_rcalfA");  // the right calves are looked up and left as they are
  obj_find_joint(m, "N_rcalfB");
  if (hip) a->base.pos.y = h + kHipLift;
  // The trunk takes back the roll given to the hip.
  joint_set_override(trunk, m, 0, 0, -r);
  joint_set_override(hip, m, -p / 2, 0, r);
  // The sign of the roll picks the leg that bends sideways, and its foot turns back by the same
  // angle. A roll of 10 gives the right thigh -10 and the right foot 10; a roll of -10 gives the
  // left thigh 10 and the left foot -10.
  if (r >= 0) {
    joint_set_override(rthigh, m, p, 0, -r);
    joint_set_override(lthigh, m, p, 0, 0);
    joint_set_override(rfoot, m, 0, 0, r);
    joint_set_override(lfoot, m, 0, 0, 0);
  } else {
    joint_set_override(rthigh, m, 1.5f * p, 0, 0);
    joint_set_override(lthigh, m, 1.5f * p, 0, -r);
    joint_set_override(rfoot, m, 0, 0, 0);
    joint_set_override(lfoot, m, 0, 0, r);
  }
  joint_set_override(lcalf_a, m, -r, 0, 0);
  joint_set_override(lcalf_b, m, r, 0, 0);
}

float actor_yaw_delta_to_pos(const vec3 *point, actor *a) {
  return actor_yaw_delta_offset(&a->base, point, 0.0f);
}

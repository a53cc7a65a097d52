// Vehicle routes (point hopping and segment driving with the four-wheel ground fit) and the body
// sway: kicks and shakes of the body oscillator on "N_body" and the spring toward the ground.
#include "enemy/vehicle.h"

#include "gfx/camera.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"
#include "stage/actor_links.h"
#include "stage/actor_toolkit.h"
#include "stage/hit_probe.h"

#include <cmath>

namespace {

// Moves a vehicle along its path points and settles its pose on the way. hop jumps between points
// by path_index, while drive heads for the point after point_counter at a fixed speed and leaves
// advancing that counter to its caller. route_drive_fit follows a drive with ground_fit, which
// reads the ground under four wheels, loads the slot's spring with pitch, roll and height and
// starts the body oscillator when the slope changes. vehicle_spring_apply eases the actor toward
// those values, and body_pose puts the swing on N_body.
const char *const kWheels[4] = {"N_br", "N_bl", "N_fr", "N_fl"};

void point_pos(const actor *a, int i, vec3 *out) { actor_path_point_pos(a, i, &out->x, &out->y, &out->z); }

// The point's angles when the placement uses them, else the heading of the move: the whole
// rotation for a hop, the yaw alone for a drive (its pitch and roll follow the ground).
void face(actor *a, int point, const vec3 &from, bool moved, bool yaw_only) {
  if (a->placement.keep_angles) {
    actor_path_point_rot(a, point, &a->base.rot.x, &a->base.rot.y, &a->base.rot.z);
  } else if (moved) {
    const float yaw = actor_heading_deg(a->base.pos.x, a->base.pos.z, from.x, from.z);
    a->base.rot = yaw_only ? vec3{a->base.rot.x, yaw, a->base.rot.z} : vec3{0, yaw, 0};
  }
}

int hop(actor *a, bool loop) {
  const int n = actor_path_count(a);
  vehicle_slot *v = vehicle_slot_of(a);
  if (n < 1) {
    if (v) v->route_done = 1;
    return 1;
  }
  if (a->path_index >= n - 1) {
    if (!(loop && v && v->route_loop)) {
      if (v) v->route_done = 1;
      return 1;
    }
    a->path_index = 0;
  }
  const vec3 from = a->base.pos;
  // Two points a call, stopping at the last: with 6 points the index goes 0, 2, 4, 5, and the next
  // call reports the end. A looping route returns to 0 above and moves on to point 2 in the same
  // call.
  a->path_index = static_cast<int16_t>(a->path_index + 2 > n - 1 ? n - 1 : a->path_index + 2);
  point_pos(a, a->path_index, &a->base.pos);
  face(a, a->path_index, from, true, false);
  return 0;
}

int drive(actor *a, float *frames_left, bool report_breakthrough) {
  const int n = actor_path_count(a);
  const int s = a->point_counter;
  vehicle_slot *v = vehicle_slot_of(a);
  *frames_left = 0;
  if (n < 1) {
    if (v) v->route_done = 1;
    return 1;
  }
  int result = 1;
  if (s < n - 1) {
    vec3 t;
    point_pos(a, s + 1, &t);
    const float speed = route_speed(a);
    const vec3 from = a->base.pos;
    const float dx = t.x - from.x, dy = t.y - from.y, dz = t.z - from.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The distance runs from the present position, not from the segment's start. At speed 0.2 a
    // point 1 unit away gives 5 frames left and one step; within a step's length the point itself
    // is taken, so the vehicle does not overshoot.
    if (d <= speed || d < 0.0001f) {
      a->base.pos = t;
    } else {
      a->base.pos = vec3{from.x + dx / d * speed, from.y + dy / d * speed, from.z + dz / d * speed};
      *frames_left = d / speed;
      result = 0;
    }
    face(a, s, from, d >= 0.0001f, true);
  } else {
    face(a, s < n ? s : n - 1, a->base.pos, false, true);
  }
  if (s >= n - 2 && result == 1) {
    if (v) v->route_done = 1;
    if (report_breakthrough) stage5_breakthrough(a);
  }
  return result;
}

// Every call advances the oscillator, so a frame that passes both ground_fit and vehicle_body_kick
// steps it twice.
void body_pose(actor *a, vehicle_slot *v) {
  actor_osc_step(&v->body_osc);
  actor_osc_value(&v->body_osc, &v->body_a, &v->body_b);
  if (!a->model) return;
  obj_set_joint_override_mode(a->model, "N_body", override_add, 0);
  obj_set_joint_override_rot(a->model, "N_body", v->body_a, 0, v->body_b);
}

void ground_fit(actor *a, vehicle_slot *v) {
  ground_hit g{};
  hit_ground_probe(a->base.pos.x, a->base.pos.y, a->base.pos.z, a->display, &g);
  const float h0 = g.height;
  vec3 w[4];
  for (int i = 0; i < 4; ++i) {
    w[i] = a->base.pos;
    if (a->model) actor_links_joint_pos(a->model, kWheels[i], &w[i]);
    ground_hit wg{};
    const float h = hit_ground_probe(w[i].x, w[i].y, w[i].z, a->display, &wg) ? wg.height : 0.0f;
    // A wheel reading more than 0.8 away from the height under the body is replaced by that
    // height: with 2 under the body, 2.5 stays, while 3, or the 0 of a failed probe, becomes 2.
    w[i].y = std::fabs(h - h0) > 0.8f ? h0 : h;
  }
  auto mid = [](const vec3 &p, const vec3 &q) { return vec3{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2}; };
  const vec3 back = mid(w[0], w[1]), front = mid(w[2], w[3]);
  const vec3 right = mid(w[0], w[2]), left = mid(w[1], w[3]);
  const vec3 along{back.x - front.x, back.y - front.y, back.z - front.z};
  const vec3 across{left.x - right.x, left.y - right.y, left.z - right.z};
  float pitch = 0, roll = 0, yaw = 0, r2 = 0;
  vec_dir_to_angles(&pitch, &yaw, &r2, &along);
  vec_dir_to_angles(&roll, &yaw, &r2, &across);
  pitch = actor_angle_wrap360(pitch);
  roll = actor_angle_wrap360(roll);
  // Wrapped differences, so going from 359 to 1 counts as 2 degrees and not -358. Only a change
  // over 1 degree in pitch or roll starts a new swing.
  const float m = actor_angle_wrap180(pitch - v->last_ground_pitch);
  const float r = actor_angle_wrap180(roll - v->last_ground_roll);
  if (std::fabs(m) > 1.0f || std::fabs(r) > 1.0f)
    actor_osc_start(&v->body_osc, m, 0.9f, 0, 2.4f * m, r, 0.94f, 0, 2.4f * r);
  v->last_ground_pitch = pitch;
  v->last_ground_roll = roll;
  const float height = (w[0].y + w[1].y + w[2].y + w[3].y) / 4;
  // Entries 0 to 3 are the targets for pitch, yaw, roll and height, 4 to 7 their weights; the
  // weight 0 leaves the yaw as face set it.
  const float spring[8] = {pitch, 0, roll, height, 0.3f, 0, 0.3f, 0.2f};
  for (int i = 0; i < 8; ++i) v->spring[i] = spring[i];
  vehicle_spring_apply(a);
  body_pose(a, v);
}

}  // namespace

float route_speed(const actor *a) {
  const uint16_t s = a->placement.duration;
  return s == 0 ? 0.2f : static_cast<float>(s) / 30.0f;
}

int route_hop(actor *a) { return hop(a, false); }
int route_hop_loop(actor *a) { return hop(a, true); }
int route_drive(actor *a, float *frames_left) { return drive(a, frames_left, true); }

int route_drive_fit(actor *a, float *frames_left) {
  const int r = drive(a, frames_left, false);
  vehicle_slot *v = vehicle_slot_of(a);
  const actor_kind *k = actor_kind_of(a);
  if (v && k && (k->variant == 0 || k->variant == 1)) ground_fit(a, v);
  return r;
}

void vehicle_spring_apply(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  float *angle[3] = {&a->base.rot.x, &a->base.rot.y, &a->base.rot.z};
  // Moves each angle by its weight along the shorter way: from 350 toward 10 with 0.3 adds 6 and
  // gives 356.
  for (int i = 0; i < 3; ++i) {
    const float cur = actor_angle_wrap360(*angle[i]);
    const float target = actor_angle_wrap360(v->spring[i]);
    *angle[i] = actor_angle_wrap360(cur + v->spring[4 + i] * actor_angle_wrap180(target - cur));
  }
  a->base.pos.y += v->spring[7] * (v->spring[3] - a->base.pos.y);
}

void vehicle_body_kick(actor *a, float pa, float pb) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  actor_osc_start(&v->body_osc, pa, 0.9f, 0, 2.4f * pa, pb, 0.94f, 0, 2.4f * pb);
  body_pose(a, v);
}

void vehicle_body_shake(actor *a, float pa, float pb) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  actor_osc_start(&v->body_osc, pa, 0.7f, 0, 4 * pa, pb, 0.7f, 0, 4 * pb);
  // The targets are the present pose, so the spring pulls nowhere; they replace what ground_fit
  // stored earlier in the frame.
  const float spring[8] = {a->base.rot.x, a->base.rot.y, a->base.rot.z, a->base.pos.y, 0.3f, 0, 0.3f, 0.2f};
  for (int i = 0; i < 8; ++i) v->spring[i] = spring[i];
  vehicle_spring_apply(a);
  body_pose(a, v);
}

void turret_target(actor *a) {
  vehicle_slot *v = vehicle_slot_of(a);
  if (!v) return;
  pose j{a->world_pos, a->world_rot};
  if (a->model) obj_get_joint_pos_rot(a->model, "N_turret", &j);
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  // This is a world yaw; armcar_turret takes the body's yaw off before it turns the joint.
  v->turret_target_yaw = actor_heading_deg(cam.pos.x, cam.pos.z, j.pos.x, j.pos.z);
}

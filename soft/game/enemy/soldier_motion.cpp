// Soldier motion programs on the object's program player, idle programs of the waits, and path
// movement and facing.
#include "enemy/soldier_local.h"

#include "gfx/camera.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "stage/actor_toolkit.h"

#include <cmath>
#include <cstring>

namespace {

// The object is unused here but stays in the signature so that a replacement can see it.
void real_start(model_object *, motion_script *p, const motion_step *table, int32_t user,
                int blend) {
  if (blend) motion_script_start_blend(p, table, user);
  else motion_script_start(p, table, user);
}
void real_model_pos(model_object *o, vec3 *out) {
  pose p{};
  obj_get_pos_rot(o, &p);
  *out = p.pos;
}
// Rows go by position in soldier_motion_links. Several share a type, so swapping cur_frame and
// cur_frame_count, for example, would still compile.
constexpr soldier_motion_links kReal = {
    real_start,          motion_script_step, motion_get_cur_frame, motion_get_cur_frame_count,
    motion_set_cur_frame, motion_set_cur_root_trans, real_model_pos,
};
// The soldiers' motion calls go through this table, so replaced rows take effect at the next call.
soldier_motion_links g_links = kReal;

template <class T> void take(T &dst, T src) {
  if (src) dst = src;
}

float dist3(const vec3 &a, const vec3 &b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool point(const actor *a, int i, vec3 *out) {
  return actor_path_point_pos(a, i, &out->x, &out->y, &out->z) != 0;
}
bool point_rot(const actor *a, int i, vec3 *out) {
  return actor_path_point_rot(a, i, &out->x, &out->y, &out->z) != 0;
}

float heading(const vec3 &to, const vec3 &from) { return actor_heading_deg(to.x, to.z, from.x, from.z); }
float angle_diff(float a, float b) { return actor_angle_diff(&a, &b); }

// Common path of the plain and mirrored starts. A missing slot or program returns without touching
// the program that is running.
int start_common(actor *a, const soldier_prog *p, actor *user, bool mirrored) {
  ai_slot *s = soldier_slot(a);
  if (!s || !p) return 0;
  int n = 0;
  while (n < soldier_prog_steps && p->postures[n] != -1) ++n;
  std::memset(s->steps, 0, sizeof s->steps);
  // Copies one entry past the last posture to bring the end marker along: postures 1, 2, -1 copy
  // three steps. The copy lives in the slot because the player is handed its address, and because
  // mirroring must not alter the shared table.
  for (int i = 0; i <= n; ++i) s->steps[i] = p->steps[i];
  if (mirrored)
    for (int i = 0; i <= n; ++i) s->steps[i].mirror_mode = 1;
  // The first program starts without blending; later ones blend, since prog_started is set below.
  // Without a user the script gets -1.
  g_links.start(a->model, soldier_script(a), s->steps, user ? user->slot : -1, s->prog_started);
  soldier_prog_reset(a, p->postures);
  // Runs the new program's first step at once. It calls the link directly, so a code returned here
  // does not move prog_index off 0.
  g_links.step(a->model, soldier_script(a));
  if (!mirrored) soldier_retarget(a);
  s->prog_started = 1;
  return 0;
}

// Spreads a turn over the last five frames before a point, and only in the two running modes.
void face_on_arrival(actor *a, int frames_left, bool toward_camera) {
  ai_slot *s = soldier_slot(a);
  if (!s || a->placement.keep_angles) return;
  if (toward_camera && soldier_is_passive(a)) return;
  if ((s->move_mode != 1 && s->move_mode != 7) || frames_left >= 5) return;
  // Start yaw and positions are taken once, at 4 frames left, and reused down to 0. A caller has
  // to pass through 4 for them to be fresh.
  if (frames_left == 4) {
    s->facing_base = a->base.rot.y;
    point(a, s->target_point, &s->point_pos);
    if (!toward_camera) {
      const int next = s->reverse ? s->target_point - 1 : s->target_point + 1;
      // Past either end of the path there is no next point, so the point itself stands in.
      if (!point(a, next, &s->next_pos)) s->next_pos = s->point_pos;
    }
  }
  vec3 to = s->next_pos;
  if (toward_camera) soldier_main_camera(&to);
  // The weight rises from 0.2 at 4 frames left through 0.6 at 2 to the full 1 on arrival.
  a->base.rot.y = s->facing_base +
                  0.2f * static_cast<float>(5 - frames_left) *
                      angle_diff(heading(to, s->point_pos), a->base.rot.y);
}

}  // namespace

// Rows left null keep what an earlier call set, not the default, so pass null first for a clean
// table.
void soldier_set_motion_links(const soldier_motion_links *l) {
  if (!l) {
    g_links = kReal;
    return;
  }
  take(g_links.start, l->start);
  take(g_links.step, l->step);
  take(g_links.cur_frame, l->cur_frame);
  take(g_links.cur_frame_count, l->cur_frame_count);
  take(g_links.set_cur_frame, l->set_cur_frame);
  take(g_links.set_cur_root_trans, l->set_cur_root_trans);
  take(g_links.model_pos, l->model_pos);
}
const soldier_motion_links &soldier_motion() { return g_links; }

motion_script *soldier_script(actor *a) {
  // The player lives in raw bytes inside the actor; these checks stop the build if it outgrows
  // them or needs stricter alignment.
  static_assert(sizeof(motion_script) <= sizeof(motion_script_store));
  static_assert(alignof(motion_script) <= 8);
  return reinterpret_cast<motion_script *>(a->script.bytes);
}

void soldier_main_camera(vec3 *pos) {
  pose c{};
  gfx_get_camera_pose(&c, camera_id{0});
  *pos = c.pos;
}

int soldier_start_prog(actor *a, const soldier_prog *p, actor *user) {
  return start_common(a, p, user, false);
}
int soldier_start_prog_mirrored(actor *a, const soldier_prog *p, actor *user) {
  return start_common(a, p, user, true);
}
// Returns 1 for the plain program and 0 for the mirrored one.
int soldier_start_prog_either(actor *a, const soldier_prog *p, actor *user) {
  const int r = rnd_below(2);
  if (r == 1) soldier_start_prog(a, p, user);
  else soldier_start_prog_mirrored(a, p, user);
  return r;
}

void soldier_prog_reset(actor *a, const int32_t *postures) {
  if (ai_slot *s = soldier_slot(a)) {
    s->prog_index = 0;
    // Only the pointer is kept, unlike the steps, which are copied. The list must outlive the
    // program.
    s->postures = postures;
  }
}

int soldier_posture(const actor *a) {
  const ai_slot *s = soldier_slot(a);
  if (!s || !s->postures) return 0;
  // An index outside the array reads the first posture instead.
  const int i = s->prog_index >= 0 && s->prog_index <= soldier_prog_steps ? s->prog_index : 0;
  return s->postures[i];
}

// Any nonzero code, a shot as much as a cycle end, moves on to the next posture. The -1 mark wraps
// to the start: with postures 1, 2, -1 the index goes 0, 1, 0. Without an actor or slot it returns
// -1.
int soldier_step_motion_prog(actor *a) {
  ai_slot *s = a ? soldier_slot(a) : nullptr;
  if (!s) return -1;
  const int r = g_links.step(a->model, soldier_script(a));
  if (r != 0) {
    ++s->prog_index;
    if (s->postures && (s->prog_index > soldier_prog_steps || s->postures[s->prog_index] == -1))
      s->prog_index = 0;
  }
  return r;
}

// Rows 70 and 71 are left out because soldier_start_wait_prog_fg starts theirs.
void soldier_start_wait_prog(actor *a) {
  if (!soldier_slot(a) || a->category != cat_er || a->placement.act_no == 70 ||
      a->placement.act_no == 71)
    return;
  soldier_start_prog(a, prog_idle(a->placement.buka), nullptr);
}

void soldier_start_wait_prog_fg(actor *a) {
  if (!soldier_slot(a)) return;
  if (a->placement.act_no == 70) soldier_start_prog(a, prog_hold(2), nullptr);
  else if (a->placement.act_no == 71) soldier_start_prog(a, prog_hold_low(2), nullptr);
}

// Leaves the height alone, so a motion that bobs or drops does not lift the actor off its level.
int soldier_take_root_xz(actor *a) {
  if (!a) return 0;
  g_links.set_cur_root_trans(a->model, 3);
  vec3 p{};
  g_links.model_pos(a->model, &p);
  a->base.pos.x = p.x;
  a->base.pos.z = p.z;
  return 0;
}

int soldier_take_root_pos(actor *a) {
  if (!a) return 0;
  g_links.set_cur_root_trans(a->model, 3);
  g_links.model_pos(a->model, &a->base.pos);
  return 0;
}

// The argument is the slot number that start_common gave the script, so the actor may be gone by
// now and is checked before use.
int32_t soldier_take_root_xz_check(int32_t user) {
  actor *a = actor_get(user);
  if (a && a->used) soldier_take_root_xz(a);
  return 0;
}

// With six points this holds from index 4 on, the segment from point 4 to point 5.
int soldier_on_last_segment(const actor *a, int index) { return index >= soldier_path_n(a) - 2; }

// Makes the reached point the current one and picks the next, turning back at the end. With six
// points, target 5 leads to index 5 and target 4, then to index 4 and target 5 again. The clamp
// keeps a one-point path at 0.
void soldier_advance(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s) return;
  a->path_index = s->target_point;
  if (s->target_point < soldier_path_n(a) - 1) ++s->target_point;
  else --s->target_point;
  if (s->target_point < 0) s->target_point = 0;
}

// Moves one frame toward the target point and returns 1 on arrival. Mode 0 follows the motion's
// root movement; the other modes move by a fixed distance per frame. It does not choose the next
// point; callers use soldier_advance for that.
int soldier_move_to_point(actor *a, int *frames_left, int mode) {
  ai_slot *s = soldier_slot(a);
  int dummy = 0;
  if (!frames_left) frames_left = &dummy;
  *frames_left = 0;
  if (!s) return 0;
  const vec3 P = a->base.pos;
  // Both begin at the present position, so a point that cannot be read leaves a distance of 0 and
  // counts as arrived.
  vec3 T = P, L = P;
  point(a, s->target_point, &T);
  point(a, a->path_index, &L);
  vec3 D{T.x - P.x, T.y - P.y, T.z - P.z};
  const float dist = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
  // Also guards the division below against a zero distance.
  bool arrived = dist < 0.0001f;
  if (!arrived) D = vec3{D.x / dist, D.y / dist, D.z / dist};
  const int speed = a->placement.duration;
  // A duration of 9 gives 0.3 a frame; 0 falls back to 0.2. Modes 2, 3, 5 and 6 override either.
  float c = speed ? static_cast<float>(speed) / 30.0f : 0.2f;
  switch (mode) {
  case 2: c = 0.04f; break;
  case 3: c = 0.055f; break;
  case 5: c = 0.08f; break;
  case 6: c = 0.16f; break;
  case 7: c *= 1.4f; break;
  default: break;
  }
  // Multiplies on top of mode 7, so the default 0.2 becomes 0.392 there.
  if (a->placement.byte23) c *= 1.4f;
  if (!arrived) {
    // Root movement has no known step length, so arrival means having begun to move away from the
    // target while being nearer to it than to the previous point.
    if (mode == 0) arrived = dist > dist3(s->last_pos, T) && dist < dist3(L, P);
    else if (dist <= c) {
      arrived = true;
      c = dist;
    }
  }
  // Stored only after the test above, which needs last frame's position.
  s->last_pos = P;
  vec3 np = P;
  if (!arrived && mode != 0) np = vec3{P.x + D.x * c, P.y + D.y * c, P.z + D.z * c};
  else if (!arrived) {
    g_links.set_cur_root_trans(a->model, 3);
    g_links.model_pos(a->model, &np);
  } else if (mode != 0) np = T;
  vec3 rot = a->base.rot;
  rot.z = 0;
  if (a->placement.keep_angles) {
    vec3 r;
    if (point_rot(a, a->path_index, &r)) rot = r;
  } else if (s->turning) {
    // Turns by a fifth per count and is complete at 5, when turning is cleared. The caller must
    // raise move_frames, as soldier_runoff does.
    rot.y = s->turn_from + angle_diff(s->turn_to, s->turn_from) * s->move_frames * 0.2f;
    if (s->move_frames > 4) s->turning = 0;
  } else if (mode == 1 || mode == 7) {
    // On arrival the last heading is kept, since direction to a point already reached means
    // little.
    if (!arrived) rot.y = heading(T, P);
  } else if (mode >= 0 && mode <= 7) {
    rot.y = heading(a->next_marker.pos, P);
  }
  a->base.pos = np;
  a->base.rot = rot;
  if (arrived) *frames_left = 0;
  else *frames_left = mode != 0 ? static_cast<int>(dist / c) : 1;
  // Goes by the path index, not the target. Enemies reaching the end count as a breakthrough,
  // except on rows 63 and 19.
  if (a->path_index >= soldier_path_n(a) - 2 && arrived) {
    a->path_end = 1;
    if (a->category == cat_er && a->placement.act_no != 63 && a->placement.act_no != 19)
      stage5_breakthrough(a);
  }
  return arrived ? 1 : 0;
}

int soldier_jump_points(actor *a) {
  const int n = soldier_path_n(a);
  if (a->cursor2 >= n - 1) {
    a->path_end = 1;
    return 1;
  }
  const vec3 prev = a->base.pos;
  // Moves two points per call and stops at the last: with six points 0, 2, 4, 5. The call after
  // that reports the end.
  a->cursor2 = static_cast<int16_t>(a->cursor2 + 2 > n - 1 ? n - 1 : a->cursor2 + 2);
  point(a, a->cursor2, &a->base.pos);
  if (a->placement.keep_angles) {
    point_rot(a, a->cursor2, &a->base.rot);
  } else {
    vec3 after = a->base.pos;
    point(a, a->cursor2 + 1, &after);
    // Faces from the position before the jump toward the point after the new one, which smooths
    // the heading over the skipped points.
    a->base.rot = vec3{0, heading(after, prev), 0};
  }
  return 0;
}

void soldier_update_view(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s) return;
  vec3 c;
  soldier_main_camera(&c);
  s->far = dist3(c, a->world_pos) > 15.0f ? 1 : 0;
}

// Compares where the two ends of the segment lie on screen, left to right. At camera yaw 0 this is
// a plain comparison of world x. Equal values count as right.
int soldier_moves_right(actor *a) {
  ai_slot *s = soldier_slot(a);
  vec3 from = a->base.pos, to = a->base.pos;
  point(a, a->path_index, &from);
  if (s) point(a, s->target_point, &to);
  pose c{};
  gfx_get_camera_pose(&c, camera_id{0});
  // Camera-space x: the offset along the camera's right axis (yaw in radians).
  const float rx = std::cos(c.rot.y), rz = -std::sin(c.rot.y);
  const float fx = (from.x - c.pos.x) * rx + (from.z - c.pos.z) * rz;
  const float tx = (to.x - c.pos.x) * rx + (to.z - c.pos.z) * rz;
  return tx >= fx ? 1 : 0;
}

int soldier_turn_to_target(actor *a) {
  ai_slot *s = soldier_slot(a);
  if (!s || !s->turning) return 0;
  vec3 from = a->base.pos, to = a->base.pos;
  point(a, a->path_index, &from);
  point(a, s->target_point, &to);
  // Taken between the two path points, not from where the actor stands; soldier_move_to_point then
  // blends from the yaw saved below.
  s->turn_to = heading(to, from);
  s->turn_from = a->base.rot.y;
  return 1;
}

void soldier_face_camera(actor *a) {
  if (a->placement.keep_angles || soldier_is_passive(a)) return;
  vec3 c;
  soldier_main_camera(&c);
  float yaw = heading(c, a->base.pos);
  // An attached figure's yaw is relative to its leader: a camera heading of 100 on a leader turned
  // to 30 gives 70.
  if (a->leader) yaw = angle_diff(yaw, a->leader->base.rot.y);
  a->base.rot.y = yaw;
}

void soldier_face_camera_on_arrival(actor *a, int frames_left) { face_on_arrival(a, frames_left, true); }
void soldier_face_next_on_arrival(actor *a, int frames_left) { face_on_arrival(a, frames_left, false); }

// Framework helpers for the kinds: step setters, lookups, angles and poses, the lesson machine.
#include "core/sound.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/play_links.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"

#include <cmath>

// Gives the actor kinds their state and step setters, pool lookups, angle arithmetic and relative
// poses, and runs a small lesson sequence. The setters cascade: a new state resets the step, and a
// new step resets the sub-step, each clearing its own frame counter. The pose helpers take path
// points or follow poses and write the result into the base pose, which the actor pass later turns
// into a world pose. The lesson sequence keeps its phase and frame count in two globals, so there
// is one lesson at a time.
actor *actor_set_state(actor *a, int state) {
  if (a->state != state && stage_trace_on())
    stage_trace("slot %d id %d state %s", a->slot, a->placement.id, actor_state_name(state));
  a->state = static_cast<int16_t>(state);
  a->state_frames = 0;
  return actor_set_step(a, 0);
}

// prev_step is also updated through actor_set_state, so after a state change it holds the last
// step of the old state.
actor *actor_set_step(actor *a, int n) {
  a->prev_step = a->step;
  a->step = static_cast<int16_t>(n);
  a->step_frames = 0;
  return actor_set_substep(a, 0);
}

actor *actor_set_substep(actor *a, int n) {
  a->prev_sub_step = a->sub_step;
  a->sub_step = static_cast<int16_t>(n);
  a->sub_step_frames = 0;
  return a;
}

actor *actor_next_step(actor *a) { return actor_set_step(a, a->step + 1); }
actor *actor_next_substep(actor *a) { return actor_set_substep(a, a->sub_step + 1); }

// Lookups ---------------------------------------------------------------------------------------

actor *actor_find_by_id(int id) {
  // Returns the first match in pool order, and only one in MAIN; wait type 11 relies on that to
  // wait until the actor is active.
  actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i)
    if (pool[i].used && pool[i].placement.id == id && pool[i].state == st_main) return &pool[i];
  return nullptr;
}

namespace {
actor *find_here(int id, const actor *like, bool dead_seen) {
  actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) {
    actor &a = pool[i];
    if (!a.used || a.placement.id != id) continue;
    if (a.category != cat_er && a.category != cat_ep && a.category != cat_eo) continue;
    // The id alone is not enough: the match must also have been spawned at the same path and
    // marker as `like`.
    if (a.spawn_path_id != like->spawn_path_id || a.spawn_marker_index != like->spawn_marker_index)
      continue;
    if (dead_seen && !a.dead_seen) continue;
    return &a;
  }
  return nullptr;
}

constexpr float kPointAngle = 360.0f / 4095.0f;

vec3 point_angles(const path_point &p) {
  return vec3{p.ax * kPointAngle, p.ay * kPointAngle, p.az * kPointAngle};
}

// Base position <- (own - other) turned by the inverse of `other_rot`; angles as differences
// when `diff_angles`.
void pose_against(actor *a, const vec3 &own, const vec3 &own_rot, const vec3 &other,
                  const vec3 &other_rot, bool diff_angles) {
  matrix34 m;
  mtx_identity(&m);
  mtx_rotate_rpy_deg(&m, -other_rot.z, -other_rot.x, -other_rot.y);
  vec3 d{own.x - other.x, own.y - other.y, own.z - other.z};
  mtx_transform_vec(&m, &d);
  a->base.pos = d;
  // Without this flag only the position is replaced and the base rotation stays as it was.
  if (diff_angles) {
    float ox = own_rot.x, oy = own_rot.y, oz = own_rot.z;
    float tx = other_rot.x, ty = other_rot.y, tz = other_rot.z;
    a->base.rot = vec3{actor_angle_diff(&ox, &tx), actor_angle_diff(&oy, &ty),
                       actor_angle_diff(&oz, &tz)};
  }
}

// Returns null for missing points and bad indexes, including the -1 that path_count - 1 gives for
// an empty path.
const path_point *point_of(const actor *a, int i) {
  if (!a->path_points || i < 0 || i >= a->placement.path_count) return nullptr;
  return &a->path_points[i];
}

int32_t g_lesson_phase, g_lesson_frames;
}  // namespace

actor *actor_find_dead_by_id(int id, const actor *like) { return find_here(id, like, true); }
actor *actor_find_by_id_here(int id, const actor *like) { return find_here(id, like, false); }

float actor_angle_wrap360(float v) {
  // Infinity and NaN become 0 so that they cannot spread into poses. Otherwise 750 gives 30, and
  // -30 gives 330.
  if (!std::isfinite(v)) return 0.0f;
  v = std::fmod(v, 360.0f);
  return v < 0 ? v + 360.0f : v;
}

float actor_angle_wrap180(float v) {
  v = actor_angle_wrap360(v);
  // The result lies above -180 and up to 180: 270 becomes -90, while 180 stays 180.
  return v > 180.0f ? v - 360.0f : v;
}

// Angles and poses ------------------------------------------------------------------------------

float actor_heading_deg(float x1, float z1, float x2, float z2) {
  // The factor is 360/65536, turning 16-bit angle units into degrees. A raw -90 becomes 270 and
  // the result is -180, so callers that need a fixed range must wrap it.
  float h = static_cast<float>(vec_atan2_angle16(z1 - z2, x1 - x2)) * 0.0054931640625f;
  if (h < 0) h += 360.0f;
  return 90.0f - h;
}

float actor_angle_diff(float *a, float *b) {
  *a = actor_angle_wrap360(*a);
  *b = actor_angle_wrap360(*b);
  // Both arguments are changed through their pointers. For 350 and 10 the gap is 340, so the first
  // becomes -10 and the result is -20, the short way round.
  while (std::fabs(*a - *b) > 180.0f) {
    if (*a > *b) *a -= 360.0f;
    else *b -= 360.0f;
  }
  return *a - *b;
}

// The index is ignored. The pose comes from the next path marker, and the result is 1 while the
// script's advance value is 0.
int actor_get_camera_pose(int, pose *out) {
  campath_next_marker_pose(out);
  return campath_script_state()->advance == 0;
}

void actor_follow_leader(actor *a, const actor *leader) {
  if (!leader) {
    a->follow = a->base;
    return;
  }
  matrix34 m;
  mtx_identity(&m);
  mtx_rotate_ypr_deg(&m, leader->base.rot.y, leader->base.rot.x, leader->base.rot.z);
  // The position is turned by the leader's rotation before its position is added; the angles are
  // simply summed per axis.
  vec3 p = a->base.pos;
  mtx_transform_vec(&m, &p);
  a->follow.pos = vec3{p.x + leader->base.pos.x, p.y + leader->base.pos.y, p.z + leader->base.pos.z};
  a->follow.rot = vec3{a->base.rot.x + leader->base.rot.x, a->base.rot.y + leader->base.rot.y,
                       a->base.rot.z + leader->base.rot.z};
}

void actor_pose_from_path_of(actor *a, const actor *other) {
  const path_point *own = point_of(a, 0), *them = point_of(other, 0);
  // With either first point missing, the base pose is left untouched.
  if (!own || !them) return;
  pose_against(a, vec3{own->x, own->y, own->z}, point_angles(*own),
               vec3{them->x, them->y, them->z}, point_angles(*them), a->placement.keep_angles != 0);
}

void actor_pose_from_leader_body(actor *a, const actor *leader) {
  // With last_point set, the actor's last path point is measured against the leader's first.
  // Otherwise both follow poses are used, so they must have been filled beforehand.
  if (a->last_point) {
    const path_point *own = point_of(a, a->placement.path_count - 1), *them = point_of(leader, 0);
    if (!own || !them) return;
    pose_against(a, vec3{own->x, own->y, own->z}, point_angles(*own),
                 vec3{them->x, them->y, them->z}, point_angles(*them), true);
    return;
  }
  pose_against(a, a->follow.pos, a->follow.rot, leader->follow.pos, leader->follow.rot, true);
}

int actor_follow_pose_reset(actor *a) {
  a->follow = a->base;
  return 0;
}

void actor_face_next_marker(actor *a) {
  actor_get_camera_pose(0, &a->next_marker);
  const path_point *p = point_of(a, 0);
  // With keep_angles the actor takes the angles of its first point, if it has one. Otherwise it
  // only yaws towards the marker, with pitch and roll zero.
  if (a->placement.keep_angles) {
    if (p) a->base.rot = point_angles(*p);
    return;
  }
  a->base.rot = vec3{0, actor_heading_deg(a->next_marker.pos.x, a->next_marker.pos.z,
                                          a->base.pos.x, a->base.pos.z), 0};
}

void ai_slot_set_home(actor *a) {
  if (ai_slot *s = ai_slot_get(a->category_slot)) s->home_pos = a->base.pos;
}

int weapon_is_blast_a(int c) { return c == 9 || c == 10 || c == 15; }
int weapon_is_blast_b(int c) { return c == 13 || c == 14; }

void actor_crew_reset(actor *a) {
  // Written directly instead of through actor_set_state, so the step counters are kept.
  a->state = st_init;
  a->wait_counter = 0;
}

// Lesson machine --------------------------------------------------------------------------------

void actor_lesson_reset() {
  g_lesson_phase = 0;
  g_lesson_frames = 0;
  eshot_reset_marked_shot();
}

void actor_lesson_step() {
  // Counts from the reset, so the limit of 240 frames includes the time spent in phase 0.
  ++g_lesson_frames;
  switch (g_lesson_phase) {
  case 0:
    // If the panel has already been done, the lesson goes straight to -2, the finished phase,
    // without showing it.
    if (eshot_lesson_shot_near()) g_lesson_phase = hud_lesson_panel_done() ? -2 : 1;
    break;
  case 1:
    hud_lesson_panel_show();
    g_lesson_phase = 2;
    break;
  case 2:
    if (g_lesson_frames >= 240 || hud_lesson_panel_done()) g_lesson_phase = -1;
    break;
  // Phase -1 lasts one call: it releases the marked shot and hides the panel before the lesson
  // counts as done.
  case -1:
    eshot_reset_marked_shot();
    hud_lesson_panel_hide();
    g_lesson_phase = -2;
    break;
  default: break;
  }
}

int actor_lesson_done() { return g_lesson_phase == -2; }
int actor_lesson_phase() { return g_lesson_phase; }
// Returns the given value unchanged and ignores the name.
int32_t tune_value(const char *, int32_t value) { return value; }

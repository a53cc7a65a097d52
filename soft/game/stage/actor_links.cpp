// Adapters of the actor framework over model objects and motion.
#include "stage/actor_links.h"

#include "gfx/dlist.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"

#include <cstring>

namespace {
constexpr float k_rad_to_deg = 57.29578f;

// Rows 0 to 2 of a world matrix hold the axes and row 3 the position.
vec3 row(const matrix44 &m, int r) { return vec3{m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The Euler angles come out in radians and are scaled, since a pose holds degrees.
void matrix_pose_deg(const matrix44 &m, pose *out) {
  out->pos = row(m, 3);
  vec3 r;
  g_math.euler_zxy(&r, &m);
  out->rot = vec3{r.x * k_rad_to_deg, r.y * k_rad_to_deg, r.z * k_rad_to_deg};
}

bool valid(model_handle h) { return h != mdl_no_model; }

// The seat of each crew figure: its pose under the vehicle's joint that carries the null, kept so
// that the figure's height moves it from there. A null on no joint seats the figure where the
// null is at its creation, unattached.
struct crew_seat {
  model_object *crew;
  pose local;
};
constexpr int k_crew_seats = 32;
crew_seat g_seats[k_crew_seats];
// Next entry to overwrite. It wraps after 31, so a new figure beyond 32 replaces the oldest stored
// seat.
int g_next_seat;

crew_seat *seat_of(const model_object *crew) {
  for (crew_seat &s : g_seats)
    if (s.crew == crew) return &s;
  return nullptr;
}
}  // namespace

// The first joint's world position wins over the object's own; out is left untouched for a null
// object.
void actor_links_root_pos(model_object *o, vec3 *out) {
  if (!o) return;
  *out = o->first_joint ? row(o->first_joint->world, 3) : o->position;
}

const char *actor_links_type_name(const model_object *o) { return o && o->type ? o->type->name : nullptr; }

// Joint index 255 means no joint was hit, so it is refused before the lookup.
int actor_links_hit_joint_is(model_object *o, display_object *d, const char *name) {
  if (!o || !d || !name || !d->hit.hit_prev || d->hit.record.joint == 255) return 0;
  const char *model = actor_links_joint_model_name(obj_get_joint(o, d->hit.record.joint));
  return model && std::strcmp(model, name) == 0;
}

int actor_links_joint_pos(model_object *o, const char *name, vec3 *out) {
  model_joint *j = obj_find_joint(o, name);
  if (!j) return 0;
  *out = row(j->world, 3);
  return 1;
}

// A null joint name selects the object's own matrix, but a name that is not found returns 0 and
// writes neither output.
int actor_links_point_of(model_object *o, const char *joint, vec3 *pos, vec3 *axis_z) {
  if (!o) return 0;
  const matrix44 *m = &o->world;
  if (joint) {
    model_joint *j = obj_find_joint(o, joint);
    if (!j) return 0;
    m = &j->world;
  }
  *pos = row(*m, 3);
  *axis_z = row(*m, 2);
  return 1;
}

motion_task *actor_links_current_task(motion_process *p) { return p ? p->current : nullptr; }

int actor_links_null_world(model_object *o, const char *name, pose *out) { return obj_get_null_pos_rot(o, name, out); }

model_joint *actor_links_joint_at(model_object *o, int i) { return obj_get_joint(o, i); }

const char *actor_links_joint_model_name(const model_joint *j) {
  return j && j->def && j->def->entry ? j->def->entry->model_name : nullptr;
}

// Unlike actor_links_joint_model_name, which reads only the definition, this prefers the alternate
// model.
uint32_t actor_links_joint_model(const model_joint *j) {
  if (!j) return mdl_no_model;
  if (valid(j->alternate)) return j->alternate;  // the damaged model it shows
  return j->def ? j->def->model : mdl_no_model;
}

int actor_links_joint_world(model_object *o, model_joint *j, pose *out) {
  if (!o || !j) return 0;
  matrix_pose_deg(j->world, out);
  return 1;
}

int actor_links_joint_matrix(model_object *o, model_joint *j, matrix44 *out) {
  if (!o || !j) return 0;
  *out = j->world;
  return 1;
}

void actor_links_joint_hide(model_joint *j) {
  if (j) j->flags |= joint_hidden;
}

model_object *actor_links_create_crew(model_object *vehicle, const char *type_name, const char *motion,
                                      const char *null_name) {
  // Tested before anything is created, so a vehicle without the null leaves no figure behind.
  if (!vehicle || !obj_find_null(vehicle, null_name)) return nullptr;
  model_object *crew = obj_create_by_type(type_name);
  if (!crew) return nullptr;
  motion_play(crew, motion);
  crew_seat seat{crew, {}};
  model_joint *joint = nullptr;
  // On success the pose is relative to the joint the figure is attached to; otherwise the null's
  // current world pose is kept.
  if (obj_get_null_local(vehicle, null_name, &seat.local, &joint)) {
    obj_attach(vehicle, joint, crew);
  } else {
    obj_get_null_pos_rot(vehicle, null_name, &seat.local);
  }
  // A figure already in the table reuses its entry, because seat_of returns the first match and a
  // second entry would never be found.
  crew_seat *s = seat_of(crew);
  if (!s) {
    s = &g_seats[g_next_seat];
    g_next_seat = (g_next_seat + 1) % k_crew_seats;
  }
  *s = seat;
  // Must follow the store above, since the pose is read back from the table.
  actor_links_crew_pose(crew, 0.0f, 0.0f);
  return crew;
}

// Height is added to the stored seat each time and does not build up: two calls with 0.2 leave the
// figure 0.2 above its seat. A figure with no stored seat is left alone, head included.
void actor_links_crew_pose(model_object *crew, float height, float head_pitch) {
  const crew_seat *s = seat_of(crew);
  if (!s) return;
  const pose &p = s->local;
  obj_set_pos_rot(crew, p.pos.x, p.pos.y + height, p.pos.z, p.rot.x, p.rot.y, p.rot.z);
  if (model_joint *head = obj_find_joint(crew, "N_head")) {
    joint_set_override_mode(crew, head, override_add, 0);
    joint_set_override_rot(crew, head, head_pitch, 0, 0);
  }
}

void actor_links_draw_model(model_object *o) { obj_draw(o); }

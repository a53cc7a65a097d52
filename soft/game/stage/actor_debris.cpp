// Debris from model parts and joint effects.
#include "stage/actor_debris.h"

#include "effect/fx.h"
#include "game/campath.h"
#include "gfx/dlist.h"
#include "stage/actor.h"
#include "stage/hit_probe.h"

#include <cstring>

namespace {
// Breaks named parts off a model as flying debris and plays gunfire effects at its joints. Name
// lists, ended by an entry with a null name, choose the parts or joints, and for effects the
// entry's value is the effect type. Spawning creates one display object per match; its update
// function then moves it or repeats its effect each frame and returns non-zero when its time is
// over.
constexpr float kDegToRad = 3.1415927f / 180.0f;

struct debris_work {
  vec3 velocity, spin;  // spin in degrees per frame
  vec3 angles;          // degrees
  int32_t frames;
  int16_t mode, marker;
  uint8_t landed;
};

struct joint_effect_work {
  model_object *model;
  model_joint *joint;
  int32_t frames, type;
};

// From 0 up to but not including 1; the largest result is 65535/65536.
float unit() { return static_cast<float>(rnd_below(65536)) / 65536.0f; }
}  // namespace

const name_value *name_list_find(const name_value *list, const char *name) {
  if (!list || !name) return nullptr;
  for (; list->name; ++list)
    if (std::strcmp(list->name, name) == 0) return list;
  return nullptr;
}

display_object *actor_debris_init(uint32_t model, const pose *from, int mode) {
  display_object *d = dlist_create_object(actor_debris_update, nullptr, dlist_draw_model);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(1);
  debris_work *w = dlist_work_as<debris_work, 1>(d->work);
  if (!w) {
    dlist_free_object(d);
    return nullptr;
  }
  d->model = model;
  d->bias = 1000.0f;
  d->position = from->pos;
  w->angles = from->rot;
  d->rotation = vec3{from->rot.x * kDegToRad, from->rot.y * kDegToRad, from->rot.z * kDegToRad};
  // Sideways speed lies within 0.2 either way, while the upward speed starts between 0.25 and 0.4,
  // so each part first flies up.
  w->velocity = vec3{0.4f * unit() - 0.2f, 0.15f * unit() + 0.25f, 0.4f * unit() - 0.2f};
  w->spin = vec3{11.266667f * unit() - 5.633333f, 10.866667f * unit() - 5.466667f,
                 11.1f * unit() - 5.566667f};
  w->mode = static_cast<int16_t>(mode);
  // Kept for the non-zero modes, which last until the camera path's marker index differs from this
  // one.
  w->marker = campath_marker_index();
  return d;
}

int32_t actor_debris_update(display_object *d) {
  debris_work *w = dlist_work_as<debris_work, 1>(d->work);
  if (!w) return 1;
  ++w->frames;
  if (!w->landed) {
    d->position.x += w->velocity.x;
    d->position.y += w->velocity.y;
    d->position.z += w->velocity.z;
    // Angles add up in degrees, the unit of the spin, and are converted to radians for the object
    // each frame.
    w->angles = vec3{w->angles.x + w->spin.x, w->angles.y + w->spin.y, w->angles.z + w->spin.z};
    d->rotation = vec3{w->angles.x * kDegToRad, w->angles.y * kDegToRad, w->angles.z * kDegToRad};
    // Gravity applies after the move: a part starting at 0.25 has its speed turn negative on the
    // tenth update.
    w->velocity.y -= 0.026666667f;
    ground_hit g{};
    // A part lands only once it is below the ground found; with no ground found it keeps falling.
    // Landing stops movement and spin, but the frame count goes on.
    if (hit_ground_probe(d->position.x, d->position.y, d->position.z, d, &g) &&
        g.height > d->position.y) {
      d->position.y = g.height;
      w->landed = 1;
    }
  }
  // Mode 0 ends on the 150th update, landed or not; other modes ignore the frame count.
  if (w->mode == 0) return w->frames >= 150;
  return campath_marker_index() != w->marker;
}

void actor_debris_spawn(actor *a, const name_value *names, int mode) {
  if (!a || !a->model) return;
  for (int i = 0;; ++i) {
    model_joint *j = actor_links_joint_at(a->model, i);
    if (!j) break;
    if (!name_list_find(names, actor_links_joint_model_name(j))) continue;
    pose p;
    if (!actor_links_joint_world(a->model, j, &p)) continue;
    // The joint is hidden only when its debris exists, so a part stays on the model if no object
    // could be created.
    if (actor_debris_init(actor_links_joint_model(j), &p, mode)) actor_links_joint_hide(j);
  }
}

void actor_debris_throw(actor *a, const name_value *names) { actor_debris_spawn(a, names, 0); }
void actor_debris_throw_keep(actor *a, const name_value *names) { actor_debris_spawn(a, names, 1); }

display_object *actor_joint_effect_init(model_object *m, model_joint *j, int type) {
  display_object *d = dlist_create_object(actor_joint_effect_update, nullptr, nullptr);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(0);
  joint_effect_work *w = dlist_work_as<joint_effect_work, 0>(d->work);
  if (!w) {
    dlist_free_object(d);
    return nullptr;
  }
  d->bias = 10.0f;
  *w = joint_effect_work{m, j, 0, type};
  return d;
}

int32_t actor_joint_effect_update(display_object *d) {
  joint_effect_work *w = dlist_work_as<joint_effect_work, 0>(d->work);
  if (!w) return 1;
  matrix44 m;
  // The matrix is read again each frame so the effect follows a moving joint. When it cannot be
  // read, nothing is spawned but the frame still counts.
  if (w->joint && actor_links_joint_matrix(w->model, w->joint, &m)) {
    d->position = vec3{m.m[3][0], m.m[3][1], m.m[3][2]};
    fx_spawn_gunfire(&m, w->frames, w->type);
  }
  // The count rises after the spawn, so the effect sees frames 0 to 29 over 30 updates.
  return ++w->frames >= 30;
}

// Matches the hit joint's model name against the list; a joint not listed gives no spark.
void actor_hit_spark_start(model_object *m, model_joint *hit, const name_value *list) {
  if (!hit) return;
  if (const name_value *e = name_list_find(list, actor_links_joint_model_name(hit)))
    actor_joint_effect_init(m, hit, e->value);
}

void actor_joint_effects_start(model_object *m, const name_value *list) {
  for (const name_value *e = list; e && e->name; ++e)
    if (model_joint *j = obj_find_joint(m, e->name)) actor_joint_effect_init(m, j, e->value);
}

void actor_joint_effects_once(model_object *m, const name_value *list) {
  for (const name_value *e = list; e && e->name; ++e) {
    model_joint *j = obj_find_joint(m, e->name);
    matrix44 mx;
    // Spawns a single burst with no object to repeat it, at a random frame number from 0 to 99
    // instead of a running count.
    if (j && actor_links_joint_matrix(m, j, &mx)) fx_spawn_gunfire(&mx, rnd_below(100), e->value);
  }
}

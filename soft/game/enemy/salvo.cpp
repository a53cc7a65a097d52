// The opening salvo of stage 8: twenty missiles that sit on the quad walker's pods and leave
// them in turn, a spectacle of display objects that nobody shoots.
#include "enemy/enemy.h"
#include "enemy/stage8_local.h"

#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/object.h"
#include "stage/actor.h"
#include "stage/prop.h"

namespace {

constexpr float kRad = 0.017453292f;

// The row index is also the index into g_objects and the missile's `row`. A missile leaves on the
// first area frame past its number, so row 0 goes at 186. The null name ends the loop in
// salvo_create.
constexpr salvo_row kRows[] = {
    {"S_WEPMR1", 185, 0}, {"S_WEPMR2", 188, 0}, {"S_WEPMR3", 191, 0}, {"S_WEPMR4", 194, 0},
    {"S_WEPMR5", 197, 0}, {"S_WEPMR6", 200, 0}, {"S_WEPML1", 186, 0}, {"S_WEPML2", 189, 0},
    {"S_WEPML3", 192, 0}, {"S_WEPML4", 195, 0}, {"S_WEPML5", 198, 0}, {"S_WEPML6", 201, 0},
    {"S_WEPM1", 205, 1},  {"S_WEPM2", 208, 1},  {"S_WEPM4", 211, 1},  {"S_WEPM6", 214, 1},
    {"S_WEPM5", 217, 1},  {"S_WEPM10", 220, 1}, {"S_WEPM7", 223, 1},  {"S_WEPM8", 226, 1},
    {nullptr, -1, 0},
};
static_assert(std::size(kRows) == 21, "20 rows and the end row");

// The last salvo's objects, to count them (a list reset frees objects without their free routine).
display_object *g_objects[20];
uint32_t g_generations[20];

// An actor record can be taken over by another actor, so slot and identity are compared with the
// values stored at creation. The model is part of the test because place_on_pod uses it unchecked.
bool carrier_live(const salvo_missile *m) {
  const actor *c = m->carrier;
  return c && c->used && c->slot == m->carrier_slot && c->placement.identity == m->carrier_identity && c->model;
}

// Both lookups must succeed before anything is written; otherwise the missile keeps its last pose
// and velocity. Rows with `up` set fly along the null's y axis instead of z, and their pitch is
// turned by a quarter circle to match.
void place_on_pod(display_object *d, salvo_missile *m) {
  pose np;
  matrix44 mx;
  const salvo_row &r = kRows[m->row];
  if (!obj_get_null_pos_rot(m->carrier->model, r.pod, &np) || !obj_get_null_matrix(m->carrier->model, r.pod, &mx))
    return;
  d->position = np.pos;
  d->rotation = vec3{np.rot.x * kRad - (r.up ? 1.5707964f : 0.0f), np.rot.y * kRad, np.rot.z * kRad};
  const int axis = r.up ? 1 : 2;
  m->velocity = vec3{mx.m[axis][0], mx.m[axis][1], mx.m[axis][2]};
}

// Returns 1 when the path changes or the carrier is gone, for missiles already in flight too.
int32_t salvo_update(display_object *d) {
  salvo_missile *m = salvo_of(d);
  const stage_progress p = actor_stage_progress();
  if (!m || p.cur_path != 0 || !carrier_live(m)) return 1;
  if (m->state == 0) {
    // Until launch the pose and velocity are refreshed each frame, so the flight keeps the pod's
    // direction from the last frame before it.
    if (kRows[m->row].frame >= p.area_frame) {
      place_on_pod(d, m);
      return 0;
    }
    prop_blast_at(&d->position, &d->rotation);
    m->state = 1;
    stage_trace("SALVO row %d launch frame %d", m->row, p.area_frame);
  }
  d->position = vec3{d->position.x + m->velocity.x * 0.6f, d->position.y + m->velocity.y * 0.6f,
                     d->position.z + m->velocity.z * 0.6f};
  return 0;
}

}  // namespace

const salvo_row *salvo_table() { return kRows; }
salvo_missile *salvo_of(display_object *d) { return d ? dlist_work_as<salvo_missile, 1>(d->work) : nullptr; }

namespace {
// An object record may have been freed and reused since, so its generation and update routine must
// still match before its work is read.
int count_salvo(bool flying_only) {
  int n = 0;
  for (int i = 0; i < 20; ++i) {
    display_object *d = g_objects[i];
    if (!d || !d->header || d->generation != g_generations[i] || d->update != salvo_update) continue;
    const salvo_missile *m = salvo_of(d);
    n += m && (!flying_only || m->state == 1);
  }
  return n;
}
}  // namespace

int salvo_count() { return count_salvo(false); }
display_object *salvo_object(int row) {
  if (row < 0 || row >= 20) return nullptr;
  display_object *d = g_objects[row];
  return d && d->header && d->generation == g_generations[row] && d->update == salvo_update ? d : nullptr;
}
int salvo_flying() { return count_salvo(true); }

void salvo_create(actor *carrier) {
  if (!carrier) return;
  // Cleared first, so that a creation that stops halfway does not leave objects of an earlier
  // salvo in the count.
  for (display_object *&d : g_objects) d = nullptr;
  for (int i = 0; kRows[i].pod; ++i) {
    display_object *d = dlist_create_object(salvo_update, nullptr, dlist_draw_model);
    if (!d) return;
    object_ext *w = dlist_alloc_work(1);
    // An object without a work record is freed before it is entered in g_objects; the missiles
    // made so far stay.
    if (!w) {
      dlist_free_object(d);
      return;
    }
    d->work = w;
    g_objects[i] = d;
    g_generations[i] = d->generation;
    salvo_missile *m = salvo_of(d);
    m->carrier = carrier;
    m->carrier_identity = carrier->placement.identity;
    m->carrier_slot = carrier->slot;
    m->row = static_cast<int16_t>(i);
    d->model = mdl_find_model("S9", "ZL_MISSILES");
    d->bias = 3.0f;
    if (carrier->model) place_on_pod(d, m);
    d->flags |= dobj_active;
  }
  stage_trace("SALVO created on slot %d", carrier->slot);
}

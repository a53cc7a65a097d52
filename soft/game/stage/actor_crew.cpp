// The crew figure of a vehicle.
#include "stage/actor_crew.h"

#include "core/sound.h"
#include "gfx/dlist.h"
#include "stage/actor.h"
#include "stage/actor_links.h"

namespace {
// Runs a vehicle's crew figure as a display object whose work record holds its state and a counter
// from 0 to crew_move_frames. Hide, rise and duck only change that record; the per-frame update
// then moves the counter, sets the active flag, poses the model and adds its hit spheres. Height
// and head angle both come from the counter, so a rise or duck that interrupts the other continues
// from the current pose.
struct crew_work {
  uint8_t shown;
  int16_t state, counter;
  model_object *model;
  actor *vehicle;
};

crew_work *work_of(const display_object *d) {
  return d ? dlist_work_as<crew_work, 0>(d->work) : nullptr;
}
}  // namespace

display_object *actor_crew_create(actor *vehicle, const char *type_name) {
  display_object *d = dlist_create_object(actor_crew_update, nullptr, actor_crew_draw);
  if (!d) return nullptr;
  d->work = dlist_alloc_work(0);
  crew_work *w = work_of(d);
  // Without a work record the object is given back at once, so a caller gets a complete figure or
  // null.
  if (!w) {
    dlist_free_object(d);
    return nullptr;
  }
  dlist_set_list(d, dlist_id_no_fog);
  w->vehicle = vehicle;
  w->model = actor_links_create_crew(vehicle ? vehicle->model : nullptr, type_name, "cr_pirot",
                                     "S_HUMAN");
  d->flags &= ~dobj_active;
  return d;
}

void actor_crew_delete(display_object *d) {
  // The model goes first, because its pointer lives in the object's work record.
  crew_work *w = work_of(d);
  if (!w) return;
  if (w->model) obj_delete(w->model);
  w->model = nullptr;
  dlist_free_object(d);
}

void actor_crew_hide(display_object *d) {
  if (crew_work *w = work_of(d)) {
    w->state = crew_down;
    w->counter = 0;
    w->shown = 0;
  }
}

// The counter is left alone: a figure ducking at 6 rises from 6, not from the bottom.
void actor_crew_rise(display_object *d) {
  if (crew_work *w = work_of(d)) {
    w->state = crew_rising;
    w->shown = 1;
  }
}

void actor_crew_duck(display_object *d) {
  crew_work *w = work_of(d);
  if (w && w->shown) w->state = crew_ducking;
}

int actor_crew_state(const display_object *d) {
  const crew_work *w = work_of(d);
  return w ? w->state : static_cast<int>(crew_down);
}
int actor_crew_shown(const display_object *d) {
  const crew_work *w = work_of(d);
  return w ? w->shown : 0;
}

float actor_crew_height(const display_object *d) {
  const crew_work *w = work_of(d);
  // Counter 5 gives t = 0.5 and a height of -0.075, midway between -0.3 and 0.15.
  const float t = w ? static_cast<float>(w->counter) / crew_move_frames : 0.0f;
  return -0.3f + 0.45f * t;
}

int32_t actor_crew_update(display_object *d) {
  crew_work *w = work_of(d);
  if (!w) return 1;
  switch (w->state) {
  case crew_rising:
    if (++w->counter >= crew_move_frames) w->counter = crew_move_frames, w->state = crew_up;
    break;
  case crew_ducking:
    // The figure counts as shown until the counter reaches 0, so it can still be hit while
    // ducking.
    if (--w->counter <= 0) w->counter = 0, w->state = crew_down, w->shown = 0;
    break;
  default: break;
  }
  if (w->shown) d->flags |= dobj_active;
  else d->flags &= ~dobj_active;
  if (w->model) {
    // Rising and ducking nod the head 9 degrees a frame from level.
    actor_links_crew_pose(w->model, actor_crew_height(d), 9.0f * static_cast<float>(w->counter));
    if (w->shown) {
      // Shots pick their candidates by the object's position and reach: both follow the figure.
      actor_links_root_pos(w->model, &d->position);
      d->hit.bounding_radius = 1.5f;
      // Added after the pose and position are set, so the spheres match this frame's figure; a
      // hidden one adds none.
      obj_add_hit_spheres_mode(w->model, d, 2, 1);
    }
  }
  return 0;
}

void actor_crew_draw(display_object *d) {
  crew_work *w = work_of(d);
  if (w && w->shown && w->model) actor_links_draw_model(w->model);
}

model_object *actor_crew_model(const display_object *d) {
  const crew_work *w = work_of(d);
  return w ? w->model : nullptr;
}

int actor_crew_head_hit(actor *, display_object *d) {
  crew_work *w = work_of(d);
  if (!w || !w->shown || !d->hit.hit_prev) return 0;
  if (!w->model || !actor_links_hit_joint_is(w->model, d, "N_head")) return 0;
  snd_play_se(233);
  return 1;
}

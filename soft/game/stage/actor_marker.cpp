// The surprise marker: a billboard over a hidden soldier's head for 16 updates.
#include "core/sound.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "stage/actor.h"
#include "stage/actor_kinds.h"

namespace {
// Ties one billboard to an actor, with the actor's extra[0] as both its handle and the guard
// against a second one. surprise_marker_create uses the given display object or makes one, gives
// it a work record naming the actor and sets its look. marker_update then follows the head until
// the count runs out or end is set, and empties extra[0] so that the actor can have a marker
// again.
struct marker_work {
  uint8_t end;  // first, as in every marker record: set by marker_finish
  int32_t count;
  actor *owner;
};

void head_position(const actor *a, float above, vec3 *out) {
  vec3 head = a->model ? a->model_root : a->world_pos;
  if (a->model) actor_links_joint_pos(a->model, "N_head", &head);
  *out = vec3{head.x, head.y + above, head.z};
}

int32_t marker_update(display_object *d) {
  marker_work *w = dlist_work_as<marker_work, 0>(d->work);
  if (!w || !w->owner) return 1;
  if (!w->end && w->count <= 15) {
    head_position(w->owner, 1.4f, &d->position);
    // The width runs 0.12, 0.24, 0.36, 0.48 and then holds at 0.5, so the marker opens sideways.
    d->scale.x = d->scale.x + 0.12f > 0.5f ? 0.5f : d->scale.x + 0.12f;
    if (w->count % 3 == 0) snd_play_se(2);
    ++w->count;
    return 0;
  }
  if (w->owner->extra[0] == d) w->owner->extra[0] = nullptr;
  return 1;
}
}  // namespace

void surprise_marker_create(display_object *marker, actor *a) {
  if (!a || a->extra[0]) return;
  display_object *d = marker;
  if (!d) d = dlist_create_object(marker_update, nullptr, dlist_draw_billboard);
  if (!d) return;
  d->work = dlist_alloc_work(0);
  marker_work *w = dlist_work_as<marker_work, 0>(d->work);
  if (!w) {
    dlist_free_object(d);
    return;
  }
  w->owner = a;
  dlist_set_list(d, dlist_id_effects);
  d->model = mdl_find_model("CMN", "ZL_BIKKURI");
  d->color = 0xc8ffffff;
  d->frame = 27;  // atlas cell
  d->type = 2;    // blend mode
  d->flags = (d->flags & ~dobj_facing_mask) | (1u << dobj_facing_shift);
  head_position(a, 0.6f, &d->position);
  d->scale = vec3{0.0f, 0.5f, 1.0f};
  a->extra[0] = d;
}

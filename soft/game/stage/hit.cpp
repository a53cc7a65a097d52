// Collision (the hit work fills it): objects hold no hit events yet.
#include "stage/hit.h"

#include "gfx/dlist.h"

void hit_event_list_free(display_object *object) {
  if (object) object->hit.events = nullptr;
}

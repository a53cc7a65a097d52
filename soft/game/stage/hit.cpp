// Collision (the hit work fills it): objects hold no hit events yet.
#include "stage/hit.h"

#include "gfx/dlist.h"

void hit_event_list_free(display_object *object) {
  if (object) object->hit.events = nullptr;
}

// No event nodes yet: the object only takes the node's classification and hit mode 2.
void hit_event_add(display_object *object, const vec3 *, const vec3 *, int, int surface_kind, int hit_class,
                   int volume_mode, int, const vec3 *, float) {
  if (!object) return;
  object->hit.surface_kind = static_cast<uint8_t>(surface_kind);
  object->hit.hit_class = static_cast<uint8_t>(hit_class);
  object->hit.volume_mode = static_cast<uint8_t>(volume_mode);
  object->hit.hit_mode = 2;
}

// No surface sound table yet: nothing is played.
void hit_surface_sound_at(uint32_t, const vec3 *) {}

int hit_ray_cast(const vec3 *, const vec3 *, vec3 *) { return 0; }

// Minimal boss-part bodies: the cooldown by player count, no part hits.
#include "stage/boss_parts.h"

#include "game/play_links.h"
#include "stage/actor.h"

void parts_hit_cooldown_start(actor *a) {
  static const uint8_t frames[5] = {0, 2, 3, 4, 5};
  int n = player_count_playing();
  a->hit_cooldown = frames[n < 0 ? 0 : (n > 4 ? 4 : n)];
}
const void *parts_set_get(int) { return nullptr; }
int parts_hit_info(actor *, const void *, model_joint **, int *, int *, vec3 *) { return 0; }
int parts_hit_info_any(actor *, const void *, model_joint **, int *, int *, vec3 *) { return 0; }
void parts_gauge_hit(display_object *) {}

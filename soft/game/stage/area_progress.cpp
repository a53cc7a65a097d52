// Minimal area-progress bodies: no cease-fire; "ap" actors delete themselves.
#include "stage/area_progress.h"

#include "stage/actor.h"

int area_cease_fire() { return 0; }
void area_progress_reset() {}
void ap_init(actor *a) { actor_set_state(a, st_delete); }
void ap_main(actor *a) { actor_set_state(a, st_delete); }

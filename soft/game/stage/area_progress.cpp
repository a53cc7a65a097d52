// Minimal area-progress bodies: the cease-fire flag; "ap" actors delete themselves.
#include "stage/area_progress.h"

#include "stage/actor.h"

namespace {
int g_cease_fire = 0;
}

int area_cease_fire() { return g_cease_fire; }
void actor_set_ceasefire() { g_cease_fire = 1; }
void area_progress_reset() { g_cease_fire = 0; }
void ap_init(actor *a) { actor_set_state(a, st_delete); }
void ap_main(actor *a) { actor_set_state(a, st_delete); }
int actor_area_may_advance() { return 1; }

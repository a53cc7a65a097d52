// Developer tools of the actor pass.
#include "stage/actor_debug.h"

#include "core/log.h"
#include "stage/actor.h"

void actor_debug_stage_init() {}
void actor_debug_frame() {}
void actor_debug_bad_state(actor *a) {
  sys_log("actor %d: bad state %d\n", a->slot, a->state);
}

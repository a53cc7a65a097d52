// Bodies still to come.
#include "enemy/enemy.h"

#include "stage/actor.h"

// Placeholder behaviour for allies, hostages and targets: each setup only enters the wait state,
// and frames do nothing.
void ally_setup(actor *a) { actor_set_state(a, st_wait); }
void ally_frame(actor *) {}
void hostage_setup(actor *a) { actor_set_state(a, st_wait); }
void hostage_frame(actor *) {}
void target_setup(actor *a) { actor_set_state(a, st_wait); }
void target_frame(actor *) {}

// Minimal bodies of calls built by other work in progress.
#include "enemy/enemy.h"

#include "stage/actor.h"

int soldier_frozen(const actor *) { return 0; }
int stage9_tanks_destroyed() { return 0; }

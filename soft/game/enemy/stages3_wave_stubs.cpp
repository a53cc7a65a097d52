// Minimal bodies of calls built by the other stage-script work of this wave.
#include "enemy/enemy.h"

int stage6_spawn_index(actor *) { return 0; }
void stage6_walker_killed(actor *) {}

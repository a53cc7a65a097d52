// Minimal difficulty-model hooks of the actor pass.
#include "stage/difficulty.h"

void diff_pressure_update() {}
void diff_player_counters_update() {}
void diff_pressure_scale() {}
void diff_count_kill(actor *) {}

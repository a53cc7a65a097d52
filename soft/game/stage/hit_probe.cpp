// Minimal probes: no ground below, every line clear, events not kept.
#include "stage/hit_probe.h"

int hit_ground_probe(float, float, float, const display_object *, ground_hit *) { return 0; }
int hit_top_probe(float, float, float, const display_object *, ground_hit *) { return 0; }
int hit_line_of_sight(float, float, float, float, float, float) { return 1; }
void hit_event_add(display_object *, int, int, int, int, float, float, float, float, float, float,
                   float) {}

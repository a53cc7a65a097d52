// Minimal data-loading bodies until the graphics engine's loaders land.
#include "gfx/load.h"

void load_reset_arena() {}
int load_run_step() { return 1; }

// Data loading into the load arena.
#pragma once

void load_reset_arena();
int load_run_step();        // 1 when the whole load is done, else 0

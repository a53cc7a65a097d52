// The national ranking board of the attract cycle.
#pragma once

void rankboard_init(int first_cycle);
int rankboard_step();  // 1 when the board has ended

// Minimal national ranking board until it lands: the board ends at once.
#include "game/rankboard.h"

void rankboard_init(int) {}
int rankboard_step() { return 1; }

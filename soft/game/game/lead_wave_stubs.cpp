// Minimal ending calls of the developer pages until the ending lands.
#include "game/ending.h"

void ending_prepare() {}
int ending_run() { return 1; }

// Minimal bodies of the stage scripts' facts the HUD and the results read, until they land.
#include "enemy/enemy.h"

int stage9_tanks_destroyed() { return 0; }

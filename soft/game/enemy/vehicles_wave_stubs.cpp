// Minimal bodies of the enemy shots, the riders and the soldiers' shared calls until they land.
#include "enemy/enemy.h"

int eshot_fire(actor *, int, int, const vec3 *, const vec3 *, float, int) { return 0; }
void shot_row_flash(actor *, const vec3 *, int) {}
void rider_throw_off(actor *) {}
void stage5_breakthrough(actor *) {}
void stage5_enemy_killed(actor *) {}

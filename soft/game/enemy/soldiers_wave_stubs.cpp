// Minimal bodies of the enemy-shot spawners, items and hostages the soldiers call.
#include "enemy/enemy.h"

// Lets the soldiers' code call shot, item and hostage functions that do nothing here: the spawners
// ignore their arguments and create no shot. Only the flash lookup gives a result.
void eshot_fire(actor *, int, int, const vec3 *, const vec3 *, float, int) {}
void eshot_fire_tracking(actor *, int, int, const vec3 *, const vec3 *, float, int) {}
void eshot_throw_grenade(actor *, int, const vec3 *, const vec3 *, int) {}
void eshot_fire_rocket(actor *, int, const vec3 *, const vec3 *, int) {}
void eshot_fire_rocket_lesson(actor *, int, const vec3 *, const vec3 *, int) {}
void eshot_fire_rocket_short(actor *, int, const vec3 *, const vec3 *, int) {}
void eshot_fire_rocket_slow(actor *, int, const vec3 *, const vec3 *, int) {}
int eshot_row_flash_kind(int row) {
  // Indexed by shot row, with -1 for no flash. Row 7 gives kind 2, while row 10 falls outside the
  // table and gives -1.
  static const int kFlash[10] = {0, 3, 3, -1, -1, -1, 0, 2, 3, -1};
  return row >= 0 && row < 10 ? kFlash[row] : -1;
}
void item_drop(actor *, int) {}
void hostage_dead(actor *) {}

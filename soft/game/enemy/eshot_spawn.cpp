// Enemy shot spawners: a display object with the flight's update and the kind's draw, then the
// flight's initialiser with the spawner's row and type.
#include "enemy/enemy.h"
#include "enemy/eshot_local.h"

#include "game/game_flow.h"
#include "gfx/dlist.h"

namespace {

// Builds each enemy shot in two steps: a display object is created with an update and a draw
// function, then the matching initialiser receives it along with the owner, target and start. The
// plain shots, bombs and rockets differ only in the flight, row, type, draw and speed they hand to
// one shared spawner. The diving RPG builds its object itself, because it has its own update and
// takes angles where the others take a target point.
enum flight { tracking, straight };

// Returns 0 when no display object could be created, otherwise the initialiser's result. The two
// initialisers take the same values in different orders: tracking wants row before target and type
// last, straight wants type directly before row. Row and type are both ints, so the compiler would
// accept them swapped.
int spawn(flight f, dlist_draw_fn draw, actor *owner, int row, int type, int target, const vec3 *start,
          const vec3 *target_point, float speed, int hits) {
  display_object *d =
      dlist_create_object(f == tracking ? eshot_update_tracking : eshot_update_straight, nullptr, draw);
  if (!d) return 0;
  if (f == tracking) return eshot_init_tracking(start, d, owner, row, target, target_point, speed, hits, type);
  return eshot_init_straight(owner, target, start, target_point, speed, hits, type, row, d);
}

// Rockets share the tracking flight, row 2 and a passed speed of zero, so the type number is all
// that separates one variant from another.
int rocket(int type, actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  return spawn(tracking, eshot_draw_model, owner, 2, type, target, start, target_point, 0.0f, hits);
}
// The flight is a parameter here because type 1 goes straight while types 6, 12 and 13 track; all
// of them use row 4.
int bomb(flight f, int type, actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  return spawn(f, eshot_draw_model, owner, 4, type, target, start, target_point, 0.0f, hits);
}

}  // namespace

void eshot_fire(actor *owner, int row, int target, const vec3 *start, const vec3 *target_point, float speed,
                int hits) {
  // Stage 12 turns the plain shot into a tracking one but keeps the miss glow, so the draw
  // function does not tell which flight a shot has.
  spawn(game_get_stage_id() == 12 ? tracking : straight, eshot_draw_glow_miss, owner, row, 0, target, start,
        target_point, speed, hits);
}
void eshot_fire_tracking(actor *owner, int row, int target, const vec3 *start, const vec3 *target_point,
                         float speed, int hits) {
  spawn(tracking, eshot_draw_glow_hit, owner, row, 0, target, start, target_point, speed, hits);
}
void eshot_throw_grenade(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  bomb(straight, 1, owner, target, start, target_point, hits);
}
void eshot_throw_bomb(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  bomb(tracking, 6, owner, target, start, target_point, hits);
}
int eshot_drop_bomb(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  return bomb(tracking, 12, owner, target, start, target_point, hits);
}
void eshot_drop_bomb_slow(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  bomb(tracking, 13, owner, target, start, target_point, hits);
}
void eshot_fire_rocket(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  rocket(2, owner, target, start, target_point, hits);
}
void eshot_fire_rocket_fast(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  rocket(3, owner, target, start, target_point, hits);
}
void eshot_fire_rocket_lesson(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  // Runs before the spawn, and so also when no display object can be had.
  eshot_count_lesson_rocket();
  rocket(4, owner, target, start, target_point, hits);
}
void eshot_fire_rocket_short(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  rocket(5, owner, target, start, target_point, hits);
}
void eshot_fire_rocket_curve_a(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  rocket(7, owner, target, start, target_point, hits);
}
void eshot_fire_rocket_curve_b(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  rocket(8, owner, target, start, target_point, hits);
}
void eshot_fire_rocket_slow(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  rocket(9, owner, target, start, target_point, hits);
}
int eshot_fire_rpg(actor *owner, int target, const vec3 *start, const vec3 *target_point, int hits) {
  return rocket(10, owner, target, start, target_point, hits);
}
int eshot_fire_rpg_dive(actor *owner, int target, const vec3 *start, float pitch, float yaw, float roll) {
  display_object *d = dlist_create_object(eshot_update_rpg_dive, nullptr, eshot_draw_model);
  if (!d) return 0;
  const vec3 angles{pitch, yaw, roll};
  return eshot_init_rpg_dive(owner, target, start, &angles, d);
}

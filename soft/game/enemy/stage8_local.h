// Stage 8: the missile defence's script state and the opening salvo, for their code and tests.
#pragma once
#include "gfx/math.h"

#include <cstdint>

struct actor;
struct display_object;

struct stage8_state {
  uint8_t phase;  // 0 opening, 1 defence, 2 leaving, 3 over
  uint8_t got_through;
  uint32_t timeline_done;
  int32_t exit_path;  // 2 or 3
};
stage8_state *stage8_get();

struct salvo_row {
  const char *pod;  // null ends the table
  int16_t frame;
  int16_t up;
};
const salvo_row *salvo_table();  // 20 rows and the end row
// The salvo missile on a display object's work block; null for another object.
struct salvo_missile {
  actor *carrier;
  uint8_t carrier_identity;
  int16_t carrier_slot;
  int16_t row;
  int16_t state;  // 0 waiting, 1 flying
  vec3 velocity;
};
salvo_missile *salvo_of(display_object *d);
int salvo_count();   // salvo missiles alive
int salvo_flying();  // ... and of those, the ones that left their pods
display_object *salvo_object(int row);  // the last salvo's missile of a row; null when gone
// The missile's hit-shape scale by its camera distance.
float incoming_missile_scale(float distance);

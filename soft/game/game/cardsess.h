// The in-game card session's rows and steps (cardsess_frame and the attract's reset are declared
// with the soldier record and the online exchanges).
#pragma once
#include <cstdint>

#include "game/cardnet.h"
#include "game/soldier.h"

struct cardsess_row {
  int16_t frames = 0;
  int16_t spare0 = 0;
  uint8_t accepted = 0;  // 0 pending, 1 accepted
  uint8_t spare1 = 0;
  uint8_t refusals = 0;
  uint8_t player = 0;
};
cardsess_row *cardsess_get_row(int slot);  // null outside 0..3

void cardsess_row_init(int slot, int player);
// 1 accepted, 2 reading, -1 refused, -2 Death flag, 0 otherwise.
int cardsess_recognize_step(int slot);
void cardsess_eject_init(int slot, int player);
int cardsess_eject_step(int slot);  // 1 when ejected, or when a left card stays in the unit

// The card message last drawn for a player (tests read it); name null when none.
struct cardsess_message {
  const char *name = nullptr;
  uint32_t colour = 0;
};
cardsess_message cardsess_shown(int p);

// The card operations the game and the service mode step once per frame: recognising a card at
// entry, writing the player's data back, eject and wait until taken, the read check and the
// developer writes; with the per-slot IDuse and Death flags. "MAIN LOOP".
#pragma once
#include <atomic>
#include <cstdint>

// Result codes of recognition (cardrw_get_op_result).
enum card_op_result : int {
  kCardOpAccepting = 0,
  kCardOpWaiting = 1,
  kCardOpReading = 2,
  kCardOpNewCard = 3,
  kCardOpUsedCard = 4,
  kCardOpDeath = 5,
  kCardOpRefused = 6,
  kCardOpNoCard = 8,
  kCardOpEjecting = 9,
};

// One slot's current operation.
struct card_op {
  int32_t ticket = -1;     // the queued unit command, -1 none
  uint8_t state = 0;       // set to 6 by the caller to eject after recognition
  uint8_t area = 255;      // the recognised card's area; 255 none
  uint8_t cancel = 0;      // set by the caller to stop waiting for a card
  int32_t result = 0;
  std::atomic<int32_t> unit_result{0};
  uint8_t started = 0;     // a read or write of the current state has been started
};

// Clears the four operations and the IDuse and Death flags ("I/O" thread start-up).
void cardrw_ops_init();
card_op *cardrw_get_op(int slot);         // null outside 0..3
void cardrw_reset_op(int slot);           // state 0, result 0
int cardrw_get_op_result(int slot);       // -1 outside 0..3

// Recognition: 3 while accepting or waiting for a card, 2 when the wait ended without a card,
// 1 when finished (the result code tells the card's kind), 0 otherwise.
int cardrw_recognize(int slot);
// Writes the slot's data area back: 1 written and verified, 2 no card held, 4 not verified (also
// when the unit is not ready: nothing was written), 0 while busy.
int cardrw_write_soldier(int slot);
// 1 when the card has been ejected and taken, or the unit is not ready or failed.
int cardrw_eject(int slot);
// Service mode read check: 1 when finished, the card's area in the area byte (255 when it is not
// acceptable or no card came).
int cardrw_read_check(int slot);
// Developer writes, 1 when finished: accept, write in create mode with the slot's flags, eject;
// and accept, read, write in create mode with every header flag 0 (a new card), eject.
int cardrw_create_card(int slot);
int cardrw_write_blank(int slot);

// Per-slot flags; the getters give -1 for a slot outside 0..3.
int cardrw_get_iduse_flag(int slot);
int cardrw_get_death_flag(int slot);
void cardrw_set_iduse_flag(int slot);
void cardrw_clear_iduse_flag(int slot);
void cardrw_set_death_flag(int slot);
void cardrw_clear_death_flag(int slot);
void cardrw_clear_iduse_flags();
void cardrw_clear_death_flags();

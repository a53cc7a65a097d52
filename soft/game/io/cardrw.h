// The card reader/writer units as the I/O thread drives them (card_units.cpp; the units' own
// interface is card_units.h).
#pragma once

void cardrw_init_all();     // "I/O" thread start-up
void cardrw_runner_step();  // once per I/O loop pass while the drivers run
// Start-up of the four units: 1 finished, 0 busy; ORs 4 (card board 1) and 8 (card board 2)
// into errbits for a board that is missing or failed.
int cardrw_check_start(int *errbits);

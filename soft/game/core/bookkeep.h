// Bookkeeping of play and active time, games and coins.
#pragma once

void bookkeep_init();
void bookkeep_update();

// The card units until their commands exist: a card board found on the bus counts as started.
#include "io/cardrw.h"

#include "io/input.h"
#include "io/iobus.h"

void cardrw_init_all() {}
void cardrw_runner_step() {}

int cardrw_check_start(int *errbits) {
  if (!iobus_is_finished()) return 0;
  bool ready = iobus_is_ready() && !iobus_is_dead();
  if (errbits) {
    if (!ready || input_board_node(0) == 255) *errbits |= 4;
    if (!ready || input_board_node(1) == 255) *errbits |= 8;
  }
  return 1;
}

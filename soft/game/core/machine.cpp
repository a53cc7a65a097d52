// Machine identity (minimal until the machine identity lands).
#include "core/machine.h"

void machine_draw_id_boot() {}

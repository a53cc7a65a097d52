// Machine identity (minimal until the machine identity lands).
#include "core/machine.h"

void machine_draw_id_boot() {}

int machine_get_cabinet_variant() { return 0; }

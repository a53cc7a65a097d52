// Machine identity and game version.
#pragma once

void machine_draw_id_boot();
int machine_get_cabinet_variant();  // 0 until the boot decides it

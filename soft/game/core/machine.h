// Machine identity and game version.
#pragma once

void machine_draw_id_boot();

// The boot sequence, run to its end inside the first call of the BOOT task.
#pragma once
void boot_run();
int boot_get_show_id();  // the DISP task draws the machine id while the renderer starts

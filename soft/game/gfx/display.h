// The renderer's life as the DISP task sees it.
#pragma once
#include <cstdint>

int gfx_init_step();        // 1 done, 0 not yet, -1 device creation failed
int gfx_render_frame();     // renders and presents one frame on every screen
void gfx_shutdown();        // releases everything, devices last

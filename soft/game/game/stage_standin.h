// The stand-in flow's stage state until the game's main sequence lands.
#pragma once

// The stand-in's stage id and route position (developer menus and tests).
void stage_standin_set(int stage, int route_pos);

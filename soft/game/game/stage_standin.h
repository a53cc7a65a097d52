// Sets the flow's stage id and route position directly (developer menus and tests).
#pragma once

void stage_standin_set(int stage, int route_pos);

// The stage-13 target figure's route rules, for its steps and tests.
#pragma once
#include "enemy/enemy.h"

#include <cstdint>

void ally_route_choose(int path);  // the table of camera path 9..17; another path keeps the one in use
// The code at a route point: 0 run past, 1 stop and fire, 2 knife, 3 rush; 0 past the table or
// without one.
int ally_route_code(int index);
// The route's point count after the three points kept back (knife, rush start and end); -1 when
// the placement has too few points for a route.
int ally_route_points(int count);
// The leg of a route start: a third of the route either way on the first, else 1 to 3 points.
int ally_pick_leg(int first, int n);
// The next stop from the route index moved by the leg, searched in the leg's direction; the route
// index itself when no point of the route stops.
int ally_next_stop(int route_index, int leg, int n);
// The point after p in the direction of travel.
int ally_neighbour(int p, int reverse, int n);
